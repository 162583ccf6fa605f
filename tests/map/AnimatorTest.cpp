// Device pictures: loading still and animated pictures, the frame delays as
// the files declare them, the frame that follows from the clock, the frame
// shared by every device of a type, and pictures that cannot be read.
#include "AnimatorUnit.h"
#include "ErrorsUnit.h"
#include "GifWriter.h"
#include "GroupUnit.h"
#include "MapDrawUnit.h"
#include "MapTestUtil.h"
#include "MapsUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

using giftest::Solid;
using giftest::TGifFrame;
using giftest::WriteGif;

namespace {

const QColor kRed(200, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kBlue(0, 0, 200);

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Images")));
        GroupUnit::Groups().Clear();
        ErrorsUnit::Init();
    }
    void TearDown() override
    {
        GroupUnit::Groups().Clear();
        ErrorsUnit::Init(); // the errors this test meant to cause
        AnimatorUnit::SetMaxTotalPixels(AnimatorUnit::DefaultMaxTotalPixels);
        SetProgramFolder(oldFolder);
    }

    // A GIF in the program folder's "Images" whose frames are w x h and of
    // the given colours, each with its declared delay.
    QString gif(const QString &name, const QList<QPair<QColor, int>> &frames, int w = 8, int h = 6)
    {
        QList<TGifFrame> list;
        for (const auto &f : frames)
            list.append({Solid(w, h, f.first), f.second});
        const QString rel = QStringLiteral("Images/") + name;
        EXPECT_TRUE(WriteGif(home.filePath(rel), list));
        return rel;
    }

    TGroup *addGroup(int id, const QString &picture)
    {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->PollMode = 0;
        g->SetMainImageFileName(picture);
        g->SetPingImageFileName(picture);
        TGroup *raw = g.get();
        GroupUnit::Groups().Add(std::move(g));
        GroupUnit::Groups().Sort();
        return raw;
    }

    TDevice *addDevice(TMap &map, int id, int groupID, int left, int top)
    {
        auto d = std::make_unique<TDevice>();
        d->ID = id;
        d->GroupID = groupID;
        d->Name = QStringLiteral("D") + QString::number(id);
        TDevice *raw = map.Devices.Add(std::move(d));
        map.Devices.Sort();
        raw->Update();
        raw->SetPos(left, top);
        return raw;
    }

    QTemporaryDir home;
    QString oldFolder;
    maptest::TMeasurerScope measurer;
};

TEST_F(AnimatorTest, DelaysAsDeclaredNeverBelowTheMinimum)
{
    // The frames' declared delays in 1/100 s; Qt's reader alone would turn 0
    // into 100 ms.
    struct Case {
        const char *Name;
        QList<int> DeclaredCs;
        QList<int> Delays;
    };
    const Case cases[] = {
        {"zero delays take the minimum", {0, 0, 0}, {90, 90, 90}},
        {"short delays are raised, longer ones kept", {5, 9, 20}, {90, 90, 200}},
        {"exactly the minimum", {9, 10}, {90, 100}},
    };
    for (const Case &c : cases) {
        QList<QPair<QColor, int>> frames;
        const QColor colours[] = {kRed, kGreen, kBlue};
        for (qsizetype i = 0; i < c.DeclaredCs.size(); ++i)
            frames.append({colours[i % 3], c.DeclaredCs[i]});
        TMyAnimator a(gif(QStringLiteral("anim.gif"), frames));
        ASSERT_TRUE(a.Activate(true)) << c.Name;
        EXPECT_EQ(a.FrameCount, c.Delays.size()) << c.Name;
        EXPECT_EQ(a.Delays, c.Delays) << c.Name;
        quint32 total = 0;
        for (int d : c.Delays)
            total += quint32(d);
        EXPECT_EQ(a.TotalTime, total) << c.Name;
        EXPECT_TRUE(a.Animate) << c.Name;
        EXPECT_EQ(a.Width(), 8) << c.Name;
        EXPECT_EQ(a.Height(), 6) << c.Name;
        EXPECT_EQ(a.Strip->Width(), 8 * c.Delays.size()) << c.Name;
    }
}

