// The desktop window's map view and map files on the offscreen platform:
// pictures sampled from the rendered view as probe results arrive, the
// background modes, the wheel, finding a device, and the tabs of open maps
// with their save questions.
#include "ActionsUnit.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "MainFormUnit.h"
#include "MainWindowTestUtil.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "RuleStub.h"
#include "ScriptedDispatcher.h"
#include "ScriptedUiHost.h"
#include "UiTestUtil.h"
#include "WindowTestUtil.h"
#include "UndoRedoUnit.h"
#include "../map/GifWriter.h"

#include <QAction>
#include <QBackingStore>
#include <QMenu>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Builds one [DeviceN] section of a map file, with CRLF line ends and a leading space before each
// key. The ID is index + 1 and Group is always 1, so every device made here takes the pictures of
// type 1. Joining several results gives a map with several devices.
QByteArray device(int index, const char *name, const char *address, int left, int top)
{
    // The chained arg calls fill %1 to %6 in order: index, name, ID, address, left, top.
    return QStringLiteral("[Device%1]\r\n Name=%2\r\n Group=1\r\n ID=%3\r\n Address=%4\r\n Left=%5\r\n Top=%6\r\n")
        .arg(index)
        .arg(QLatin1String(name))
        .arg(index + 1)
        .arg(QLatin1String(address))
        .arg(left)
        .arg(top)
        .toUtf8();
}

// Two devices, the second far right and below: the map is larger than the window.
const QByteArray kViewOffice = device(0, "One", "127.0.0.1", 40, 40) + device(1, "Two", "127.0.0.2", 1500, 1200);
// A map with a single device near the origin: it opens as the second tab, and it serves as a map
// smaller than any window size tried.
const QByteArray kViewLab = device(0, "Lab", "127.0.0.3", 60, 60);

// Each test first rewrites the map files it needs, then opens the window itself through Start or
// OpenWindow, so SetUp leaves the window closed.
class MapViewTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        CopyPictures();
        // The ini opens Maps\Office.map, written with a backslash, in view mode; the edit mode
        // test relies on EditMode=0.
        box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Office.map\r\n EditMode=0\r\n");
        box_.write(QStringLiteral("Maps/Office.map"), kViewOffice);
        // The ampersand in this name tests how tab captions and the recent menu escape it.
        box_.write(QStringLiteral("Maps/R&D.map"), kViewLab);
        // The host is installed before any window exists, so every question the window asks, from
        // start to close, is answered from host_'s script and logged in host_.Calls.
        SetUiHost(&host_);
    }
    void TearDown() override
    {
        // The window closes while host_ is still installed, so any question the close raises still
        // reaches the scripted host.
        CloseWindow();
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        // At 640x480 the Office map is larger than the window (device Two sits at 1500,1200), so
        // the scroll bars appear.
        form_->resize(640, 480);
        Pump();
    }
    // Runs five rounds of event processing, so events posted while earlier ones are handled
    // (resizes, repaints) are also delivered. It is a fixed count, not a wait for a condition.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    TMap &Current() { return *MapsUnit::CurrentMap(); }
    // Searches the current map's devices by name. On a miss it records a non-fatal failure and
    // returns the first device, so the test still gets a reference to work with.
    TDevice &Named(const QString &name)
    {
        for (TDevice *d : Current().Devices)
            if (d->Name == name)
                return *d;
        ADD_FAILURE() << "no device " << name.toStdString();
        return *Current().Devices.Get(0);
    }
    // Returns the texts exactly as the tab bar holds them, so an ampersand in a map's name appears
    // doubled.
    QStringList TabCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < form_->TabControlMaps->count(); ++i)
            captions << form_->TabControlMaps->tabText(i);
        return captions;
    }
    // Pixels where the alive and the down picture of the device's type differ
    // (both opaque), with the alive and the down colour of each.
    struct TProbe {
        QPoint At;
        QRgb Alive;
        QRgb Down;
    };
    // Loads both pictures of the device's type and compares them over their common area. A pixel
    // is kept only where both are fully opaque and differ. The picture is drawn 3 px in from the
    // device's corner: pixel (5,7) of a device at (40,40) is probed at view point (48,50).
    QList<TProbe> Probes(const TDevice &d)
    {
        const auto picture = [this](QString name) {
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Picture paths stored with backslashes are turned into forward slashes before loading
            // from the home folder.
            return QImage(box_.home() + QLatin1Char('/') + name).convertToFormat(QImage::Format_ARGB32);
        };
        const QImage on = picture(d.Group->PingImage);
        const QImage off = picture(d.Group->MainImage);
        QList<TProbe> probes;
        for (int y = 0; y < on.height() && y < off.height(); ++y)
            for (int x = 0; x < on.width() && x < off.width(); ++x)
                if (qAlpha(on.pixel(x, y)) == 255 && qAlpha(off.pixel(x, y)) == 255 && on.pixel(x, y) != off.pixel(x, y))
                    probes << TProbe{QPoint(d.Left + 3 + x, d.Top + 3 + y), on.pixel(x, y), off.pixel(x, y)};
        return probes;
    }
    // How many probes show the alive (or the down) colour in the rendered view.
    int Showing(const QList<TProbe> &probes, bool alive)
    {
        // grab() paints the whole widget afresh into a pixmap, so this checks the current state,
        // not what reached the screen.
        const QImage view = form_->PaintBox1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (const TProbe &p : probes)
            n += (view.pixel(p.At) | 0xFF000000) == ((alive ? p.Alive : p.Down) | 0xFF000000);
        return n;
    }

    TRuleStub rules_;
};

