#include "MainFormUnit.h"

#include "ActionHandlers.h"
#include "ActionsUnit.h"
#include "ClipboardUnit.h"
#include "Config.h"
#include "ErrorsForm.h"
#include "ErrorsUnit.h"
#include "FormPlacementUnit.h"
#include "FormTextsUnit.h"
#include "InventoryOptionsDialog.h"
#include "GrObjectsUnit.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MainActions.h"
#include "MapEditing.h"
#include "MapView.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "NotificationLogUnit.h"
#include "NotificationUnit.h"
#include "ExecuteUnit.h"
#include "PasswordUnit.h"
#include "SharewickDialogs.h"
#include "SysUnit.h"
#include "ToolBarCfgUnit.h"
#include "UiHost.h"
#include "UndoRedoUnit.h"
#include "TrayModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTabBar>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include <cstdio>

QStringList GetCurrentLngList(QWidget *mainWindow)
{
    QStringList lines;
    if (!Strings)
        return lines;
    Strings->Fill(lines);
    FillForm(
        lines, [] { return new TQuorvelMainForm; }, true, mainWindow);
    // The customise dialog lists the window's own tool bars and commands.
    auto *form = qobject_cast<TQuorvelMainForm *>(mainWindow);
    std::unique_ptr<TQuorvelMainForm> temporary;
    if (!form) {
        temporary = std::make_unique<TQuorvelMainForm>();
        form = temporary.get();
    }
    FillForm(
        lines, [form] { return new TToolBarCfgForm(form->Actions); }, false);
    return lines;
}

// --- desktop window ---------------------------------------------------------

namespace {
// The message key of a status panel's hint.
constexpr char kHintKey[] = "hintKey";
} // namespace

TQuorvelMainForm::TQuorvelMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("QuorvelMainForm"));
    setWindowTitle(MainTitle(QString()));
    // The window shows the tray's quiet picture.
    setWindowIcon(QIcon(QPixmap::fromImage(TrayPictures::StatePicture(0))));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabControlMaps = new QTabBar(central);
    TabControlMaps->setObjectName(QStringLiteral("TabControlMaps"));
    TabControlMaps->setTabsClosable(true);
    TabControlMaps->setExpanding(false);
    TabControlMaps->setDocumentMode(true);
    layout->addWidget(TabControlMaps);
    ScrollBox1 = new QScrollArea(central);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    layout->addWidget(ScrollBox1, 1);
    setCentralWidget(central);
    PaintBox1 = new TMapView(ScrollBox1);
    PaintBox1->CanPaint = [this] { return running(); };
    PaintBox1->OpenMap = [this](const QString &file) {
        if (running())
            core_->Load(file, false);
    };
    PaintBox1->ShowWindow = [this] {
        if (running())
            core_->ShowAppMainForm();
    };
    connect(TabControlMaps, &QTabBar::currentChanged, this, [this](int index) {
        if (!updatingTabs_ && running() && index >= 0)
            core_->TabChanged(TabControlMaps->tabData(index).toInt());
    });
    connect(TabControlMaps, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (running())
            core_->CloseMapOfTab(TabControlMaps->tabData(index).toInt());
    });
    setAcceptDrops(true);
    CreateActions();
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    ErrorIndicator = new QLabel(this);
    ErrorIndicator->setObjectName(QStringLiteral("ErrorIndicator"));
    statusBar()->addWidget(StatusPanel, 1);
    // Each right-hand panel is as wide as its widest text and a picture.
    const struct {
        QLabel *&panel;
        const char *name;
        const char *widest;
        const char *hint;
    } panels[] = {
        {PositionPanel, "PositionPanel", "(1024:1024)", "StatusBarPosHint"},
        {CountsPanel, "CountsPanel", "999/999/999", "StatusBarHint1"},
        {TimePanel, "TimePanel", "99:99:99", "StatusBarHint2"},
    };
    for (const auto &p : panels) {
        p.panel = new QLabel(this);
        p.panel->setObjectName(QLatin1String(p.name));
        p.panel->setMinimumWidth(p.panel->fontMetrics().horizontalAdvance(QLatin1String(p.widest)) + 16 + 16);
        p.panel->setProperty(kHintKey, QLatin1String(p.hint));
        statusBar()->addPermanentWidget(p.panel);
    }
    statusBar()->addPermanentWidget(ErrorIndicator);
    TimerCheck.setObjectName(QStringLiteral("TimerCheck"));
    connect(&TimerCheck, &QTimer::timeout, this, &TQuorvelMainForm::TimerCheckTimer);
    connect(&trayFrames_, &QTimer::timeout, this, &TQuorvelMainForm::TrayFrameTimer);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        CreateTrayIcon();
    resize(800, 600);
}

