#include "MainCore.h"

#include "ActionsUnit.h"
#include "AppearanceUnit.h"
#include "ClipboardUnit.h"
#include "ClockUnit.h"
#include "CoreWiring.h"
#include "CommandLine.h"
#include "Config.h"
#include "DNSUnit.h"
#include "DeviceUnit.h"
#include "ErrorsUnit.h"
#include "InventoryDatabaseUnit.h"
#include "ExecuteUnit.h"
#include "CollectSourcesUnit.h"
#include "FmtUnit.h"
#include "HotKeyUnit.h"
#include "DebugUnit.h"
#include "InventoryReceiver.h"
#include "InventoryConfigUnit.h"
#include "InventoryStore.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MainWindowHooks.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "PluginsUnit.h"
#include "ProductUnit.h"
#include "StatusPanels.h"
#include "RecentUnit.h"
#include "RegistryUnit.h"
#include "ScanUnit.h"
#include "Service.h"
#include "SharewickOptionsUnit.h"
#include "SettingsNotice.h"
#include "SharewickUnit.h"
#include "SoundUnit.h"
#include "MsgTransport.h"
#include "MsgTransportServer.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "NotificationLogUnit.h"
#include "NotificationUnit.h"
#include "PictureExport.h"
#include "SharedBlock.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "UndoRedoUnit.h"
#include "VersionCheck.h"
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace WindowMessages;

namespace {
// Hot key 1 shows the window; 2 and 3 belong to the share watcher and the
// inventory window.
constexpr int kMainHotKey = 1;
constexpr int kShareWatchHotKey = 2;
constexpr int kInventoryHotKey = 3;
constexpr int kSchedulerMs = 10000;

} // namespace

QString MainTitle(const QString &mapFileName)
{
    if (mapFileName.isEmpty())
        return Product::Name;
    return Product::Name + QStringLiteral(" [") + ExtractFileName2(DisplayFileName(mapFileName)) +
           QStringLiteral("]");
}

TQuorvelMainCore::TQuorvelMainCore(IMainView *view, bool headless, QObject *parent)
    : QObject(parent), view_(view), bus_(new MsgTransportServer(this)),
      inventoryAccessServer_(new TInventoryAccessServer(this)), versionCheck_(new TVersionCheck(this)),
      headless_(headless),
      cycle_(this, &settingsDispatcher_)
{
    connect(&schedulerTimer_, &QTimer::timeout, this, &TQuorvelMainCore::TimerSchedullerTimer);
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setSingleShot(true);
    connect(&Timer2, &QTimer::timeout, this, &TQuorvelMainCore::Timer2Timer);
}

TQuorvelMainCore::~TQuorvelMainCore()
{
    // A core that never closed leaves no join behind pointing at it.
    settingsNotice_.Unsubscribe();
    CoreWiring::Unwire(*this);
}

