#include "MainCore.h"

#include "AppearanceUnit.h"
#include "ClipboardUnit.h"
#include "CommandLine.h"
#include "Config.h"
#include "HotKeyUnit.h"
#include "DebugUnit.h"
#include "InventoryAccess.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "RecentUnit.h"
#include "RegistryUnit.h"
#include "MsgTransportServer.h"
#include "SharedBlock.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "UndoRedoUnit.h"
#include "WindowMessages.h"

#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace WindowMessages;

// The error list (its header brings widgets in, which the core may not use).
void AddError(const QString &text);

namespace {
// Hot key 1 shows the window; 2 and 3 belong to the share watcher and the
// inventory window.
constexpr int kMainHotKey = 1;
} // namespace

TQuorvelMainCore::TQuorvelMainCore(IMainView *view, bool headless, QObject *parent)
    : QObject(parent), view_(view), bus_(new MsgTransportServer(this)),
      inventoryAccessServer_(new TInventoryAccessServer(this)), headless_(headless)
{
}

TQuorvelMainCore::~TQuorvelMainCore() = default;

bool TQuorvelMainCore::FormCreate()
{
    Trace("FormCreate");
    // The exception handler is the application object itself; the language
    // table comes next, before any text is shown.
    LanguageUnit::Init();
    if (EntryUnit::CommandLine().UpdateLng) {
        LanguageUnit::UpdateAllLanguageFiles([this] { return view_->CurrentLngList(); });
        return false;
    }
    view_->InitErrorIndicator();
    MapHooks::SetMainWindow(this);
    MapsHistoryUnit::Init();
    // An unreadable file leaves the defaults in force and is reported; the
    // settings unit then refuses to write over it at close.
    Config::Init();
    Config::SetBeforeSave([this] { PutStateIntoSettings(); });
    TConfigValues &config = Config::Values();
    MapsUnit::DefaultEditMode() = config.EditMode;
    // A map named on the command line wins over the one open at the last close.
    QString startMap = config.MapFile;
    if (EntryUnit::CheckFileName())
        startMap = EntryUnit::MapFileName();
    else if (startMap.trimmed().isEmpty())
        startMap = QStringLiteral("Maps\\Default.map");
    MapsUnit::Init(startMap);
    // Other copies may reach us once the open-maps list exists.
    StartBus();
    SetLanguage(config.Language);
    if (!headless_)
        view_->ApplyPlacement(config.Window);
    Status(Msg(QStringLiteral("Init")));
    UpdateInventoryAccess();
    if (!headless_)
        InitMinimizedState();
    GeneralInit();
    if (!headless_)
        HotKeyUnit::InitHotKey(this, kMainHotKey, config.HotKey, hotKeyRegistered_);
    // The state on disk is where the history of the start-up map begins.
    UndoRedoUnit::Init();
    SetStarted(true);
    if (TMap *map = MapsUnit::CurrentMap()) {
        currentMap_ = map->FileName;
        view_->SetMapCaption(currentMap_);
    }
    return true;
}

void TQuorvelMainCore::InitMinimizedState()
{
    const qint64 size = GetFileSize64(Config::ConfigFileName());
    firstRun_ = size < 40;
    const TConfigValues &config = Config::Values();
    if (config.LaunchAsMinimized && !EntryUnit::CommandLine().Show && !firstRun_) {
        // Without a tray icon to bring it back, a window kept hidden would be
        // lost for the run: it goes to the task bar instead.
        MinimizeMainForm();
        return;
    }
    ShowAppMainForm();
}

void TQuorvelMainCore::GeneralInit()
{
    // The version check has no page to ask yet; only the autostart entry.
    if (!SetAutoStart(Config::Values().LaunchOnStartup))
        AddError(QStringLiteral("Unable to update the autostart entry %1").arg(AutoStartFileName()));
}

void TQuorvelMainCore::PutStateIntoSettings()
{
    TConfigValues &config = Config::Values();
    if (TMap *map = MapsUnit::CurrentMap()) {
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
        if (!IsClosingOrNotStarted() && static_cast<HotKey::THotKeyEvent *>(e)->Id == kMainHotKey)
            ShowAppMainForm();
        return true;
    }
    return QObject::event(e);
}