TEST_F(AnimatorTest, StripHoldsTheFramesSideBySideWithTheirTransparency)
{
    TMyAnimator a(gif(QStringLiteral("three.gif"), {{kRed, 0}, {kGreen, 0}, {kBlue, 0}}));
    ASSERT_TRUE(a.Activate(true));
    const QImage &strip = a.Strip->Image;
    EXPECT_EQ(QColor(strip.pixel(3, 3)), kRed);
    EXPECT_EQ(QColor(strip.pixel(8 + 3, 3)), kGreen);
    EXPECT_EQ(QColor(strip.pixel(16 + 3, 3)), kBlue);
    // The frames' transparent pixel stays transparent in the strip.
    EXPECT_EQ(qAlpha(strip.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(strip.pixel(8, 0)), 0);
    // The current frame alone follows the frame index.
    EXPECT_EQ(QColor(a.CurrentFrame().Image.pixel(3, 3)), kRed);
    ASSERT_TRUE(a.Advance(91));
    EXPECT_EQ(a.CurrentFrame().Width(), 8);
    EXPECT_EQ(QColor(a.CurrentFrame().Image.pixel(3, 3)), kGreen);
    EXPECT_EQ(qAlpha(a.CurrentFrame().Image.pixel(0, 0)), 0);
}

TEST_F(AnimatorTest, FrameFollowsTheClock)
{
    // Delays 90, 200 and 90 ms: 380 ms in all.
    TMyAnimator a(gif(QStringLiteral("clock.gif"), {{kRed, 9}, {kGreen, 20}, {kBlue, 9}}));
    ASSERT_TRUE(a.Activate(true));
    ASSERT_EQ(a.TotalTime, 380u);
    struct Step {
        quint32 Time;
        bool Changed;
        int Frame;
    };
    // A frame is current up to and including the end of its delay.
    const Step steps[] = {
        {0, false, 0},   {90, false, 0},   {91, true, 1},    {290, false, 1}, {291, true, 2},
        {379, false, 2}, {380, true, 0},   {380 + 91, true, 1},
        // The clock wraps: 4294967295 mod 380 = 195.
        {380 + 300, true, 2}, {0xFFFFFFFFu, true, 1},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(a.Advance(s.Time), s.Changed) << s.Time;
        EXPECT_EQ(a.FrameIndex, s.Frame) << s.Time;
    }
}

TEST_F(AnimatorTest, SingleFrameNeverAdvances)
{
    const QString still = QStringLiteral("Images/still.png");
    ASSERT_TRUE(Solid(5, 4, kGreen).save(home.filePath(still)));
    for (const QString &name : {gif(QStringLiteral("one.gif"), {{kRed, 0}}), still}) {
        TMyAnimator a(name);
        ASSERT_TRUE(a.Activate(true)) << name.toStdString();
        EXPECT_EQ(a.FrameCount, 1);
        EXPECT_TRUE(a.Delays.isEmpty());
        EXPECT_EQ(a.TotalTime, 0u);
        for (quint32 t : {0u, 1u, 90u, 91u, 1000u, 0xFFFFFFFFu}) {
            EXPECT_FALSE(a.Advance(t)) << name.toStdString() << " " << t;
            EXPECT_EQ(a.FrameIndex, 0);
        }
        // The still picture is its own current frame.
        EXPECT_EQ(&a.CurrentFrame(), a.Strip.get());
    }
}

TEST_F(AnimatorTest, StillPictureTakesTheBottomLeftColourAsTransparent)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(kBlue);
    picture.setPixel(2, 1, kRed.rgb());
    picture.setPixel(3, 0, kBlue.rgb());
    ASSERT_TRUE(picture.save(home.filePath(QStringLiteral("Images/p.bmp"))));
    TMyAnimator a(QStringLiteral("Images\\p.bmp"));
    ASSERT_TRUE(a.Activate(false));
    EXPECT_FALSE(a.Animate);
    const QImage &strip = a.Strip->Image;
    EXPECT_TRUE(a.Strip->Transparent);
    EXPECT_EQ(qAlpha(strip.pixel(0, 2)), 0);
    EXPECT_EQ(qAlpha(strip.pixel(3, 0)), 0);
    EXPECT_EQ(QColor(strip.pixel(2, 1)), kRed);
}