bool TQuorvelMainCore::FormCreate()
{
    Trace("MFU.TQMF.FormCreate");
    // The exception handler is the application object itself; the language
    // table comes next, before any text is shown.
    LanguageUnit::Init();
    if (EntryUnit::CommandLine().UpdateLng) {
        // A stop asked for while the program started is delivered now: it
        // ends the run before anything is written. One that comes while a
        // box shows closes the box and ends the run after that file.
        QCoreApplication::processEvents();
        // The files get the built-in English whatever the language; the
        // boxes that follow speak the one the settings choose.
        SetLanguage(Config::ConfiguredLanguage());
        const bool written = !stopPending_ &&
                             LanguageUnit::UpdateAllLanguageFiles([this] { return view_->CurrentLngList(); },
                                                                  [this] { return stopPending_; });
        // A script that ran it can tell a run that did not end as asked.
        endCode_ = written && !stopPending_ ? 0 : 1;
        return false;
    }
    // A stop cannot reach the event loop before the start-up is over: what
    // the start-up waits on from a server (the start map) ends at the signal.
    MyFile::SetCancelCheck(&TQVService::StopSignalled);
    view_->InitErrorIndicator();
    // The joins between the model units, before the units that use them are
    // brought up (the language table and the error list are up already).
    CoreWiring::Wire(*this);
    // Settings stored, whoever saved them, take effect at once, as far as
    // what changed needs.
    settingsNotice_.Subscribe([this](TSettingsFile file) { SettingsChanged(file); });
    MapsHistoryUnit::Init();
    // Device types find their probe plug-ins as the settings are read.
    PluginsUnit::Init();
    // An unreadable file leaves the defaults in force and is reported; the
    // settings unit then refuses to write over it at close.
    Config::Init();
    TConfigValues &config = Config::Values();
    MapsUnit::DefaultEditMode() = config.EditMode;
    NotificationUnit::Init();
    // A map named on the command line wins over the one open at the last close.
    QString startMap = config.MapFile;
    bool startMapMissing = false;
    if (EntryUnit::CheckFileName()) {
        startMap = EntryUnit::MapFileName();
    } else if (!EntryUnit::CommandLine().Candidate.isEmpty()) {
        // A name that finds no map is said, as a map that cannot be read is.
        // Without a window nobody would see another map open in its place:
        // the named one is opened as it is (empty), and its load says why.
        const QString missing = EntryUnit::MissingMapFileName();
        startMapMissing = headless_;
        if (headless_)
            startMap = missing;
        else
            AddError(Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(missing)));
    }
    if (startMap.trimmed().isEmpty())
        startMap = QStringLiteral("Maps\\Default.map");
    MapsUnit::Init(startMap);
    if (const TMap *map = MapsUnit::CurrentMap(); map && startMapMissing)
        missingStartMap_ = map->FileKey;
    ReportUnsavedCopies(startMap);
    NotificationUnit::LinkNotifications();
    // Other copies may reach us once the open-maps list exists.
    StartBus();
    SetLanguage(config.Language);
    if (!headless_) {
        view_->ApplyPlacement(config.Window);
        view_->InitToolBars();
    }
    Status(Msg(QStringLiteral("Init")));
    InventoryStore::Start();
    // The receiver follows its settings from now on.
    inventoryAccessServer_->FollowSettings();
    DNSUnit::Init();
    NotificationLogUnit::Init();
    ScanUnit::Init();
    StartShareWatch();
    if (!headless_)
        InitMinimizedState();
    GeneralInit();
    if (!headless_)
        RegisterHotKeys();
    UpdateBackGround();
    // The state on disk is where the history of the start-up map begins.
    // Without a window nothing can edit the map before the event loop runs:
    // the snapshot waits until the first cycle is on its way.
    if (!headless_)
        UndoRedoUnit::Init();
    if (headless_ && config.EcomonyPingMode && !config.ExportToBitmap && !config.ExportToGif)
        std::fprintf(stderr, "Economy mode: with no window on the map, only devices with notification rules "
                             "are probed after the first cycle (EcomonyPingMode=0 in section Config of "
                             "Quorvel.ini probes every device)\n");
    SetStarted(true);
    // Nothing was painted while starting.
    view_->RepaintDeviceWindow();
    if (TMap *map = MapsUnit::CurrentMap()) {
        currentMap_ = map->FileName;
        view_->SetMapCaption(currentMap_);
        for (TDevice *d : map->Devices)
            d->LinkGroup();
        // Captions are measured before the map is laid out on screen.
        if (!headless_)
            MeasureCaptions(*map);
        map->Devices.UpdateBindedStates(false);
        RegisterFile(*map);
        const int at = MapsHistoryUnit::MapsHistory().FindByFileName(map->FileName);
        view_->MapSwitched(at >= 0 ? MapsHistoryUnit::MapsHistory().Get(at)->Pos : QPoint());
        UpdateMapsTabs();
        CheckForUpdateOnce(*map, false);
        CheckToCancelEditMode();
        view_->ShowViewEditMode(map->EditMode);
    }
    // The first map is on screen: its first cycle starts at once.
    cycle_.PingTotally();
    if (headless_) {
        // Its requests wait their start delays, 50 ms at least, and no result
        // is taken before this returns: what the cycle does not need is done
        // meanwhile. Exported pictures need the captions measured.
        UndoRedoUnit::Init();
        if (TMap *map = MapsUnit::CurrentMap())
            MeasureCaptions(*map);
    }
    // "Send my inventory to administrators on startup": collected, merged and sent once.
    InventoryStore::SendOwnInventory();
    schedulerTimer_.start(kSchedulerMs);
    MyFile::SetCancelCheck(nullptr);
    startDone_ = true;
    // A stop that came while the start-up asked something ends the run now.
    if (stopPending_)
        RequestClose();
    return true;
}

