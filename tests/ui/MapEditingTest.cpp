// The main window edited with Qt's own test input on the offscreen platform:
// gestures and editing commands with their undo, the pop-up menus chosen by
// what lies under a right click with the device menu's default item, and the
// device commands reaching the units that do their work.
#include "ClipboardUnit.h"
#include "Config.h"
#include "DebugUnit.h"
#include "DevicePopup.h"
#include "ExternalCommandUnit.h"
#include "GrObjectsUnit.h"
#include "GroupUnit.h"
#include "TotalCmdUnit.h"
#include "LaunchRecorder.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MainWindowTestUtil.h"
#include "MapEditing.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "NotificationUnit.h"
#include "RuleStub.h"
#include "ScriptedDispatcher.h"
#include "ScriptedUiHost.h"
#include "TraceRoutePanel.h"
#include "UiTestUtil.h"
#include "UndoRedoUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Encodes text as UTF-8 bytes, the form in which the map sections are written to disk.
QByteArray section(const QString &text)
{
    return text.toUtf8();
}

// Builds one [DeviceN] section of a map file, with CRLF line ends and one space before each key.
// For example, device(1, 2, "Hub", 15, "", 200, 40) gives "[Device1]\r\n Name=Hub\r\n Group=15\r\n
// ID=2\r\n Address=\r\n Left=200\r\n Top=40\r\n". The extra text is appended after Top exactly as
// given, so it must bring its own leading space and CRLF.
QByteArray device(int index, int id, const char *name, int group, const char *address, int left, int top,
                  const char *extra = "")
{
    // The chained arg calls fill %1 to %8 in order, so group goes into the Group= key before id
    // goes into ID=, even though id comes first among the parameters.
    return section(QStringLiteral("[Device%1]\r\n Name=%2\r\n Group=%3\r\n ID=%4\r\n Address=%5\r\n Left=%6\r\n "
                                  "Top=%7\r\n%8")
                       .arg(index)
                       .arg(QLatin1String(name))
                       .arg(group)
                       .arg(id)
                       .arg(QLatin1String(address))
                       .arg(left)
                       .arg(top)
                       .arg(QLatin1String(extra)));
}

// Types of the standard list: 1 Server (probed), 15 Hub (bound), 28
// Communication tower (always on), 31 Network (opens a map).
const QByteArray kOffice = device(0, 1, "Srv", 1, "127.0.0.1", 40, 40) + device(1, 2, "Hub", 15, "", 200, 40) +
                           device(2, 3, "Net", 31, "", 360, 40, " MapFile=Maps\\Lab.map\r\n") +
                           device(3, 4, "Tower", 28, "127.0.0.4", 40, 200) +
                           "[Line0]\r\n Nodes=[100;150][300;150]\r\n"
                           "[Label0]\r\n Text=Note\r\n AutoSize=0\r\n Left=300\r\n Top=250\r\n Width=60\r\n "
                           "Height=30\r\n";
// The map that the Net device's MapFile names; it holds a single device, so opening it visibly
// changes Current().FileName.
const QByteArray kLab = device(0, 1, "Lab", 1, "127.0.0.3", 60, 60);

// Fixture for every test here: it writes a two-map box, opens the main window in edit mode, and
// replaces the device, label and line record dialogs with stubs that log to dialogs_.
class MapEditingTest : public TMainWindowTest
{
protected:
    // The config names Office.map as the map to open and asks for edit mode. Both maps exist
    // before the window opens, so the Net device's MapFile resolves. The three configure hooks are
    // saved here, before Start replaces them, so that TearDown can put them back.
    void SetUp() override
    {
        TCoreTest::SetUp();
        CopyPictures();
        // Map paths in the config and in MapFile use backslashes, while the files are written with
        // forward slashes.
        box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Office.map\r\n EditMode=1\r\n");
        box_.write(QStringLiteral("Maps/Office.map"), kOffice);
        box_.write(QStringLiteral("Maps/Lab.map"), kLab);
        SetUiHost(&host_);
        savedDeviceHook_ = TDevice::ConfigureHook.Function();
        savedLabelHook_ = TGrLabel::ConfigureHook.Function();
        savedLineHook_ = TPolyLine::ConfigureHook.Function();
    }
    // The record dialogs answer as the test says and tell what they got: in
    // place of the real dialogs the program's wiring installs.
    void StubRecordDialogs()
    {
        // The second argument of the device hook is ignored. Each call appends "device <Name>",
        // and tests compare that against the expected sequence of dialogs.
        TDevice::ConfigureHook.Install([this](TDevice &d, bool) {
            dialogs_ << QStringLiteral("device ") + d.Name;
            return accept_;
        });
        TGrLabel::ConfigureHook.Install([this](TGrLabel &l) {
            dialogs_ << QStringLiteral("label");
            // The label stub renames the label, which is why an added label shows up in Picture()
            // as "New@x,y".
            l.Text = QStringLiteral("New");
            return accept_;
        });
        TPolyLine::ConfigureHook.Install([this](TPolyLine &) {
            dialogs_ << QStringLiteral("line");
            return accept_;
        });
    }
    // TearDown closes popups in a loop, because closing one popup can leave another one active.
    // After that it closes the window, restores every hook it changed, clears the inventory hook a
    // test may have installed, and only then tears down the core.
    void TearDown() override
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        CloseWindow();
        TDevice::ConfigureHook.Install(savedDeviceHook_);
        TGrLabel::ConfigureHook.Install(savedLabelHook_);
        TPolyLine::ConfigureHook.Install(savedLineHook_);
        // Only DeviceCommandsReachTheirUnits installs this hook, but it is cleared after every
        // test so that no lambda capturing a finished test's locals stays in place.
        TDevicePopup::ShowInventoryHook.Install(nullptr);
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    // Stubs go in after OpenWindow so they replace whatever hooks opening the window installs. The
    // 800x600 size keeps every point the tests click, up to (700,500), inside the view.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        StubRecordDialogs();
        form_->resize(800, 600);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        Pump();
        // Edit mode normally comes from the config's EditMode=1. If it is not already on, it is
        // switched on through the same action the user would run, and the assert below fails the
        // test if that did not work.
        if (!Current().EditMode)
            core_->actViewEditModeExecute();
        ASSERT_TRUE(Current().EditMode);
        Pump();
    }
    // Five rounds of event processing let calls queued by earlier handlers run too. The count is
    // fixed; it does not wait until the queue is empty.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Dereferences the current map with no check, so it needs an open window.
    TMap &Current() { return *MapsUnit::CurrentMap(); }
    // Finds the first device with that name by linear search. When no device matches, it records a
    // non-fatal failure and returns device 0, so the caller still gets a valid reference and the
    // test continues.
    TDevice &Named(const QString &name)
    {
        for (TDevice *d : Current().Devices)
            if (d->Name == name)
                return *d;
        ADD_FAILURE() << "no device " << name.toStdString();
        return *Current().Devices.Get(0);
    }
    // Every synthetic mouse and key event goes to the map view widget itself, in the view's
    // coordinates.
    QWidget *View() const { return form_->PaintBox1; }
    TDevicePopup *Popup() const { return form_->Editing->Popup(); }
    // A click followed by a pump, so that handlers and the calls they queue have run before the
    // test checks anything.
    void Click(const QPoint &at, Qt::KeyboardModifiers keys = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(View(), button, keys, at);
        Pump();
    }
    // A press, two moves and a release, all carrying the same button and modifiers, followed by a
    // pump.
    void Drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers keys = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(View(), button, keys, from);
        // Two steps, as a hand moves; a real motion event carries the held
        // button and keys, which QTest's own moves do not.
        for (const QPoint &at : {from + (to - from) / 2, to}) {
            // For a drag from (50,50) to (90,70) the two moves land on (70,60) and then (90,70).
            // Each move event reports the dragged button as held.
            QMouseEvent move(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, button, keys);
            QCoreApplication::sendEvent(View(), &move);
        }
        // The release lands exactly on the last move's point, so the press-to-release offset
        // equals from minus to.
        QTest::mouseRelease(View(), button, keys, to);
        Pump();
    }
    // Runs a command by its action name through the main actions' dispatcher, the same path a menu
    // item or shortcut would take.
    void Run(const char *name)
    {
        form_->Actions->Dispatch(QLatin1String(name));
        Pump();
    }
    // What editing may change, in one text: devices, line nodes, labels.
    QString Picture()
    {
        // Devices, then lines, then labels, joined by spaces, with each line written as its nodes
        // run together. The initial map reads "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,200
        // (100,150)(300,150) Note@300,250".
        QStringList parts;
        for (const TDevice *d : Current().Devices)
            parts << QStringLiteral("%1@%2,%3").arg(d->Name).arg(d->Left).arg(d->Top);
        for (const auto &l : Current().Lines) {
            QString nodes;
            for (const auto &n : l->Nodes)
                nodes += QStringLiteral("(%1,%2)").arg(n->X).arg(n->Y);
            parts << nodes;
        }
        for (const auto &l : Current().GrLabels)
            parts << QStringLiteral("%1@%2,%3").arg(l->Text).arg(l->Left).arg(l->Top);
        return parts.join(QLatin1Char(' '));
    }
    QString OpenPopupName() const
    {
        // Returns an empty name when no popup is active, which tests use to check that no menu
        // opened.
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup->objectName() : QString();
    }
    void ClosePopup()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        Pump();
    }
    // Right click on the point; the name of the menu that opened.
    QString RightClick(const QPoint &at)
    {
        // Returns the object name of the popup that the right click left active, so a test can
        // tell which menu the click chose.
        Click(at, Qt::NoModifier, Qt::RightButton);
        return OpenPopupName();
    }
    // Runs an item of the open pop-up menu as a user's choice does.
    void Choose(QAction *item)
    {
        // A failed assert here returns only from Choose, not from the test that called it.
        ASSERT_TRUE(QApplication::activePopupWidget());
        ASSERT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        // Order of a real choice: the menu hides, the item runs, then queued calls.
        QApplication::activePopupWidget()->close();
        // The item is triggered directly instead of clicked, after the menu has closed, so any
        // code that checks whether a popup is still open sees it gone.
        item->trigger();
        Pump();
    }

    TRuleStub rules_;
    // Every stubbed record dialog appends an entry here in call order, and the tests compare the
    // whole list.
    QStringList dialogs_;
    // Returned by every stubbed dialog, which makes each dialog accept.
    bool accept_ = true;