bool TQuorvelMainForm::running() const
{
    return core_ && !IsClosingOrNotStarted();
}

void TQuorvelMainForm::CreateActions()
{
    // The map keeps the focus, so that its keys (Tab, Del) reach it.
    PaintBox1->setFocusPolicy(Qt::StrongFocus);
    Actions = new TMainActions(this, PaintBox1);
    Actions->Running = [this] { return running(); };
    Actions->Paused = [this] { return core_ && core_->Paused(); };
    FileMenu = Actions->Menu(QStringLiteral("File"));
    menuReopen = Actions->Menu(QStringLiteral("menuReopen"));
    menuReopen->menuAction()->setVisible(false);
    actViewEditMode = Actions->GetActionByName(QStringLiteral("actViewEditMode"));
    // The commands follow every repaint of the map.
    PaintBox1->installEventFilter(this);
    Actions->UpdateActionsState();
}

void TQuorvelMainForm::SetCore(TQuorvelMainCore *core)
{
    core_ = core;
    InstallCoreHandlers();
    Editing = new TMapEditing(this, core);
    InstallActionHandlers(*this, *core);
    LockUnit::SetLockChangedHook([this] { UpdateLockState(); });
    InventoryOptionsDialog::SetAppliedHook([this] {
        if (core_)
            core_->UpdateInventoryAccess();
    });
}

TQuorvelMainForm::~TQuorvelMainForm()
{
    if (core_) {
        LockUnit::SetLockChangedHook(nullptr);
        UninstallActionHandlers();
        InventoryOptionsDialog::SetAppliedHook(nullptr);
    }
}

void TQuorvelMainForm::InstallCoreHandlers()
{
    ActionsUnit::THandlerScope &h = Actions->Handlers();
    h.Set(QStringLiteral("actNew"), [this] {
        core_->NewProject();
        core_->Cycle().Reset();
    });
    h.Set(QStringLiteral("actOpen"), [this] { core_->Open(); });
    h.Set(QStringLiteral("actSave"), [this] { core_->Save(); });
    h.Set(QStringLiteral("actSaveAs"), [this] { core_->SaveAs(); });
    h.Set(QStringLiteral("actCloseMap"), [this] { core_->actCloseMapExecute(); });
    h.Set(QStringLiteral("actCloseAllMaps"), [this] { core_->actCloseAllMapsExecute(); });
    h.Set(QStringLiteral("actViewEditMode"), [this] { core_->actViewEditModeExecute(); });
    h.Set(QStringLiteral("actExit"), [this] { core_->actExitExecute(); });
    h.Set(QStringLiteral("actUndo"), [this] {
        UndoRedoUnit::Undo();
        MapEdited();
    });
    h.Set(QStringLiteral("actRedo"), [this] {
        UndoRedoUnit::Redo();
        MapEdited();
    });
    h.Set(QStringLiteral("actCopy"), [] {
        if (LockUnit::CheckCanClose())
            ClipboardUnit::CopyToClipboard(false);
    });
    h.Set(QStringLiteral("actPaste"), [this] {
        if (!LockUnit::CheckCanClose())
            return;
        ClipboardUnit::PasteFromClipboard();
        MapEdited();
    });
    h.Set(QStringLiteral("actSelectAll"), [this] {
        TMap *map = MapsUnit::CurrentMap();
        if (!map)
            return;
        TGrObjects objects(*map);
        for (int i = 0; i < objects.Count(); ++i)
            objects.Get(i)->SetSelected(true);
        PaintBox1->RepaintDeviceWindow();
    });
    h.Set(QStringLiteral("actFind"), [this] { actFindExecute(); });
    h.Set(QStringLiteral("actPing"), [this] { core_->Cycle().actPingExecute(); });
    h.Set(QStringLiteral("actPingSelected"), [this] { core_->Cycle().actPingDeviceExecute(); });
    h.Set(QStringLiteral("actPause"), [this] {
        if (!LockUnit::CheckCanClose())
            return;
        if (core_->Paused())
            core_->ServiceContinue();
        else
            core_->ServicePause();
    });
    h.Set(QStringLiteral("actLock"), [this] {
        LockUnit::TLockState &state = LockUnit::State();
        if (!state.Locked) {
            // A finished wizard tells the window through the lock's hook.
            LockUnit::Lock();
        } else if (UiHost().AskLockPassword(StrToHex(state.Password))) {
            state.Locked = false;
            UpdateLockState();
        }
    });
    h.Set(QStringLiteral("actNotificationReport"), [] {
        // The writer is reading the lines the report is made of.
        if (NotificationLogUnit::LogReading()) {
            UiHost().ShowInfo(Msg(QStringLiteral("LogInProcess")));
            return;
        }
        const QString file = ExpandProgramPath(NotificationUnit::Options().HTMLFile);
        QString error;
        if (NotificationLogUnit::GenerateReport(file, error))
            OpenDocument(file, false);
        else
            AddError(error);
    });
    h.Set(QStringLiteral("actClearLogFile"), [] {
        if (UiHost().AskYesNo(Msg(QStringLiteral("ClearLogFileConfirm"))))
            NotificationLogUnit::ClearLog();
    });
    h.Set(QStringLiteral("actCustomize"), [this] { TToolBarCfgForm::Execute(Actions, this); });
}