TEST_F(AnimatorTest, DamagedGifKeepsTheFramesBeforeTheDamage)
{
    const QList<QPair<QColor, int>> frames = {{kRed, 0}, {kGreen, 30}, {kBlue, 50}};
    const QString two = home.filePath(gif(QStringLiteral("two.gif"), frames.mid(0, 2), 16, 16));
    const QString three = home.filePath(gif(QStringLiteral("cut.gif"), frames, 16, 16));
    // The first two frames are written alike in both files; the third is
    // cut in the middle of its data.
    const qint64 twoFrames = QFileInfo(two).size() - 1; // without the trailer
    QFile f(three);
    ASSERT_TRUE(f.resize(twoFrames + (QFileInfo(three).size() - twoFrames) / 2));
    TMyAnimator a(QStringLiteral("Images/cut.gif"));
    ASSERT_TRUE(a.Activate(true));
    EXPECT_FALSE(a.LoadFailed);
    EXPECT_EQ(a.FrameCount, 2);
    EXPECT_EQ(a.Delays, (QList<int>{90, 300}));
    EXPECT_EQ(AnimatorUnit::ReadGifDelays(three), (QList<int>{0, 300}));
}

TEST_F(AnimatorTest, UnreadablePictureIsOneErrorAndNoPicture)
{
    ASSERT_TRUE(testutil::writeBytes(home.filePath(QStringLiteral("Images/bad.gif")), "GIF89a nonsense"));
    ASSERT_TRUE(testutil::writeBytes(home.filePath(QStringLiteral("Images/bad.png")), "not a picture"));
    // A GIF whose only image is cut short: no frame is whole.
    const QString cut = home.filePath(gif(QStringLiteral("cutone.gif"), {{kRed, 0}}, 16, 16));
    ASSERT_TRUE(QFile(cut).resize(QFileInfo(cut).size() - 4));
    struct Case {
        const char *Name;
        QString File;
        const char *Reported; // the file named by the error; none without
    };
    const Case cases[] = {
        {"missing GIF", QStringLiteral("Images\\none.gif"), "Images/none.gif"},
        {"missing still picture", QStringLiteral("Images/none.png"), "Images/none.png"},
        {"damaged GIF", QStringLiteral("Images/bad.gif"), "Images/bad.gif"},
        {"damaged still picture", QStringLiteral("Images/bad.png"), "Images/bad.png"},
        {"GIF with its only image cut", QStringLiteral("Images/cutone.gif"), "Images/cutone.gif"},
        // A type without a picture is not an error.
        {"no name", QString(), nullptr},
    };
    for (const Case &c : cases) {
        const qsizetype before = ErrorList().size();
        TMyAnimator a(c.File);
        EXPECT_FALSE(a.Activate(true)) << c.Name;
        EXPECT_FALSE(a.Activate(true)) << c.Name;
        EXPECT_TRUE(a.LoadFailed) << c.Name;
        EXPECT_FALSE(a.Loaded()) << c.Name;
        EXPECT_FALSE(a.Animate) << c.Name;
        EXPECT_EQ(a.Width(), 0) << c.Name;
        EXPECT_EQ(a.Height(), 0) << c.Name;
        EXPECT_FALSE(a.Advance(100)) << c.Name;
        EXPECT_TRUE(a.CurrentFrame().Empty()) << c.Name;
        EXPECT_EQ(ErrorList().size(), before + (c.Reported ? 1 : 0)) << c.Name;
        if (c.Reported) {
            EXPECT_TRUE(LastError().contains(QLatin1String(c.Reported))) << c.Name;
        }
    }
}

TEST_F(AnimatorTest, UnloadLoadsAgainOnTheNextActivate)
{
    const QString name = gif(QStringLiteral("u.gif"), {{kRed, 0}, {kGreen, 0}});
    TMyAnimator a(name);
    ASSERT_TRUE(a.Activate(true));
    ASSERT_TRUE(a.Advance(100));
    a.Unload();
    EXPECT_FALSE(a.Loaded());
    EXPECT_EQ(a.FrameIndex, 0);
    EXPECT_EQ(a.FrameCount, 0);
    EXPECT_TRUE(a.Delays.isEmpty());
    EXPECT_EQ(a.TotalTime, 0u);
    ASSERT_TRUE(a.Activate(true));
    EXPECT_EQ(a.FrameCount, 2);
}