private:
    // The hooks in place before the stubs went in; TearDown reinstalls them.
    std::function<bool(TDevice &, bool)> savedDeviceHook_;
    std::function<bool(TGrLabel &)> savedLabelHook_;
    std::function<bool(TPolyLine &)> savedLineHook_;
};

// The window goes while shown with the map focused: the map view's last
// events (hidden, focus lost) never reach the editing of a window already
// half gone. Under UndefinedBehaviorSanitizer that filter call is reported.
TEST_F(MapEditingTest, WindowDestroyedWhileShownWithTheMapFocused)
{
    // Wrapped so that a failed Start ends this test before it touches a window that did not open.
    ASSERT_NO_FATAL_FAILURE(Start());
    form_->PaintBox1->setFocus();
    Pump();
    // QPointer drops to null when its object is deleted, so the two checks below prove that
    // CloseWindow destroyed both the view and the editing object.
    const QPointer<TMapEditing> editing = form_->Editing;
    const QPointer<TMapView> view = form_->PaintBox1;
    CloseWindow();
    EXPECT_TRUE(editing.isNull());
    EXPECT_TRUE(view.isNull());
}

TEST_F(MapEditingTest, ClicksShiftClicksAndTheRubberBandSelect)
{
    Start();
    // Srv's icon starts at 40,40, so (50,50) lands on it.
    Click({50, 50});
    EXPECT_TRUE(Named(QStringLiteral("Srv")).Selected);
    // Hub sits at 200,40; with Shift it is added to the selection instead of replacing Srv.
    Click({210, 50}, Qt::ShiftModifier);
    EXPECT_TRUE(Named(QStringLiteral("Srv")).Selected);
    EXPECT_TRUE(Named(QStringLiteral("Hub")).Selected);
    // A band round the hub and the network device, from empty space.
    Drag({190, 20}, {400, 100});
    // The band starts on empty space, so it replaces the selection: Srv, at x 40, lies outside the
    // band, while Hub at x 200 and Net at x 360 lie inside.
    EXPECT_FALSE(Named(QStringLiteral("Srv")).Selected);
    EXPECT_TRUE(Named(QStringLiteral("Hub")).Selected);
    EXPECT_TRUE(Named(QStringLiteral("Net")).Selected);
    EXPECT_FALSE(UndoRedoUnit::CanUndo()) << "selecting changes nothing";
    // A click on nothing clears the selection.
    Click({600, 400});
    // Checks every device, all four of them, not only the ones selected before.
    for (const TDevice *d : Current().Devices)
        EXPECT_FALSE(d->Selected) << d->Name.toStdString();
}

