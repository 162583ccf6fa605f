#include "MainCore.h"

#include "CommandLine.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "RecentUnit.h"
#include "MsgTransportServer.h"
#include "SharedBlock.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "WindowMessages.h"

#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace WindowMessages;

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
    // The last map of the settings joins here as the start-up map once the
    // settings are read; until then only a map named on the command line.
    if (EntryUnit::CheckFileName())
        MapsUnit::Init(EntryUnit::MapFileName());
    // Other copies may reach us once the open-maps list exists.
    StartBus();
    Status(Msg(QStringLiteral("Init")));
    if (!m_headless)
        InitMinimizedState();
    SetStarted(true);
    if (TMap *map = MapsUnit::CurrentMap()) {
        m_currentMap = map->FileName;
        m_view->SetMapCaption(m_currentMap);
    }
    return true;
}

void TQuorvelMainCore::InitMinimizedState()
{
    const qint64 size = GetFileSize64(ExpandProgramPath(QStringLiteral("Quorvel.ini")));
    m_firstRun = size < 40;
    ShowAppMainForm();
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
    const bool canClose = m_forcedClose || !EntryUnit::IsRunAsService();
    if (!canClose) {
        MinimizeMainForm();
        return false;
    }
    Status(Msg(QStringLiteral("Closing")));
    SetClosing(true);
    // Nothing may reach the units while they go down.
    m_bus->close();
    m_view->DestroyErrorIndicator();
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
