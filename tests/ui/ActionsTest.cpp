// The main window's commands: the command table as the window shows it,
// the enabling rules over the states of a map, every key typed on the
// offscreen window, the tool bars' "ToolBar.ini" and the customise dialog.
#include "ActionsUnit.h"
#include "ClipboardUnit.h"
#include "Config.h"
#include "ErrorsUnit.h"
#include "FtpPeer.h"
#include "GrObjectsUnit.h"
#include "LaunchRecorder.h"
#include "LockUnit.h"
#include "NotificationLogUnit.h"
#include "NotificationUnit.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MainWindowTestUtil.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "ScriptedDispatcher.h"
#include "ScriptedUiHost.h"
#include "SuperHintUnit.h"
#include "SysUnit.h"
#include "ToolBarCfgUnit.h"
#include "ToolBarLayout.h"
#include "UiTestUtil.h"
#include "UndoRedoUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QHelpEvent>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace uitest;
using ActionsUnit::TInputs;

namespace {

// The second command of each pair shares the first one's key.
bool SecondOfPair(const QString &name)
{
    // ShortcutPair lists the commands that share one key, with the key's owner first, and gives an
    // empty list for a command with no partner. For a pair {A, B}, SecondOfPair(B) is true, while
    // SecondOfPair(A) and any unpaired name are false.
    const QStringList pair = ActionsUnit::ShortcutPair(name);
    return !pair.isEmpty() && pair.front() != name;
}

QKeySequence Key(const char *text)
{
    // PortableText reads the English, platform-neutral key names the table stores, such as
    // "Ctrl+N", so parsing does not depend on locale or platform modifier names.
    return QKeySequence(QLatin1String(text), QKeySequence::PortableText);
}

// The table's own rules: one entry a name, a caption and a menu for each,
// every key text a single portable key, no key on two commands but the two
// pairs that share theirs, and every picture named there in both sizes.
TEST(ActionRules, TableHoldsEveryCommandOnce)
{
    // The lower bound keeps an empty or cut-short table from letting every loop below pass without
    // checking anything.
    const QList<ActionsUnit::TActionDef> &table = ActionsUnit::Table();
    ASSERT_GT(table.size(), 80);
    QSet<QString> names;
    // Maps each key to the first command seen with it, so a clash message can name both commands.
    QMap<QKeySequence, QString> keys;
    const QStringList menus = ActionsUnit::Menus();
    for (const ActionsUnit::TActionDef &def : table) {
        SCOPED_TRACE(def.Name.toStdString());
        EXPECT_TRUE(def.Name.startsWith(QLatin1String("act")));
        EXPECT_FALSE(names.contains(def.Name));
        names.insert(def.Name);
        // Compares addresses: Find must return the table's own entry for a name, not an equal
        // record stored somewhere else.
        EXPECT_EQ(ActionsUnit::Find(def.Name), &def);
        // A caption made only of accelerator marks and spaces would show as a blank menu item.
        EXPECT_FALSE(ActionsUnit::StripAccelerator(def.Caption).trimmed().isEmpty());
        EXPECT_TRUE(menus.contains(def.Menu));
        if (!def.Shortcut.isEmpty()) {
            // Each key text must parse to exactly one known key combination and print back to the
            // same text. A shortcut written in any other spelling of the same key would fail the
            // round trip.
            const QKeySequence key = Key(def.Shortcut.toLatin1().constData());
            EXPECT_EQ(key.count(), 1);
            EXPECT_NE(key[0].key(), Qt::Key_unknown);
            EXPECT_EQ(key.toString(QKeySequence::PortableText), def.Shortcut);
            // The second command of a pair is not entered in the map, so its shared key is not
            // reported as a clash; the first command of the pair still claims the key.
            if (!SecondOfPair(def.Name)) {
                EXPECT_FALSE(keys.contains(key)) << "also " << keys.value(key).toStdString();
                keys.insert(key, def.Name);
            }
        }
        if (!def.Picture.isEmpty()) {
            // Both the 16 and the 24 pixel folders must hold a PNG named after Picture.
            for (const char *size : {"16", "24"}) {
                EXPECT_TRUE(QFileInfo::exists(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images/Actions/%1/%2.png")
                                                  .arg(QLatin1String(size), def.Picture)))
                    << size << " " << def.Picture.toStdString();
            }
        }
    }
    // The older names of the rotate commands, as old "ToolBar.ini" files have them.
    EXPECT_EQ(ActionsUnit::Find(QStringLiteral("actClockWise"))->Name, QStringLiteral("actRotateClockwise"));
    // Find also answers to older names and returns the current entry, so layouts saved under the
    // old names still resolve.
    EXPECT_EQ(ActionsUnit::Find(QStringLiteral("actCounterClockWise"))->Name,
              QStringLiteral("actRotateCounterClockwise"));
    EXPECT_EQ(ActionsUnit::Find(QStringLiteral("actNothing")), nullptr);
    // A single & is dropped as an accelerator mark, and && becomes one literal &.
    EXPECT_EQ(ActionsUnit::StripAccelerator(QStringLiteral("Save &As...")), QStringLiteral("Save As..."));
    EXPECT_EQ(ActionsUnit::StripAccelerator(QStringLiteral("R&&D &Map")), QStringLiteral("R&D Map"));
}

TEST(ActionRules, HandlersByName)
{
    QStringList ran;
    // With no handler installed, RunAction reports false rather than doing nothing silently.
    EXPECT_FALSE(ActionsUnit::RunAction(QStringLiteral("actScan")));
    {
        // A window's handler lives as long as the window.
        ActionsUnit::THandlerScope window;
        // THandlerScope removes its handlers when it goes out of scope, as the check after the
        // block shows.
        window.Set(QStringLiteral("actScan"), [&ran] { ran << QStringLiteral("window"); });
        EXPECT_TRUE(ActionsUnit::RunAction(QStringLiteral("actScan")));
        // A second handler for the name is refused and reported; the first
        // one stays.
        ActionsUnit::THandlerScope other;
        // The second scope's Set is refused and the error names the command. The first handler
        // still answers, which is why "window" is recorded twice.
        other.Set(QStringLiteral("actScan"), [&ran] { ran << QStringLiteral("other"); });
        EXPECT_TRUE(LastError().contains(QStringLiteral("actScan")));
        // SetActionHandler is refused in the same way while the window's handler holds the name.
        // Once both scopes end, no handler is left at all, so this "feature" handler was never
        // kept either.
        ActionsUnit::SetActionHandler(QStringLiteral("actScan"), [&ran] { ran << QStringLiteral("feature"); });
        EXPECT_TRUE(ActionsUnit::RunAction(QStringLiteral("actScan")));
    }
    EXPECT_FALSE(ActionsUnit::HasActionHandler(QStringLiteral("actScan")));
    EXPECT_EQ(ran, QStringList({"window", "window"}));
    // Now that the name is free, the handler installs and runs; passing nullptr below removes it
    // again.
    ActionsUnit::SetActionHandler(QStringLiteral("actScan"), [&ran] { ran << QStringLiteral("feature"); });
    EXPECT_TRUE(ActionsUnit::RunAction(QStringLiteral("actScan")));
    ActionsUnit::SetActionHandler(QStringLiteral("actScan"), nullptr);
    EXPECT_FALSE(ActionsUnit::HasActionHandler(QStringLiteral("actScan")));
    EXPECT_EQ(ran, QStringList({"window", "window", "feature"}));
}

// The states: no map; view mode; edit mode; with a selection.
TInputs State(std::initializer_list<std::function<void(TInputs &)>> changes)
{
    // Starts from a map that is open, in view mode, with nothing selected, then applies each
    // change in order. NoMap resets everything, including HasMap, so it must come first.
    TInputs in;
    in.HasMap = true;
    for (const auto &change : changes)
        change(in);
    return in;
}
const auto Edit = [](TInputs &in) { in.Edit = true; };
// Assigning a default TInputs clears HasMap along with every other flag.
const auto NoMap = [](TInputs &in) { in = TInputs(); };
auto Sel(int d, int l, int b)
{
    // The counts are captured by value, so the returned change stays valid after Sel returns.
    return [d, l, b](TInputs &in) {
        in.D = d;
        in.L = l;
        in.B = b;
    };
}
// The single selected device: probed by address, openable, plain address,
// with a state, may be suspended and is not.
const auto Probed = [](TInputs &in) {
    // Sets every single-device capability and AnyToSuspend but leaves AnyToResume false, so
    // Suspend is expected on and Resume off.
    in.SCanPing = in.SCanOpen = in.SPlainAddress = in.SHasState = in.SNeedProbe = true;
    in.AnyToSuspend = true;
};

TEST(ActionRules, EnablingOverStates)
{
    // Enabled is judged from TInputs alone, with no window. Each case lists only the commands it
    // checks and leaves the rest unconstrained. For example, "two probed devices" enables Ping
    // Selected and Suspend, but not the single-device commands such as Copy Device Address.
    const struct {
        const char *what;
        TInputs in;
        QStringList enabled;
        QStringList disabled;
    } cases[] = {
        {"no map", State({NoMap}),
         {"actNew", "actOpen", "actFind", "actOptions", "actPing", "actExit", "actSelectAll"},
         {"actSave", "actUndo", "actRedo", "actCopy", "actCut", "actPaste", "actAddLine", "actBack",
          "actUpdateTheMap", "actPingSelected", "actCfgLine"}},
        {"view mode, nothing selected", State({}),
         {"actNew", "actSaveAs", "actViewEditMode"},
         {"actSave", "actAddLine", "actAddLabel", "actGroupOperation", "actRotateClockwise", "actFlip",
          "actMirror", "actAlignToGrid", "actArrangeByLabels", "actLinkLinesToDevices", "actCopy",
          "actPingSelected", "actDeviceInventory"}},
        {"edit mode, nothing selected", State({Edit}),
         {"actSave", "actAddLine", "actAddLabel", "actGroupOperation", "actRotateClockwise",
          "actRotateCounterClockwise", "actFlip", "actMirror", "actAlignToGrid", "actArrangeByLabels",
          "actLinkLinesToDevices"},
         {"actCut", "actDelete", "actCopy", "actPaste", "actAlignLeft", "actCenterLines", "actCfgDevice"}},
        {"view mode, a selection: copy only", State({Sel(1, 1, 1)}),
         {"actCopy", "actPingSelected"},
         {"actCut", "actDelete", "actPaste"}},
        {"view mode, something to paste", State({[](TInputs &in) { in.CanPaste = true; }}), {}, {"actPaste"}},
        {"edit mode, something to paste", State({Edit, [](TInputs &in) { in.CanPaste = true; }}),
         {"actPaste"}, {}},
        {"edit mode, a selection", State({Edit, Sel(2, 1, 0)}),
         {"actCut", "actDelete", "actCopy", "actChangeLineColor", "actCenterLines", "actAlignLeft"}, {}},
        {"one device and one label in edit mode align", State({Edit, Sel(1, 0, 1)}),
         {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", "actAlignCenterHor",
          "actAlignCenterVert", "actArrangeByHorizontal", "actArrangeByVertical", "actCenterLines"},
         {}},
        {"one device alone does not align", State({Edit, Sel(1, 0, 0)}),
         {"actCenterLines"},
         {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", "actAlignCenterHor",
          "actAlignCenterVert", "actArrangeByHorizontal", "actArrangeByVertical"}},
        {"two labels align in edit mode only", State({Sel(0, 0, 2)}), {}, {"actAlignLeft", "actCenterLines"}},
        {"one line in view mode configures", State({Sel(0, 1, 0)}),
         {"actCfgLine"}, {"actSelectLineNode", "actAddNode", "actChangeLineColor", "actCenterLines"}},
        {"one line in edit mode", State({Edit, Sel(0, 1, 0)}),
         {"actCfgLine", "actSelectLineNode", "actAddNode", "actChangeLineColor"}, {}},
        {"two lines in edit mode", State({Edit, Sel(0, 2, 0)}),
         {"actChangeLineColor"}, {"actCfgLine", "actSelectLineNode", "actAddNode"}},
        {"a probed device in view mode", State({Sel(1, 0, 0), Probed}),
         {"actCopyDeviceAddress", "actOpenDevice", "actOpenInTotalCmd", "actOpenInFAR", "actPingSelected",
          "actWhenDeviceWakesUp", "actWhenDeviceGoesDown", "actTraceRoute", "actDeviceInventory",
          "actSuspendPing"},
         {"actCfgDevice", "actCfgDeviceType", "actResumePing"}},
        {"a probed device in edit mode", State({Edit, Sel(1, 0, 0), Probed}),
         {"actCfgDevice", "actCfgDeviceType"}, {}},
        {"a device without address", State({Sel(1, 0, 0)}),
         {"actDeviceInventory", "actPingSelected"},
         {"actCopyDeviceAddress", "actOpenDevice", "actOpenInFAR", "actWhenDeviceWakesUp", "actTraceRoute",
          "actSuspendPing", "actResumePing"}},
        {"two probed devices: no single device", State({Sel(2, 0, 0), Probed}),
         {"actPingSelected", "actSuspendPing"},
         {"actCopyDeviceAddress", "actOpenDevice", "actTraceRoute", "actDeviceInventory", "actWhenDeviceWakesUp"}},
        {"a suspended device", State({Sel(1, 0, 0), [](TInputs &in) { in.AnyToResume = true; }}),
         {"actResumePing"}, {"actSuspendPing"}},
        {"history both ways", State({[](TInputs &in) { in.CanUndo = in.CanRedo = true; }}),
         {"actUndo", "actRedo"}, {}},
        {"a map to go back to, a master copy",
         State({[](TInputs &in) { in.CanGoBack = in.HasServerCopy = true; }}),
         {"actBack", "actUpdateTheMap"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : c.enabled)
            EXPECT_TRUE(ActionsUnit::Enabled(*ActionsUnit::Find(name), c.in)) << name.toStdString();
        for (const QString &name : c.disabled)
            EXPECT_FALSE(ActionsUnit::Enabled(*ActionsUnit::Find(name), c.in)) << name.toStdString();
    }
}

QByteArray Device(int index, const char *address)
{
    // Builds one INI section. Index 0 gives [Device0] with Name=D0, ID=1 and Left=40; index 1
    // gives [Device1] with Name=D1, ID=2 and Left=160. Both have Top=40.
    return QStringLiteral("[Device%1]\r\n Name=D%1\r\n Group=1\r\n ID=%2\r\n Address=%3\r\n Left=%4\r\n Top=40\r\n")
        .arg(index)
        .arg(index + 1)
        .arg(QLatin1String(address))
        .arg(40 + 120 * index)
        .toUtf8();
}

// The second device's probing is suspended (see Start).
const QByteArray kMap = Device(0, "127.0.0.1") + Device(1, "127.0.0.2") +
                        "[Label0]\r\n Text=Rack\r\n Left=10\r\n Top=200\r\n"
                        "[Line0]\r\n Nodes=[59;59][179;59]\r\n";

class MainActionsTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        // Calls TCoreTest::SetUp, then fills the sandbox box_ with every command picture, keeping
        // the 16 and 24 pixel subfolders at the same relative paths under Images/Actions.
        TCoreTest::SetUp();
        // The pictures of the commands, as the program folder has them.
        const QString images = QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images/Actions");
        QDirIterator it(images, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            box_.write(QStringLiteral("Images/Actions/") + QDir(images).relativeFilePath(file),
                       testutil::readBytes(file));
        }
        // The settings name the map file and turn edit mode on, which is why the mode command's
        // caption later reads "Switch to View Mode".
        box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Office.map\r\n EditMode=1\r\n");
        box_.write(QStringLiteral("Maps/Office.map"), kMap);
        // Routes message boxes, questions and text prompts to host_, which records each call and
        // answers from the scripted Answers, Texts and Choices.
        SetUiHost(&host_);
    }
    void TearDown() override
    {
        // Removes the hooks some tests install, closes the window, then clears handlers, clipboard
        // and lock state so that none of it carries into the next test. The UI host is unset last.
        ActionsUnit::CanGoBack.Uninstall();
        ActionsUnit::HasServerCopy.Uninstall();
        ActionsUnit::PopupDevice.Uninstall();
        CloseWindow();
        // What the tests installed goes with them.
        ActionsUnit::ClearActionHandlers();
        ClipboardUnit::ClearClipboard();
        LockUnit::State() = LockUnit::TLockState();
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    // Started with the events template and a log of one event, "gate
    // (127.0.0.9) is down".
    void StartWithOneEventLogged()
    {
        // The report is built from the real events template, copied into the sandbox.
        box_.write(QStringLiteral("Templates/Events.htm"),
                   testutil::readBytes(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/Events.htm")));
        box_.write(QStringLiteral("Notification.log"), "- 2026-12-12 10:00:00\tgate (127.0.0.9) is down\r\n");
        ASSERT_NO_FATAL_FAILURE(Start());
        // Waits up to 10000 ms for the log reader to go idle, so the report sees the logged event.
        ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    }
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        form_->resize(900, 600);
        // The window is shown, activated and given a fixed size, so that shortcuts and tool bar
        // geometry behave as they would on screen.
        form_->show();
        form_->activateWindow();
        // Focus on the map means typed keys reach the window through PaintBox1.
        form_->PaintBox1->setFocus();
        // Device 1 is suspended after the map loads. Selecting both devices therefore enables both
        // Suspend and Resume.
        Current().Devices.Get(1)->SuspendPing = true;
        Pump();
    }
    static void Pump()
    {
        // Several passes let events posted while handling other events also run; a single pass can
        // leave them queued.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Returns nullptr for an unknown name.
    QAction *Action(const char *name) { return form_->Actions->GetActionByName(QLatin1String(name)); }
    TMap &Current() { return *MapsUnit::CurrentMap(); }
    void Select(int devices, int lines, int labels)
    {
        // Selects the first devices, lines and labels in map order. The counts must stay within
        // what kMap holds: two devices, one line and one label.
        TGrObjects(Current()).ClearSelected();
        for (int i = 0; i < devices; ++i)
            Current().Devices.Get(i)->SetSelected(true);
        for (int i = 0; i < lines; ++i)
            Current().Lines[i]->SetSelected(true);
        for (int i = 0; i < labels; ++i)
            Current().GrLabels[i]->SetSelected(true);
        // Recomputes enabled states at once, so the checks that follow see the new selection and
        // the mode set just before.
        form_->UpdateActionsState();
    }

};

TEST_F(MainActionsTest, WindowShowsTheCommandTable)
{
    Start();
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table()) {
        const QString &name = def.Name;
        SCOPED_TRACE(name.toStdString());
        QAction *a = Action(name.toLatin1().constData());
        ASSERT_NE(a, nullptr);
        // An action's text holds the caption and, after a tab, the key text; section 0 is the
        // caption alone.
        const QString caption = a->text().section(QLatin1Char('\t'), 0, 0);
        // The mode's caption says what it switches to (edit mode is on).
        if (name == QLatin1String("actViewEditMode"))
            EXPECT_EQ(caption, QStringLiteral("Switch to View Mode"));
        else
            EXPECT_EQ(caption, def.Caption);
        // An empty Shortcut gives an empty sequence, so a command without a key must have no
        // shortcut either.
        const QKeySequence key = Key(def.Shortcut.toLatin1().constData());
        // Two QActions in one window with the same shortcut make Qt treat the key as ambiguous.
        // Only the first command of a pair holds the key, and the second shows it in its text
        // after the tab.
        if (SecondOfPair(name)) {
            EXPECT_TRUE(a->shortcut().isEmpty());
            EXPECT_EQ(Key(a->text().section(QLatin1Char('\t'), 1).toLatin1().constData()), key);
        } else {
            EXPECT_EQ(a->shortcut(), key);
        }
        if (!def.Picture.isEmpty()) {
            EXPECT_FALSE(a->icon().isNull());
        }
        // The real wiring gave each command its one handler.
        EXPECT_TRUE(ActionsUnit::HasActionHandler(name));
    }
    // The window's own wiring must not try to install a second handler for any command.
    EXPECT_EQ(ErrorList().filter(QStringLiteral("has a handler already")), QStringList());
    // Every command is in the main menu.
    QSet<QAction *> inMenus;
    // std::function lets the lambda call itself for nested sub-menus.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            inMenus.insert(a);
            if (a->menu())
                walk(a->menu());
        }
    };
    for (QAction *top : form_->menuBar()->actions()) {
        // Menu titles carry no mnemonic.
        EXPECT_FALSE(top->text().contains(QLatin1Char('&'))) << top->text().toStdString();
        walk(top->menu());
    }
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table())
        EXPECT_TRUE(inMenus.contains(Action(def.Name.toLatin1().constData()))) << def.Name.toStdString();
    // The built-in tool bars show their commands with pictures.
    for (const TToolBarBand &band : ToolBarLayout::BuiltIn()) {
        // Each band of the built-in layout must exist as a visible QToolBar, and each of its
        // non-separator buttons must have an icon.
        QToolBar *bar = form_->Actions->ToolBar(band.Name);
        ASSERT_NE(bar, nullptr) << band.Name.toStdString();
        EXPECT_TRUE(bar->isVisible());
        for (QAction *a : bar->actions()) {
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            }
        }
    }
}

