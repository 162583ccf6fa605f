// Map pictures: the three encoders against a hand-written BMP and against
// their own decoders, the rendering's size rule, exports through the worker
// to local files and to a real FTP server on loopback, the busy counts of
// the automatic exports, the wallpaper hook and the error of an interactive
// export.
#include "Config.h"
#include "FtpPeer.h"
#include "DeviceUnit.h"
#include "GrObjectsUnit.h"
#include "GroupUnit.h"
#include "MapsUnit.h"
#include "PictureExport.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

using namespace PictureExport;
using testutil::fixture;
using testutil::readBytes;

namespace {

// Top row red, green, blue; bottom row white, black, 12 34 56 hex.
QImage ThreeByTwo()
{
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb pixels[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                               {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0x12, 0x34, 0x56)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, pixels[y][x]);
    return image;
}

QImage Decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The first pixel that differs, as text; empty when the pictures are equal.
std::string FirstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return QStringLiteral("pixel %1,%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y) & 0xFFFFFF, 6, 16)
                    .arg(b.pixel(x, y) & 0xFFFFFF, 6, 16)
                    .toStdString();
    return {};
}

int ColourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return int(colours.size());
}

TEST(PictureEncoders, BmpIsByteForByteTheHandWrittenFile)
{
    const QByteArray expected = readBytes(fixture(QStringLiteral("publish/three_by_two.bmp")));
    ASSERT_EQ(expected.size(), 78);
    EXPECT_EQ(EncodeBmp(ThreeByTwo()), expected);
    // A picture with an alpha channel is written the same way: the fourth
    // byte of a pixel is always 0.
    EXPECT_EQ(EncodeBmp(ThreeByTwo().convertToFormat(QImage::Format_ARGB32)), expected);
}

TEST(PictureEncoders, EveryFormatDecodesToTheSamePixels)
{
    const struct {
        int format;
        const char *magic;
    } cases[] = {{FormatBmp, "BM"}, {FormatGif, "GIF89a"}, {FormatPng, "\x89PNG"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.magic);
        const QByteArray bytes = Encode(ThreeByTwo(), c.format);
        EXPECT_TRUE(bytes.startsWith(c.magic));
        EXPECT_EQ(FirstDifference(Decode(bytes), ThreeByTwo()), "");
    }
}

// Up to 256 colours the GIF keeps every pixel exactly, with a table of the
// next power of two (at least 2); beyond, 256 colours stand in and every
// pixel stays close to its own.
TEST(PictureEncoders, GifKeepsUpTo256ColoursAndQuantisesBeyond)
{
    const struct {
        int colours;
        int tableBits; // the screen descriptor's packed byte, low three bits + 1
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}, {256, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colours);
        QImage image(16, 16, QImage::Format_RGB32);
        for (int i = 0; i < 256; ++i)
            image.setPixel(i % 16, i / 16, qRgb(i % c.colours, 255 - i % c.colours, (i % c.colours) / 2));
        const QByteArray gif = EncodeGif(image);
        ASSERT_GT(gif.size(), 13);
        EXPECT_EQ((quint8(gif[10]) & 7) + 1, c.tableBits);
        EXPECT_EQ(FirstDifference(Decode(gif), image), "");
    }

    QImage many(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            many.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    ASSERT_GT(ColourCount(many), 256);
    const QImage back = Decode(EncodeGif(many));
    ASSERT_EQ(back.size(), many.size());
    EXPECT_LE(ColourCount(back), 256);
    int worst = 0;
    qint64 total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = many.pixel(x, y);
            const QRgb b = back.pixel(x, y);
            const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, off);
            total += off;
        }
    // No pixel strays by more than a quarter of a channel's range, and on
    // the whole they stay within a few steps.
    EXPECT_LE(worst, 64);
    EXPECT_LE(total / (64 * 64), 12);
}

TEST(PictureEncoders, SecondPictureIsGifOnlyByItsExtension)
{
    const struct {
        const char *name;
        int format;
    } cases[] = {{"x.GIF", FormatGif}, {"Out/map.gif", FormatGif}, {"x.png", FormatPng},
                 {"x", FormatPng},     {"x.gif.bak", FormatPng},   {"ftp://h/a.Gif", FormatGif}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatOfName(QLatin1String(c.name)), c.format) << c.name;
}

class TRecordingRefresher : public IWallpaperRefresher {
public:
    int Count = 0;
    void Refresh() override { ++Count; }
};