void TQuorvelMainCore::MeasureCaptions(TMap &map)
{
    for (TDevice *d : map.Devices)
        d->UpdateCaptionRect();
}

void TQuorvelMainCore::InitMinimizedState()
{
    const qint64 size = GetFileSize64(Config::ConfigFileName());
    firstRun_ = size < 40;
    const TConfigValues &config = Config::Values();
    if (config.LaunchAsMinimized && !EntryUnit::CommandLine().Show && !firstRun_) {
        // Without a tray icon to bring it back, a window kept hidden would be
        // lost for the run: it goes to the task bar instead.
        if (!config.MinimizeInTray || !view_->TrayAvailable())
            MinimizeMainForm();
        return;
    }
    ShowAppMainForm();
}

void TQuorvelMainCore::GeneralInit()
{
    versionCheck_->Headless = headless_;
    versionCheck_->Hidden = [this] { return hidden_; };
    // The start's questions come one after the other, never one over another.
    versionCheck_->Busy = [this] { return startQuestions_; };
    connect(versionCheck_, &TVersionCheck::Answered, this, [this] {
        if (demoWaits_ && !IsClosing()) {
            demoWaits_ = false;
            Timer2.start(0);
        }
    });
    if (Config::Values().CheckNewVersion)
        versionCheck_->Start();
    if (!SetAutoStart(Config::Values().LaunchOnStartup))
        AddError(Fmt(Msg(QStringLiteral("AutoStartNotUpdated")), AutoStartFileName()));
}

void TQuorvelMainCore::PutStateIntoSettings()
{
    TConfigValues &config = Config::Values();
    if (TMap *map = MapsUnit::CurrentMap()) {
        // A misspelt name would leave every later start, the service's too,
        // on an empty map: the map remembered stays the one before it.
        const bool missing = !missingStartMap_.isEmpty() && map->FileKey == missingStartMap_ &&
                             !QFileInfo::exists(ExpandProgramPath(map->FileName));
        if (!missing)
            config.MapFile = MapsUnit::MapFileName(map->FileName);
        config.EditMode = map->EditMode;
        AppearanceUnit::DefaultAppearance().Assign(map->Appearance);
    }
    if (!headless_)
        view_->ReadPlacement(config.Window);
}

bool TQuorvelMainCore::event(QEvent *e)
{
    if (e->type() == HotKey::THotKeyEvent::Type()) {
        if (IsClosingOrNotStarted())
            return true;
        // 2 and 3 bring the program forward with the share watcher's or
        // the inventory's window.
        switch (static_cast<HotKey::THotKeyEvent *>(e)->Id) {
        case kMainHotKey:
            ShowAppMainForm();
            break;
        case kShareWatchHotKey:
            ShowAppMainForm();
            ActionsUnit::RunAction(QStringLiteral("actSharewick"));
            break;
        case kInventoryHotKey:
            ShowAppMainForm();
            ActionsUnit::RunAction(QStringLiteral("actInventory"));
            break;
        default:
            break;
        }
        return true;
    }
    return QObject::event(e);
}

void TQuorvelMainCore::StartBus()
{
    bus_->setMessageHandler([this](quint32 msg, quint64 w, qint64 l) { return HandleMessage(msg, w, l); });
    if (bus_->listen(QString::fromLatin1(MsgTransport::kMainFormClass), runFolder_))
        return;
    // An account outside a login session has no run folder: no fault to
    // list at every start, but worth a word.
    if (runFolder_.isEmpty() && !MsgTransport::RunFolderNamed())
        std::fprintf(stderr, "quorvel: window messages are off: %s\n", qPrintable(bus_->errorString()));
    else
        AddError(QStringLiteral("Window messages are off: %1").arg(bus_->errorString()));
}