TEST_F(AnimatorTest, DevicesOfOneTypeShareTheFrame)
{
    addGroup(1, gif(QStringLiteral("blink.gif"), {{kRed, 0}, {kGreen, 0}}, 10, 10));
    addGroup(2, gif(QStringLiteral("other.gif"), {{kBlue, 50}, {kRed, 50}}, 10, 10));
    TMap map;
    TDevice *a = addDevice(map, 1, 1, 0, 0);
    TDevice *b = addDevice(map, 2, 1, 40, 0);
    TDevice *c = addDevice(map, 3, 2, 80, 0);
    EXPECT_EQ(a->Width, 16);
    EXPECT_EQ(a->Height, 16);
    auto frameColour = [&map](const TDevice *d) {
        QImage image(120, 40, QImage::Format_RGB32);
        QPainter painter(&image);
        MapDraw::DrawMap(painter, map);
        painter.end();
        return QColor(image.pixel(d->Left + 3 + 5, d->Top + 3 + 5));
    };
    // Blink: 90 + 90 ms; the other type: 500 + 500 ms (blue, then red).
    struct Tick {
        quint32 Time;
        QList<const TDevice *> Redrawn;
        QColor Blink; // the frame both devices of the blinking type show
    };
    const Tick ticks[] = {
        {10, {}, kRed},       // the first frame everywhere
        {95, {a, b}, kGreen}, // both devices of the type move on together
        {150, {}, kGreen},
        {200, {a, b}, kRed},  // 200 mod 180 = 20
        {560, {c}, kRed},     // blink at 20 again; the other type at its second frame
    };
    for (const Tick &t : ticks) {
        const QList<QRect> changed = MapDraw::AnimateStep(map, t.Time);
        QList<QRect> expected;
        for (const TDevice *d : t.Redrawn)
            expected.append(QRect(d->Left, d->Top, d->Width, d->Height));
        EXPECT_EQ(changed, expected) << t.Time;
        EXPECT_EQ(frameColour(a), t.Blink) << t.Time;
        EXPECT_EQ(frameColour(b), t.Blink) << t.Time;
    }
    EXPECT_EQ(frameColour(c), kRed);
}

TEST_F(AnimatorTest, ChangedPictureNameLoadsTheNewFile)
{
    TGroup *g = addGroup(1, gif(QStringLiteral("small.gif"), {{kRed, 0}}, 8, 8));
    const QString big = gif(QStringLiteral("big.gif"), {{kGreen, 0}}, 20, 12);
    TMap map;
    TDevice *d = addDevice(map, 1, 1, 0, 0);
    EXPECT_EQ(d->Width, 14);
    TMyAnimator *before = g->GetGifPing();
    EXPECT_EQ(g->GetGifPing(), before); // kept between uses
    g->SetPingImageFileName(big);
    EXPECT_EQ(g->GetGifPing()->Width(), 20);
    d->Update();
    EXPECT_EQ(d->Width, 26);
    EXPECT_EQ(d->Height, 18);
    // Assign drops the loaded pictures too.
    TGroup copy;
    copy.Assign(*g);
    EXPECT_EQ(copy.GetGifPing()->Width(), 20);
    EXPECT_NE(copy.GetGifPing(), g->GetGifPing());
}

TEST_F(AnimatorTest, MissingPictureDrawsThePlaceholderWithOneError)
{
    addGroup(1, QStringLiteral("Images\\Off\\Gone.gif"));
    TMap map;
    map.Appearance.BackGroundColor = clTeal;
    const qsizetype before = ErrorList().size();
    TDevice *a = addDevice(map, 1, 1, 10, 10);
    TDevice *b = addDevice(map, 2, 1, 60, 10);
    // A plain 20 x 20 body with the caption under it.
    EXPECT_EQ(a->Width, 20);
    EXPECT_EQ(a->Height, 20);
    QImage image(100, 60, QImage::Format_RGB32);
    for (int round = 0; round < 2; ++round) {
        QPainter painter(&image);
        MapDraw::DrawMap(painter, map);
        painter.end();
        EXPECT_TRUE(MapDraw::AnimateStep(map, 1000u * quint32(round + 1)).isEmpty());
    }
    // One error for the file, however many devices and drawings.
    EXPECT_EQ(ErrorList().size(), before + 1);
    EXPECT_TRUE(LastError().contains(QStringLiteral("Gone.gif")));
    const QColor teal(0, 128, 128);
    for (const TDevice *d : {a, b}) {
        for (int y = d->Top; y < d->Top + d->Height; ++y)
            for (int x = d->Left; x < d->Left + d->Width; ++x)
                ASSERT_EQ(QColor(image.pixel(x, y)), teal) << x << "," << y;
        // The caption is drawn all the same.
        bool ink = false;
        for (int y = d->CaptionTop; y < d->CaptionTop + d->CaptionHeight; ++y)
            for (int x = d->CaptionLeft; x < d->CaptionLeft + d->CaptionWidth; ++x)
                ink = ink || QColor(image.pixel(x, y)) != teal;
        EXPECT_TRUE(ink);
    }
}

} // namespace

