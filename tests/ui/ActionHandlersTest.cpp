// The commands of the main window open the windows of their features: each
// command runs on the offscreen window of a running core, a timer answers
// the modal window it opened, and the window is told by its object name.
#include "ActionsUnit.h"
#include "ErrorsUnit.h"
#include "HotKey.h"
#include "Config.h"
#include "DebugUnit.h"
#include "DeviceUnit.h"
#include "InventoryConfigUnit.h"
#include "LanguageUnit.h"
#include "InventoryReceiver.h"
#include "LockUnit.h"
#include "MainFormUnit.h"
#include "MainWindowHooks.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "NotifyDialogsUnit.h"
#include "OptionsDialog.h"
#include "PrintUnit.h"
#include "ResolveUnit.h"
#include "ShortcutUnit.h"
#include "ProbeDialogs.h"
#include "RuleStub.h"
#include "ScanFormUnit.h"
#include "ScanUnit.h"
#include "ScriptedDispatcher.h"
#include "ScriptedUiHost.h"
#include "SettingsNotice.h"
#include "SharewickForm.h"
#include "SharewickOptionsUnit.h"
#include "SharewickOptionsDialog.h"
#include "SharewickUnit.h"
#include "UiTestUtil.h"
#include "Wiring.h"
#include "WizardFormUnit.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include <arpa/inet.h>
#include <csignal>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Hot keys as the core registers them ("register id key modifiers"); the
// keys it lets go of are kept apart.
class TRecordingRegistrar : public HotKey::IHotKeyRegistrar {
public:
    QStringList Calls;
    QList<int> Unregistered;
    bool Register(QObject *, int id, unsigned key, unsigned modifiers) override
    {
        Calls << QStringLiteral("register %1 %2 %3").arg(id).arg(key).arg(modifiers);
        return true;
    }
    void Unregister(QObject *, int id) override { Unregistered << id; }
};

const char kTwoDevices[] = "[Device0]\r\n Name=One\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n Hint=\r\n"
                           "[Device1]\r\n Name=Two\r\n Group=1\r\n ID=2\r\n Address=127.0.0.2\r\n Hint=\r\n";

// Answers every modal window that opens: the first one seen is inspected,
// then each is closed as Cancel closes it.
class TModalAnswer {
public:
    std::function<void(QDialog &)> Inspect;
    QStringList Seen;

    TModalAnswer()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

private:
    void tick()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || !dialog->isVisible() || dialog->windowModality() == Qt::NonModal ||
                dialog->objectName() == QLatin1String("MessageNotificationForm"))
                continue;
            Seen << dialog->objectName();
            if (Seen.size() == 1 && Inspect)
                Inspect(*dialog);
            // Inspect may have closed it with OK.
            if (dialog->isVisible())
                dialog->reject();
            return;
        }
    }
    QTimer timer_;
};

class ActionHandlersTest : public TCoreTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        SetUiHost(&host_);
        PrintUnit::PrinterInstalledHook.Install([] { return false; });
    }
    void TearDown() override
    {
        PrintUnit::PrinterInstalledHook.Install(nullptr);
        if (core_)
            Wiring::Unwire(*core_, form_.get());
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    // A running window on the map; PingTimeOut keeps cycles short. The
    // dispatcher, when given, receives every cycle's requests.
    void Start(const QByteArray &map, const QByteArray &config = {}, IProbeDispatcher *dispatcher = nullptr)
    {
        box_.write(QStringLiteral("Quorvel.ini"),
                   "[Config]\r\n PingTimeOut=1\r\n MapFile=Maps\\Office.map\r\n" + config);
        box_.write(QStringLiteral("Maps/Office.map"), map);
        form_ = std::make_unique<TQuorvelMainForm>();
        core_ = std::make_unique<TQuorvelMainCore>(form_.get(), false);
        Wiring::Wire(*core_, form_.get());
        core_->SetRunFolder(box_.runFolder());
        if (dispatcher)
            core_->SetDispatcher(dispatcher);
        ASSERT_TRUE(core_->FormCreate());
    }
    void Close()
    {
        core_->actExitExecute();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    }

    TScriptedUiHost host_;
    std::unique_ptr<TQuorvelMainForm> form_;
    std::unique_ptr<TQuorvelMainCore> core_;
};