// Each case makes one edit and compares Picture() with the expected text. One undo, three for the
// grid case, must then restore the initial picture and leave nothing more to undo. Cases run in
// sequence on the same map, so each must leave it exactly as it was found.
TEST_F(MapEditingTest, EveryEditIsOneUndoStep)
{
    Start();
    const QString initial = Picture();
    const struct {
        const char *name;
        std::function<void()> edit;
        QString after;
    } cases[] = {
        {"drag", [this] { Drag({50, 50}, {90, 70}); },
         "Srv@80,60 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150) Note@300,250"},
        {"Shift drag keeps to the larger axis", [this] { Drag({50, 50}, {90, 60}, Qt::ShiftModifier); },
         "Srv@80,40 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150) Note@300,250"},
        {"Ctrl drag moves by the grid", [this] { Drag({50, 50}, {57, 64}, Qt::ControlModifier); },
         "Srv@50,50 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150) Note@300,250"},
        {"a drag of the line", [this] { Drag({200, 151}, {200, 171}); },
         "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,200 (100,170)(300,170) Note@300,250"},
        {"delete the selection (asked once)",
         [this] {
             // Srv is selected first and the line is added with Shift, so one delete removes
             // objects of two kinds.
             Click({50, 50});
             Click({200, 151}, Qt::ShiftModifier);
             // The scripted host answers the one confirmation with yes; the check below proves the
             // question was asked only once for both objects.
             host_.Answers = {true};
             Run("actDelete");
             EXPECT_EQ(host_.Calls.filter(QStringLiteral("YesNo")).size(), 1);
         },
         "Hub@200,40 Net@360,40 Tower@40,200 Note@300,250"},
        {"cut", [this] {
             // The Note label spans 300..360 by 250..280, so this click lands inside it.
             Click({301, 265});
             Run("actCut");
         },
         "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150)"},
        {"add a device of the Add menu at the click",
         [this] {
             // A right click on empty space in edit mode opens menuPopup, and the click point
             // becomes where an added device goes: 500,300 in the expected picture.
             Click({500, 300}, Qt::NoModifier, Qt::RightButton);
             // The Add menu lists the device types when it opens.
             emit Popup()->menuAdd->aboutToShow();
             // aboutToShow was emitted by hand just above, so the type list exists; the first type
             // in it is taken.
             QAction *server = Popup()->menuAdd->actions().value(0);
             ASSERT_TRUE(server);
             EXPECT_EQ(OpenPopupName(), QStringLiteral("menuPopup"));
             Choose(server);
             // The new device is named by what the record dialog received, and it is appended
             // after Tower in the device list.
             EXPECT_EQ(dialogs_.last(), QStringLiteral("device %Address"));
         },
         "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,200 %Address@500,300 (100,150)(300,150) Note@300,250"},
        {"add a line node by node",
         [this] {
             Run("actAddLine");
             Click({500, 100});
             Click({600, 100});
             // Ctrl on the third node turns (603,207) into the expected (600,210).
             Click({603, 207}, Qt::ControlModifier);
             // The right click ends the line after three nodes instead of opening a menu.
             Click({0, 0}, Qt::NoModifier, Qt::RightButton);
             EXPECT_TRUE(OpenPopupName().isEmpty()) << "finishing opens no menu";
         },
         "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150) (500,100)(600,100)(600,210) "
         "Note@300,250"},
        {"add a label at the last click",
         [this] {
             // The click on empty space at 450,400 sets the place where actAddLabel puts the
             // label.
             Click({450, 400});
             Run("actAddLabel");
         },
         "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150) Note@300,250 New@450,400"},
        {"align to grid",
         [this] {
             Drag({50, 50}, {53, 58});
             // The first drag moves Srv by 3,8 to 43,48, so (51,58) still lands on it; the second
             // adds 3,7 for 46,55, and the grid then takes it to 50,60.
             Drag({51, 58}, {54, 65}); // 3,8 then 3,7 more: 46,55
             // Reselects Srv. The point 50,60 lies inside its icon at 46,55.
             Click({50, 60});
             Run("actAlignToGrid");
         },
         "Srv@50,60 Hub@200,40 Net@360,40 Tower@40,200 (100,150)(300,150) Note@300,250"},
        {"align the tops of two devices",
         [this] {
             // Tower, at 40,200, is selected first and Hub is added with Shift. The expected text
             // has Tower's top moved to 40, Hub's top, while Hub stays where it was.
             Click({50, 210});
             Click({210, 50}, Qt::ShiftModifier);
             Run("actAlignTop");
         },
         "Srv@40,40 Hub@200,40 Net@360,40 Tower@40,40 (100,150)(300,150) Note@300,250"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the host's log per case, so the YesNo count in the delete case sees only its own
        // calls.
        host_.Calls.clear();
        c.edit();
        // Closes any menu a case left open before the picture is read.
        ClosePopup();
        EXPECT_EQ(Picture().toStdString(), c.after.toStdString());
        ASSERT_TRUE(UndoRedoUnit::CanUndo());
        Run("actUndo");
        // Only the grid case is three steps: two drags plus the alignment.
        if (QLatin1String(c.name) == QLatin1String("align to grid")) {
            // Three steps: two drags and the grid.
            Run("actUndo");
            Run("actUndo");
        }
        EXPECT_EQ(Picture().toStdString(), initial.toStdString());
        EXPECT_FALSE(UndoRedoUnit::CanUndo());
        // Selecting all right after the undo checks that every restored device can still be
        // selected.
        Run("actSelectAll");
        for (const TDevice *d : Current().Devices)
            EXPECT_TRUE(d->Selected);
        // A click on empty space clears the selection so the next case starts with nothing
        // selected.
        Click({700, 500});
    }
}

// Where each device is drawn: its icon's box and its name's box beside it,
// the name's place given from the icon, so that a move keeps it.
QString Drawn(const TMap &map)
{
    // The name's box is given relative to the icon, so a move that carries the name with its icon
    // changes only the icon's Left and Top in this text.
    QStringList parts;
    for (const TDevice *d : map.Devices)
        parts << QStringLiteral("%1@%2,%3 %4x%5 name%6,%7 %8x%9")
                     .arg(d->Name)
                     .arg(d->Left)
                     .arg(d->Top)
                     .arg(d->Width)
                     .arg(d->Height)
                     .arg(d->CaptionLeft - d->Left)
                     .arg(d->CaptionTop - d->Top)
                     .arg(d->CaptionWidth)
                     .arg(d->CaptionHeight);
    return parts.join(QLatin1Char('\n'));
}

// Names and selection frames are drawn where their devices are after Undo
// and Redo, of a move and of a paste alike, with no reopening of the map.
TEST_F(MapEditingTest, UndoAndRedoDrawNamesAndFramesWhereTheDevicesAre)
{
    Start();
    const QString initial = Drawn(Current());
    // The names stand below their icons, each measured.
    for (const TDevice *d : Current().Devices) {
        // A positive CaptionWidth shows the name was measured. The Width check shows each icon has
        // its real picture, wider than 20.
        EXPECT_GT(d->CaptionTop, d->Top) << d->Name.toStdString();
        EXPECT_GT(d->CaptionWidth, 0) << d->Name.toStdString();
        EXPECT_GT(d->Width, 20) << d->Name.toStdString() << " has its picture";
    }
    const struct {
        const char *name;
        std::function<void()> edit;
    } cases[] = {
        {"move", [this] { Drag({50, 50}, {90, 70}); }},
        {"paste", [this] {
             // Copies Srv and then clicks empty space, so the paste is the single change and
             // selection alone is never an undo step.
             Click({50, 50});
             Run("actCopy");
             Click({700, 500});
             Run("actPaste");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        const QString edited = Drawn(Current());
        // Guards against a case that changed nothing, which would make the undo and redo checks
        // below pass trivially.
        ASSERT_NE(edited.toStdString(), initial.toStdString());
        Run("actUndo");
        EXPECT_EQ(Drawn(Current()).toStdString(), initial.toStdString());
        // Redo must give back exactly the edited positions, including the names' offsets.
        Run("actRedo");
        EXPECT_EQ(Drawn(Current()).toStdString(), edited.toStdString());
        Run("actUndo");
        // The final undo leaves the history empty, so the next case starts just as the first one
        // did.
        EXPECT_FALSE(UndoRedoUnit::CanUndo());
    }
}

TEST_F(MapEditingTest, RotateAndMirrorTurnTheWholeMapAndUndoTurnsItBack)
{
    Start();
    const QString initial = Picture();
    for (const char *name : {"actRotateClockwise", "actRotateCounterClockwise", "actMirror", "actFlip"}) {
        SCOPED_TRACE(name);
        // Each turn is undone before the next, so every command starts from the initial map.
        Run(name);
        EXPECT_NE(Picture(), initial);
        // Labels come last in Picture(), so the unchanged tail shows that rotating or mirroring
        // moved devices and lines but not the label.
        EXPECT_TRUE(Picture().endsWith(QStringLiteral("Note@300,250"))) << "labels keep their places";
        Run("actUndo");
        EXPECT_EQ(Picture().toStdString(), initial.toStdString());
    }
}

// A crash report names what the hand did on the map last, the newest first;
// the pointer's moves add nothing and a paint only its own entry, so that
// they never crowd the rest out.
TEST_F(MapEditingTest, ACrashReportNamesTheClicksKeysAndMenusOfTheMap)
{
    Start();
    // Starts the trace before the gestures, so the left click, the right click and the key are all
    // recorded.
    DebugUnit::Init();
    Click({50, 50});
    EXPECT_EQ(RightClick({50, 50}).toStdString(), "menuDevice");
    ClosePopup();
    QTest::keyClick(View(), Qt::Key_PageDown);
    Pump();
    // Taken after a right click and a key press, so it already holds press, release, popup and key
    // entries for the moves to leave alone.
    const QStringList before = TraceTags();
    for (const QPoint &at : {QPoint(60, 60), QPoint(220, 60), QPoint(320, 270)}) {
        QMouseEvent move(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(View(), &move);
    }
    EXPECT_EQ(TraceTags(), before);
    // repaint paints right away. The expected list has the earlier paint entry removed and a
    // single new one at the end, so repeated paints never add more than one entry.
    View()->repaint();
    QStringList painted = before;
    painted.removeAll(QStringLiteral("MV.TMV.FormPaint"));
    painted << QStringLiteral("MV.TMV.FormPaint");
    EXPECT_EQ(TraceTags(), painted);
    EXPECT_FALSE(TraceSuspended());

    const QString report = CrashReportText(QStringLiteral("Fault"));
    // Only the part after ". Stack: " is searched, so tag names appearing elsewhere in the report
    // cannot match.
    const QString stack = report.mid(report.indexOf(QStringLiteral(". Stack: ")));
    qsizetype last = 0;
    // Newest first: the paint, the key, the menu, then the release and press of the right click.
    for (const char *tag : {"MV.TMV.FormPaint", "ME.TME.keyPress", "DP.TDP.ShowPopupMenu", "MEM.TME.Release",
                            "MEM.TME.Press"}) {
        // The trailing "; " matches a whole entry, so one tag that is a prefix of another cannot
        // match early.
        const qsizetype at = stack.indexOf(QLatin1String(tag) + QStringLiteral("; "));
        // An entry that is missing gives -1, which fails against the previous position, so this
        // checks both presence and order.
        EXPECT_GT(at, last) << tag << '\n' << stack.toStdString();
        last = std::max(last, at);
    }
    // DrawMap runs inside the paint but must not leave its own entry.
    EXPECT_FALSE(stack.contains(QStringLiteral("MDU.DMDrawMap"))) << "a paint's drawing adds no entry of its own";
}

TEST_F(MapEditingTest, ARightClickOpensTheMenuOfWhatLiesUnderIt)
{
    Start();
    const struct {
        const char *name;
        bool edit;
        QPoint at;
        const char *menu;
    } cases[] = {
        {"device", true, {50, 50}, "menuDevice"},
        {"label in edit mode", true, {301, 265}, "menuGrLabel"},
        {"line in edit mode", true, {200, 151}, "menuLine"},
        {"nothing in edit mode", true, {600, 450}, "menuPopup"},
        {"device in view mode", false, {50, 50}, "menuDevice"},
        {"label in view mode", false, {301, 265}, "menuView"},
        {"line in view mode", false, {200, 151}, "menuView"},
        {"nothing in view mode", false, {600, 450}, "menuView"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Edit mode is switched by setting the map's flag directly, so each case sees only the
        // mode and the point. The label at 301,265 and the line at 200,151 give menuView in view
        // mode, while a device keeps menuDevice in both modes.
        Current().EditMode = c.edit;
        EXPECT_EQ(RightClick(c.at).toStdString(), c.menu);
        // FromPopup stays set only while the menu is open; the check after ClosePopup proves it is
        // cleared.
        EXPECT_TRUE(Popup()->FromPopup());
        ClosePopup();
        EXPECT_FALSE(Popup()->FromPopup()) << "the flag goes once the menu closed";
    }
    // A right-drag pans and opens nothing.
    Current().EditMode = true;
    // A smaller window makes the map larger than the view, so there is room to scroll.
    form_->resize(300, 200);
    Pump();
    form_->PaintBox1->SetScrollPosition(QPoint(40, 40));
    // A right drag by (-20,-30) starting from scroll position 40,40; the release must not open a
    // menu.
    Drag({200, 150}, {180, 120}, Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(OpenPopupName().isEmpty());
    // The view follows the hand: dragged up-left, it scrolls right and down.
    EXPECT_GT(form_->PaintBox1->ScrollPosition().x(), 40);
    EXPECT_GT(form_->PaintBox1->ScrollPosition().y(), 40);
}

TEST_F(MapEditingTest, TheDeviceMenuDefaultItemFollowsTheDeviceKindAndTheSetting)
{
    Start();
    // Two commands: Echo, with no group restriction, and "Hub only", restricted to group 15, which
    // is the Hub's device type.
    ExternalCommandUnit::ExternalCommands().Clear();
    for (const auto &[name, group] : {std::pair{"Echo", -1}, std::pair{"Hub only", 15}}) {
        auto c = std::make_unique<TExternalCommand>();
        c->Comment = QLatin1String(name);
        c->Application = QStringLiteral("/bin/true");
        // The -1 marks a command open to every type, so no group is added for it.
        if (group > 0)
            c->Groups.Add(group);
        ExternalCommandUnit::ExternalCommands().Add(std::move(c));
    }
    const struct {
        const char *device;
        int setting;
        bool menuForExtCmds;
        const char *item;
        const char *fileManager = "";
    } cases[] = {
        {"Srv", 1, true, "actCfgDevice"},
        {"Srv", 2, true, "actOpenDevice"},
        {"Srv", 3, true, "actOpenInTotalCmd", "/bin/true"},
        // No file manager: open instead.
        {"Srv", 3, true, "actOpenDevice", ""},
        {"Srv", 4, true, "actOpenDevice"},
        {"Srv", 0, true, "menuExtCmd0"},
        {"Srv", 0, false, "menuExtCmd0"},
        // A bound device cannot be opened: configure stays.
        {"Hub", 2, true, "actCfgDevice"},
        {"Hub", 0, true, "menuExtCmd0"},
        // A device with a map of its own always opens it.
        {"Net", 1, true, "actOpenDevice"},
        {"Net", 0, true, "actOpenDevice"},
        {"Tower", 1, true, "actCfgDevice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.setting) + (c.menuForExtCmds ? " sub" : " top"));
        // The double-click setting picks the default item. The table shows how each value works
        // out per device kind: a bound Hub falls back from open to configure, and Net always opens
        // its map.
        Config::Values().OnDoubleClickAction = quint8(c.setting);
        Config::Values().MenuForExtCmds = c.menuForExtCmds;
        // Case 3 needs a file-manager command. With an empty one the default falls back to
        // actOpenDevice.
        TotalCmdUnit::SetCommand(QLatin1String(c.fileManager));
        TDevice &d = Named(QLatin1String(c.device));
        // Selects the device before rebuilding the menu, as a click on it would.
        TGrObjects(Current()).SelectObject(&d);
        Popup()->UpdateDevicePopupMenu(&d);
        // The default item is checked by its object name; menuExtCmd0 is the first external
        // command.
        QAction *item = Popup()->DefaultItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->objectName().toStdString(), c.item);
    }
    // Leaves a non-empty file-manager command set for the rest of the test.
    TotalCmdUnit::SetCommand(QStringLiteral("xdg-open"));
    // The device type's default command is the default item; one the
    // device is not offered leaves the first.
    Config::Values().OnDoubleClickAction = 0;
    // Each device type's ExtCmd names its preferred command by comment. Hub is offered "Hub only",
    // which is menuExtCmd1 after Echo. Srv is not offered it, so its default falls back to
    // menuExtCmd0.
    Named(QStringLiteral("Hub")).Group->ExtCmd = QStringLiteral("Hub only");
    Named(QStringLiteral("Srv")).Group->ExtCmd = QStringLiteral("Hub only");
    for (const bool sub : {true, false}) {
        Config::Values().MenuForExtCmds = sub;
        // The same result is expected whether the commands sit in a submenu or directly in the
        // device menu.
        for (const auto &[device, item] : {std::pair{"Hub", "menuExtCmd1"}, std::pair{"Srv", "menuExtCmd0"}}) {
            SCOPED_TRACE(std::string(device) + (sub ? " sub" : " top"));
            Popup()->UpdateDevicePopupMenu(&Named(QLatin1String(device)));
            ASSERT_TRUE(Popup()->DefaultItem());
            EXPECT_EQ(Popup()->DefaultItem()->objectName().toStdString(), item);
        }
    }
    // The items for every device of the type name it; a command restricted
    // to other types is not offered.
    Config::Values().MenuForExtCmds = true;
    // Lists the item texts of the external-commands submenu, skipping separators; the Configure
    // item comes last.
    const auto offered = [this] {
        QStringList names;
        for (QAction *a : Popup()->menuExtCmds->actions())
            if (!a->isSeparator())
                names << a->text();
        return names;
    };
    Popup()->UpdateDevicePopupMenu(&Named(QStringLiteral("Srv")));
    EXPECT_EQ(offered(), (QStringList{QStringLiteral("Echo"), QStringLiteral("&Configure...")}));
    // The "when any" item is labelled with the device's type name, here Server.
    QAction *any = Popup()->menuDevice->findChild<QAction *>(QStringLiteral("menuWhenAnyWakesUp"));
    ASSERT_TRUE(any);
    EXPECT_EQ(any->text(), QStringLiteral("When any 'Server' wakes up..."));
    EXPECT_TRUE(any->isEnabled());
    Popup()->UpdateDevicePopupMenu(&Named(QStringLiteral("Hub")));
    EXPECT_EQ(offered(), (QStringList{QStringLiteral("Echo"), QStringLiteral("Hub only"), QStringLiteral("&Configure...")}));
    // The change-type submenu marks the device's own type.
    EXPECT_EQ(Popup()->menuChangeType->defaultAction()->text(), QStringLiteral("Hub"));
    EXPECT_TRUE(Popup()->menuChangeType->defaultAction()->isChecked());
}

// In the external-commands submenu each command shows the picture of the
// program it starts, as the desktop's application entry for that program
// gives it; a program found nowhere shows none, and so do the items put
// straight into the device menu.
TEST_F(MapEditingTest, ExternalCommandItemsShowTheirProgramsPictures)
{
    Start();
    // The temporary directory acts as a desktop data home: it holds an applications folder, the
    // program and its picture.
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("applications"))));
    const QString program = data.filePath(QStringLiteral("qv-tool"));
    // The program is a shell script that can be run, so it counts as found, unlike the missing
    // path below.
    ASSERT_TRUE(testutil::writeBytes(program, "#!/bin/sh\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 40));
    const QString pictureFile = data.filePath(QStringLiteral("qv-tool.png"));
    ASSERT_TRUE(picture.save(pictureFile));
    // The desktop entry's Exec names qv-tool and its Icon gives the picture by absolute path, so
    // the lookup does not depend on any icon theme.
    ASSERT_TRUE(testutil::writeBytes(data.filePath(QStringLiteral("applications/qv-tool.desktop")),
                                     "[Desktop Entry]\nType=Application\nName=Tool\nExec=qv-tool %u\nIcon=" +
                                         pictureFile.toUtf8() + "\n"));
    // The old value and the old submenu setting are saved here and restored at the end of the
    // test.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const bool oldMenu = Config::Values().MenuForExtCmds;
    // Points the desktop-entry search at the temporary data home.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    ExternalCommandUnit::ExternalCommands().Clear();
    for (const auto &[name, application] :
         {std::pair{"Tool", program}, std::pair{"Missing", QStringLiteral("/nonexistent/qv-none")}}) {
        auto c = std::make_unique<TExternalCommand>();
        c->Comment = QLatin1String(name);
        c->Application = application;
        ExternalCommandUnit::ExternalCommands().Add(std::move(c));
    }
    TDevice &srv = Named(QStringLiteral("Srv"));
    // Finds a menu's action by its exact text, or returns null.
    const auto item = [this](QMenu *menu, const char *text) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    };
    Config::Values().MenuForExtCmds = true;
    Popup()->UpdateDevicePopupMenu(&srv);
    QAction *tool = item(Popup()->menuExtCmds, "Tool");
    QAction *missing = item(Popup()->menuExtCmds, "Missing");
    ASSERT_TRUE(tool && missing);
    // The rendered icon must match the saved picture pixel for pixel once converted to the same
    // format.
    EXPECT_EQ(tool->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), picture);
    EXPECT_TRUE(missing->icon().isNull());
    // With the commands placed directly in the device menu, their items carry no picture at all.
    Config::Values().MenuForExtCmds = false;
    Popup()->UpdateDevicePopupMenu(&srv);
    tool = item(Popup()->menuDevice, "Tool");
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->icon().isNull());
    // Restores the environment and the submenu setting that the test changed.
    qputenv("XDG_DATA_HOME", oldHome);
    Config::Values().MenuForExtCmds = oldMenu;
}

TEST_F(MapEditingTest, DeviceCommandsReachTheirUnits)
{
    Start();
    // A command that records the arguments it was run with, so the test can check what a menu item
    // really ran.
    launchtest::Recorder recorder;
    ExternalCommandUnit::ExternalCommands().Clear();
    {
        auto c = std::make_unique<TExternalCommand>();
        c->Comment = QStringLiteral("Record");
        c->Application = recorder.bin() + QStringLiteral("/record");
        launchtest::Recorder::install(c->Application);
        c->Parameters = QStringLiteral("--host %Address");
        ExternalCommandUnit::ExternalCommands().Add(std::move(c));
    }
    Config::Values().MenuForExtCmds = true;
    TDevice *inventoried = nullptr;
    // Captures the device that the inventory command was asked to show, in place of opening the
    // inventory.
    TDevicePopup::ShowInventoryHook.Install([&](TDevice *d) { inventoried = d; });
    TDevice &srv = Named(QStringLiteral("Srv"));
    // Right-clicks Srv and then looks the item up in the main actions, then in the device menu,
    // then in the commands submenu. An assert failing inside the lambda returns only from the
    // lambda.
    const auto onSrv = [this](const char *item) {
        ASSERT_EQ(RightClick({50, 50}), QStringLiteral("menuDevice"));
        QAction *a = form_->Actions->GetActionByName(QLatin1String(item));
        if (!a)
            a = Popup()->menuDevice->findChild<QAction *>(QLatin1String(item));
        if (!a)
            a = Popup()->menuExtCmds->findChild<QAction *>(QLatin1String(item));
        ASSERT_TRUE(a) << item;
        Choose(a);
    };

    onSrv("actCfgDevice");
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("device Srv")});

    // The clipboard is cleared first, so a stale text cannot make the check pass.
    QGuiApplication::clipboard()->clear();
    onSrv("actCopyDeviceAddress");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.1"));

    onSrv("actDeviceInventory");
    EXPECT_EQ(inventoried, &srv);

    // Suspend and resume both work on the device under the click, as the flag on srv shows.
    onSrv("actSuspendPing");
    EXPECT_TRUE(srv.SuspendPing);
    onSrv("actResumePing");
    EXPECT_FALSE(srv.SuspendPing);

    onSrv("menuExtCmd0");
    // The command runs as a separate process, so events are pumped until its one call has been
    // recorded.
    ASSERT_TRUE(PumpUntil([&] { return recorder.calls().size() == 1; }));
    EXPECT_EQ(recorder.calls().front().args, (QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1")}));

    // No rule: the test says so and leaves the device as it was.
    srv.Alive = true;
    // A state that the test of a rule must leave unchanged; with no rule defined, only the Info
    // message appears.
    srv.NotifyState = 1;
    host_.Calls.clear();
    onSrv("menuTestGoesDown");
    EXPECT_EQ(host_.Calls, QStringList{QStringLiteral("Info: There are no notifications")});
    EXPECT_TRUE(srv.Alive);
    EXPECT_EQ(srv.NotifyState, 1);

    // Rules are given to saved maps only.
    Drag({210, 50}, {230, 70});
    // The drag above moved Hub, which leaves the map with an unsaved change; that makes assigning
    // a rule fail with this error.
    host_.Calls.clear();
    onSrv("actWhenDeviceWakesUp");
    EXPECT_EQ(host_.Calls, QStringList{QStringLiteral("Error: Please, save the map before notification assignment.")});
    // Undoes the drag so that the later checks see the map as it was opened.
    Run("actUndo");

    // A device with a map of its own opens it; Up One Map comes back.
    ASSERT_EQ(RightClick({370, 50}), QStringLiteral("menuDevice"));
    // Net, at 360,40, holds MapFile=Maps\Lab.map, so opening it makes Lab.map the current map.
    Choose(form_->Actions->GetActionByName(QStringLiteral("actOpenDevice")));
    EXPECT_TRUE(Current().FileName.endsWith(QStringLiteral("Lab.map")));
    // Back returns to the map that was open before the Net device opened Lab.map.
    Run("actBack");
    EXPECT_TRUE(Current().FileName.endsWith(QStringLiteral("Office.map")));
}

TEST_F(MapEditingTest, DoubleClicksRunTheDefaultItemOnceAndOpenLineAndLabelDialogs)
{
    Start();
    // Setting 1 makes configure the default item for Srv in the case table above, so a
    // double-click in edit mode opens the device dialog.
    Config::Values().OnDoubleClickAction = 1;
    const auto doubleClick = [this](const QPoint &at) {
        // What Qt sends: press, release, double click, release.
        QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, at);
        // The double-click event is sent by hand between the releases, so the view gets the full
        // sequence listed above.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, View()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(View(), &dbl);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
    };
    doubleClick({50, 50});
    doubleClick({200, 151});
    doubleClick({301, 265});
    // Exactly three entries show that each double-click opened one dialog, and that the press
    // before it opened none.
    EXPECT_EQ(dialogs_.join(QLatin1Char('|')).toStdString(), "device Srv|line|label");
    // In view mode a device's default item runs its command; the network
    // device opens its map.
    Current().EditMode = false;
    // Net opens its map on a double-click under any setting.
    doubleClick({370, 50});
    EXPECT_TRUE(Current().FileName.endsWith(QStringLiteral("Lab.map")));
}

} // namespace