namespace {

// A GIF of a few bytes per frame that declares a screen and images of the
// given sizes: each image holds one pixel of data, yet every decoded frame
// takes the whole screen (or, on a screen of no size, the image's size).
QByteArray declaredGif(int screenW, int screenH, int imageW, int imageH, int frames)
{
    QByteArray b("GIF89a");
    const auto word = [&b](int v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    word(screenW);
    word(screenH);
    b.append("\x80\x00\x00", 3);         // a global table of two colours
    b.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i) {
        b.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms
        b.append('\x2c');
        word(0);
        word(0);
        word(imageW);
        word(imageH);
        b.append('\x00');
        b.append("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0
    }
    b.append('\x3b');
    return b;
}

QByteArray hugeScreenGif(int width, int height, int frames)
{
    return declaredGif(width, height, 1, 1, frames);
}

} // namespace

// Pictures whose frames together would need gigabytes are refused before
// anything is decoded, with an error that says why; pictures inside the caps
// still load.
TEST_F(AnimatorTest, HugeAnimatedPictureIsRefusedWithOneError)
{
    struct Case {
        const char *Name;
        int Width, Height, Frames;
        bool Loads;
    };
    const Case cases[] = {
        {"4000 x 4000, 2000 frames", 4000, 4000, 2000, false},
        {"4000 x 4000, 2 frames", 4000, 4000, 2, false},
        {"1 x 1, 5000 frames", 1, 1, 5000, false},
        {"64 x 64, 40 frames", 64, 64, 40, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString rel = QStringLiteral("Images/huge%1.gif").arg(c.Frames);
        ASSERT_TRUE(testutil::writeBytes(home.filePath(rel), hugeScreenGif(c.Width, c.Height, c.Frames)));
        const qsizetype before = ErrorList().size();
        TMyAnimator a(rel);
        EXPECT_EQ(a.Activate(true), c.Loads);
        EXPECT_EQ(a.Loaded(), c.Loads);
        if (c.Loads) {
            EXPECT_EQ(a.FrameCount, c.Frames);
            EXPECT_EQ(a.Width(), c.Width);
            EXPECT_EQ(ErrorList().size(), before);
        } else {
            EXPECT_TRUE(a.LoadFailed);
            ASSERT_EQ(ErrorList().size(), before + 1);
            EXPECT_TRUE(LastError().contains(rel)) << LastError().toStdString();
            EXPECT_TRUE(LastError().contains(QLatin1String("too large"))) << LastError().toStdString();
        }
    }
}

// A screen of no size tells nothing: the images placed on it decide, and a
// picture too large by them is refused before any frame is decoded.
TEST_F(AnimatorTest, ScreenOfNoSizeIsCheckedByItsImages)
{
    struct Case {
        const char *Name;
        int ImageW, ImageH, Frames;
        bool Loads;
    };
    const Case cases[] = {
        {"0 x 0 screen, two 4000 x 4000 images", 4000, 4000, 2, false},
        {"0 x 0 screen, 5000 x 4000 image", 5000, 4000, 1, false},
        {"0 x 0 screen, three 16 x 12 images", 16, 12, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString rel = QStringLiteral("Images/noscreen%1.gif").arg(c.ImageW);
        ASSERT_TRUE(testutil::writeBytes(home.filePath(rel), declaredGif(0, 0, c.ImageW, c.ImageH, c.Frames)));
        const qsizetype before = ErrorList().size();
        const long peakBefore = testutil::peakMemoryKb();
        TMyAnimator a(rel);
        EXPECT_EQ(a.Activate(true), c.Loads);
        if (c.Loads) {
            EXPECT_EQ(a.FrameCount, c.Frames);
            EXPECT_EQ(a.Width(), c.ImageW);
            EXPECT_EQ(a.Height(), c.ImageH);
            EXPECT_EQ(ErrorList().size(), before);
            continue;
        }
        ASSERT_EQ(ErrorList().size(), before + 1);
        EXPECT_TRUE(LastError().contains(QLatin1String("too large"))) << LastError().toStdString();
        // Not one frame was decoded: a single one would take 64 MB.
        EXPECT_LT(testutil::peakMemoryKb() - peakBefore, 32 * 1024);
    }
}

// Device types that show the same file hold one decoded picture.
TEST_F(AnimatorTest, TypesOfOneFileShareOneDecodedPicture)
{
    const QString rel = gif(QStringLiteral("shared.gif"), {{kRed, 10}, {kGreen, 10}}, 40, 30);
    const QString other = gif(QStringLiteral("other.gif"), {{kBlue, 10}}, 20, 10);
    TGroup *a = addGroup(1, rel);
    TGroup *b = addGroup(2, rel);
    TGroup *c = addGroup(3, other);
    ASSERT_TRUE(a->GetGifMain()->Loaded());
    ASSERT_TRUE(b->GetGifMain()->Loaded());
    ASSERT_TRUE(b->GetGifPing()->Loaded());
    ASSERT_TRUE(c->GetGifMain()->Loaded());
    EXPECT_EQ(a->GetGifMain()->Strip.get(), b->GetGifMain()->Strip.get());
    EXPECT_EQ(a->GetGifMain()->Strip.get(), b->GetGifPing()->Strip.get());
    EXPECT_NE(a->GetGifMain()->Strip.get(), c->GetGifMain()->Strip.get());
    EXPECT_EQ(AnimatorUnit::HeldPixels(), 80 * 30 + 20 * 10);
    // Each keeps its own frame.
    a->GetGifMain()->Advance(150);
    EXPECT_EQ(a->GetGifMain()->FrameIndex, 1);
    EXPECT_EQ(b->GetGifMain()->FrameIndex, 0);
    // The picture goes with the last type that shows it.
    GroupUnit::Groups().Clear();
    EXPECT_EQ(AnimatorUnit::HeldPixels(), 0);
}

// All pictures together stay within the bound: one more is refused with the
// reason, and loads once another has been let go.
TEST_F(AnimatorTest, PicturesTogetherAreBounded)
{
    AnimatorUnit::SetMaxTotalPixels(3 * 64 * 64);
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(kBlue);
    ASSERT_TRUE(still.save(home.filePath(QStringLiteral("Images/still.png"))));
    auto first = std::make_unique<TMyAnimator>(gif(QStringLiteral("a.gif"), {{kRed, 10}}, 64, 64));
    TMyAnimator second(gif(QStringLiteral("b.gif"), {{kGreen, 10}}, 64, 64));
    TMyAnimator third(QStringLiteral("Images/still.png"));
    TMyAnimator fourth(gif(QStringLiteral("d.gif"), {{kRed, 10}, {kBlue, 10}}, 32, 32));
    EXPECT_TRUE(first->Activate(true));
    EXPECT_TRUE(second.Activate(true));
    EXPECT_TRUE(third.Activate(true));
    const qsizetype before = ErrorList().size();
    EXPECT_FALSE(fourth.Activate(true));
    ASSERT_EQ(ErrorList().size(), before + 1);
    EXPECT_TRUE(LastError().contains(QLatin1String("Images/d.gif"))) << LastError().toStdString();
    EXPECT_TRUE(LastError().contains(QLatin1String("together are too large"))) << LastError().toStdString();
    // A picture already held costs nothing more.
    TMyAnimator again(QStringLiteral("Images/b.gif"));
    EXPECT_TRUE(again.Activate(true));
    first.reset();
    fourth.Unload();
    EXPECT_TRUE(fourth.Activate(true));
    AnimatorUnit::SetMaxTotalPixels(AnimatorUnit::DefaultMaxTotalPixels);
}