bool TQuorvelMainCore::FormCloseQuery()
{
    Trace("MFU.TQMF.FormCloseQuery");
    if (IsClosing())
        return true;
    // Half the units are not up yet and the settings may not have been
    // read: the close waits for the start-up's end.
    if (!startDone_) {
        stopPending_ = stopPending_ || forcedClose_;
        return false;
    }
    const bool canClose =
        forcedClose_ || (!Config::Values().MinimizeOnClose && !EntryUnit::IsRunAsService());
    if (!canClose) {
        MinimizeMainForm();
        return false;
    }
    Status(Msg(QStringLiteral("Closing")));
    RememberPosition();
    // The map open now is the one the next start opens. The state written
    // is the window's own: nothing in it is to be applied again.
    savingOwnState_ = true;
    Config::SaveConfig();
    NotificationUnit::SaveNotificationConfig();
    savingOwnState_ = false;
    if (!CheckAllToClose()) {
        forcedClose_ = false;
        cycle_.Reset();
        return false;
    }
    // The states are final once closing starts: written now, while a
    // failure can still be listed.
    MapsUnit::SSaveStatus();
    SetClosing(true);
    // A run starting once the socket is gone waits for the store's last
    // files.
    InventoryStore::Stopping();
    // Nothing may reach the units while they go down.
    bus_->close();
    StopWork();
    // The watcher's last listing is merged or dropped before the name cache goes.
    SharewickUnit::Stop();
    ScanUnit::Destroy();
    inventoryAccessServer_->StopFollowingSettings();
    // Texts whose senders saw them taken are read to their end and merged
    // by the store's stop.
    inventoryAccessServer_->Drain();
    InventoryStore::Stop();
    Config::Destroy();
    PluginsUnit::Destroy();
    view_->DestroyErrorIndicator();
    HotKeyUnit::DeleteHotKey(this, kMainHotKey, hotKeyRegistered_[0]);
    HotKeyUnit::DeleteHotKey(this, kShareWatchHotKey, hotKeyRegistered_[1]);
    HotKeyUnit::DeleteHotKey(this, kInventoryHotKey, hotKeyRegistered_[2]);
    DNSUnit::Destroy();
    // The log writer finishes before the rules and maps go.
    NotificationLogUnit::Destroy();
    NotificationUnit::Destroy();
    MapsUnit::Destroy();
    ClipboardUnit::Destroy();
    MapsHistoryUnit::Destroy();
    settingsNotice_.Unsubscribe();
    CoreWiring::Unwire(*this);
    emit Finished();
    return true;
}

qint64 TQuorvelMainCore::HandleMessage(quint32 msg, quint64 wParam, qint64 lParam)
{
    Trace("MFU.TQMF.HandleMessage");
    switch (msg) {
    case WindowMessages::APIRequest:
        if (IsClosingOrNotStarted() || !APIRequestHandler)
            return 0;
        return APIRequestHandler(wParam, lParam);
    case SelectChatter:
        // The sender waits: the device is pointed out after the answer.
        if (!IsClosingOrNotStarted())
            QTimer::singleShot(0, this, [this, wParam] { SelectChatterMessage(wParam); });
        return 0;
    case WindowMessages::QueryEndSession:
        QueryEndSession();
        return 1;
    case GetInfoByAddress:
        return GetInfoByAddressMessage();
    case RestoreApplication:
        // A window that cannot show itself cannot take over from a new copy.
        if (IsClosingOrNotStarted() || headless_)
            return 0;
        ShowAppMainForm();
        return 1;
    case OpenFileVantel:
        if (!IsClosingOrNotStarted())
            OpenHandedOverFile();
        return 1;
    case CloseVantel:
        if (!IsClosingOrNotStarted() && !closeMessageSeen_) {
            closeMessageSeen_ = true;
            QTimer::singleShot(0, this, &TQuorvelMainCore::Exit2Click);
        }
        return 0;
    default:
        return 0;
    }
}

void TQuorvelMainCore::OpenHandedOverFile()
{
    Trace("MFU.TQMF.OnOpenFileVantelMessage");
    SharedBlock block;
    if (block.open(QString::fromLatin1(kFileNameBlock)) != SharedBlock::OpenResult::Ok)
        return;
    const auto text = block.readText();
    block.close();
    if (!text || text->isEmpty())
        return;
    // The sender waits for our answer: open the map after replying.
    const QString name = QFile::decodeName(*text);
    QTimer::singleShot(0, this, [this, name] {
        Load(name, true);
        cycle_.Reset();
    });
}

void TQuorvelMainCore::Exit2Click()
{
    Trace("MFU.TQMF.Exit2Click");
    if (IsClosingOrNotStarted())
        return;
    if (EntryUnit::IsRunAsService()) {
        ShowError(Msg(QStringLiteral("UnableToCloseService")));
        return;
    }
    forcedClose_ = true;
    RequestClose();
}