namespace {

// With several devices selected, the device menu still acts on the device
// under the right click: its items are enabled for that device, and the
// main menu's commands go back to the selection once the menu has closed.
TEST_F(MapEditingTest, TheDeviceMenuActsOnTheDeviceUnderTheClickWhateverElseIsSelected)
{
    Start();
    Run("actSelectAll");
    // Both actions belong to the main menu, and the device menu uses the same ones, so their
    // enabled state can be read before and after.
    QAction *copy = form_->Actions->GetActionByName(QStringLiteral("actCopyDeviceAddress"));
    QAction *trace = form_->Actions->GetActionByName(QStringLiteral("actTraceRoute"));
    // With all four devices selected, copying an address has no single target.
    form_->UpdateActionsState();
    EXPECT_FALSE(copy->isEnabled()) << "the main menu needs one selected device";
    // The right click lands on Tower, at 40,200, not on any device that a single selection would
    // pick.
    ASSERT_EQ(RightClick({50, 210}), QStringLiteral("menuDevice"));
    EXPECT_TRUE(Named(QStringLiteral("Srv")).Selected) << "the selection stays";
    EXPECT_TRUE(copy->isEnabled());
    // Tower is type 28, which is not probed, so tracing a route is disabled for it.
    EXPECT_FALSE(trace->isEnabled()) << "the tower is never probed";
    QGuiApplication::clipboard()->clear();
    Choose(copy);
    // The address copied is Tower's, even though every device is still selected.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.4"));
    Pump();
    // After the menu has closed and queued calls have run, the state goes back to following the
    // selection, so the action is disabled again.
    form_->UpdateActionsState();
    EXPECT_FALSE(copy->isEnabled());
}

} // namespace

