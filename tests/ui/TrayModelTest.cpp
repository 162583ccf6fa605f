// The tray icon and the status bar's time panel as models: no desktop needed.
#include "StatusPanels.h"
#include "TrayModel.h"

#include <gtest/gtest.h>

namespace {

using TList = TTrayModel::TList;

// Each case builds a fresh model and calls Update once, so no state carries over between cases.
// Inputs are filled in member order, and the fields a case leaves out keep their default values.
TEST(TrayModel, ListIndexIntervalAndVisibilityFollowTheState)
{
    const struct {
        const char *name;
        TTrayInputs in;
        bool visible;
        TList list;
        int index;
        // Interval is 0 in every Main case here and 200 or 500 for the animated Ping and Notify
        // lists.
        int interval;
    } cases[] = {
        // Visibility: the setting, or hidden into the tray, or a notification.
        {"no tray on the desktop", {false, true, true, false}, false, TList::Main, 0, 0},
        {"shown, icon wanted", {true, true, true, false}, true, TList::Main, 0, 0},
        {"shown, icon not wanted", {true, false, true, false}, false, TList::Main, 0, 0},
        {"hidden into the tray", {true, false, true, true}, true, TList::Main, 0, 0},
        {"minimised to the task bar", {true, false, false, true}, false, TList::Main, 0, 0},
        {"notification while not wanted", {true, false, false, false, true}, true, TList::Notify, 0, 500},
        {"notification without a tray", {false, true, true, true, true}, false, TList::Notify, 0, 500},
        // The state picture.
        {"paused, watcher quiet", {true, true, true, false, false, false, true}, true, TList::Main, 4, 0},
        {"connections", {true, true, true, false, false, false, false, false, true}, true, TList::Main, 1, 0},
        {"open files win", {true, true, true, false, false, false, false, true, true, 2}, true, TList::Main, 2, 0},
        {"kick everybody", {true, true, true, false, false, false, false, false, false, 2}, true, TList::Main, 3, 0},
        {"kick by list", {true, true, true, false, false, false, false, false, false, 1}, true, TList::Main, 0, 0},
        {"connections, paused", {true, true, true, false, false, false, true, false, true}, true, TList::Main, 5, 0},
        // Probing animates; a notification animates instead.
        {"probing", {true, true, true, false, false, true}, true, TList::Ping, 0, 200},
        {"probing and notification", {true, true, true, false, true, true}, true, TList::Notify, 0, 500},
    };
    for (const auto &c : cases) {
        // Adds the case name to every failure reported in this iteration.
        SCOPED_TRACE(c.name);
        TTrayModel tray;
        tray.Update(c.in);
        EXPECT_EQ(tray.Visible(), c.visible);
        EXPECT_EQ(tray.List(), c.list);
        EXPECT_EQ(tray.Index(), c.index);
        EXPECT_EQ(tray.IntervalMs(), c.interval);
        // A picture is required even when the icon is hidden.
        EXPECT_FALSE(tray.Picture().isNull());
    }
}

TEST(TrayModel, MissingStatePictureLeavesTheIconAsItWas)
{
    TTrayModel tray;
    // Keeping only the first four pictures leaves indices 0 to 3: the connections picture (1)
    // exists, but connections while paused (5) does not.
    tray.IconsMain = tray.IconsMain.mid(0, 4);
    TTrayInputs in;
    in.TrayAvailable = true;
    in.Connections = true;
    tray.Update(in);
    ASSERT_EQ(tray.Index(), 1);
    // Asking for the missing index keeps the list and index from the previous Update rather than
    // clamping to the last picture.
    in.Paused = true;  // picture 5 is not in the list
    tray.Update(in);
    EXPECT_EQ(tray.List(), TList::Main);
    EXPECT_EQ(tray.Index(), 1);
    // Probing builds its frames from base picture 5, which is missing, so the list stays Main and
    // no probing frames exist.
    in.Pinging = true;
    tray.Update(in);
    EXPECT_EQ(tray.List(), TList::Main);
    EXPECT_TRUE(tray.IconsPing().isEmpty());
}

// Frames of the probing animation, pixel by pixel, from a fixture picture:
// yellow everywhere except a few marked pixels.
TEST(TrayModel, ProbingFramesEmptyTheYellowBandByBand)
{
    // nearYellow differs only slightly from pure yellow, so the probe at 5,5 shows that the frames
    // match the colour exactly rather than approximately.
    constexpr QRgb yellow = 0xFFFFFF00u, nearYellow = 0xFFFEFF00u, red = 0xFFFF0000u, white = 0xFFFFFFFFu;
    QImage fixture(16, 16, QImage::Format_ARGB32);
    fixture.fill(yellow);
    fixture.setPixel(5, 5, nearYellow);
    fixture.setPixel(6, 6, red);
    fixture.setPixel(7, 2, white);
    TTrayModel tray;
    // Two copies, so base index 1 names a real picture.
    tray.IconsMain = {fixture, fixture};

    // Per frame 0..5: Y the pixel as it was, T transparent.
    const struct {
        int x, y;
        // One letter per frame, frames 0 to 5 from left to right.
        const char *frames;
        QRgb was;
    } probes[] = {
        {2, 1, "YTTTYY", yellow},  {10, 3, "YTTTYY", yellow},  // rows 1-3
        {6, 4, "YYTTTY", yellow},  {10, 6, "YYTTTY", yellow},  // rows 4-6
        {2, 7, "YYYTTT", yellow},  {9, 11, "YYYTTT", yellow},  // rows 7-11
        {1, 5, "YYYYYY", yellow},  {11, 5, "YYYYYY", yellow},  // outside columns 2-10
        {0, 9, "YYYYYY", yellow},  {15, 2, "YYYYYY", yellow},
        {5, 0, "YYYYYY", yellow},  {5, 12, "YYYYYY", yellow},  // outside rows 1-11
        {5, 15, "YYYYYY", yellow},
        {5, 5, "YYYYYY", nearYellow},  // only pure yellow turns
        {6, 6, "YYYYYY", red},
        {7, 2, "TTTTTT", white},  // white is transparent in every frame
    };
    // Builds the probing frames from IconsMain[1].
    tray.UpdateIconsPing(1);
    const QList<QImage> &frames = tray.IconsPing();
    ASSERT_EQ(frames.size(), 6);
    for (const auto &p : probes) {
        for (int f = 0; f < 6; ++f) {
            SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y << " frame " << f);
            ASSERT_EQ(frames[f].size(), QSize(16, 16));
            const QRgb got = frames[f].pixel(p.x, p.y);
            // A transparent pixel is checked by alpha alone; its colour channels may hold
            // anything.
            if (p.frames[f] == 'T')
                EXPECT_EQ(qAlpha(got), 0);
            else
                EXPECT_EQ(got, p.was);
        }
    }