void TQuorvelMainCore::StartBus()
{
    bus_->setHandler([this](quint32 msg, quint64 w, qint64 l) { return HandleMessage(msg, w, l); });
    if (!bus_->listen(QString::fromLatin1(MsgTransport::kMainFormClass), runFolder_))
        std::fprintf(stderr, "Window messages are off: %s\n", qPrintable(bus_->errorString()));
}

bool TQuorvelMainCore::FormCloseQuery()
{
    if (IsClosing())
        return true;
    const bool canClose =
        forcedClose_ || (!Config::Values().MinimizeOnClose && !EntryUnit::IsRunAsService());
    if (!canClose) {
        MinimizeMainForm();
        return false;
    }
    Status(Msg(QStringLiteral("Closing")));
    // The map open now is the one the next start opens.
    Config::SaveConfig();
    // Whether open maps hold unsaved changes cannot be told yet, so nothing
    // is asked here.
    SetClosing(true);
    // Nothing may reach the units while they go down.
    bus_->close();
    inventoryAccessServer_->close();
    Config::SetBeforeSave(nullptr);
    Config::Destroy();
    view_->DestroyErrorIndicator();
    HotKeyUnit::DeleteHotKey(this, kMainHotKey, hotKeyRegistered_);
    MapsUnit::Destroy();
    ClipboardUnit::Destroy();
    MapsHistoryUnit::Destroy();
    MapHooks::SetMainWindow(nullptr);
    emit Finished();
    return true;
}

qint64 TQuorvelMainCore::HandleMessage(quint32 msg, quint64, qint64)
{
    switch (msg) {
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
    SharedBlock block;
    if (block.open(QString::fromLatin1(kFileNameBlock)) != SharedBlock::OpenResult::Ok)
        return;
    const auto text = block.readText();
    block.close();
    if (!text || text->isEmpty())
        return;
    // The sender waits for our answer: open the map after replying.
    const QString name = QFile::decodeName(*text);
    QTimer::singleShot(0, this, [this, name] { Load(name, true); });
}

void TQuorvelMainCore::Exit2Click()
{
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
    if (IsClosing())
        return;
    forcedClose_ = true;
    RequestClose();
}

void TQuorvelMainCore::ServicePause()
{
    paused_ = true;
}

void TQuorvelMainCore::ServiceContinue()
{
    paused_ = false;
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
    if (!view_->CloseWindow())
        FormCloseQuery();
}

void TQuorvelMainCore::ShowAppMainForm()
{
    if (headless_)
        return;
    hidden_ = false;
    view_->ShowAppMainForm();
}

void TQuorvelMainCore::MinimizeMainForm()
{
    if (headless_)
        return;
    hidden_ = true;
    view_->MinimizeMainForm();
}

void TQuorvelMainCore::UpdateInventoryAccess()
{
    const TInventoryAccessSettings settings = InventoryAccess::ReadSettings();
    if (!settings.Accept) {
        inventoryAccessServer_->close();
        return;
    }
    const auto port = quint16(settings.Port);
    if (inventoryAccessServer_->isListening() && inventoryAccessServer_->requestedPort() == port)
        return;
    if (!inventoryAccessServer_->listen(port))
        AddError(QStringLiteral("Unable to receive inventories on port %1: %2")
                     .arg(settings.Port)
                     .arg(inventoryAccessServer_->errorString()));
}

void TQuorvelMainCore::Load(const QString &fileName, bool reload)
{
    bool isNew = false;
    TMap *map = MapsUnit::Maps().GetMap(fileName, isNew, true);
    if (!isNew && reload)
        map->Reload(true);
    MapsUnit::SetCurrentMap(map);
    currentMap_ = map->FileName;
    view_->SetMapCaption(currentMap_);
}

void TQuorvelMainCore::Status(const QString &text)
{
    view_->Status(text);
}