void TQuorvelMainCore::actExitExecute()
{
    if (EntryUnit::IsRunAsService()) {
        ShowError(Msg(QStringLiteral("UnableToCloseService")));
        return;
    }
    forcedClose_ = true;
    RequestClose();
}

void TQuorvelMainCore::ServiceStop()
{
    Trace("MFU.TQMF.ServiceStop");
    if (IsClosing())
        return;
    forcedClose_ = true;
    stopWithoutQuestions_ = true;
    if (!startDone_) {
        // Start-up goes on to its end (or to its own end of the run, as
        // "/updatelng" has) without waiting for answers; the close follows.
        stopPending_ = true;
        view_->DismissModals();
        return;
    }
    RequestClose();
}

void TQuorvelMainCore::QueryEndSession()
{
    Trace("MFU.TQMF.WMQueryEndSession");
    if (IsClosingOrNotStarted() || EntryUnit::IsRunAsService())
        return;
    forcedClose_ = true;
    RequestClose();
}

void TQuorvelMainCore::ServicePause()
{
    Trace("MFU.TQMF.ServicePause");
    cycle_.SetPaused(true);
}

void TQuorvelMainCore::ServiceContinue()
{
    Trace("MFU.TQMF.ServiceContinue");
    cycle_.SetPaused(false);
}

void TQuorvelMainCore::RequestClose()
{
    QTimer::singleShot(0, this, &TQuorvelMainCore::RunClose);
}

void TQuorvelMainCore::RunClose()
{
    if (IsClosing())
        return;
    view_->DismissModals();
    // Run from inside a dialog's or a question's own loop, the close would
    // free the units under the code that opened it: it waits until those
    // loops have returned, and a dialog that will not close is not waited
    // for beyond a few seconds.
    constexpr qint64 kWaitForDialogsMs = 3000;
    if (QThread::currentThread()->loopLevel() > 1) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (closeDeferredSince_ < 0)
            closeDeferredSince_ = now;
        if (now - closeDeferredSince_ < kWaitForDialogsMs) {
            QTimer::singleShot(20, this, &TQuorvelMainCore::RunClose);
            return;
        }
    }
    closeDeferredSince_ = -1;
    if (!view_->CloseWindow())
        FormCloseQuery();
}

void TQuorvelMainCore::ShowAppMainForm()
{
    Trace("MFU.TQMF.ShowAppMainForm");
    if (headless_)
        return;
    const bool wasHidden = hidden_;
    hidden_ = false;
    view_->ShowAppMainForm();
    // What was probed while nobody looked is brought up to date.
    if (wasHidden) {
        Timer2.start(LockUnit::IsWholeAppLocked() ? 10 : 500);
        cycle_.PingTotally();
    }
    notifyAnimation_ = false;
    UpdateTrayIcon();
    // A newer version found while nobody could see the window is offered now.
    versionCheck_->WindowShown();
}

void TQuorvelMainCore::Timer2Timer()
{
    Trace("MFU.TQMF.Timer2Timer");
    if (IsClosingOrNotStarted())
        return;
    Timer2.stop();
    if (hidden_)
        return;
    // The version question is open: this follows its answer.
    if (versionCheck_->Asking()) {
        demoWaits_ = true;
        return;
    }
    startQuestions_ = true;
    askStartQuestions();
    startQuestions_ = false;
    // A newer version found meanwhile is offered now.
    if (!hidden_ && !IsClosing())
        versionCheck_->WindowShown();
}

void TQuorvelMainCore::askStartQuestions()
{
    if (!CheckLockWholeApp())
        return;
    // Offered once, when a user first sees the unlocked window.
    TConfigValues &config = Config::Values();
    if (!config.DemoAsked) {
        const bool yes = AskYesNo(Msg(QStringLiteral("ViewDemo")));
        // Taken away by a stop, the question was never answered.
        if (stopWithoutQuestions_)
            return;
        if (yes)
            ActionsUnit::RunAction(QStringLiteral("actDemo"));
        config.DemoAsked = true;
    }
}

bool TQuorvelMainCore::CheckLockWholeApp()
{
    return LockUnit::CheckLockWholeApp();
}

void TQuorvelMainCore::UpdateActionsState()
{
    if (!IsClosing())
        view_->UpdateActionsState();
}