namespace {

TEST_F(MapEditingTest, KeysMoveTheSelectionScrollTheViewAndALetterGivesUpALine)
{
    Start();
    View()->setFocus();
    // Selects Srv, at 40,40, as the target of the arrow keys.
    Click({50, 50});
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers keys;
        QPoint to;
    } cases[] = {
        {"Ctrl moves by ten", Qt::Key_Right, Qt::ControlModifier, {50, 40}},
        {"Shift moves by one", Qt::Key_Down, Qt::ShiftModifier, {50, 41}},
        {"Ctrl and Shift move by one", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {49, 41}},
        {"a plain arrow scrolls", Qt::Key_Up, Qt::NoModifier, {49, 41}},
    };
    // Only the cases with a modifier move Srv. Ctrl+Right adds 10 for 50,40, Shift+Down adds 1 for
    // 50,41, and Ctrl+Shift+Left takes 1 for 49,41, so steps ends at 3.
    int steps = 0;
    for (const auto &c : cases) {
        QTest::keyClick(View(), c.key, c.keys);
        Pump();
        const TDevice &srv = Named(QStringLiteral("Srv"));
        EXPECT_EQ(QPoint(srv.Left, srv.Top), c.to) << c.name;
        steps += c.keys != Qt::NoModifier;
    }
    // One undo per moving key returns Srv to 40,40 with nothing left to undo.
    for (int i = 0; i < steps; ++i)
        Run("actUndo");
    EXPECT_EQ(QPoint(Named(QStringLiteral("Srv")).Left, Named(QStringLiteral("Srv")).Top), QPoint(40, 40));
    EXPECT_FALSE(UndoRedoUnit::CanUndo()) << "each key was one step";