// The built-in tool bars stand in rows that show every button of every bar
// on a 1024 pixel wide window.
TEST_F(MainActionsTest, EveryToolBarButtonShowsAt1024Pixels)
{
    Start();
    // The resize is pumped before geometries are read. A button that does not fit is hidden by
    // QToolBar in its extension, which fails the visibility check. Geometry is in the bar's
    // coordinates, so contains() requires the whole button to lie inside the bar.
    form_->resize(1024, 768);
    Pump();
    for (QToolBar *bar : form_->Actions->ToolBars()) {
        for (QAction *a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget *button = bar->widgetForAction(a);
            EXPECT_TRUE(button && button->isVisible() && bar->rect().contains(button->geometry()))
                << bar->objectName().toStdString() << " " << a->objectName().toStdString();
        }
    }
}

TEST_F(MainActionsTest, EnabledStatesFollowTheMap)
{
    Start();
    // These are the same rules as EnablingOverStates, read from the real window over kMap. With
    // both devices selected, Resume is on because device 1 is suspended; with device 0 alone it is
    // off.
    const struct {
        const char *what;
        bool edit;
        int d, l, b;
        QStringList enabled;
        QStringList disabled;
    } cases[] = {
        {"edit mode, nothing", true, 0, 0, 0, {"actSave", "actAddLine"}, {"actCopy", "actCut", "actAlignLeft"}},
        {"edit mode, a device and a label", true, 1, 0, 1,
         {"actCut", "actDelete", "actAlignLeft", "actCfgDevice", "actTraceRoute", "actSuspendPing"},
         {"actResumePing", "actCfgLine"}},
        {"edit mode, both devices", true, 2, 0, 0,
         {"actAlignLeft", "actSuspendPing", "actResumePing"}, {"actCfgDevice", "actTraceRoute"}},
        {"view mode, a device and a line", false, 1, 1, 0,
         {"actCopy", "actPingSelected", "actCfgLine"}, {"actCut", "actDelete", "actSave", "actAddNode"}},
        {"view mode, the line", false, 0, 1, 0, {"actCfgLine"}, {"actAddNode"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // EditMode is set directly; the UpdateActionsState call inside Select picks it up.
        Current().EditMode = c.edit;
        Select(c.d, c.l, c.b);
        for (const QString &name : c.enabled)
            EXPECT_TRUE(form_->Actions->GetActionByName(name)->isEnabled()) << name.toStdString();
        for (const QString &name : c.disabled)
            EXPECT_FALSE(form_->Actions->GetActionByName(name)->isEnabled()) << name.toStdString();
        // The editing menus are there in edit mode only.
        EXPECT_EQ(form_->Actions->Menu(QStringLiteral("Edit"))->menuAction()->isVisible(), c.edit);
        EXPECT_EQ(form_->Actions->Menu(QStringLiteral("Align"))->menuAction()->isVisible(), c.edit);
    }
    // Paste follows the clipboard, undo the history.
    Current().EditMode = true;
    Select(1, 0, 0);
    EXPECT_FALSE(Action("actPaste")->isEnabled());
    EXPECT_FALSE(Action("actUndo")->isEnabled());
    // Copy then Paste adds a third device, so the count goes from 2 to 3. Paste stays enabled
    // because the clipboard still holds the copy. Undo brings the count back to 2 and enables
    // Redo.
    Action("actCopy")->trigger();
    Action("actPaste")->trigger();
    EXPECT_EQ(Current().Devices.Count(), 3);
    EXPECT_TRUE(Action("actPaste")->isEnabled());
    EXPECT_TRUE(Action("actUndo")->isEnabled());
    Action("actUndo")->trigger();
    EXPECT_EQ(Current().Devices.Count(), 2);
    EXPECT_TRUE(Action("actRedo")->isEnabled());

    // Locked, the lock command offers to unlock; nothing else changes.
    LockUnit::State().Locked = true;
    // Nothing watches the lock state, so UpdateLockState must follow each change. Locking only
    // renames the lock command; Paste stays enabled.
    form_->Actions->UpdateLockState();
    EXPECT_EQ(Action("actLock")->text(), QStringLiteral("&Unlock..."));
    EXPECT_TRUE(Action("actPaste")->isEnabled());
    LockUnit::State().Locked = false;
    form_->Actions->UpdateLockState();
    EXPECT_EQ(Action("actLock")->text(), QStringLiteral("&Lock..."));
}

TEST_F(MainActionsTest, EveryKeyRunsItsCommand)
{
    Start();
    Select(1, 0, 0);
    // The setup enables as many commands as it can. The selected device goes to the clipboard for
    // Paste. Two changes and one undo leave both Undo and Redo possible, and both hooks answer
    // true.
    ClipboardUnit::CopyToClipboard(false);
    // A history with a step back and a step forward.
    UndoRedoUnit::OnChanged();
    UndoRedoUnit::OnChanged();
    UndoRedoUnit::Undo();
    ActionsUnit::CanGoBack.Install([] { return true; });
    bool serverCopy = true;
    ActionsUnit::HasServerCopy.Install([&serverCopy] { return serverCopy; });
    QStringList ran;
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table()) {
        const QString name = def.Name;
        // The window's own handler makes way for the recorder.
        ActionsUnit::SetActionHandler(name, nullptr);
        ActionsUnit::SetActionHandler(name, [&ran, name] { ran << name; });
    }
    // Keys typed on the window; the map's own keys on the map, which holds
    // the focus.
    struct TCase {
        const char *key;
        const char *runs;
        std::function<void()> before;
    };
    // Returns a closure that captures the counts by value, so each case can store its own
    // selection to apply later.
    const auto select = [this](int d, int l, int b) { return [=, this] { Select(d, l, b); }; };
    std::vector<TCase> cases;
    // The texts outlive the cases.
    std::vector<QByteArray> texts;
    // Two texts per command is the most the loop pushes, so the vector never grows while cases
    // hold pointers into it.
    texts.reserve(2 * ActionsUnit::Table().size());
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table()) {
        // Commands without keys are skipped, and so is the second command of each pair, because
        // the key belongs to the first. By default a key is tried with one device and one label
        // selected.
        if (def.Shortcut.isEmpty() || SecondOfPair(def.Name))
            continue;
        texts.push_back(def.Shortcut.toLatin1());
        const char *key = texts.back().constData();
        texts.push_back(def.Name.toLatin1());
        cases.push_back({key, texts.back().constData(), select(1, 0, 1)});
    }
    // The keys whose commands want other selections, and the pairs.
    for (TCase &c : cases) {
        const QString runs = QLatin1String(c.runs);
        // Selecting a line node needs exactly one line selected. Resume needs the suspended device
        // 1, so both devices are selected.
        if (runs == QLatin1String("actSelectLineNode"))
            c.before = select(0, 1, 0);
        if (runs == QLatin1String("actResumePing"))
            c.before = select(2, 0, 0);
    }
    // Ctrl+U is a shared key. With the server-copy hook now answering false, the key is expected
    // to run actWhenDeviceWakesUp. serverCopy stays false for the cases after it.
    cases.push_back({"Ctrl+U", "actWhenDeviceWakesUp", [&serverCopy, select] {
                         serverCopy = false;
                         select(1, 0, 0)();
                     }});
    cases.push_back({"Shift+F4", "actViewEditMode", select(1, 0, 0)});
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts in edit mode, whatever the one before it did.
        Current().EditMode = true;
        c.before();
        ran.clear();
        const QKeySequence key = Key(c.key);
        QWidget *target = form_->PaintBox1;
        target->setFocus();
        // Only key[0] is sent; each table key is a single combination, as
        // TableHoldsEveryCommandOnce checks.
        QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
        Pump();
        // Exactly one recorded command: a key must neither fall through nor run two handlers.
        EXPECT_EQ(ran, QStringList{QLatin1String(c.runs)});
    }
    // A disabled command's key runs nothing.
    Select(0, 0, 0);
    ran.clear();
    // With nothing selected, Ctrl+C's command is disabled, so its shortcut must not fire.
    QTest::keyClick(form_->PaintBox1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(MainActionsTest, LanguageListHoldsTheCommandsAndTheCustomiseDialog)
{
    Start();
    // The language list must include entries named after the commands' captions and the customise
    // dialog's widgets.
    const QString text = form_->CurrentLngList().join(QLatin1Char('\n'));
    for (const char *key : {"actSaveAsImage.Caption", "actAbout.Caption", "ToolBarCfgForm", "cbShortCuts", "btReset"})
        EXPECT_TRUE(text.contains(QLatin1String(key))) << key;
}

// Counts the hints shown, as a plain tool tip or the balloon.
class THintSpy
{
public:
    int Seen = 0;
    void Count()
    {
        // A hint counts once if either the plain tool tip or the balloon is showing. Both are then
        // hidden at once, so the next request starts with nothing shown.
        if (QToolTip::isVisible() || (TSuperHint::Instance() && TSuperHint::Instance()->isVisible()))
            ++Seen;
        // At once: hiding the tool tip the ordinary way waits for a fade.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel"))
                w->hide();
        if (TSuperHint::Instance())
            TSuperHint::Instance()->HideHint();
    }
};

TEST_F(MainActionsTest, ShowHintsSwitchesTheHintsOff)
{
    Start();
    QWidget *button = form_->Actions->ToolBar(QStringLiteral("ToolBarGeneral"))->widgetForAction(Action("actNew"));
    // The tool tip joins the caption, without its accelerator mark, with the key in parentheses.
    EXPECT_EQ(button->toolTip(), QStringLiteral("New (Ctrl+N)"));
    THintSpy spy;
    const auto askHint = [button, &spy] {
        // Sends the same ToolTip help event Qt sends when the mouse rests on a point inside the
        // button.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(button, &help);
        spy.Count();
    };
    EXPECT_TRUE(Action("actShowHints")->isChecked());
    askHint();
    EXPECT_EQ(spy.Seen, 1);
    // Ctrl+H flips actShowHints. The spy's count stays at 1 while hints are off and reaches 2 once
    // they are back on.
    QTest::keyClick(form_->PaintBox1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(Action("actShowHints")->isChecked());
    askHint();
    EXPECT_EQ(spy.Seen, 1) << "no hint while they are off";
    QTest::keyClick(form_->PaintBox1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(Action("actShowHints")->isChecked());
    askHint();
    EXPECT_EQ(spy.Seen, 2);
}

TEST_F(MainActionsTest, NotificationLogReportAndClearing)
{
    // The recorder captures launches of the desktop opener, so nothing is really opened.
    launchtest::Recorder launches;
    ASSERT_NO_FATAL_FAILURE(StartWithOneEventLogged());
    const QString report = box_.home() + QStringLiteral("/Notification.htm");
    Action("actNotificationReport")->trigger();
    EXPECT_TRUE(testutil::readBytes(report).contains("gate (127.0.0.9) is down"));
    // The launch may be asynchronous, so the recorder waits for it. The opener gets the report's
    // local path as its only argument.
    const QList<launchtest::Call> calls = launches.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{report});

    const QString log = box_.home() + QStringLiteral("/Notification.log");
    // With no answer scripted, the question is declined and the log stays. Scripting true makes
    // the second trigger delete it.
    Action("actClearLogFile")->trigger();
    EXPECT_EQ(host_.Calls.last(), QStringLiteral("YesNo: Clear notification log-file?"));
    EXPECT_TRUE(QFile::exists(log)) << "No keeps the log";
    host_.Answers = {true};
    Action("actClearLogFile")->trigger();
    EXPECT_FALSE(QFile::exists(log));
}

// A report kept on an FTP server is opened from a private copy: the opener
// is never handed the address, which holds the password (and which, not
// being percent-encoded, a "#" in the password would cut short).
TEST_F(MainActionsTest, ReportOnAServerOpensFromAPrivateCopy)
{
    testutil::TFtpPeer peer(QStringLiteral("u1"), QStringLiteral("pw#se:cret"));
    // Port 0 means the local FTP server could not be started.
    if (peer.Port() == 0)
        SKIP_OR_FAIL_IN_CI("pyftpdlib is missing (python3-pyftpdlib)");
    launchtest::Recorder launches;
    ASSERT_NO_FATAL_FAILURE(StartWithOneEventLogged());
    // The report target is switched to an FTP address only after start, so the report goes to the
    // server.
    NotificationUnit::Options().HTMLFile =
        QStringLiteral("ftp://u1:pw#se:cret@127.0.0.1:%1/Events.htm").arg(peer.Port());
    const QStringList errorsBefore = ErrorList();
    Action("actNotificationReport")->trigger();
    // The error list must not grow during the upload and open.
    EXPECT_EQ(ErrorList(), errorsBefore);
    const QByteArray onServer = testutil::readBytes(peer.Root() + QStringLiteral("/Events.htm"));
    EXPECT_TRUE(onServer.contains("gate (127.0.0.9) is down"));
    const QList<launchtest::Call> calls = launches.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].args.size(), 1);
    const QString copy = calls[0].args[0];
    // The opener gets a copy with the same file name under the private temp folder, holding
    // exactly the server's bytes.
    EXPECT_EQ(copy, PrivateTempFolder() + QStringLiteral("Events.htm"));
    EXPECT_EQ(testutil::readBytes(copy), onServer);
    for (const QString &arg : calls[0].args)
        EXPECT_FALSE(arg.contains(QStringLiteral("se:cret"))) << arg.toStdString();
    // Restores default notification options so the FTP target does not reach later tests.
    NotificationUnit::Options() = TNotifyOptions();
}