// A program folder with the standard device types and one small map made
// current: a label and two devices joined by a line.
class PictureExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        Config::Init();
        Config::Values().UpdateDesktop = true;
        WallpaperRefresher.Install(&refresher);
        SetUiHost(&ui);
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitForExports(30000));
        SetUiHost(nullptr);
        WallpaperRefresher.Install(nullptr);
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        Config::Values() = TConfigValues();
        SetProgramFolder(oldFolder);
    }

    TMap &OpenMap(const QByteArray &text)
    {
        const QString name = home.path() + QStringLiteral("/Maps/Test.map");
        testutil::writeBytes(name, text);
        bool isNew = false;
        TMap *map = MapsUnit::Maps().GetMap(name, isNew, false);
        EXPECT_NE(map, nullptr);
        MapsUnit::SetCurrentMap(map);
        for (TDevice *d : map->Devices)
            d->Update();
        return *map;
    }
    TMap &SmallMap()
    {
        return OpenMap("[Device0]\r\n Name=Router\r\n Left=40\r\n Top=30\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n"
                       "[Device1]\r\n Name=Server\r\n Left=160\r\n Top=90\r\n Group=1\r\n ID=2\r\n Address=127.0.0.2\r\n"
                       "[Line0]\r\n Nodes=[56;46][176;106]\r\n"
                       "[Label0]\r\n Text=Office\r\n Left=10\r\n Top=120\r\n");
    }
    QString Path(const QString &name) const { return home.path() + QLatin1Char('/') + name; }
    // What is in the folder besides the map: no temporary file may stay.
    QStringList Files() const
    {
        return QDir(home.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir home;
    QString oldFolder;
    TRecordingRefresher refresher;
    TScriptedUiHost ui;
};

TEST_F(PictureExportTest, EmptyMapIsFiveByFive)
{
    TMap &map = OpenMap("");
    const QImage image = GetMapBitmap(map, true, 1);
    EXPECT_EQ(image.size(), QSize(5, 5));
    ASSERT_TRUE(ExportToFile(Path(QStringLiteral("empty.bmp")), FormatBmp, false));
    ASSERT_TRUE(WaitForExports(30000));
    const QByteArray bmp = readBytes(Path(QStringLiteral("empty.bmp")));
    EXPECT_EQ(bmp.size(), 54 + 4 * 25);
    EXPECT_EQ(FirstDifference(Decode(bmp), image), "");
}

TEST_F(PictureExportTest, PictureCoversTheObjectsAndShowsNoSelection)
{
    TMap &map = SmallMap();
    const QImage plain = GetMapBitmap(map, true, 1);
    int right = 0;
    int bottom = 0;
    TGrObjects objects(map);
    for (int i = 0; i < objects.Count(); ++i) {
        right = std::max(right, TGrObjects::FullRight(*objects.Get(i)));
        bottom = std::max(bottom, TGrObjects::FullBottom(*objects.Get(i)));
        objects.Get(i)->SetSelected(true);
    }
    EXPECT_EQ(plain.size(), QSize(right + 5, bottom + 5));
    EXPECT_EQ(FirstDifference(GetMapBitmap(map, true, 1), plain), "");
    // The selection is back afterwards.
    for (int i = 0; i < objects.Count(); ++i)
        EXPECT_TRUE(objects.Get(i)->Selected) << i;
    // A part of the map is that part of the whole picture.
    const QRect part(30, 20, 100, 60);
    const QImage cut = GetMapBitmap(map, true, 1, std::nullopt, QRect(130, 80, -100, -60));
    EXPECT_EQ(FirstDifference(cut, plain.copy(part)), "");
    // Beyond the map's extent the part is cut off there.
    const QImage edge = GetMapBitmap(map, true, 1, std::nullopt, QRect(plain.width() - 20, -10, 50, 30));
    EXPECT_EQ(FirstDifference(edge, plain.copy(plain.width() - 20, 0, 20, 20)), "");
}

// Through the worker to the final name: the file decodes to the picture
// the map renders, and nothing else is left in the folder.
TEST_F(PictureExportTest, ExportedFilesDecodeToTheRenderedMap)
{
    TMap &map = SmallMap();
    const QImage rendered = GetMapBitmap(map, true, 1);
    ASSERT_LE(ColourCount(rendered), 256) << "a GIF of this map could not be exact";
    const struct {
        const char *name;
        int format;
    } cases[] = {{"map.bmp", FormatBmp}, {"map.png", FormatPng}, {"map.gif", FormatGif}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ExportToFile(Path(QLatin1String(c.name)), c.format, false));
        ASSERT_TRUE(WaitForExports(30000));
        const QByteArray bytes = readBytes(Path(QLatin1String(c.name)));
        EXPECT_EQ(bytes, Encode(rendered, c.format));
        EXPECT_EQ(FirstDifference(Decode(bytes), rendered), "");
    }
    EXPECT_EQ(Files(), (QStringList{"map.bmp", "map.gif", "map.png"}));
    EXPECT_TRUE(ui.Calls.isEmpty()) << ui.Calls.join(QLatin1Char('\n')).toStdString();
}