void TQuorvelMainCore::MinimizeMainForm()
{
    Trace("MFU.TQMF.MinimizeMainForm");
    if (headless_)
        return;
    // Without a tray to come back from, the window goes to the task bar.
    const bool toTray = Config::Values().MinimizeInTray && view_->TrayAvailable();
    if (toTray)
        view_->HideToTray();
    else
        view_->MinimizeMainForm();
    hidden_ = true;
    UpdateTrayIcon();
    if (toTray && firstRun_) {
        firstRun_ = false;
        view_->ShowBalloon(Msg(QStringLiteral("IAmHere1")),
                           Fmt(Msg(QStringLiteral("IAmHere2")), Product::ShortName));
    }
}

void TQuorvelMainCore::Status(const QString &text)
{
    statusText_ = text;
    view_->Status(text);
}

void TQuorvelMainCore::CycleStatus(const QString &text)
{
    // A service's journal gets the state changes, not the status line.
    statusText_ = text;
    if (!headless_)
        view_->Status(text);
}

void TQuorvelMainCore::SetDispatcher(IProbeDispatcher *dispatcher)
{
    cycle_.SetDispatcher(dispatcher ? dispatcher : &settingsDispatcher_);
}

QString TQuorvelMainCore::TitleText() const
{
    return MainTitle(currentMap_);
}

void TQuorvelMainCore::ResetTitle()
{
    const QString title = TitleText();
    QString hint = title;
    if (SharewickUnit::Started())
        SharewickUnit::AddHint(hint);
    tray_.Hint = hint;
    view_->SetTitle(title);
    view_->ShowTray(tray_);
}

void TQuorvelMainCore::UpdateBackGround()
{
    // The background picture and the device menus belong to the map view.
    cycle_.RestartTimer();
    UpdateTrayIcon();
}

void TQuorvelMainCore::UpdateTrayIcon()
{
    const TConfigValues &config = Config::Values();
    TTrayInputs in;
    in.TrayAvailable = view_->TrayAvailable();
    in.ShowTrayIcon = config.ShowTrayIcon;
    in.MinimizeInTray = config.MinimizeInTray;
    in.Hidden = hidden_;
    in.NotifyAnimation = notifyAnimation_;
    in.Pinging = cycle_.PingCount() >= 1;
    in.Paused = cycle_.GetPaused();
    if (SharewickUnit::Started()) {
        in.OpenFiles = SharewickUnit::OpenFilesExist();
        in.Connections = SharewickUnit::ConnectionsExist();
        in.KickStatus = SharewickOptionsUnit::Options().KickStatus;
    }
    tray_.Update(in);
    view_->ShowTray(tray_);
    view_->ArmStatusTimer(!hidden_);
}

void TQuorvelMainCore::AnimateTrayIcon()
{
    // Shown by the next UpdateTrayIcon, which the dispatch ends with.
    notifyAnimation_ = true;
}

void TQuorvelMainCore::RepaintDevice(const TMap &map, const TDevice &device, int addressIndex)
{
    view_->RepaintDevice(map, device, addressIndex);
}

void TQuorvelMainCore::OnGroupOrDeviceChanged()
{
    // Devices or types changed outside the map view's own editing: what is
    // on screen is drawn again.
    view_->RepaintDeviceWindow();
}

void TQuorvelMainCore::RepaintDeviceWindow()
{
    view_->RepaintDeviceWindow();
}

void TQuorvelMainCore::DeviceStateChanged(const TDevice &device, int addressIndex)
{
    view_->DeviceStateChanged(device, addressIndex);
}

QString TQuorvelMainCore::StatusCountsText() const
{
    return StatusPanels::DeviceCounts(MapsUnit::CurrentMap());
}

QString TQuorvelMainCore::TimeToNextCycleText() const
{
    return StatusPanels::TimeToNextCycle(cycle_.CycleStartTime(), TPingCycle::PeriodMs(), cycle_.GetPaused(), Now());
}

void TQuorvelMainCore::TimerSchedullerTimer()
{
    Trace("MFU.TQMF.TimerSchedullerTimer");
    if (IsClosingOrNotStarted())
        return;
    // The daily database export, when it is due.
    InventoryDatabaseUnit::ScheduledExportTick();
}