    Run("actAddLine");
    Click({500, 100});
    // The first click of a new line starts it and adds it to the map at once, so Lines grows to 2.
    ASSERT_TRUE(form_->Editing->Editor().DrawingLine());
    ASSERT_EQ(Current().Lines.size(), 2u);
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_TRUE(form_->Editing->Editor().DrawingLine()) << "an arrow keeps the line";
    // A letter key gives up the unfinished line and removes it from the map.
    QTest::keyClick(View(), Qt::Key_A);
    EXPECT_FALSE(form_->Editing->Editor().DrawingLine());
    EXPECT_EQ(Current().Lines.size(), 1u) << "the line begun is gone";
    Run("actAddLine");
    Click({500, 100});
    // Escape gives up an unfinished line the same way.
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_FALSE(form_->Editing->Editor().DrawingLine());
    EXPECT_EQ(Current().Lines.size(), 1u);
}

} // namespace

namespace {

// Pointing shows the hint of what lies under the pointer and changes no
// command's target.
TEST_F(MapEditingTest, ThePointerShowsTheHintOfWhatLiesUnderIt)
{
    Start();
    // Sends a plain move, with no button held, and returns the view's tooltip afterwards.
    const auto pointAt = [this](const QPoint &at) {
        QMouseEvent move(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(View(), &move);
        return View()->toolTip();
    };
    TPolyLine *line = Current().Lines.front().get();
    line->Hint = QStringLiteral("Patch cable");
    // Both hit states are reset first, so the last two checks see only what pointing changed.
    DeviceUnit::Popup() = {};
    LineUnit::ClearFound();
    EXPECT_EQ(pointAt({50, 50}), Named(QStringLiteral("Srv")).GetHint());
    EXPECT_FALSE(View()->toolTip().isEmpty());
    // For a line the tooltip is the full hint, which includes the hint text set above.
    EXPECT_EQ(pointAt({200, 151}), line->GetFullHint());
    EXPECT_TRUE(pointAt({600, 450}).isEmpty());
    // The value expected here is the one the reset gave, so pointing did not set a target for
    // device commands.
    EXPECT_EQ(DeviceUnit::Popup().DeviceID, -1) << "pointing is no hit test of a command";
    EXPECT_EQ(LineUnit::Found().Line, nullptr);
}

} // namespace

namespace {

TEST_F(MapEditingTest, PageKeysGlideNineteenTwentiethsOfAPage)
{
    Start();
    // A map far larger than the window.
    Named(QStringLiteral("Tower")).SetPos(2000, 2000);
    // Moving Tower to 2000,2000 only enlarges the map once the view's maximum position is updated.
    form_->PaintBox1->UpdateMaxPos();
    Pump();
    View()->setFocus();
    QScrollBar *v = form_->ScrollBox1->verticalScrollBar();
    QScrollBar *h = form_->ScrollBox1->horizontalScrollBar();
    ASSERT_TRUE(v->isVisible() && h->isVisible());
    // The page is the viewport size. With a height of 400, for example, a PageDown moves 19 * (400
    // / 20) = 380.
    const QSize page = form_->ScrollBox1->viewport()->size();
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers keys;
        QPoint moved;
    } cases[] = {
        {"down", Qt::Key_PageDown, Qt::NoModifier, {0, 19 * (page.height() / 20)}},
        {"up", Qt::Key_PageUp, Qt::NoModifier, {0, -19 * (page.height() / 20)}},
        {"right with a modifier", Qt::Key_PageDown, Qt::ControlModifier, {19 * (page.width() / 20), 0}},
    };
    for (const auto &c : cases) {
        // Both bars start at 500 for every case, so each move is measured from the same place.
        h->setValue(500);
        v->setValue(500);
        QTest::keyClick(View(), c.key, c.keys);
        // The view glides, so events are pumped until the bars reach their targets or the wait
        // runs out; the message shows where they stopped.
        EXPECT_TRUE(PumpUntil([&] { return QPoint(h->value(), v->value()) == QPoint(500, 500) + c.moved; }, 3000))
            << c.name << " " << h->value() << "," << v->value();
    }
}

} // namespace