void TQuorvelMainForm::actFindExecute()
{
    core_->Status(Msg(QStringLiteral("Finding")));
    QString text = Config::Values().TextToFind;
    const QString caption = ActionsUnit::StripAccelerator(Actions->GetActionByName(QStringLiteral("actFind"))->text());
    if (UiHost().InputQuery(caption, Msg(QStringLiteral("TextToFind")), text)) {
        Config::Values().TextToFind = text;
        if (TMap *map = MapsUnit::CurrentMap())
            TGrObjects(*map).ClearSelected();
        core_->FindDevice(text);
    }
    core_->Cycle().Reset();
    PaintBox1->RepaintDeviceWindow();
}

void TQuorvelMainForm::MapEdited()
{
    PaintBox1->UpdateMaxPos();
    PaintBox1->RepaintDeviceWindow();
    UpdateMapsTabs(core_->MapTabs());
    Actions->UpdateActionsState();
}

void TQuorvelMainForm::UpdateLockState()
{
    Actions->UpdateLockState();
    // The whole program locked: the tray offers nothing but the password
    // question that opening the window asks.
    if (RxTrayIcon1)
        RxTrayIcon1->setContextMenu(LockUnit::IsWholeAppLocked() ? nullptr : TrayMenu);
    Actions->UpdateActionsState();
}

void TQuorvelMainForm::UpdateActionsState()
{
    Actions->UpdateActionsState();
}

void TQuorvelMainForm::InitToolBars()
{
    Actions->InitToolBars();
}

