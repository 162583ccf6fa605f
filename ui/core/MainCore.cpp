#include "MainCore.h"

#include "AppearanceUnit.h"
#include "CommandLine.h"
#include "Config.h"
#include "HotKeyUnit.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "RecentUnit.h"
#include "RegistryUnit.h"
#include "MsgTransportServer.h"
#include "SharedBlock.h"
#include "SysUnit.h"
#include "UiHost.h"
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
    : QObject(parent), m_view(view), m_bus(new MsgTransportServer(this)), m_headless(headless)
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
        LanguageUnit::UpdateAllLanguageFiles([this] { return m_view->CurrentLngList(); });
        return false;
    }
    m_view->InitErrorIndicator();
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
    if (!m_headless)
        m_view->ApplyPlacement(config.Window);
    Status(Msg(QStringLiteral("Init")));
    if (!m_headless)
        InitMinimizedState();
    GeneralInit();
    if (!m_headless)
        HotKeyUnit::InitHotKey(this, kMainHotKey, config.HotKey, m_hotKeyRegistered);
    SetStarted(true);
    if (TMap *map = MapsUnit::CurrentMap()) {
        m_currentMap = map->FileName;
        m_view->SetMapCaption(m_currentMap);
    }
    return true;
}

void TQuorvelMainCore::InitMinimizedState()
{
    const qint64 size = GetFileSize64(Config::ConfigFileName());
    m_firstRun = size < 40;
    const TConfigValues &config = Config::Values();
    if (config.LaunchAsMinimized && !EntryUnit::CommandLine().Show && !m_firstRun) {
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
    if (!m_headless)
        m_view->ReadPlacement(config.Window);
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
    m_bus->setHandler([this](quint32 msg, quint64 w, qint64 l) { return HandleMessage(msg, w, l); });
    if (!m_bus->listen(QString::fromLatin1(MsgTransport::kMainFormClass), m_runFolder))
        std::fprintf(stderr, "Window messages are off: %s\n", qPrintable(m_bus->errorString()));
}

bool TQuorvelMainCore::FormCloseQuery()
{
    if (IsClosing())
        return true;
    const bool canClose =
        m_forcedClose || (!Config::Values().MinimizeOnClose && !EntryUnit::IsRunAsService());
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
    m_bus->close();
    Config::SetBeforeSave(nullptr);
    Config::Destroy();
    m_view->DestroyErrorIndicator();
    HotKeyUnit::DeleteHotKey(this, kMainHotKey, m_hotKeyRegistered);
    MapsUnit::Destroy();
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
        if (IsClosingOrNotStarted() || m_headless)
            return 0;
        ShowAppMainForm();
        return 1;
    case OpenFileVantel:
        if (!IsClosingOrNotStarted())
            OpenHandedOverFile();
        return 1;
    case CloseVantel:
        if (!IsClosingOrNotStarted() && !m_closeMessageSeen) {
            m_closeMessageSeen = true;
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
    m_forcedClose = true;
    RequestClose();
}

void TQuorvelMainCore::actExitExecute()
{
    if (EntryUnit::IsRunAsService()) {
        ShowError(Msg(QStringLiteral("UnableToCloseService")));
        return;
    }
    m_forcedClose = true;
    RequestClose();
}

void TQuorvelMainCore::ServiceStop()
{
    if (IsClosing())
        return;
    m_forcedClose = true;
    RequestClose();
}

void TQuorvelMainCore::ServicePause()
{
    m_paused = true;
}

void TQuorvelMainCore::ServiceContinue()
{
    m_paused = false;
}

void TQuorvelMainCore::RequestClose()
{
    QTimer::singleShot(0, this, &TQuorvelMainCore::RunClose);
}

void TQuorvelMainCore::RunClose()
{
    if (IsClosing())
        return;
    m_view->DismissModals();
    if (!m_view->CloseWindow())
        FormCloseQuery();
}

void TQuorvelMainCore::ShowAppMainForm()
{
    if (m_headless)
        return;
    m_hidden = false;
    m_view->ShowAppMainForm();
}

void TQuorvelMainCore::MinimizeMainForm()
{
    if (m_headless)
        return;
    m_hidden = true;
    m_view->MinimizeMainForm();
}

void TQuorvelMainCore::Load(const QString &fileName, bool reload)
{
    bool isNew = false;
    TMap *map = MapsUnit::Maps().GetMap(fileName, isNew, true);
    if (!isNew && reload)
        map->Reload(true);
    MapsUnit::SetCurrentMap(map);
    m_currentMap = map->FileName;
    m_view->SetMapCaption(m_currentMap);
}

void TQuorvelMainCore::Status(const QString &text)
{
    m_view->Status(text);
}