namespace {

TEST_F(MapEditingTest, LineCommandsActOnTheLineUnderTheRightClickAndUndo)
{
    Start();
    // Writes every line as its nodes run together, with lines separated by spaces; no lines gives
    // an empty string.
    const auto nodes = [this] {
        QStringList out;
        for (const auto &l : Current().Lines) {
            QString line;
            for (const auto &n : l->Nodes)
                line += QStringLiteral("(%1,%2)").arg(n->X).arg(n->Y);
            out << line;
        }
        return out.join(QLatin1Char(' ')).toStdString();
    };
    // Right-clicks at the point, expects the line menu, and runs the item, looking in the main
    // actions first and then in the line menu.
    const auto choose = [this](const QPoint &at, const char *item) {
        ASSERT_EQ(RightClick(at), QStringLiteral("menuLine"));
        QAction *a = form_->Actions->GetActionByName(QLatin1String(item));
        if (!a)
            a = Popup()->menuLine->findChild<QAction *>(QLatin1String(item));
        ASSERT_TRUE(a) << item;
        Choose(a);
    };
    const std::string initial = nodes();
    const struct {
        const char *name;
        std::function<void()> edit;
        std::string after;
    } cases[] = {
        {"add a node where the line was clicked", [&] { choose({200, 151}, "actAddNode"); },
         "(100,150)(200,151)(300,150)"},
        {"delete the node under the click: too few nodes remove the line",
         [&] {
             // Selects the line, so the right click on its end node at 300,150 can pick that node.
             Click({200, 151});
             // Deleting a node of a two-node line leaves too few nodes, so the whole line goes and
             // the text is empty.
             choose({300, 150}, "menuDeleteNode");
         },
         ""},
        {"nodes inside a selected device go to its centre",
         [&] {
             // Moves the first node inside Srv's icon, which starts at 40,40.
             Current().Lines.front()->GetNode(0)->X = 45;
             Current().Lines.front()->GetNode(0)->Y = 46;
             // Records the hand-made node change as its own undo step, which is why this case
             // needs two undos.
             UndoRedoUnit::OnChanged();
             Click({50, 50});
             // With Srv selected, the node inside it moves to the icon's centre, 59,59 in the
             // expected text.
             Run("actCenterLines");
         },
         "(59,59)(300,150)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        ClosePopup();
        EXPECT_EQ(nodes(), c.after);
        Run("actUndo");
        // The first undo returns only to the state recorded by OnChanged, with the node at 45,46.
        if (QLatin1String(c.name).startsWith(QLatin1String("nodes inside"))) {
            EXPECT_EQ(nodes(), "(45,46)(300,150)");
            Run("actUndo");
        }
        EXPECT_EQ(nodes(), initial);
    }

    // The scripted host supplies "clRed" as the colour chosen in the dialog.
    host_.Texts = {QStringLiteral("clRed")};
    choose({200, 151}, "actChangeLineColor");
    EXPECT_EQ(Current().Lines.front()->Color, clRed);

    // Tab walks the nodes of the selected line and comes back to the line.
    View()->setFocus();
    Click({200, 151});
    QList<int> active;
    // Each Tab moves ActiveNode to the next node; after the last of the two, it comes back to -1,
    // the whole line.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(View(), Qt::Key_Tab);
        active << Current().Lines.front()->ActiveNode;
    }
    EXPECT_EQ(active, (QList<int>{0, 1, -1}));
}

} // namespace