bool TQuorvelMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox1 && event->type() == QEvent::Paint && !actionsUpdateQueued_) {
        actionsUpdateQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            actionsUpdateQueued_ = false;
            if (!IsClosing())
                Actions->UpdateActionsState();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TQuorvelMainForm::RepaintDevice(const TMap &map, const TDevice &device, int addressIndex)
{
    PaintBox1->RepaintDevice(map, device, addressIndex);
}

void TQuorvelMainForm::RepaintDeviceWindow()
{
    PaintBox1->RepaintDeviceWindow();
}

void TQuorvelMainForm::MapSwitched(const QPoint &pos)
{
    PaintBox1->UpdateMaxPos();
    PaintBox1->SetScrollPosition(pos);
    PaintBox1->update();
}

QPoint TQuorvelMainForm::ScrollPosition() const
{
    return PaintBox1->ScrollPosition();
}

void TQuorvelMainForm::UpdateMapsTabs(const QList<TMapTab> &tabs)
{
    updatingTabs_ = true;
    while (TabControlMaps->count() > tabs.size())
        TabControlMaps->removeTab(TabControlMaps->count() - 1);
    tabPictures_.clear();
    for (int i = 0; i < tabs.size(); ++i) {
        if (i >= TabControlMaps->count())
            TabControlMaps->addTab(QString());
        TabControlMaps->setTabText(i, tabs[i].Caption);
        TabControlMaps->setTabData(i, tabs[i].SeqNo);
        // Unsaved changes are marked in the caption.
        const int picture = tabs[i].Picture % 3;
        TabControlMaps->setTabToolTip(i, picture == 2 ? Msg(QStringLiteral("ThereAreChanges")) : QString());
        tabPictures_ << tabs[i].Picture;
        if (tabs[i].Picture >= 3)
            TabControlMaps->setCurrentIndex(i);
    }
    updatingTabs_ = false;
}

void TQuorvelMainForm::SuperSelectDevice(TDevice *device, bool select)
{
    PaintBox1->SuperSelectDevice(device, select);
}

void TQuorvelMainForm::ShowViewEditMode(bool editMode)
{
    actViewEditMode->setChecked(editMode);
    actViewEditMode->setText(Msg(editMode ? QStringLiteral("SwitchToViewMode") : QStringLiteral("SwitchToEditMode")));
    Actions->UpdateActionsState();
}

void TQuorvelMainForm::UpdateRecentMaps(const QStringList &files)
{
    menuReopen->clear();
    menuReopen->menuAction()->setVisible(!files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        QString shown = DisplayFileName(files[i]);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *a = menuReopen->addAction(QStringLiteral("&%1: %2").arg(i).arg(shown));
        const QString file = files[i];
        connect(a, &QAction::triggered, this, [this, file] {
            if (running())
                core_->Load(file, true);
        });
    }
}

void TQuorvelMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TQuorvelMainForm::dropEvent(QDropEvent *event)
{
    if (!running())
        return;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        event->acceptProposedAction();
        const QString file = url.toLocalFile();
        // The drop ends before the map opens.
        QTimer::singleShot(0, this, [this, file] {
            if (running())
                core_->Load(file, true);
        });
        return;
    }
}

void TQuorvelMainForm::CreateTrayIcon()
{
    RxTrayIcon1 = new QSystemTrayIcon(this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    QAction *open = TrayMenu->addAction(QStringLiteral("Open Quorvel"));
    open->setObjectName(QStringLiteral("OpenQuorvel1"));
    TrayMenu->addSeparator();
    QAction *exit = TrayMenu->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("Exit2"));
    const auto show = [this] {
        if (core_ && !IsClosingOrNotStarted())
            core_->ShowAppMainForm();
    };
    connect(open, &QAction::triggered, this, show);
    connect(exit, &QAction::triggered, this, [this] {
        if (core_)
            core_->Exit2Click();
    });
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, [show](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            show();
    });
    RxTrayIcon1->setContextMenu(TrayMenu);
}

bool TQuorvelMainForm::TrayAvailable() const
{
    return RxTrayIcon1 != nullptr;
}

void TQuorvelMainForm::ShowTray(const TTrayModel &tray)
{
    if (!RxTrayIcon1)
        return;
    RxTrayIcon1->setToolTip(tray.Hint);
    // A list that keeps cycling goes on from the frame it shows.
    const qint64 key = (qint64(tray.List()) << 32) | tray.IntervalMs();
    trayPictures_ = tray.Pictures();
    if (tray.IntervalMs() > 0) {
        if (!trayFrames_.isActive() || key != trayPicturesKey_) {
            trayFrame_ = tray.Index();
            trayFrames_.start(tray.IntervalMs());
        }
    } else {
        trayFrames_.stop();
        trayFrame_ = tray.Index();
    }
    trayPicturesKey_ = key;
    // A picture the list does not hold leaves the icon as it was.
    if (trayFrame_ >= 0 && trayFrame_ < trayPictures_.size())
        RxTrayIcon1->setIcon(QIcon(QPixmap::fromImage(trayPictures_[trayFrame_])));
    RxTrayIcon1->setVisible(tray.Visible());
}

void TQuorvelMainForm::TrayFrameTimer()
{
    if (!RxTrayIcon1 || trayPictures_.isEmpty())
        return;
    trayFrame_ = (trayFrame_ + 1) % int(trayPictures_.size());
    RxTrayIcon1->setIcon(QIcon(QPixmap::fromImage(trayPictures_[trayFrame_])));
}