TEST_F(MapViewTest, TheMapFollowsTheWindow)
{
    // A small map: the window, not the map, decides the view's size.
    box_.write(QStringLiteral("Maps/Office.map"), kViewLab);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The view must cover the whole viewport at each size, and the viewport must take more than
    // half the window's width. Together this shows the view grows and shrinks with the window even
    // though the map is small.
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000), QSize(1024, 768)}) {
        form_->resize(size);
        Pump();
        const QSize viewport = form_->ScrollBox1->viewport()->size();
        EXPECT_GE(form_->PaintBox1->width(), viewport.width()) << size.width();
        EXPECT_GE(form_->PaintBox1->height(), viewport.height()) << size.width();
        EXPECT_GT(viewport.width(), size.width() / 2);
    }
}

TEST_F(MapViewTest, ADeviceTurnsFromItsAlivePictureToItsDownPictureAndOnlyItIsRepainted)
{
    Start();
    TDevice &one = Named(QStringLiteral("One"));
    const QList<TProbe> probes = Probes(one);
    ASSERT_GT(probes.size(), 20) << "the type's two pictures should differ";

    // Both devices' probes must be waiting at the dispatcher before any is answered.
    ASSERT_TRUE(PumpUntil([this] { return dispatcher_.Pending.size() == 2; }));
    dispatcher_.Answer(core_->Cycle(), QStringLiteral("127.0.0.1"), true);
    Pump();
    EXPECT_TRUE(one.Alive);
    // The result repainted the device, not the visible map.
    const QRect painted = form_->PaintBox1->LastPainted().boundingRect();
    // The repainted area must contain One's body and stay under 40 000 square pixels, far less
    // than the 640x480 window.
    EXPECT_TRUE(painted.contains(QRect(one.Left, one.Top, one.Width, one.Height))) << painted.width();
    EXPECT_LT(painted.width() * painted.height(), 200 * 200);
    // Answering the second device too lets the round finish, after which every probe point shows
    // One's alive colour.
    dispatcher_.Answer(core_->Cycle(), QStringLiteral("127.0.0.2"), false);
    Pump();
    EXPECT_EQ(Showing(probes, true), probes.size());

    // A fresh round is started by hand. The answer for both addresses leaves One down, and every
    // probe point must then show the down colour.
    core_->Cycle().PingTotally();
    ASSERT_TRUE(PumpUntil([this] { return dispatcher_.Pending.size() == 2; }));
    dispatcher_.AnswerAll(core_->Cycle(), {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
    Pump();
    EXPECT_FALSE(one.Alive);
    EXPECT_EQ(Showing(probes, false), probes.size());
}

// A device whose picture is a three-frame GIF shows its frames in turn on
// the screen, the animation timer drawing its body alone again each time,
// with the edit handle that lies over it; minimising, and a mouse button held
// on the map, stop the timer.
TEST_F(MapViewTest, AnAnimatedPictureShowsItsFramesInTurnAndOnlyItsBodyIsRepainted)
{
    // Type 1 takes the three-frame picture (100 ms a frame), type 2 keeps its still one.
    QList<giftest::TGifFrame> frames;
    // Each frame is a solid 20x20 square. The delay of 10 is in hundredths of a second, as GIF
    // delays are.
    for (const QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        frames.append({giftest::Solid(20, 20, c), 10});
    // The same animation is written as both the On and the Off picture, so the device animates
    // whatever its state.
    for (const char *state : {"On", "Off"})
        ASSERT_TRUE(giftest::WriteGif(box_.home() + QStringLiteral("/Images/%1/Server.gif").arg(QLatin1String(state)),
                                      frames));
    // Anim (type 1) and Still (type 2) sit side by side. The label, not sized by its text, starts
    // at 44,44, inside Anim's body, so its corner handle overlaps the picture.
    box_.write(QStringLiteral("Maps/Office.map"),
               "[Device0]\r\n Name=Anim\r\n Group=1\r\n ID=1\r\n Left=40\r\n Top=40\r\n"
               "[Device1]\r\n Name=Still\r\n Group=2\r\n ID=2\r\n Left=200\r\n Top=40\r\n"
               "[Label0]\r\n Text=Note\r\n AutoSize=0\r\n Left=44\r\n Top=44\r\n Width=80\r\n Height=40\r\n");
    // A fake clock for the animation. The lambda captures now by reference, so each assignment
    // below moves animation time without waiting. It is cleared at the end because it refers to
    // this local.
    quint32 now = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    form_->AnimationClock = [&now] { return now; };
    form_->resize(640, 480);
    Pump();
    EXPECT_TRUE(form_->timerAnimate.isActive());
    // The timer ticks every 90 ms, more often than the 100 ms frames, so no frame change is missed
    // by a whole tick.
    EXPECT_EQ(form_->timerAnimate.interval(), 90);
    TDevice &anim = Named(QStringLiteral("Anim"));
    const QRect body(anim.Left, anim.Top, anim.Width, anim.Height);
    // 26 = 20 px of picture plus the 3 px margin on each side.
    ASSERT_EQ(body, QRect(40, 40, 26, 26));
    // The label's corner handle lies over the picture.
    Current().GrLabels.front()->SetSelected(true);
    // Forces a redraw so the selected label's handle is drawn before sampling starts.
    form_->PaintBox1->RepaintDeviceWindow();
    // What the window shows, read from its back buffer.
    const auto onScreen = [this](int x, int y) {
        // Reads the back buffer, which holds what was actually painted to the window. A fresh grab
        // would redraw everything and hide a partial repaint. If the buffer is not a QImage the
        // result is an invalid colour, and the waits below fail.
        const auto *shown = dynamic_cast<const QImage *>(form_->backingStore()->paintDevice());
        return shown ? QColor(shown->pixel(form_->PaintBox1->mapTo(form_.get(), QPoint(x, y)))) : QColor();
    };
    // The picture's centre pixel: 40 + 3 + 12 = 55 on both axes.
    const QPoint picture(body.left() + 3 + 12, body.top() + 3 + 12);
    // At 50 ms the animation is in its first frame (0–99 ms), which is red.
    now = 50;
    ASSERT_TRUE(PumpUntil([&] { return onScreen(picture.x(), picture.y()) == QColor(Qt::red); }, 5000));
    // The handle of a label that is not sized by its text is yellow.
    const QColor handle(Qt::yellow);
    ASSERT_TRUE(PumpUntil([&] { return onScreen(44, 44) == handle; }, 5000));
    // Samples the centre of Still's 26x26 body, (213,53). Each step below compares against it to
    // show the neighbour is untouched.
    const QColor still = onScreen(200 + 13, 40 + 13);

    // The frame is (time / 100) mod 3. For example 150 gives 1 (green), 350 wraps to 0 (red), and
    // 460 gives 4 mod 3 = 1 (green).
    const struct {
        quint32 Time;
        QColor Frame;
    } steps[] = {{150, Qt::green}, {250, Qt::blue}, {350, Qt::red}, {460, Qt::green}};
    for (const auto &step : steps) {
        now = step.Time;
        EXPECT_TRUE(PumpUntil([&] { return onScreen(picture.x(), picture.y()) == step.Frame; }, 5000))
            << step.Time;
        // Each frame change repaints exactly the device's body and nothing else.
        EXPECT_EQ(form_->PaintBox1->LastPainted(), QRegion(body)) << step.Time;
        // The handle lies inside the repainted body, so the body redraw must put the handle back
        // on top of the new frame.
        EXPECT_EQ(onScreen(44, 44), handle) << step.Time;
        EXPECT_EQ(onScreen(200 + 13, 40 + 13), still) << step.Time;
    }

    // Nobody sees a minimised map: no frame is drawn until it is shown again.
    core_->MinimizeMainForm();
    EXPECT_FALSE(form_->timerAnimate.isActive());
    core_->ShowAppMainForm();
    EXPECT_TRUE(form_->timerAnimate.isActive());
    now = 550;
    EXPECT_TRUE(PumpUntil([&] { return onScreen(picture.x(), picture.y()) == QColor(Qt::blue); }, 5000));
    // Nothing moves under a button held on the map.
    QTest::mousePress(form_->PaintBox1, Qt::LeftButton, {}, QPoint(400, 300));
    // A left button held on an empty part of the map, at 400,300, stops the timer, and releasing
    // it starts the timer again.
    EXPECT_FALSE(form_->timerAnimate.isActive());
    QTest::mouseRelease(form_->PaintBox1, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_TRUE(form_->timerAnimate.isActive());
    form_->AnimationClock = nullptr;
}

// Modes 0 and 1 both give the teal colour (0,128,128) and mode 2 gives white, sampled at 310,310,
// where no object lies.
TEST_F(MapViewTest, BackgroundModesFillTheViewOutsideTheObjects)
{
    Start();
    const struct {
        int mode;
        QColor colour;
    } cases[] = {{0, QColor(0, 128, 128)}, {1, QColor(0, 128, 128)}, {2, Qt::white}};
    for (const auto &c : cases) {
        form_->PaintBox1->BackgroundMode = c.mode;
        const QImage view = form_->PaintBox1->grab(QRect(300, 300, 20, 20)).toImage();
        EXPECT_EQ(view.pixelColor(10, 10), c.colour) << c.mode;
    }
}

TEST_F(MapViewTest, TheWheelScrollsSidewaysOnAWideMapAndShiftScrollsDown)
{
    Start();
    // The map is wider than the view, so a plain wheel scrolls sideways. Both bars start each case
    // at 200 so movement in either direction is visible.
    QScrollBar *h = form_->ScrollBox1->horizontalScrollBar();
    QScrollBar *v = form_->ScrollBox1->verticalScrollBar();
    ASSERT_TRUE(h->isVisible());
    // One notch (120) moves 40 px, and -240 moves twice as far. A negative delta, the wheel turned
    // down, moves right (or down with Shift).
    const struct {
        int delta;
        Qt::KeyboardModifiers keys;
        QPoint moved;
    } cases[] = {
        {-120, Qt::NoModifier, {40, 0}},
        {-240, Qt::NoModifier, {80, 0}},
        {120, Qt::NoModifier, {-40, 0}},
        {-120, Qt::ShiftModifier, {0, 40}},
        {120, Qt::ShiftModifier, {0, -40}},
    };
    for (const auto &c : cases) {
        h->setValue(200);
        v->setValue(200);
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, c.delta), Qt::NoButton, c.keys,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form_->PaintBox1, &e);
        EXPECT_EQ(QPoint(h->value(), v->value()) - QPoint(200, 200), c.moved) << c.delta << " " << int(c.keys);
    }
    // A touchpad's small steps add up to one notch.
    h->setValue(200);
    // Four steps of -30 add up to -120, one notch, so the bar moves 40 px: from 200 to 240.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -30), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form_->PaintBox1, &e);
    }
    EXPECT_EQ(h->value(), 240);
}

TEST_F(MapViewTest, FindingADeviceByNameOrAddressSelectsItAndScrollsItIntoView)
{
    Start();
    // Each pass resets the scroll position and clears every selection, so both the search by name
    // and the search by address must select and scroll on their own.
    for (const QString &text : {QStringLiteral("Two"), QStringLiteral("127.0.0.2")}) {
        form_->PaintBox1->SetScrollPosition(QPoint(0, 0));
        for (TDevice *d : Current().Devices)
            d->SetSelected(false);
        TDevice *found = core_->FindDevice(text);
        ASSERT_NE(found, nullptr) << text.toStdString();
        EXPECT_EQ(found->Name, QStringLiteral("Two"));
        EXPECT_TRUE(found->Selected);
        EXPECT_FALSE(Named(QStringLiteral("One")).Selected);
        // Waits until the pointing animation ends, so the final scroll position is measured.
        ASSERT_TRUE(PumpUntil([this] { return !form_->PaintBox1->Pointing(); }));
        // The visible part of the map, in map coordinates. Two, at 1500,1200, lies outside it
        // until the view scrolls.
        const QRect visible(form_->PaintBox1->ScrollPosition(), form_->ScrollBox1->viewport()->size());
        EXPECT_TRUE(visible.contains(QRect(found->FullLeft(), found->FullTop(), found->FullWidth(), found->FullHeight())))
            << text.toStdString();
    }
    // An unknown text finds nothing and reports the error through the host.
    EXPECT_EQ(core_->FindDevice(QStringLiteral("Nothing")), nullptr);
    EXPECT_EQ(host_.Calls.last(), QStringLiteral("Error: Device not found"));
}

// One is already visible, so selecting it with this flag set does not scroll the view; it only
// starts the blink.
TEST_F(MapViewTest, AVisibleDeviceOnlyBlinksAndTheFrameShrinksOntoIt)
{
    Start();
    TDevice &one = Named(QStringLiteral("One"));
    form_->PaintBox1->SuperSelectDevice(&one, true);
    EXPECT_EQ(form_->PaintBox1->ScrollPosition(), QPoint(0, 0));
    EXPECT_TRUE(one.Selected);
    ASSERT_TRUE(form_->PaintBox1->Blinking());
    const QSize size = form_->PaintBox1->size();
    // QRect built from two corner points includes both corners, so step 0 is one pixel wider and
    // taller than the view.
    EXPECT_EQ(form_->PaintBox1->BlinkRect(0), QRect(QPoint(0, 0), QPoint(size.width(), size.height())));
    const QPoint centre(one.FullLeft() + one.FullWidth() / 2, one.FullTop() + one.FullHeight() / 2);
    // By step 50 the frame has shrunk to a single point at the device's full centre.
    EXPECT_EQ(form_->PaintBox1->BlinkRect(50), QRect(centre, centre));
    // Each step moves 1/50 of the way from the view's origin. With a centre at (55,55), step 1
    // starts at (1,1) by integer division.
    EXPECT_EQ(form_->PaintBox1->BlinkRect(1).topLeft(), QPoint(centre.x() / 50, centre.y() / 50));
    ASSERT_TRUE(PumpUntil([this] { return !form_->PaintBox1->Blinking(); }));
    // The blink ends after its last step, 50.
    EXPECT_EQ(form_->PaintBox1->BlinkStep(), 50);
}

TEST_F(MapViewTest, TwoMapsInTabsSwitchAndCloseWithTheSaveQuestion)
{
    Start();
    ASSERT_TRUE(core_->Load(QStringLiteral("Maps/R&D.map"), false));
    // The tab shows R&&D because a single & in a caption would mark a shortcut letter; the doubled
    // one shows a literal ampersand.
    EXPECT_EQ(TabCaptions(), (QStringList{QStringLiteral("Office"), QStringLiteral("R&&D")}));
    // The picture numbers seen across these tests: 0 for a map that is not current, 3 for the
    // current unchanged map, 5 for the current changed map, and 4 for the current map in edit
    // mode.
    EXPECT_EQ(form_->TabPictures(), (QList<int>{0, 3}));
    EXPECT_EQ(Current().Devices.Get(0)->Name, QStringLiteral("Lab"));

    form_->TabControlMaps->setCurrentIndex(0);
    EXPECT_EQ(Current().Devices.Get(0)->Name, QStringLiteral("One"));
    EXPECT_EQ(form_->TabPictures(), (QList<int>{3, 0}));

    // A change: the tab shows it; Cancel keeps the map, No closes it unsaved.
    Named(QStringLiteral("One")).SetPos(80, 90);
    UndoRedoUnit::OnChanged();
    // With no scripted answer the question acts as Cancel: the map stays open, and its tab now
    // shows it as changed.
    core_->actCloseMapExecute();
    EXPECT_EQ(form_->TabPictures(), (QList<int>{5, 0}));
    // The question names the map it is about.
    EXPECT_EQ(host_.Calls.last(), QStringLiteral("YesNoCancel: Save changes?\r\n\"") + ProgramFolder() +
                                      QStringLiteral("Maps/Office.map\""));
    host_.Choices = {IUiHost::TAnswer::No};
    core_->actCloseMapExecute();
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("R&&D")});
    // No closes the map without writing: the file still holds exactly the bytes written in SetUp.
    EXPECT_EQ(testutil::readBytes(box_.home() + QStringLiteral("/Maps/Office.map")), kViewOffice);

    // Unchanged: closes without a question; the last map closed makes a new one.
    const int asked = int(host_.Calls.size());
    // R&D was never changed, so it closes with no question. Closing the last map leaves a new map
    // named Default.
    core_->actCloseMapExecute();
    EXPECT_EQ(int(host_.Calls.size()), asked);
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("Default")});

    // Opening a closed map again shows it; Yes saves the change.
    ASSERT_TRUE(core_->Load(QStringLiteral("Maps/Office.map"), false));
    Named(QStringLiteral("One")).SetPos(80, 90);
    UndoRedoUnit::OnChanged();
    host_.Choices = {IUiHost::TAnswer::Yes};
    core_->actCloseMapExecute();
    // Yes writes the change, so the saved file now holds the new Left=80.
    EXPECT_TRUE(testutil::readBytes(box_.home() + QStringLiteral("/Maps/Office.map")).contains("Left=80"));
}

