#include "MainCore.h"

#include "CommandLine.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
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
    EntryUnit::CheckFileName();
    // Other copies may reach us from here on.
    StartBus();
    Status(Msg(QStringLiteral("Init")));
    if (!m_headless)
        InitMinimizedState();
    SetStarted(true);
    if (!EntryUnit::MapFileName().isEmpty())
        Load(EntryUnit::MapFileName(), true);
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

void TQuorvelMainCore::Load(const QString &fileName, bool)
{
    m_currentMap = fileName;
    m_view->SetMapCaption(fileName);
}

void TQuorvelMainCore::Status(const QString &text)
{
    m_view->Status(text);
}