void TQuorvelMainForm::ShowBalloon(const QString &title, const QString &text)
{
    if (RxTrayIcon1)
        RxTrayIcon1->showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

void TQuorvelMainForm::ShowShareWatcher()
{
    // The alert comes from inside the watcher's merge; the window, which is
    // modal, opens once that has returned.
    QTimer::singleShot(0, this, [this] {
        if (running())
            SharewickDialogs::ShowWatcher(this);
    });
}

void TQuorvelMainForm::HideToTray()
{
    everShown_ = true;
    hide();
}

void TQuorvelMainForm::SetTitle(const QString &title)
{
    setWindowTitle(title);
}

void TQuorvelMainForm::ArmStatusTimer(bool on)
{
    TimerCheck.stop();
    if (on)
        TimerCheck.start(500);
}

void TQuorvelMainForm::TimerCheckTimer()
{
    if (!core_ || IsClosingOrNotStarted())
        return;
    // Dialogs dragged off the screen come back far enough to be grabbed.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || w->windowState() != Qt::WindowNoState)
            continue;
        const QRect frame = w->frameGeometry();
        QPoint to = frame.topLeft();
        if (frame.right() < 50)
            to.setX(50 - frame.width());
        if (frame.top() < -16)
            to.setY(-16);
        if (to != frame.topLeft())
            w->move(to);
    }
    CountsPanel->setText(core_->StatusCountsText());
    TimePanel->setText(core_->TimeToNextCycleText());
    // Connections that hold a maps-server lock are kept alive.
    MapsServer::NoopAll();
    // The hints in the language chosen since the window was made.
    for (QLabel *panel : {PositionPanel, CountsPanel, TimePanel}) {
        const QString hint = Msg(panel->property(kHintKey).toString());
        if (panel->toolTip() != hint)
            panel->setToolTip(hint);
    }
}

void TQuorvelMainForm::InitErrorIndicator()
{
    AttachErrorIndicator(ErrorIndicator);
}

void TQuorvelMainForm::DestroyErrorIndicator()
{
    ErrorsUnit::Destroy();
}

QStringList TQuorvelMainForm::CurrentLngList()
{
    return GetCurrentLngList(this);
}

void TQuorvelMainForm::ShowAppMainForm()
{
    everShown_ = true;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TQuorvelMainForm::MinimizeMainForm()
{
    everShown_ = true;
    showMinimized();
}

void TQuorvelMainForm::Status(const QString &text)
{
    StatusPanel->setText(text);
}

void TQuorvelMainForm::SetMapCaption(const QString &fileName)
{
    setWindowTitle(MainTitle(fileName));
}

bool TQuorvelMainForm::CloseWindow()
{
    close();
    return true;
}

void TQuorvelMainForm::DismissModals()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // A dialog may refuse to close; never loop on it.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == this || !modal->close())
            break;
    }
}

void TQuorvelMainForm::ApplyPlacement(const TFormPlacement &placement)
{
    ::ApplyPlacement(placement, this);
}

void TQuorvelMainForm::ReadPlacement(TFormPlacement &placement)
{
    // A window that never showed has only its built-in size: the record read
    // at start stays.
    if (everShown_)
        ::ReadPlacement(placement, this);
}

void TQuorvelMainForm::closeEvent(QCloseEvent *event)
{
    if (!core_ || core_->FormCloseQuery()) {
        // Only a layout the user changed is written.
        if (core_)
            Actions->SaveToolBarIfChanged();
        event->accept();
    }
    else
        event->ignore();
}

// --- headless view ----------------------------------------------------------

void TNullMainView::InitErrorIndicator()
{
    AttachErrorIndicator(nullptr);
}

void TNullMainView::DestroyErrorIndicator()
{
    ErrorsUnit::Destroy();
}

QStringList TNullMainView::CurrentLngList()
{
    return GetCurrentLngList(nullptr);
}

void TNullMainView::Status(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void TNullMainView::SetMapCaption(const QString &fileName)
{
    std::fprintf(stderr, "Map: %s\n", qPrintable(DisplayFileName(fileName)));
}

void TNullMainView::DeviceStateChanged(const TDevice &device, int addressIndex)
{
    std::fprintf(stderr, "%s\n", StateChangeText(device, addressIndex).toUtf8().constData());
}