// Each tab shows its picture: the map's state, and whether it is current.
// A right click on a tab opens the tab menu, whose Close closes that tab's
// map; an unchanged map that is not current closes without being shown.
TEST_F(MapViewTest, TabsShowTheirPicturesAndTheirMenuClosesTheClickedMap)
{
    Start();
    ASSERT_TRUE(core_->Load(QStringLiteral("Maps/R&D.map"), false));
    ASSERT_EQ(form_->TabPictures(), (QList<int>{0, 3}));
    // Each picture number n maps to the resource MapTab<n>.png. All six must load before icons are
    // compared pixel by pixel.
    const auto picture = [](int n) {
        return QImage(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images/Actions/16/MapTab%1.png").arg(n));
    };
    for (int n = 0; n < 6; ++n)
        ASSERT_FALSE(picture(n).isNull()) << n;
    const auto shown = [this](int tab) {
        return form_->TabControlMaps->tabIcon(tab).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(shown(0), picture(0).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(shown(1), picture(3).convertToFormat(QImage::Format_ARGB32));
    Current().Devices.Get(0)->SetPos(70, 70);
    UndoRedoUnit::OnChanged();
    // The tabs are refreshed by hand after the change, before their pictures are read.
    form_->UpdateMapsTabs(core_->MapTabs());
    EXPECT_EQ(form_->TabPictures(), (QList<int>{0, 5}));
    EXPECT_EQ(shown(1), picture(5).convertToFormat(QImage::Format_ARGB32));
    testutil::Shoot(*form_, "map-tabs", false);

    // The menu of the other tab: its map closes, the current one stays.
    const QPoint onOffice = form_->TabControlMaps->tabRect(0).center();
    const qsizetype calls = host_.Calls.size();
    // A right click on the Office tab, which is not current, opens the tab menu for that tab
    // rather than for the current one.
    QTest::mouseClick(form_->TabControlMaps, Qt::RightButton, {}, onOffice);
    ASSERT_TRUE(PumpUntil([this] { return form_->menuTabs->isVisible(); }));
    form_->menuCloseMap->trigger();
    // Triggering the action does not close the popup, so it is hidden by hand.
    form_->menuTabs->hide();
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("R&&D")});
    EXPECT_EQ(Current().Devices.Get(0)->Name, QStringLiteral("Lab"));
    // Office had no changes, so no question was asked: the host's log has not grown.
    EXPECT_EQ(host_.Calls.size(), calls) << "no question: " << qPrintable(host_.Calls.join('\n'));
}

// Each map keeps its own scroll position. The new map opens at 0,0, and switching back to Office
// restores 300,200.
TEST_F(MapViewTest, SwitchingBackToAMapRestoresItsScrollPositionAndTheRecentMenuListsBoth)
{
    Start();
    form_->PaintBox1->SetScrollPosition(QPoint(300, 200));
    ASSERT_TRUE(core_->Load(QStringLiteral("Maps/R&D.map"), false));
    EXPECT_EQ(form_->PaintBox1->ScrollPosition(), QPoint(0, 0));
    form_->TabControlMaps->setCurrentIndex(0);
    EXPECT_EQ(form_->PaintBox1->ScrollPosition(), QPoint(300, 200));

    QStringList items;
    for (QAction *a : form_->menuReopen->actions())
        items << a->text();
    // The recent list numbers its items with &0, &1, and so on. It keeps the relative paths with
    // backslashes and doubles the ampersand in R&D.
    EXPECT_EQ(items, (QStringList{QStringLiteral("&0: Maps\\Office.map"), QStringLiteral("&1: Maps\\R&&D.map")}));
    EXPECT_TRUE(form_->menuReopen->menuAction()->isVisible());
}

TEST_F(MapViewTest, OverlappingDevicesAreHitLastInTheListFirst)
{
    // Over, listed second, covers part of Under.
    box_.write(QStringLiteral("Maps/Office.map"), device(0, "Under", "127.0.0.1", 40, 40) + device(1, "Over", "127.0.0.2", 50, 50));
    Start();
    const TDevice &over = Named(QStringLiteral("Over"));
    // In the overlap, the device later in the list wins. At 42,42 only Under lies there, and at
    // 1000,1000 nothing does.
    EXPECT_EQ(form_->PaintBox1->FindSelected(over.Left + 2, over.Top + 2), &over);
    EXPECT_EQ(form_->PaintBox1->FindSelected(42, 42), &Named(QStringLiteral("Under")));
    EXPECT_EQ(form_->PaintBox1->FindSelected(1000, 1000), nullptr);
}

TEST_F(MapViewTest, ANewMapIsSavedAsANewFileWithTheMapExtension)
{
    Start();
    // A new map opens as a Default tab beside Office. In both tab lists shown here, the tabs stand
    // in alphabetical order of caption.
    ASSERT_TRUE(core_->NewProject());
    EXPECT_EQ(TabCaptions(), (QStringList{QStringLiteral("Default"), QStringLiteral("Office")}));
    // The scripted save dialog answers a path without an extension, and .map is added to it.
    host_.Texts = {box_.home() + QStringLiteral("/Maps/Plant")};
    ASSERT_TRUE(core_->Save());
    EXPECT_TRUE(host_.Calls.contains(QStringLiteral("SaveFile: Saving as...")));
    EXPECT_TRUE(QFileInfo::exists(box_.home() + QStringLiteral("/Maps/Plant.map")));
    EXPECT_EQ(TabCaptions(), (QStringList{QStringLiteral("Office"), QStringLiteral("Plant")}));
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tarnwell Vantel [Plant.map]"));
    // Saved once, the map keeps its name.
    const int asked = int(host_.Calls.size());
    // A second save uses the stored file name, so no dialog is asked for.
    ASSERT_TRUE(core_->Save());
    EXPECT_EQ(int(host_.Calls.size()), asked);
}

TEST_F(MapViewTest, ASaveThatCannotWriteReportsItAndTheMapStaysChanged)
{
    Start();
    Named(QStringLiteral("One")).SetPos(80, 90);
    UndoRedoUnit::OnChanged();
    // A plain file where the folder should be: nothing can be created in it.
    box_.write(QStringLiteral("Blocked"), "x");
    // Blocked is a plain file, so no Office.map can be created beneath it.
    const QString target = box_.home() + QStringLiteral("/Blocked/Office.map");
    host_.Texts = {target};
    EXPECT_FALSE(core_->SaveAs());
    // The error quotes the failed path after a CRLF. The map stays marked as changed, keeps its
    // old title, and its old file is untouched.
    EXPECT_EQ(host_.Calls.last(), QStringLiteral("Error: Cannot create file \r\n'") + target + QStringLiteral("'"));
    EXPECT_TRUE(Current().NeedSave());
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tarnwell Vantel [Office.map]"));
    EXPECT_EQ(testutil::readBytes(box_.home() + QStringLiteral("/Maps/Office.map")), kViewOffice);
}

TEST_F(MapViewTest, ViewAndEditModeSwitchAndLeavingEditModeAsksAboutChanges)
{
    Start();
    ASSERT_FALSE(Current().EditMode);
    EXPECT_EQ(form_->actViewEditMode->text(), QStringLiteral("Switch to Edit Mode"));
    // The same action toggles the mode. Its text names the mode it would switch to, and its check
    // mark shows edit mode.
    core_->actViewEditModeExecute();
    EXPECT_TRUE(Current().EditMode);
    EXPECT_TRUE(form_->actViewEditMode->isChecked());
    EXPECT_EQ(form_->actViewEditMode->text(), QStringLiteral("Switch to View Mode"));
    EXPECT_EQ(form_->TabPictures(), QList<int>{4});

    Named(QStringLiteral("One")).SetPos(70, 70);
    UndoRedoUnit::OnChanged();
    // Leaving edit mode with changes asks first. With no scripted answer the question acts as
    // Cancel, so the map stays in edit mode.
    core_->actViewEditModeExecute(); // Cancel (no scripted answer)
    EXPECT_TRUE(Current().EditMode);
    host_.Choices = {IUiHost::TAnswer::No};
    // No leaves edit mode without saving.
    core_->actViewEditModeExecute();
    EXPECT_FALSE(Current().EditMode);
    EXPECT_FALSE(form_->actViewEditMode->isChecked());
}

// The commands leave "Saving..." / "Saving as..." behind them at once,
// whether the file was written or not, not only at the next cycle.
TEST_F(MapViewTest, SaveAndSaveAsLeaveTheirStatus)
{
    Start();
    const QString saved = box_.home() + QStringLiteral("/Maps/Copy.map");
    // Each case makes a fresh change and runs its action by name. The third case's empty answer
    // means the save dialog was cancelled.
    const struct {
        const char *action;
        QStringList pick; // the save dialog's answer
        const char *status;
    } cases[] = {
        {"actSave", {}, "Saving"},
        {"actSaveAs", {saved}, "SavingAs"},
        {"actSaveAs", {}, "SavingAs"}, // the dialog cancelled
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.pick.join(QString()).toStdString());
        Named(QStringLiteral("One")).SetPos(80, 90);
        UndoRedoUnit::OnChanged();
        host_.Texts.assign(c.pick.begin(), c.pick.end());
        ASSERT_TRUE(ActionsUnit::RunAction(QLatin1String(c.action)));
        // Right after the action, the status no longer shows the action's own message. It shows
        // one of the two texts the cycle shows between its runs.
        EXPECT_NE(core_->StatusText(), Msg(QLatin1String(c.status)));
        // What the cycle shows between its runs.
        EXPECT_TRUE(core_->StatusText() == Msg(QStringLiteral("RightClickToAdd")) ||
                    core_->StatusText() == Msg(QStringLiteral("Pinging")))
            << core_->StatusText().toStdString();
    }
    // Only the second case's Save As writes Copy.map.
    EXPECT_TRUE(QFileInfo::exists(saved));
}

