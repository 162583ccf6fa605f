#include "TrayModel.h"

namespace {

constexpr int kSize = 16;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kInk = 0xFF283038u;
constexpr QRgb kPauseBars = 0xFF505050u;
constexpr QRgb kAlarm = 0xFFD81C1Cu;

// The band of rows each probing frame empties, and whether the frame starts
// from the state picture again or goes on from the frame before: the face
// empties from the top down in three steps, then refills from the top.
struct TBand {
    bool Fresh;
    int FirstRow;
    int LastRow;  // below FirstRow: no rows
};
constexpr TBand kBands[TTrayModel::FrameCount] = {
    {true, 0, -1}, {false, 1, 3}, {false, 4, 6}, {false, 7, 11}, {true, 4, 11}, {true, 7, 11},
};
constexpr int kFirstColumn = 2;
constexpr int kLastColumn = 10;

// White is the transparent colour of every frame.
QImage WhiteTransparent(QImage image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == kWhite)
                line[x] = 0;
        }
    }
    return image;
}

void Fill(QImage &image, int x1, int y1, int x2, int y2, QRgb colour)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            image.setPixel(x, y, colour);
}

// The screen: a frame around a face of the given colour, on a stand.
QImage Screen(QRgb face)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(0);
    Fill(image, 1, 0, 11, 12, kInk);
    Fill(image, kFirstColumn, 1, kLastColumn, 11, face);
    Fill(image, 5, 13, 7, 13, kInk);
    Fill(image, 3, 14, 9, 14, kInk);
    return image;
}

} // namespace

namespace TrayPictures {

QImage StatePicture(int index)
{
    QImage image = Screen(TTrayModel::Yellow);
    switch (index % 4) {
    case 1:  // connections: a green dot
        Fill(image, 13, 9, 14, 12, 0xFF10A010u);
        Fill(image, 12, 10, 15, 11, 0xFF10A010u);
        break;
    case 2:  // open files: a sheet
        Fill(image, 12, 7, 15, 13, kInk);
        Fill(image, 13, 8, 14, 12, 0xFF3A78D0u);
        break;
    case 3:  // everybody is disconnected: a cross
        for (int i = 0; i < 4; ++i) {
            image.setPixel(12 + i, 9 + i, kAlarm);
            image.setPixel(15 - i, 9 + i, kAlarm);
        }
        break;
    default:
        break;
    }
    if (index >= 4) {
        Fill(image, 4, 3, 5, 9, kPauseBars);
        Fill(image, 7, 3, 8, 9, kPauseBars);
    }
    return image;
}

QList<QImage> StatePictures()
{
    QList<QImage> list;
    for (int i = 0; i < 8; ++i)
        list << StatePicture(i);
    return list;
}

QList<QImage> NotifyFrames()
{
    QImage alarm = Screen(kAlarm);
    // An exclamation mark on the red face.
    Fill(alarm, 6, 3, 6, 7, TTrayModel::Yellow);
    alarm.setPixel(6, 9, TTrayModel::Yellow);
    return {alarm, StatePicture(0)};
}

} // namespace TrayPictures

TTrayModel::TTrayModel()
    : IconsMain(TrayPictures::StatePictures()), IconsNotify(TrayPictures::NotifyFrames())
{
}

int TTrayModel::BaseIndex(const TTrayInputs &in)
{
    int base = 0;
    if (in.OpenFiles)
        base = 2;
    else if (in.Connections)
        base = 1;
    else if (in.KickStatus == 2)
        base = 3;
    return in.Paused ? base + 4 : base;
}

void TTrayModel::Update(const TTrayInputs &in)
{
    visible_ = in.TrayAvailable && (in.ShowTrayIcon || (in.Hidden && in.MinimizeInTray) || in.NotifyAnimation);
    const int base = BaseIndex(in);
    if (in.NotifyAnimation) {
        if (list_ != TList::Notify)
            index_ = 0;
        list_ = TList::Notify;
        intervalMs_ = NotifyIntervalMs;
        return;
    }
    // A picture the list does not hold leaves the icon as it was.
    if (base < 0 || base >= IconsMain.size())
        return;
    if (!in.Pinging) {
        list_ = TList::Main;
        index_ = base;
        intervalMs_ = 0;
        return;
    }
    UpdateIconsPing(base);
    if (list_ != TList::Ping)
        index_ = 0;
    list_ = TList::Ping;
    intervalMs_ = PingIntervalMs;
}

void TTrayModel::UpdateIconsPing(int base)
{
    if (base == lastPingBase_ || base < 0 || base >= IconsMain.size())
        return;
    lastPingBase_ = base;
    iconsPing_.clear();
    const QImage picture = IconsMain[base].convertToFormat(QImage::Format_ARGB32);
    QImage frame;
    for (const TBand &band : kBands) {
        if (band.Fresh)
            frame = picture.copy();
        for (int y = band.FirstRow; y <= band.LastRow && y < frame.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = kFirstColumn; x <= kLastColumn && x < frame.width(); ++x) {
                if (line[x] == Yellow)
                    line[x] = kWhite;
            }
        }
        iconsPing_ << WhiteTransparent(frame);
    }
}

const QList<QImage> &TTrayModel::Pictures() const
{
    switch (list_) {
    case TList::Notify:
        return IconsNotify;
    case TList::Ping:
        return iconsPing_;
    default:
        return IconsMain;
    }
}

QImage TTrayModel::Picture() const
{
    const QList<QImage> &list = Pictures();
    return index_ >= 0 && index_ < list.size() ? list[index_] : QImage();
}