TEST_F(ActionHandlersTest, CommandsOpenTheirWindows)
{
    TRuleStub rules;
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    const auto cfgPage = [](QDialog &d) { return qobject_cast<TCfgForm *>(&d)->CurrentPage(); };
    const auto tabPage = [](QDialog &d) {
        auto *tabs = d.findChild<QTabWidget *>(QStringLiteral("Pages"));
        return tabs ? tabs->currentIndex() : -2;
    };
    const struct {
        const char *name;
        const char *window;
        // The page it must open on; -1 for a window without pages.
        int page;
        std::function<int(QDialog &)> pageOf;
        // Runs something else than the command of that name.
        std::function<void()> run;
    } cases[] = {
        // The dialog opens on the page it was left on (7, set below).
        {"actOptions", "CfgForm", 7, cfgPage, {}},
        {"actAppearance", "CfgForm", 0, cfgPage, {}},
        {"actPingOptions", "CfgForm", 5, cfgPage, {}},
        {"actLanguage", "CfgForm", 12, cfgPage, {}},
        {"ExternalCommands1", "CfgForm", 4, cfgPage, {}},
        // The mail options of the notifications are the dialog's mail page.
        {"mail options of the notifications", "CfgForm", 8, cfgPage, [] { NotifyDialogs::OpenEMailOptions(); }},
        {"actPrint", "PrintForm", -1, {}, {}},
        {"actMapInfo", "MapInfoForm", -1, {}, {}},
        {"actGroupOperation", "GroupOperationsForm", -1, {}, {}},
        {"actScan", "ScanForm", 0, tabPage, {}},
        {"actScanOptions", "ScanForm", 1, tabPage, {}},
        {"actWizard", "WizardForm", -1, {}, {}},
        {"actCreateSetup", "CreateSetupForm", -1, {}, {}},
        {"actNotifications", "NotificationForm", -1, {}, {}},
        {"actNotificationOptions", "NotificationCfgForm", 0, tabPage, {}},
        {"actSharewick", "SharewickForm", -1, {}, {}},
        {"actSharewickOptions", "SharewickOptionsDialog", -1, {}, {}},
        {"actInventoryOptions", "InventoryConfigForm", -1, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Config::Values().LastCfgPage = 7;
        TModalAnswer answer;
        int page = -1;
        answer.Inspect = [&](QDialog &d) {
            if (c.pageOf)
                page = c.pageOf(d);
        };
        if (c.run) {
            c.run();
        } else {
            EXPECT_TRUE(ActionsUnit::HasActionHandler(QLatin1String(c.name)));
            EXPECT_TRUE(ActionsUnit::RunAction(QLatin1String(c.name)));
        }
        EXPECT_EQ(answer.Seen, QStringList{QLatin1String(c.window)});
        EXPECT_EQ(page, c.page);
    }
    EXPECT_TRUE(host_.Calls.filter(QStringLiteral("Info:")).isEmpty()) << host_.Calls.join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Hot keys 2 and 3 bring the program forward with the share watcher's and
// the inventory's window; 1 shows the window.
TEST_F(ActionHandlersTest, EachHotKeyOpensItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    const struct {
        int id;
        const char *window;
    } cases[] = {{2, "SharewickForm"}, {3, "InventoryForm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        core_->MinimizeMainForm();
        TModalAnswer answer;
        QCoreApplication::postEvent(core_.get(), new HotKey::THotKeyEvent(c.id));
        ASSERT_TRUE(PumpUntil([&answer] { return !answer.Seen.isEmpty(); }));
        EXPECT_EQ(answer.Seen.value(0), QLatin1String(c.window));
        EXPECT_FALSE(core_->Hidden());
    }
    core_->MinimizeMainForm();
    QCoreApplication::postEvent(core_.get(), new HotKey::THotKeyEvent(1));
    ASSERT_TRUE(PumpUntil([this] { return !core_->Hidden(); }));
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The share watcher's options take effect wherever they were opened: the
// hot key set in them is registered when the watcher's own window opened
// them (its F9) as when the main menu did.
TEST_F(ActionHandlersTest, WatcherHotKeyIsRegisteredFromEitherOptions)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    TRecordingRegistrar registrar;
    HotKey::SetRegistrar(&registrar);
    const struct {
        const char *where;
        const char *key;
        const char *registered; // id 2, 'W' or 'Q', Shift 1 + Ctrl 2 + Alt 4
        std::function<void()> open;
    } cases[] = {
        {"watcher's F9", "Ctrl+Shift+W", "register 2 87 3",
         [this] {
             TSharewickForm watcher(form_.get());
             ASSERT_TRUE(watcher.actOptions->shortcuts().contains(QKeySequence(Qt::Key_F9)));
             watcher.actOptions->trigger();
         }},
        {"main menu", "Ctrl+Alt+Q", "register 2 81 6",
         [] { ASSERT_TRUE(ActionsUnit::RunAction(QStringLiteral("actSharewickOptions"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        registrar.Calls.clear();
        bool answered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *options = qobject_cast<TSharewickOptionsDialog *>(w);
                if (!options || !options->isVisible() || answered)
                    continue;
                answered = true;
                options->edHotKey->setKeySequence(QKeySequence(QLatin1String(c.key)));
                QTest::mouseClick(options->btOK, Qt::LeftButton);
            }
        });
        answer.start(20);
        c.open();
        ASSERT_TRUE(answered);
        EXPECT_TRUE(registrar.Calls.contains(QLatin1String(c.registered))) << registrar.Calls.join(u',').toStdString();
    }
    HotKey::SetRegistrar(nullptr);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The core registers its hot keys again whichever file's stored settings
// are announced: the program's, the inventory's or the share watcher's.
TEST_F(ActionHandlersTest, HotKeysFollowEachStoredSettingsFile)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    TRecordingRegistrar registrar;
    HotKey::SetRegistrar(&registrar);
    const struct {
        const char *name;
        TSettingsFile file;
        std::function<void()> store;
        const char *registered; // "": none; Shift 1 + Ctrl 2 + Alt 4
    } cases[] = {
        {"program", TSettingsFile::Program,
         [] { Config::Values().HotKey = TextToShortCut(QStringLiteral("Ctrl+Alt+M")); }, "register 1 77 6"},
        {"inventory", TSettingsFile::Inventory,
         [] { InventoryConfigUnit::Options().HotKey = TextToShortCut(QStringLiteral("Ctrl+Shift+J")); },
         "register 3 74 3"},
        {"share watcher", TSettingsFile::ShareWatch,
         [] { SharewickOptionsUnit::Options().HotKey = TextToShortCut(QStringLiteral("Alt+Shift+K")); },
         "register 2 75 5"},
        {"notifications", TSettingsFile::Notification, [] {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        registrar.Calls.clear();
        c.store();
        SettingsNotice::Changed().Publish(c.file);
        if (*c.registered)
            EXPECT_TRUE(registrar.Calls.contains(QLatin1String(c.registered)))
                << registrar.Calls.join(u',').toStdString();
        else
            EXPECT_TRUE(registrar.Calls.isEmpty()) << registrar.Calls.join(u',').toStdString();
    }
    HotKey::SetRegistrar(nullptr);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// A port held by a socket of the test, on every address as the receiver
// listens; -1 when none could be had.
int holdPort(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A save starts only what the values it changed need: what the tool bars,
// the print settings, the lock and the kit wizard store starts no probe
// round and registers no hot key; a changed ping period probes at once, a
// changed hot key is registered. The inventory window's own state saved
// leaves the hot keys and the receiver alone (a receiver that cannot open
// its port would list that once more at every save); its port changed moves
// the receiver.
TEST_F(ActionHandlersTest, ASettingsSaveStartsOnlyWhatItsChangesNeed)
{
    quint16 taken = 0;
    const int takenFd = holdPort(taken);
    ASSERT_GE(takenFd, 0);
    box_.write(QStringLiteral("Inventory.ini"), QStringLiteral("[Config]\r\n Accept=1\r\n Port=%1\r\n").arg(taken).toUtf8());
    TScriptedDispatcher dispatcher;
    // A long period: every round here is one a save started.
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices, " PingPeriod=3600\r\n", &dispatcher));
    ASSERT_EQ(dispatcher.Calls.size(), 1u) << "the first round";
    dispatcher.AnswerAll(core_->Cycle());
    ASSERT_EQ(core_->Cycle().PingCount(), 0);
    ASSERT_FALSE(core_->InventoryAccessServer()->isListening());
    TRecordingRegistrar registrar;
    HotKey::SetRegistrar(&registrar);
    const auto lockWizard = LockUnit::LockWizard.Function();
    LockUnit::LockWizard.Install([](LockUnit::TLockChoice &choice) {
        choice.Mode = LockUnit::ModeMoving;
        choice.Password = QStringLiteral("desk");
        return true;
    });
    TConfigValues &v = Config::Values();
    TInventoryOptions &inventory = InventoryConfigUnit::Options();
    const struct {
        const char *name;
        std::function<void()> save;
        size_t rounds;
        const char *registered; // "": no hot key registered
        bool receiverRereads;
    } cases[] = {
        {"tool bars", [&v] {
             v.FlatToolBar = !v.FlatToolBar;
             v.HintShortCuts = !v.HintShortCuts;
             Config::SaveConfig();
         }, 0, "", false},
        {"print settings", [&v] {
             v.PrintCopies = 3;
             v.PrintLandscape = !v.PrintLandscape;
             Config::SaveConfig();
         }, 0, "", false},
        {"the lock", [] { ASSERT_TRUE(LockUnit::Lock()); }, 0, "", false},
        {"kit wizard", [&v] {
             v.SetupInventory = true;
             v.DistribFileName = QStringLiteral("Kit.exe");
             Config::SaveConfig();
         }, 0, "", false},
        {"nothing changed", [] { Config::SaveConfig(); }, 0, "", false},
        {"the program's hot key", [&v] {
             v.HotKey = TextToShortCut(QStringLiteral("Ctrl+Alt+M"));
             Config::SaveConfig();
         }, 0, "register 1 77 6", false},
        {"the ping period", [&v] {
             v.PingPeriod = 1800;
             Config::SaveConfig();
         }, 1, "", false},
        {"the inventory window's state", [&inventory] {
             inventory.SplitterPos += 7;
             inventory.TabIndex = 2;
             InventoryConfigUnit::SaveInventoryConfig();
         }, 0, "", false},
        {"the inventory's hot key", [&inventory] {
             inventory.HotKey = TextToShortCut(QStringLiteral("Ctrl+Shift+J"));
             InventoryConfigUnit::SaveInventoryConfig();
         }, 0, "register 3 74 3", false},
        {"the inventory's port", [&inventory] {
             inventory.Port = 0;
             InventoryConfigUnit::SaveInventoryConfig();
         }, 0, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dispatcher.Calls.clear();
        registrar.Calls.clear();
        const int errors = ErrorList().size();
        c.save();
        EXPECT_EQ(dispatcher.Calls.size(), c.rounds);
        dispatcher.AnswerAll(core_->Cycle());
        if (*c.registered)
            EXPECT_TRUE(registrar.Calls.contains(QLatin1String(c.registered)))
                << registrar.Calls.join(u',').toStdString();
        else
            EXPECT_TRUE(registrar.Calls.isEmpty()) << registrar.Calls.join(u',').toStdString();
        // Only the port's save moves the receiver, which then listens.
        EXPECT_EQ(ErrorList().size(), errors) << LastError().toStdString();
        EXPECT_EQ(core_->InventoryAccessServer()->isListening(), c.receiverRereads);
    }
    LockUnit::State().Locked = false;
    LockUnit::LockWizard.Install(lockWizard);
    HotKey::SetRegistrar(nullptr);
    ::close(takenFd);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The window's own minimise and Esc (with "MinimizeByESC") go through the
// core: hidden, and shown again with a full cycle when restored.
TEST_F(ActionHandlersTest, MinimiseAndEscReachTheCore)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices, " MinimizeInTray=0\r\n MinimizeByESC=1\r\n"));
    ASSERT_TRUE(form_->isVisible());
    ASSERT_FALSE(core_->Hidden());
    form_->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(PumpUntil([this] { return core_->Hidden(); }));
    form_->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(PumpUntil([this] { return !core_->Hidden(); }));

    QTest::keyClick(form_->PaintBox1, Qt::Key_Escape);
    EXPECT_TRUE(core_->Hidden());
    core_->ShowAppMainForm();
    Config::Values().MinimizeByESC = false;
    QTest::keyClick(form_->PaintBox1, Qt::Key_Escape);
    EXPECT_FALSE(core_->Hidden());
    ASSERT_NO_FATAL_FAILURE(Close());
}

// An error added while the program runs shows the indicator, animated; a
// click on it opens the list and hides it again.
TEST_F(ActionHandlersTest, ErrorIndicatorShowsAndOpensTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    QLabel *indicator = form_->ErrorIndicator;
    // What the start-up reported (this folder has no device pictures) is
    // taken off first.
    ShowErrors();
    EXPECT_FALSE(indicator->isVisible());
    AddError(QStringLiteral("disk full"));
    ASSERT_TRUE(indicator->isVisible());
    const QImage first = indicator->pixmap().toImage();
    EXPECT_FALSE(first.isNull());
    ASSERT_TRUE(PumpUntil([&] { return indicator->pixmap().toImage() != first; }));
    host_.Calls.clear();
    QTest::mouseClick(indicator, Qt::LeftButton);
    ASSERT_EQ(host_.Calls.size(), 1);
    EXPECT_TRUE(host_.Calls[0].contains(QStringLiteral(": disk full"))) << host_.Calls[0].toStdString();
    EXPECT_FALSE(indicator->isVisible());
    ASSERT_NO_FATAL_FAILURE(Close());
}

// A new map of a program that shares its maps through a maps server starts
// in view mode: edit mode would need the master's lock, which it lets go.
TEST_F(ActionHandlersTest, NewMapOnAMapsServerLeavesEditMode)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices, " EditMode=1\r\n"));
    struct TFakeServer : IMapServerClient {
        explicit TFakeServer(int &unlocks) : Unlocks(unlocks) {}
        void CheckMapForUpdate() override {}
        bool LockMapFile() override { return true; }
        bool SaveMapFile() override { return true; }
        void UnlockMapFile() override { ++Unlocks; }
        void UpdateTheMap() override {}
        void Noop() override {}
        bool HasMaster() const override { return true; }
        int &Unlocks;
    };
    int unlocks = 0;
    MapHooks::MapServerFactory.Install([&unlocks](TMap &) { return std::make_unique<TFakeServer>(unlocks); });
    MapsUnit::DefaultEditMode() = true;
    ASSERT_TRUE(core_->NewProject());
    EXPECT_FALSE(MapsUnit::CurrentMap()->EditMode);
    EXPECT_GE(unlocks, 1);
    EXPECT_FALSE(form_->actViewEditMode->isChecked());
    ASSERT_NO_FATAL_FAILURE(Close());
    MapHooks::MapServerFactory.Install(nullptr);
}

// Minimising the port scanner or the discovery wizard puts the whole program
// away: the main window is minimised instead.
TEST_F(ActionHandlersTest, MinimisingTheScannerOrTheWizardMinimisesTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices, " MinimizeInTray=0\r\n"));
    for (const char *command : {"actScanOptions", "actWizard"}) {
        SCOPED_TRACE(command);
        core_->ShowAppMainForm();
        ASSERT_FALSE(core_->Hidden());
        TModalAnswer answer;
        answer.Inspect = [](QDialog &d) {
            d.setWindowState(Qt::WindowMinimized);
            QCoreApplication::processEvents();
        };
        ActionsUnit::RunAction(QLatin1String(command));
        EXPECT_EQ(answer.Seen.size(), 1);
        EXPECT_TRUE(PumpUntil([this] { return core_->Hidden(); }));
    }
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The wizard starts from the remembered range and time-out and gives back
// what the user typed, even on Cancel.
TEST_F(ActionHandlersTest, WizardKeepsItsSettings)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    TConfigValues &config = Config::Values();
    config.WizardUseTimeOut = true;
    config.WizardTimeOut = 700;
    config.WizardRange = QStringLiteral("127.0.0.1-2");
    TModalAnswer answer;
    answer.Inspect = [](QDialog &d) {
        auto &wizard = static_cast<TWizardForm &>(d);
        EXPECT_EQ(wizard.edRange->text(), QStringLiteral("127.0.0.1-2"));
        EXPECT_EQ(wizard.edTimeOut->value(), 700);
        wizard.edRange->setText(QStringLiteral("127.0.0.5-6"));
        wizard.edTimeOut->setValue(900);
    };
    ActionsUnit::RunAction(QStringLiteral("actWizard"));
    EXPECT_EQ(answer.Seen, QStringList{QStringLiteral("WizardForm")});
    EXPECT_EQ(config.WizardRange, QStringLiteral("127.0.0.5-6"));
    EXPECT_EQ(config.WizardTimeOut, 900);
    EXPECT_TRUE(config.WizardUseTimeOut);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The wizard's devices are laid out by the arrange commands' grid, in cells
// as wide as the widest device with its caption, below the devices the map
// holds: a long name stays whole inside the map.
TEST_F(ActionHandlersTest, WizardArrangesTheNewDevicesWithTheirWholeNames)
{
    const Resolve::TReverseFn oldReverse = Resolve::SetReverseFunction([](const in_addr &a, QString &name, int &error) {
        const uint32_t host = ntohl(a.s_addr);
        if (host == 0x7F000003u || host == 0x7F000004u) {
            name = host == 0x7F000003u ? QStringLiteral("gamma.lab.test") : QStringLiteral("db.lab.test");
            return true;
        }
        error = EAI_NONAME;
        return false;
    });
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    form_->resize(1000, 700);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    Config::Values().WizardRange = QStringLiteral("127.0.0.3-4");
    bool finished = false;
    QTimer::singleShot(0, [&] {
        TWizardForm *wizard = nullptr;
        if (!PumpUntil([&] { return (wizard = qobject_cast<TWizardForm *>(QApplication::activeModalWidget())); })) {
            ADD_FAILURE() << "no wizard";
            return;
        }
        wizard->btNext->click();
        if (!PumpUntil([&] { return !wizard->Inquiring(); })) {
            ADD_FAILURE() << "the inquiry did not end";
            wizard->btCancel->click();
            return;
        }
        EXPECT_EQ(wizard->Rows().size(), 2u);
        wizard->btNext->click();
        // Named by their full DNS names.
        wizard->btNext->click();
        finished = true;
    });
    ActionsUnit::RunAction(QStringLiteral("actWizard"));
    Resolve::SetReverseFunction(oldReverse);
    ASSERT_TRUE(finished);

    const TMap *map = MapsUnit::CurrentMap();
    ASSERT_EQ(map->Devices.Count(), 4);
    const TDevice *gamma = nullptr;
    const TDevice *db = nullptr;
    int oldBottom = 0;
    for (const TDevice *d : map->Devices) {
        if (d->Name == QLatin1String("gamma.lab.test"))
            gamma = d;
        else if (d->Name == QLatin1String("db.lab.test"))
            db = d;
        else
            oldBottom = std::max(oldBottom, d->Top + d->FullHeight());
    }
    ASSERT_TRUE(gamma && db);
    ASSERT_GT(gamma->CaptionWidth, gamma->Width) << "the name is wider than the picture";
    // Sorted by caption, one row, each centred in a cell as wide as the widest.
    const int cell = std::max(gamma->FullWidth(), db->FullWidth());
    EXPECT_EQ(db->FullLeft(), 10 + cell / 2 - db->FullWidth() / 2);
    EXPECT_EQ(gamma->FullLeft(), 10 + cell + 10 + cell / 2 - gamma->FullWidth() / 2);
    EXPECT_EQ(gamma->Top, db->Top);
    EXPECT_EQ(db->Top, oldBottom + 10) << "below the devices the map had";
    EXPECT_GE(gamma->CaptionLeft, 0) << "the name is cut at the map's left edge";
    EXPECT_TRUE(gamma->Selected && db->Selected);
    const QByteArray dir = qgetenv("QUORVEL_SHOTS_DIR");
    if (!dir.isEmpty())
        form_->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/wizard-arranged.png"));
    // The changed map is not saved.
    host_.Choices = {IUiHost::TAnswer::No};
    ASSERT_NO_FATAL_FAILURE(Close());
}

// OK in the options dialog: an appearance change asks for edit mode and
// switches the map to it, and the core applies the stored settings with a
// new full cycle at once.
TEST_F(ActionHandlersTest, OptionsOkSwitchesEditModeAndAppliesTheSettings)
{
    TRuleStub rules;
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices, " EditMode=0\r\n"));
    ASSERT_TRUE(PumpUntil([&rules] { return rules.CycleEnds == 1; }));
    ASSERT_FALSE(MapsUnit::CurrentMap()->EditMode);
    host_.Answers = {true};
    {
        TModalAnswer answer;
        answer.Inspect = [](QDialog &d) {
            auto &cfg = static_cast<TCfgForm &>(d);
            cfg.edIndent->setValue(cfg.edIndent->value() + 1);
            EXPECT_TRUE(MapsUnit::CurrentMap()->EditMode);
            cfg.edPingPeriod->setValue(3600);
            cfg.btOK->click();
        };
        ActionsUnit::RunAction(QStringLiteral("actAppearance"));
        EXPECT_EQ(answer.Seen, QStringList{QStringLiteral("CfgForm")});
    }
    EXPECT_TRUE(host_.Calls.contains(QStringLiteral("YesNo: ") + Msg(QStringLiteral("EditModeRequired"))))
        << host_.Calls.join(u'\n').toStdString();
    EXPECT_TRUE(MapsUnit::CurrentMap()->EditMode);
    EXPECT_EQ(Config::Values().PingPeriod, 3600);
    EXPECT_TRUE(form_->actViewEditMode->isChecked());
    ASSERT_TRUE(PumpUntil([&rules] { return rules.CycleEnds == 2; }));
    // OK with nothing changed probes once more all the same; Cancel does not.
    {
        TModalAnswer again;
        again.Inspect = [](QDialog &d) { static_cast<TCfgForm &>(d).btOK->click(); };
        ActionsUnit::RunAction(QStringLiteral("actOptions"));
        ASSERT_TRUE(PumpUntil([&rules] { return rules.CycleEnds == 3; }));
    }
    {
        TModalAnswer cancel;
        cancel.Inspect = [](QDialog &d) { d.reject(); };
        ActionsUnit::RunAction(QStringLiteral("actOptions"));
        PumpUntil([] { return false; }, 300);
        EXPECT_EQ(rules.CycleEnds, 3);
    }
    // The changed appearance is not saved with the map.
    host_.Choices = {IUiHost::TAnswer::No};
    ASSERT_NO_FATAL_FAILURE(Close());
}