// One automatic export of a kind at a time; the other kind and interactive
// exports still run. The wallpaper is asked for after automatic BMP
// exports that succeeded, and never after the others.
TEST_F(PictureExportTest, BusyKindSkipsAutomaticExportsOnly)
{
    SmallMap();
    const struct {
        const char *name;
        int format;
        bool interactive;
        bool started;
    } steps[] = {
        {"a1.bmp", FormatBmp, false, true},  {"a2.bmp", FormatBmp, false, false},
        {"b1.png", FormatPng, false, true},  {"b2.gif", FormatGif, false, false},
        {"i1.bmp", FormatBmp, true, true},   {"i2.gif", FormatGif, true, true},
    };
    for (const auto &s : steps)
        EXPECT_EQ(ExportToFile(Path(QLatin1String(s.name)), s.format, s.interactive), s.started) << s.name;
    EXPECT_EQ(Running(0), 2);
    EXPECT_EQ(Running(1), 2);
    ASSERT_TRUE(WaitForExports(30000));
    EXPECT_EQ(Running(0), 0);
    EXPECT_EQ(Running(1), 0);
    EXPECT_EQ(Files(), (QStringList{"a1.bmp", "b1.png", "i1.bmp", "i2.gif"}));
    EXPECT_EQ(refresher.Count, 1);
    // Idle again: the next automatic export runs.
    EXPECT_TRUE(ExportToFile(Path(QStringLiteral("a2.bmp")), FormatBmp, false));
    ASSERT_TRUE(WaitForExports(30000));
    EXPECT_EQ(refresher.Count, 2);
    // Interactive exports waited with the indicator and showed nothing else.
    EXPECT_EQ(ui.Calls.filter(QStringLiteral("Error")), QStringList());
}

TEST_F(PictureExportTest, FailuresAreShownOnlyForInteractiveExports)
{
    SmallMap();
    // A folder stands where the file should go.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("taken.bmp"))));
    ASSERT_TRUE(ExportToFile(Path(QStringLiteral("taken.bmp")), FormatBmp, false));
    ASSERT_TRUE(WaitForExports(30000));
    EXPECT_EQ(ui.Calls.filter(QStringLiteral("Error")), QStringList());
    EXPECT_EQ(refresher.Count, 0);
    ASSERT_TRUE(ExportToFile(Path(QStringLiteral("taken.bmp")), FormatBmp, true));
    ASSERT_TRUE(WaitForExports(30000));
    const QStringList errors = ui.Calls.filter(QStringLiteral("Error"));
    ASSERT_EQ(errors.size(), 1) << ui.Calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Unable to write file"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("taken.bmp"))) << errors[0].toStdString();
    EXPECT_EQ(refresher.Count, 0);
}

// The picture arrives on a real FTP server; a wrong password fails with the
// password masked in the message.
TEST_F(PictureExportTest, ExportToAnFtpAddressArrivesOnTheServer)
{
    testutil::TFtpPeer peer(QStringLiteral("u1"), QStringLiteral("p1"));
    if (peer.Port() == 0)
        SKIP_OR_FAIL_IN_CI("the FTP peer (python3-pyftpdlib) did not start");
    TMap &map = SmallMap();
    const QImage rendered = GetMapBitmap(map, true, 1);
    const auto address = [&peer](const char *password, const char *file) {
        return QStringLiteral("ftp://u1:%1@127.0.0.1:%2/%3").arg(QLatin1String(password)).arg(peer.Port()).arg(QLatin1String(file));
    };
    ASSERT_TRUE(ExportToFile(address("p1", "net.png"), FormatPng, true));
    ASSERT_TRUE(WaitForExports(30000));
    const QByteArray arrived = readBytes(peer.Root() + QStringLiteral("/net.png"));
    EXPECT_EQ(arrived, EncodePng(rendered));
    EXPECT_EQ(FirstDifference(Decode(arrived), rendered), "");
    EXPECT_EQ(ui.Calls.filter(QStringLiteral("Error")), QStringList());

    ASSERT_TRUE(ExportToFile(address("wrong", "x.bmp"), FormatBmp, true));
    ASSERT_TRUE(WaitForExports(30000));
    const QStringList errors = ui.Calls.filter(QStringLiteral("Error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].contains(QStringLiteral("wrong"))) << errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(peer.Root() + QStringLiteral("/x.bmp")));
}

// The user's command: the picked name's extension gives the format, a name
// without one becomes a BMP; cancelling exports nothing.
TEST_F(PictureExportTest, ExportCommandTakesTheFormatFromTheName)
{
    TMap &map = SmallMap();
    const QImage rendered = GetMapBitmap(map, true, 0);
    const struct {
        const char *picked;
        const char *written;
        const char *magic;
    } cases[] = {{"one.png", "one.png", "\x89PNG"}, {"two.GIF", "two.GIF", "GIF89a"}, {"three", "three.bmp", "BM"},
                 {"four.bmp", "four.bmp", "BM"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked);
        ui.Texts.push_back(Path(QLatin1String(c.picked)));
        ASSERT_TRUE(DoExport());
        ASSERT_TRUE(WaitForExports(30000));
        const QByteArray bytes = readBytes(Path(QLatin1String(c.written)));
        EXPECT_TRUE(bytes.startsWith(c.magic));
        EXPECT_EQ(FirstDifference(Decode(bytes), rendered), "");
    }
    const QStringList before = Files();
    EXPECT_FALSE(DoExport());
    EXPECT_EQ(Files(), before);
}

} // namespace