void TQuorvelMainCore::StartShareWatch()
{
    SharewickUnit::Start();
}

namespace {

// Keys of the program's settings that the window keeps for itself (the map
// open, the placements) or that their own dialogs apply as they store them
// (the tool bars, the print settings, the lock, the kit wizard); the trace
// route and the maps server follow theirs by themselves.
bool appliedElsewhere(const TSettingsChanges::TKeyName &k)
{
    static const char16_t *const sections[] = {u"Window", u"Map*", u"Print", u"CreateSetup", u"Lock",
                                               u"Wizard", u"TraceRoute"};
    static const char16_t *const configKeys[] = {u"MapFile", u"PrevMapFile", u"EditMode", u"LastCfgPage",
                                                 u"TextToFind", u"DemoAsked", u"FlatToolBar", u"ToolBarHints",
                                                 u"HintShortCuts", u"HotKey", u"Version"};
    for (const char16_t *section : sections) {
        if (TSettingsChanges::SectionMatches(k.Section, section))
            return true;
    }
    if (!SameIniName(k.Section, u"Config"))
        return false;
    for (const char16_t *key : configKeys) {
        if (SameIniName(k.Key, key))
            return true;
    }
    return false;
}

// What probing uses: the period and time-out, the raw-socket and economy
// modes, the device types, and the picture export after each round.
bool probingChanged(const TSettingsChanges &changes)
{
    for (const char16_t *key : {u"PingPeriod", u"PingTimeOut", u"EasyPingMode", u"EcomonyPingMode"}) {
        if (changes.Touches(u"Config", key))
            return true;
    }
    return changes.TouchesSection(u"Device*") || changes.TouchesSection(u"Export");
}

} // namespace

void TQuorvelMainCore::SettingsChanged(TSettingsFile file)
{
    Trace("MFU.TQMF.SettingsChanged");
    if (savingOwnState_)
        return;
    const TSettingsChanges &changes = SettingsNotice::Changes(file);
    switch (file) {
    case TSettingsFile::Inventory:
        // Only its hot key: the access server follows the file by itself,
        // and the inventory window saves its state often.
        if (!IsClosingOrNotStarted() && changes.Touches(u"Config", u"HotKey"))
            RegisterHotKeys();
        break;
    case TSettingsFile::Program:
        ApplySettings(changes);
        break;
    case TSettingsFile::ShareWatch:
        // Only its hot key is the core's to apply.
        if (!IsClosingOrNotStarted())
            RegisterHotKeys();
        break;
    case TSettingsFile::Notification:
        break;
    }
}

void TQuorvelMainCore::ApplySettings(const TSettingsChanges &changes)
{
    if (IsClosingOrNotStarted())
        return;
    if (changes.Touches(u"Config", u"HotKey") && !headless_)
        RegisterHotKeys();
    const auto &keys = changes.Keys();
    if (!changes.IsEverything() && std::all_of(keys.begin(), keys.end(), appliedElsewhere))
        return;
    if (TMap *map = MapsUnit::CurrentMap())
        view_->ShowViewEditMode(map->EditMode);
    OnGroupOrDeviceChanged();
    if (!probingChanged(changes)) {
        UpdateTrayIcon();
        return;
    }
    // The period from now on, and a round with what probing now uses.
    UpdateBackGround();
    cycle_.PingTotally();
}

void TQuorvelMainCore::RegisterHotKeys()
{
    if (headless_ || IsClosing())
        return;
    HotKeyUnit::InitHotKey(this, kMainHotKey, Config::Values().HotKey, hotKeyRegistered_[0]);
    HotKeyUnit::InitHotKey(this, kShareWatchHotKey, SharewickOptionsUnit::Options().HotKey, hotKeyRegistered_[1]);
    HotKeyUnit::InitHotKey(this, kInventoryHotKey, InventoryConfigUnit::Options().HotKey, hotKeyRegistered_[2]);
}

void TQuorvelMainCore::StopWork()
{
    cycle_.Stop();
    schedulerTimer_.stop();
    Timer2.stop();
    view_->ArmStatusTimer(false);
    // Raw-mode batches stop at once; echoes and plug-in calls end by their
    // time-out, so the wait is bounded by the longest of them.
    PingUnit::Destroy();
    cycle_.WaitForOutstanding(TPingCycle::TimeOutMs() + 1000);
}