// A crash report names what was done last: the commands and the routines
// of the windows they opened, the newest first.
TEST_F(ActionHandlersTest, ACrashReportNamesTheRoutinesOfWhatWasDone)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    DebugUnit::Init();
    {
        TModalAnswer answer;
        answer.Inspect = [](QDialog &dialog) { dialog.accept(); };
        ActionsUnit::RunAction(QStringLiteral("actOptions"));
        EXPECT_EQ(answer.Seen, QStringList{"CfgForm"});
    }
    {
        TModalAnswer answer;
        ActionsUnit::RunAction(QStringLiteral("actPrint"));
        EXPECT_EQ(answer.Seen, QStringList{"PrintForm"});
    }
    const QString report = CrashReportText(QStringLiteral("Fault"));
    const QString stack = report.mid(report.indexOf(QStringLiteral(". Stack: ")));
    for (const char *tag : {"MFU.TQMF.actOptionsExecute", "OD.CDChangeData", "OD.TCF.FormCreate", "OD.TCF.FormShow",
                            "OD.TCF.btOKClick", "MFU.TQMF.actPrintExecute", "PU.PPrint", "PU.TPF.FormCreate"})
        EXPECT_TRUE(stack.contains(QLatin1String(tag) + QStringLiteral("; "))) << tag << '\n' << stack.toStdString();
    EXPECT_LT(stack.indexOf(QStringLiteral("PU.PPrint")), stack.indexOf(QStringLiteral("OD.CDChangeData")));
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Nothing to print: a note instead of the print window.
TEST_F(ActionHandlersTest, PrintOfAnEmptyMapSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Start("[Label0]\r\n Text=Only a label\r\n Left=10\r\n Top=10\r\n"));
    ASSERT_EQ(MapsUnit::CurrentMap()->GrLabels.size(), 1u);
    TModalAnswer answer;
    ActionsUnit::RunAction(QStringLiteral("actPrint"));
    EXPECT_TRUE(answer.Seen.isEmpty());
    EXPECT_EQ(host_.Calls, QStringList{QStringLiteral("Info: There are no objects on the map")});
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Save As Image asks for a file and writes the picture of the map there.
TEST_F(ActionHandlersTest, SaveAsImageWritesThePicture)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    const QString file = box_.home() + QStringLiteral("/office.png");
    host_.Texts = {file};
    ActionsUnit::RunAction(QStringLiteral("actSaveAsImage"));
    EXPECT_EQ(host_.Calls.filter(QStringLiteral("SaveFile:")).size(), 1);
    ASSERT_TRUE(PumpUntil([&file] { return QImageReader(file).canRead(); }));
    EXPECT_EQ(QImageReader(file).format(), "png");
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The scanner and the wizard ask the lock before they change anything.
TEST_F(ActionHandlersTest, ProbeWindowsAskTheLock)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    EXPECT_TRUE(ProbeDialogs::CanChange());
    LockUnit::TLockState &lock = LockUnit::State();
    const LockUnit::TLockState saved = lock;
    lock.Locked = true;
    lock.Mode = LockUnit::ModeChanges;
    // The scripted host refuses the password.
    EXPECT_FALSE(ProbeDialogs::CanChange());
    EXPECT_TRUE(lock.Locked);
    lock = saved;
    ASSERT_NO_FATAL_FAILURE(Close());
}

// The port list and the share watcher come up with the core and go down
// with it; the watcher writes its settings file as it stops.
TEST_F(ActionHandlersTest, ScannerAndShareWatcherFollowTheCore)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    EXPECT_TRUE(SharewickUnit::Started());
    EXPECT_FALSE(ScanUnit::Ports().empty());
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_FALSE(SharewickUnit::Started());
    EXPECT_TRUE(ScanUnit::Ports().empty());
    EXPECT_TRUE(QFileInfo::exists(box_.home() + QStringLiteral("/Sharewick.ini")));
}

TEST(HeadlessShareWatcher, StartsAndStopsWithTheProgram)
{
    Sandbox box;
    QProcess p;
    uitest::Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
    ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(box.home() + QStringLiteral("/Sharewick.ini")));
}

} // namespace