namespace {

// Change Font of the label menu: the label under the right click and every
// selected label take the font; a label not selected keeps its own.
TEST_F(MapEditingTest, ChangeFontSetsTheClickedAndEverySelectedLabel)
{
    Start();
    // Appends a fixed-size label at the given left and at top 340, below Note, and returns a raw
    // pointer to it.
    const auto newLabel = [this](int left, const char *text) {
        auto label = std::make_unique<TGrLabel>();
        label->Text = QLatin1String(text);
        label->AutoSize = false;
        label->Left = left;
        label->Top = 340;
        label->Width = 60;
        label->Height = 30;
        Current().GrLabels.push_back(std::move(label));
        return Current().GrLabels.back().get();
    };
    TGrLabel *selected = newLabel(100, "Chosen");
    TGrLabel *other = newLabel(200, "Other");
    // Note, the first label, lies under the right click at 301,265.
    TGrLabel *clicked = Current().GrLabels.front().get();
    const FontSpec before = other->Font;
    // Two labels selected; the right click on one of them keeps both.
    selected->SetSelected(true);
    // Both Note and Chosen are selected; the right click must keep that selection.
    clicked->SetSelected(true);

    // The scripted host supplies the font text chosen in the dialog.
    host_.Texts = {QStringLiteral("Arial,14,B,0,clRed,1")};
    ASSERT_EQ(RightClick({301, 265}), QStringLiteral("menuGrLabel"));
    QAction *item = form_->Actions->GetActionByName(QStringLiteral("actChangeFont"));
    ASSERT_TRUE(item);
    Choose(item);
    for (const TGrLabel *label : {clicked, selected}) {
        SCOPED_TRACE(label->Text.toStdString());
        EXPECT_EQ(FontToStr(label->Font), "Arial,14,B,0,clRed,1");
    }
    // Other was never selected, so its font still matches the one saved before the change.
    EXPECT_EQ(FontToStr(other->Font), FontToStr(before));
}

} // namespace

namespace {

TEST_F(MapEditingTest, GroupOperationsArrangeTheMapInOneUndoStep)
{
    Start();
    const QString initial = Picture();
    // A zero timer fires once the event loop next runs. If the wizard is shown modally from Run,
    // it fires inside the wizard's loop and accepts it, and any other modal widget is left alone.
    QTimer::singleShot(0, [] {
        if (auto *wizard = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            if (wizard->objectName() == QLatin1String("GroupOperationsForm"))
                wizard->accept();
    });
    Run("actGroupOperation");
    EXPECT_NE(Picture(), initial) << "every device laid out in the grid";
    // After the layout Hub starts at 10, while the initial map has it at 200.
    EXPECT_EQ(Named(QStringLiteral("Hub")).Left, 10);
    Run("actUndo");
    // One undo brings back the whole map at once.
    EXPECT_EQ(Picture(), initial);
    EXPECT_FALSE(UndoRedoUnit::CanUndo());
}

} // namespace

namespace {

// Testing a rule from the device menu runs the rule's dispatch as a real
// change would, then puts the device's state back.
TEST_F(MapEditingTest, TestingARuleDispatchesItAndPutsTheDeviceBack)
{
    Start();
    TDevice &srv = Named(QStringLiteral("Srv"));
    {
        auto rule = std::make_unique<TNotification>();
        rule->ByHostName = true;
        rule->DeviceID = srv.ID;
        // The rule is tied to Srv's ID on this map and fires on going down, showing a message and
        // writing no log.
        rule->Map = Current().FileName;
        rule->WhenWakesUp = false;
        rule->SaveToLogFile = false;
        rule->ShowMessage = true;
        NotificationUnit::AddNotification(std::move(rule));
    }
    // The rule is linked to its device only after it has been added.
    NotificationUnit::LinkNotifications();
    QStringList shown;
    // Records only how many lines each message had, in place of showing it.
    NotificationUnit::MessageHook.Install([&](const QString &, const std::vector<TMessageLine> &lines) {
        shown << QString::number(int(lines.size()));
    });
    // Srv is alive with state 1; testing the goes-down rule must leave it exactly so.
    srv.Alive = true;
    srv.NotifyState = 1;
    ASSERT_EQ(RightClick({50, 50}), QStringLiteral("menuDevice"));
    // With a rule present, the test dispatches it, so one message with one line is shown and no
    // "There are no notifications" info appears.
    Choose(Popup()->menuDevice->findChild<QAction *>(QStringLiteral("menuTestGoesDown")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(host_.Calls.filter(QStringLiteral("There are no notifications")).isEmpty());
    EXPECT_TRUE(srv.Alive);
    EXPECT_EQ(srv.NotifyState, 1);
    // No pending rule and a zero verify counter remain after the test run.
    EXPECT_EQ(srv.PendingRule, TRuleID::None);
    EXPECT_EQ(srv.VerifyCounter, 0);
    // Removes the hook and the rule and relinks, so later tests start with no notifications.
    NotificationUnit::MessageHook.Install(nullptr);
    NotificationUnit::Notifications().clear();
    NotificationUnit::LinkNotifications();
}

} // namespace