TEST_F(MapViewTest, AMapThatFailsToLoadShowsTheErrorAndLeavesTheTabs)
{
    Start();
    // A folder named like a map cannot be read as a file.
    QDir().mkpath(box_.home() + QStringLiteral("/Maps/Broken.map"));
    // The failed load reports an error and adds no tab; Office stays the only, current map.
    EXPECT_FALSE(core_->Load(QStringLiteral("Maps/Broken.map"), false));
    EXPECT_TRUE(host_.Calls.last().startsWith(QStringLiteral("Error: Unable to read file"))) << host_.Calls.last().toStdString();
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("Office")});
    EXPECT_EQ(Current().Devices.Get(0)->Name, QStringLiteral("One"));
}

TEST_F(MapViewTest, TheSessionEndClosesAfterTheSaveQuestionsAndCancelKeepsTheWindow)
{
    Start();
    Named(QStringLiteral("One")).SetPos(80, 90);
    UndoRedoUnit::OnChanged();
    // Cancel: the window stays, and the close is no longer forced.
    EXPECT_EQ(core_->HandleMessage(17, 0, 0), 1);
    // The save question comes after the message returns, so the test waits for it.
    ASSERT_TRUE(PumpUntil([this] {
        return host_.Calls.contains(QStringLiteral("YesNoCancel: Save changes?\r\n\"") + ProgramFolder() +
                                    QStringLiteral("Maps/Office.map\""));
    }));
    Pump();
    EXPECT_FALSE(IsClosing());
    // After Cancel the window is not closing, and the close is no longer marked as forced.
    EXPECT_FALSE(core_->ForcedClose());
    host_.Choices = {IUiHost::TAnswer::No};
    // Any probes still waiting are answered before the second try.
    dispatcher_.AnswerAll(core_->Cycle());
    EXPECT_EQ(core_->HandleMessage(17, 0, 0), 1);
    // With No as the answer the window closes, and the file keeps its original bytes.
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    EXPECT_EQ(testutil::readBytes(box_.home() + QStringLiteral("/Maps/Office.map")), kViewOffice);
}