// Whatever a command hands to the desktop's opener and the opener then
// cannot show (here: no program for it, the opener's status 3) is reported
// in an error box, from every command alike: the report, the maker's page
// shown through the kit's stub, the web site; and a stub that is not there
// is named.
TEST_F(MainActionsTest, OpenerFailuresReachABox)
{
    launchtest::Recorder launches;
    // The variable makes the opener's launches end with status 3, which the comment above reads as
    // "no program for it".
    qputenv("QUORVEL_TEST_EXIT_STATUS", "3");
    const QString stub = box_.home() + QStringLiteral("/Uninstal.exe");
    box_.write(QStringLiteral("Uninstal.exe"), testutil::readBytes(QStringLiteral(QUORVEL_BIN_DIR "/Uninstal.exe")));
    // The stub is copied into the sandbox home and made executable by its owner, so commands that
    // go through it can start it.
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(StartWithOneEventLogged());
    const struct {
        const char *action;
        bool withStub;
        QString error;
    } cases[] = {
        {"actNotificationReport", true,
         QStringLiteral("Error: No program to open it is installed\r\n\"") + box_.home() + QStringLiteral("/Notification.htm\"")},
        {"actOurProducts", true,
         QStringLiteral("Error: No program to open it is installed\r\n\"http://www.quorvel.example/products.htm\"")},
        {"actHomePage", true, QStringLiteral("Error: No program to open it is installed\r\n\"http://www.quorvel.example/quorvel/\"")},
        {"actOurProducts", false, QStringLiteral("Error: The program \"") + stub + QStringLiteral("\" was not found")},
    };
    // The stub is deleted for good in the last case, so that case must stay last.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.withStub ? "" : " without the stub"));
        if (!c.withStub)
            QFile::remove(stub);
        host_.Calls.clear();
        Action(c.action)->trigger();
        // The error box may appear only after an asynchronous launch ends, so the loop waits for
        // the first host call. startsWith allows more text after the expected message.
        ASSERT_TRUE(launchtest::Recorder::waitUntil([&] { return !host_.Calls.isEmpty(); }));
        EXPECT_TRUE(host_.Calls[0].startsWith(c.error)) << host_.Calls.join(QStringLiteral(" | ")).toStdString();
    }
    // Cleared so that launches in later tests succeed.
    qunsetenv("QUORVEL_TEST_EXIT_STATUS");
}