    // Built again only for another picture.
    tray.IconsMain[1].fill(red);
    // The frames for base 1 are kept from the earlier call, so repainting the picture does not
    // change them yet and pixel 2,1 still reads yellow.
    tray.UpdateIconsPing(1);
    EXPECT_EQ(tray.IconsPing()[0].pixel(2, 1), yellow);
    // Base 0 is still the untouched fixture, so its first frame is yellow.
    tray.UpdateIconsPing(0);
    EXPECT_EQ(tray.IconsPing()[0].pixel(2, 1), yellow);
    // Returning to base 1 after another base rebuilds the frames from the repainted picture. Frame
    // 0 keeps pixel 2,1 as it was, so it reads red.
    tray.UpdateIconsPing(1);
    EXPECT_EQ(tray.IconsPing()[0].pixel(2, 1), red);
}

// The program's own pictures: eight states that differ, and probing frames
// that differ from each other, so the animation shows.
TEST(TrayModel, OwnPicturesAnimate)
{
    TTrayModel tray;
    // Each pair of pictures is compared once (j below i), so any two equal states fail.
    ASSERT_EQ(tray.IconsMain.size(), 8);
    ASSERT_GE(tray.IconsNotify.size(), 2);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tray.IconsMain[i].size(), QSize(16, 16));
        for (int j = 0; j < i; ++j)
            EXPECT_NE(tray.IconsMain[i], tray.IconsMain[j]) << i << " " << j;
    }
    // The first and the last state pictures are used as probing bases.
    for (int base : {0, 7}) {
        tray.UpdateIconsPing(base);
        // Copied, so the list stays as it was when the next base rebuilds the frames.
        const QList<QImage> frames = tray.IconsPing();
        for (int i = 0; i < frames.size(); ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_NE(frames[i], frames[j]) << base << ": " << i << " " << j;
    }
}

TEST(StatusPanels, TimeToNextCycle)
{
    // Each case's current time is this start plus elapsedMs.
    const QDateTime start(QDate(2024, 5, 6), QTime(7, 0, 0));
    const struct {
        const char *name;
        QDateTime cycleStart;
        qint64 periodMs;
        bool paused;
        qint64 elapsedMs;
        // Worked cases: 60000 minus 20500 leaves 39500 ms, and the part second is dropped, giving
        // 00:00:39. 59001 leaves 999 ms, giving 00:00:00. At exactly 60000 ms, when overdue, when
        // paused or with no cycle start, the whole period shows. 100000000 ms is 100000 s, which
        // is 27 h 46 min 40 s; the hours do not wrap at a day.
        const char *text;
    } cases[] = {
        {"before the first cycle", QDateTime(), 60000, false, 0, "00:01:00"},
        {"just started", start, 60000, false, 0, "00:01:00"},
        {"part of a second is cut", start, 60000, false, 20500, "00:00:39"},
        {"last second", start, 60000, false, 59001, "00:00:00"},
        {"due: the whole period", start, 60000, false, 60000, "00:01:00"},
        {"overdue", start, 60000, false, 90000, "00:01:00"},
        {"paused", start, 60000, true, 20000, "00:01:00"},
        {"hours", start, 7200000, false, 1000, "01:59:59"},
        {"beyond a day", start, 100000000, false, 0, "27:46:40"},
    };
    for (const auto &c : cases) {
        // The text is compared with the expected time exactly, and on failure the message carries
        // the case name.
        EXPECT_EQ(StatusPanels::TimeToNextCycle(c.cycleStart, c.periodMs, c.paused, start.addMSecs(c.elapsedMs)),
                  QLatin1String(c.text))
            << c.name;
    }
}

} // namespace