// The chat program's two messages through quorvel-msg, the program other
// processes reach the window with.
TEST_F(MapViewTest, ChatMessagesPointOutAndDescribeDevicesByAddress)
{
    Start();
    ASSERT_TRUE(core_->Load(QStringLiteral("Maps/R&D.map"), false));
    // Runs the helper with the test's run folder and the given arguments. Events are pumped until
    // it exits, so the window can answer it meanwhile, and the helper's standard output is
    // returned.
    const auto send = [this](const QStringList &args) {
        QProcess msg;
        msg.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"),
                  QStringList{QStringLiteral("--run-folder"), box_.runFolder()} + args);
        EXPECT_TRUE(PumpUntil([&msg] { return msg.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(msg.readAllStandardOutput());
    };
    // 865: the address's bytes in memory order; the device is on the other map.
    EXPECT_EQ(send({QStringLiteral("1889"), QString::number(127u | 2u << 24)}).trimmed(), QStringLiteral("0"));
    // The address 127u | 2u << 24 = 33554559, low byte first, is 127, 0, 0, 2, so it names Two on
    // Office. The helper prints 0, and the window switches to Office, selects Two and waits for
    // the pointing to end.
    ASSERT_TRUE(PumpUntil([this] { return Current().Devices.Count() == 2 && !form_->PaintBox1->Pointing(); }));
    EXPECT_TRUE(Named(QStringLiteral("Two")).Selected);
    EXPECT_EQ(form_->TabPictures(), (QList<int>{3, 0}));
    send({QStringLiteral("1889"), QString::number(10u | 9u << 8 | 9u << 16 | 9u << 24)});
    ASSERT_TRUE(PumpUntil([this] { return host_.Calls.contains(QStringLiteral("Error: Device not found")); }));

    // 887: the picture and the hint of the device with the address in the block.
    const QString block = QStringLiteral("Lumchat::GetInfoByAddress");
    // The request text goes in a block of 10000 bytes.
    const QString found = send({QStringLiteral("--block"), block + QStringLiteral("=127.0.0.3"),
                                QStringLiteral("--block-size"), QStringLiteral("10000"), QStringLiteral("1911")});
    // A found device replies 1, then a picture path under the home folder's Images. The reply
    // contains ".gif" followed by a CRLF.
    EXPECT_TRUE(found.startsWith(QStringLiteral("1\n") + box_.home() + QStringLiteral("/Images/")))
        << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral(".gif\r\n"))) << found.toStdString();
    const QString unknown = send({QStringLiteral("--block"), block + QStringLiteral("=10.9.9.9"),
                                  QStringLiteral("--block-size"), QStringLiteral("10000"), QStringLiteral("1911")});
    // An unknown address replies 0 and repeats the address.
    EXPECT_EQ(unknown, QStringLiteral("0\n10.9.9.9\n"));
}

} // namespace