TEST_F(MainActionsTest, FindSelectsTheDevice)
{
    Start();
    // The scripted text answers the Find prompt. The device named D1 is device 1, so only it ends
    // up selected, and the text is kept in the settings.
    host_.Texts = {QStringLiteral("D1")};
    Action("actFind")->trigger();
    ASSERT_FALSE(host_.Calls.isEmpty());
    EXPECT_EQ(host_.Calls[0], QStringLiteral("Input: Find...: Text to find"));
    EXPECT_TRUE(Current().Devices.Get(1)->Selected);
    EXPECT_FALSE(Current().Devices.Get(0)->Selected);
    EXPECT_EQ(Config::Values().TextToFind, QStringLiteral("D1"));
}

// --- tool bars ---------------------------------------------------------------

TEST(ToolBarLayoutRules, BuiltInTextIsTheGoldenFile)
{
    // Byte-for-byte comparison: any change to the built-in layout or its text format must update
    // the fixture file as well.
    EXPECT_EQ(ToolBarLayout::ToText(ToolBarLayout::BuiltIn()).toUtf8(),
              testutil::readBytes(testutil::fixture(QStringLiteral("ui/ToolBar.builtin.ini"))));
}

TEST(ToolBarLayoutRules, ReadingAFile)
{
    // The built-in layout supplies the bars a file leaves out, in built-in order.
    const TToolBarLayout builtIn = ToolBarLayout::BuiltIn();
    const struct {
        const char *what;
        const char *text;
        bool loads;
        std::function<void(const TToolBarLayout &)> check;
    } cases[] = {
        {"no section of ours", "[Other]\r\n Index=0\r\n", false, nullptr},
        {"a section without Index goes last, ties keep their order",
         "[ToolBarTools]\r\n Index=0\r\n[ToolBarGeneral]\r\n Visible=0\r\n [Items]\r\n  Count=1\r\n  Item0=actNew\r\n"
         "[ToolBarLine]\r\n Index=0\r\n",
         true,
         [](const TToolBarLayout &l) {
             // Tools and Line both have Index=0 and keep their file order. General has no Index,
             // so it follows them. The built-in bars missing from the file come after, in built-in
             // order.
             QStringList names;
             for (const auto &b : l)
                 names << b.Name;
             EXPECT_EQ(names, QStringList({"ToolBarTools", "ToolBarLine", "ToolBarGeneral", "ToolBarEdit",
                                           "ToolBarAlign", "ToolbarRotate", "ToolBarDevice"}));
             EXPECT_FALSE(l[2].Visible);
             EXPECT_EQ(l[2].Items, QStringList{"actNew"});
             // Bars without Items, or without a section, come out empty and shown.
             EXPECT_TRUE(l[0].Items.isEmpty());
             EXPECT_TRUE(l[0].Visible);
             EXPECT_TRUE(l[3].Items.isEmpty());
             EXPECT_TRUE(l[3].Visible);
         }},
        {"older names, width and break",
         "[ToolbarRotate]\r\n Index=0\r\n Width=300\r\n Break=1\r\n Visible=0\r\n [Items]\r\n  Count=3\r\n"
         "  Item0=actClockWise\r\n  Item1=-\r\n  Item2=actCounterClockWise\r\n",
         true,
         [](const TToolBarLayout &l) {
             // Old command names in Items are mapped to the current ones, and "-" stays as a
             // separator. Width and Break are read as given.
             EXPECT_EQ(l[0].Name, QStringLiteral("ToolbarRotate"));
             EXPECT_EQ(l[0].Items, QStringList({"actRotateClockwise", "-", "actRotateCounterClockwise"}));
             EXPECT_EQ(l[0].Width, 300);
             EXPECT_TRUE(l[0].Break);
             EXPECT_FALSE(l[0].Visible);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Out starts with one "untouched" band. A failed load must leave it as it is, which the
        // size check of 1 shows.
        TToolBarLayout out = {TToolBarBand{QStringLiteral("untouched"), true, 0, false, {}}};
        EXPECT_EQ(ToolBarLayout::FromText(QLatin1String(c.text), builtIn, out), c.loads);
        if (c.check)
            c.check(out);
        else
            EXPECT_EQ(out.size(), 1);
    }
    // Pre-release version strings and an older release make the saved layout be discarded; the
    // plain release version keeps it.
    EXPECT_TRUE(ToolBarLayout::DiscardsLayoutOf(QStringLiteral("4.3 alfa")));
    EXPECT_TRUE(ToolBarLayout::DiscardsLayoutOf(QStringLiteral("4.3 alfa 2")));
    EXPECT_TRUE(ToolBarLayout::DiscardsLayoutOf(QStringLiteral("4.2.3")));
    EXPECT_FALSE(ToolBarLayout::DiscardsLayoutOf(QStringLiteral("4.3")));
}

// A layout unlike the built-in one in every key, as a user could leave it.
const QByteArray kSavedLayout =
    "[ToolBarAlign]\r\n Index=6\r\n Visible=0\r\n Width=0\r\n Break=0\r\n [Items]\r\n  Count=1\r\n  Item0=actAlignLeft\r\n"
    "[ToolBarDevice]\r\n Index=5\r\n Visible=1\r\n Width=0\r\n Break=0\r\n [Items]\r\n  Count=1\r\n  Item0=actTraceRoute\r\n"
    "[ToolBarEdit]\r\n Index=2\r\n Visible=1\r\n Width=0\r\n Break=0\r\n [Items]\r\n  Count=3\r\n  Item0=actUndo\r\n"
    "  Item1=-\r\n  Item2=actRedo\r\n"
    "[ToolBarGeneral]\r\n Index=1\r\n Visible=1\r\n Width=320\r\n Break=0\r\n [Items]\r\n  Count=3\r\n  Item0=actOpen\r\n"
    "  Item1=actNew\r\n  Item2=actExit\r\n"
    "[ToolBarLine]\r\n Index=0\r\n Visible=1\r\n Width=0\r\n Break=0\r\n [Items]\r\n  Count=1\r\n  Item0=actAddLine\r\n"
    "[ToolbarRotate]\r\n Index=4\r\n Visible=1\r\n Width=0\r\n Break=1\r\n [Items]\r\n  Count=1\r\n  Item0=actFlip\r\n"
    "[ToolBarTools]\r\n Index=3\r\n Visible=1\r\n Width=0\r\n Break=0\r\n [Items]\r\n  Count=2\r\n  Item0=actPing\r\n"
    "  Item1=actPause\r\n";

TEST_F(MainActionsTest, ToolBarFileRoundTripsAndResets)
{
    box_.write(QStringLiteral("ToolBar.ini"), kSavedLayout);
    Start();
    const QString file = box_.home() + QStringLiteral("/ToolBar.ini");
    // A layout loaded from the file does not count as changed. Its hidden Align bar leaves the
    // toggle unchecked, and General's width becomes the bar's minimum width.
    EXPECT_FALSE(form_->Actions->LayoutChanged());
    EXPECT_TRUE(form_->Actions->ToolBar(QStringLiteral("ToolBarAlign"))->isHidden());
    EXPECT_FALSE(Action("actToolBarAlign")->isChecked());
    EXPECT_EQ(form_->Actions->ToolBar(QStringLiteral("ToolBarGeneral"))->minimumWidth(), 320);
    // The file is deleted first, so the comparison reads freshly saved output.
    QFile::remove(file);
    ASSERT_TRUE(form_->Actions->SaveToolBar());
    EXPECT_EQ(testutil::readBytes(file), kSavedLayout);

    // A toggle shows the tool bar and marks the layout changed.
    Action("actToolBarAlign")->trigger();
    EXPECT_FALSE(form_->Actions->ToolBar(QStringLiteral("ToolBarAlign"))->isHidden());
    EXPECT_TRUE(Action("actToolBarAlign")->isChecked());
    EXPECT_TRUE(form_->Actions->LayoutChanged());

    // Reset asks first; then the built-in layout, and no file.
    Action("actResetToolbar")->trigger();
    // With no answer scripted, the reset is declined and the layout stays marked changed.
    EXPECT_TRUE(form_->Actions->LayoutChanged()) << "refused: nothing changes";
    host_.Answers = {true};
    Action("actResetToolbar")->trigger();
    EXPECT_EQ(host_.Calls.last(), QStringLiteral("YesNo: Reset all toolbars to its default configuration?"));
    // A confirmed reset deletes the file and applies the built-in layout, which no longer counts
    // as changed.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(form_->Actions->CurrentLayout(), ToolBarLayout::BuiltIn());
    EXPECT_FALSE(form_->Actions->LayoutChanged());
}

TEST_F(MainActionsTest, ChangedLayoutIsWrittenAtClose)
{
    Start();
    const QString file = box_.home() + QStringLiteral("/ToolBar.ini");
    EXPECT_FALSE(QFile::exists(file));
    // The toggle hides the Device bar, so the file written at exit must be the built-in layout
    // with only band 5 hidden.
    Action("actToolBarDevice")->trigger();
    form_->Actions->ApplyToolBarOptions();
    // Eight No answers are queued for the host questions that may come while the window closes.
    host_.Choices.assign(8, IUiHost::TAnswer::No);
    dispatcher_.AnswerAll(core_->Cycle());
    Action("actExit")->trigger();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    // Waits up to 5000 ms for the file; if it never appears, the comparison below reports it.
    PumpUntil([&file] { return QFile::exists(file); }, 5000);
    TToolBarLayout expected = ToolBarLayout::BuiltIn();
    expected[5].Visible = false;
    EXPECT_EQ(QString::fromUtf8(testutil::readBytes(file)), ToolBarLayout::ToText(expected));
}

TEST_F(MainActionsTest, PauseShowsWhatItWillDo)
{
    Start();
    // The caption names what the command will do next: Pause while running, Continue while paused.
    // F4 toggles it back.
    EXPECT_EQ(Action("actPause")->text(), QStringLiteral("&Pause"));
    Action("actPause")->trigger();
    EXPECT_TRUE(core_->Paused());
    EXPECT_EQ(Action("actPause")->text(), QStringLiteral("&Continue"));
    QTest::keyClick(form_->PaintBox1, Qt::Key_F4);
    EXPECT_FALSE(core_->Paused());
    EXPECT_EQ(Action("actPause")->text(), QStringLiteral("&Pause"));
}

TEST_F(MainActionsTest, LockCommandLocksAndUnlocks)
{
    Start();
    // The hook stands in for the lock wizard and chooses the mode and password. It is removed
    // right after Ctrl+B uses it.
    LockUnit::LockWizard.Install([](LockUnit::TLockChoice &choice) {
        choice.Mode = LockUnit::ModeChanges;
        choice.Password = QStringLiteral("pw");
        return true;
    });
    QTest::keyClick(form_->PaintBox1, Qt::Key_B, Qt::ControlModifier);
    LockUnit::LockWizard.Install(nullptr);
    EXPECT_TRUE(LockUnit::State().Locked);
    EXPECT_EQ(Action("actLock")->text(), QStringLiteral("&Unlock..."));
    // A wrong password is refused and asked again; Cancel keeps the lock.
    host_.Texts = {QStringLiteral("wrong")};
    Action("actLock")->trigger();
    EXPECT_TRUE(LockUnit::State().Locked);
    host_.Texts = {QStringLiteral("wrong"), QStringLiteral("pw")};
    Action("actLock")->trigger();
    EXPECT_FALSE(LockUnit::State().Locked);
    EXPECT_EQ(Action("actLock")->text(), QStringLiteral("&Lock..."));
    EXPECT_EQ(host_.Calls.filter(QStringLiteral("Password: ")).size(), 4);
}

TEST_F(MainActionsTest, MenusCopyIntoOtherMenusAndTheOpenButtonOffersRecentMaps)
{
    Start();
    QMenu copy;
    // Plain commands are copied as the same QAction objects, so the copy shares their state and
    // handlers. Sub-menus become new menus that hold the same actions.
    CopyMenuItems(form_->Actions->Menu(QStringLiteral("View")), &copy);
    const QList<QAction *> source = form_->Actions->Menu(QStringLiteral("View"))->actions();
    ASSERT_EQ(copy.actions().size(), source.size());
    for (int i = 0; i < source.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy.actions()[i]->isSeparator(), source[i]->isSeparator());
        EXPECT_EQ(copy.actions()[i]->text(), source[i]->text());
        if (!source[i]->menu() && !source[i]->isSeparator()) {
            EXPECT_EQ(copy.actions()[i], source[i]) << "the command itself";
        }
    }
    // The sub-menu is a menu of its own holding the same commands.
    QMenu *bars = copy.actions().last()->menu();
    ASSERT_NE(bars, nullptr);
    EXPECT_NE(bars, form_->Actions->Menu(QStringLiteral("menuToolBars")));
    EXPECT_EQ(bars->actions().first(), Action("actToolBarGeneral"));
    // What a copied item runs and shows is the command's.
    bars->actions().first()->trigger();
    EXPECT_TRUE(form_->Actions->ToolBar(QStringLiteral("ToolBarGeneral"))->isHidden());
    EXPECT_FALSE(bars->actions().first()->isChecked());

    auto *open = qobject_cast<QToolButton *>(
        form_->Actions->ToolBar(QStringLiteral("ToolBarGeneral"))->widgetForAction(Action("actOpen")));
    ASSERT_NE(open, nullptr);
    // The Open button carries the reopen menu in MenuButtonPopup mode: its main part runs Open and
    // its arrow lists the recent maps.
    EXPECT_EQ(open->menu(), form_->menuReopen);
    EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
}

TEST_F(MainActionsTest, MovedBandKeepsItsPlace)
{
    Start();
    TMainActions *actions = form_->Actions;
    QToolBar *line = actions->ToolBar(QStringLiteral("ToolBarLine"));
    // Where a band dragged by its handle ends: first in the row.
    form_->removeToolBar(line);
    form_->insertToolBar(actions->ToolBar(QStringLiteral("ToolBarGeneral")), line);
    line->show();
    Pump();
    EXPECT_TRUE(actions->LayoutChanged());
    EXPECT_EQ(actions->CurrentLayout().first().Name, QStringLiteral("ToolBarLine"));
    // Also with the window in the tray.
    form_->hide();
    // The order must still come out right while the window is hidden, and it must survive a save
    // and a fresh Load.
    EXPECT_EQ(actions->CurrentLayout().first().Name, QStringLiteral("ToolBarLine"));
    ASSERT_TRUE(actions->SaveToolBar());
    TToolBarLayout read;
    ASSERT_TRUE(ToolBarLayout::Load(ToolBarLayout::BuiltIn(), read));
    EXPECT_EQ(read.first().Name, QStringLiteral("ToolBarLine"));
    EXPECT_EQ(read[1].Name, QStringLiteral("ToolBarGeneral"));
}

TEST_F(MainActionsTest, OldSettingsDiscardTheToolBarFile)
{
    // The settings carry an old version string, so at start the tool bar file is deleted and the
    // built-in layout is used.
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Office.map\r\n Version=4.3 alfa\r\n");
    box_.write(QStringLiteral("ToolBar.ini"), kSavedLayout);
    Start();
    EXPECT_FALSE(QFile::exists(box_.home() + QStringLiteral("/ToolBar.ini")));
    EXPECT_EQ(form_->Actions->CurrentLayout(), ToolBarLayout::BuiltIn());
}

TEST_F(MainActionsTest, CustomiseDialogMovesAndRestoresButtons)
{
    Start();
    TMainActions *actions = form_->Actions;
    QToolBar *general = actions->ToolBar(QStringLiteral("ToolBarGeneral"));
    QToolBar *line = actions->ToolBar(QStringLiteral("ToolBarLine"));
    // Returns the named bar's Items from the live layout, or an empty list for an unknown bar.
    const auto items = [actions](const char *bar) {
        for (const auto &b : actions->CurrentLayout())
            if (b.Name == QLatin1String(bar))
                return b.Items;
        return QStringList();
    };
    {
        // The dialog lives in this block and is destroyed before the modal run below.
        TToolBarCfgForm dialog(actions, form_.get());
        // Lists of the tool bars, the menus and the first menu's commands.
        ASSERT_EQ(dialog.edToolbars->count(), 7);
        EXPECT_EQ(dialog.edCategories->item(0)->text(), QStringLiteral("File"));
        EXPECT_EQ(dialog.edActions->item(0)->data(Qt::UserRole).toString(), QStringLiteral("-"));
        EXPECT_EQ(dialog.edActions->item(1)->text(), QStringLiteral("New"));

        // A button dragged off its tool bar is gone.
        dialog.StartButtonDrag(general, 0);
        dialog.EndDrag(nullptr, -1);
        EXPECT_EQ(items("ToolBarGeneral").first(), QStringLiteral("actOpen"));
        // A button dragged onto another tool bar moves there.
        dialog.StartButtonDrag(general, 0);
        dialog.EndDrag(line, 1);
        EXPECT_EQ(items("ToolBarLine").mid(0, 3), QStringList({"actAddLine", "actOpen", "actAddLabel"}));
        EXPECT_FALSE(items("ToolBarGeneral").contains(QStringLiteral("actOpen")));
        // A command from the list, and a separator, become buttons.
        dialog.StartActionDrag(QStringLiteral("actExit"));
        dialog.EndDrag(general, -1);
        dialog.StartActionDrag(QStringLiteral("-"));
        dialog.EndDrag(general, 0);
        EXPECT_EQ(items("ToolBarGeneral").first(), QStringLiteral("-"));
        EXPECT_EQ(items("ToolBarGeneral").last(), QStringLiteral("actExit"));
        // Unchecking a tool bar hides it.
        dialog.edToolbars->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(general->isHidden());
        EXPECT_FALSE(Action("actToolBarGeneral")->isChecked());
        // The options are written at once.
        dialog.cbHints->click();
        EXPECT_FALSE(Config::Values().ToolBarHints);
        EXPECT_FALSE(dialog.cbShortCuts->isEnabled());
        EXPECT_TRUE(line->widgetForAction(Action("actAddLine"))->toolTip().isEmpty());
        dialog.cbHints->click();
        EXPECT_EQ(line->widgetForAction(Action("actAddLine"))->toolTip(), QStringLiteral("Add Line (F3)"));
        EXPECT_TRUE(actions->LayoutChanged());

        // Reset in the dialog restores the built-in layout and refills it.
        host_.Answers = {true};
        // The confirmed reset also refills the dialog's list, so General shows as checked again.
        dialog.btReset->click();
        EXPECT_EQ(actions->CurrentLayout(), ToolBarLayout::BuiltIn());
        EXPECT_EQ(dialog.edToolbars->item(0)->checkState(), Qt::Checked);
    }
    // The command list runs nothing while the dialog holds it.
    QStringList ran;
    // The window's handler is cleared first, because a second handler would be refused.
    ActionsUnit::SetActionHandler(QStringLiteral("actPing"), nullptr);
    ActionsUnit::SetActionHandler(QStringLiteral("actPing"), [&ran] { ran << QStringLiteral("actPing"); });
    bool sawDialog = false;
    // actCustomize runs the dialog modally, so the zero timer fires inside the dialog's event
    // loop. From there it triggers Ping, which must not run, and then closes the dialog.
    QTimer::singleShot(0, form_.get(), [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<TToolBarCfgForm *>(w);
            if (dialog && dialog->isVisible()) {
                sawDialog = true;
                Action("actPing")->trigger();
                dialog->btClose->click();
            }
        }
    });
    Action("actCustomize")->trigger();
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(ran.isEmpty());
    // After the dialog closes, the commands are no longer suspended and Ping runs its handler.
    EXPECT_FALSE(actions->Suspended());
    Action("actPing")->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("actPing")});
}

} // namespace
