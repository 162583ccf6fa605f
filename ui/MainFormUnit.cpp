/*
 * The program's main window and a headless view that writes to standard error, both serving the
 * core that SetCore hands over. TQuorvelMainForm builds the map tab bar over a scrolling map view,
 * a status bar with drawn pictures and an animated error indicator, and a tray icon and menu, and
 * it lets TMainActions own the menus, tool bars and command dispatch. User input reaches the core
 * through callbacks guarded by running(), and the core calls back to refresh tabs, captions, tray,
 * status and placement. Four timers drive the status panels, the tray frames, the error frames and
 * the map animation. TNullMainView turns status, captions and device state changes into log lines
 * that are gathered and written in batches.
 */
#include "MainFormUnit.h"
#include "DebugUnit.h"

#include "ActionHandlers.h"
#include "ActionsUnit.h"
#include "ClipboardUnit.h"
#include "Config.h"
#include "ErrorsForm.h"
#include "ErrorsUnit.h"
#include "FormPlacementUnit.h"
#include "FormTextsUnit.h"
#include "GrObjectsUnit.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "LineEnds.h"
#include "MainActions.h"
#include "MapEditing.h"
#include "MapView.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "MyFileUnit.h"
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
#include "TraceRoutePanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

// --- desktop window ---------------------------------------------------------

namespace {
// The animation timer's period: the shortest time a picture's frame shows.
constexpr int kAnimateMs = 90;
// The message key of a status panel's hint.
constexpr char kHintKey[] = "hintKey";

// A status panel with its picture 1 pixel in from the left, the text 8
// pixels right of it.
class TPicturePanel : public QLabel
{
public:
    // The indent of 1 + width + 8 puts the text 8 pixels right of the picture drawn at x = 1; a
    // 16-pixel picture gives an indent of 25.
    TPicturePanel(const QPixmap &picture, QWidget *parent) : QLabel(parent), picture_(picture)
    {
        setIndent(1 + picture.width() + 8);
    }

protected:
    // The label paints its text first, then the picture goes into the indent area at x = 1.
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter p(this);
        // Vertically centred: in a 22-pixel panel a 16-pixel picture is drawn at y = 3.
        p.drawPixmap(1, (height() - picture_.height()) / 2, picture_);
    }

private:
    QPixmap picture_;
};

// Chooses which of the three status-panel pictures panelPicture paints.
enum class TPanelPicture { Position, Counts, Time };

// The pictures of panels 1 to 3: the mouse pointer, the devices, a clock.
QPixmap panelPicture(TPanelPicture which)
{
    // Each picture is 16 by 16 on a transparent background, the width the panels' minimum width
    // allows for.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 100);
    switch (which) {
    case TPanelPicture::Position: {
        // Seven corners of an arrow pointer, filled white with a black outline.
        const QPointF arrow[] = {{3, 1}, {3, 13}, {6, 10}, {8.5, 15}, {10.5, 14}, {8, 9}, {12, 9}};
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(arrow, 7);
        break;
    }
    // A screen on a stand, with a green dot in its upper right corner.
    case TPanelPicture::Counts:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(120, 170, 230));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
        p.setBrush(ink);
        p.drawRect(QRectF(6.5, 11.5, 3, 2));
        p.drawRect(QRectF(4.5, 13.5, 7, 1));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 180, 75));
        p.drawEllipse(QRectF(10, 4, 3, 3));
        break;
    // A clock face with two hands running from the centre at (8, 8).
    case TPanelPicture::Time:
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(250, 250, 235));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    // The painter has to be finished before the image is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(image);
}
} // namespace

// No core exists yet while the widgets are built, so every callback that reaches core_ checks
// running(), which stays false until SetCore has been called and the program has started.
TQuorvelMainForm::TQuorvelMainForm(QWidget *parent) : QMainWindow(parent)
{
    Trace("MFU.TQMF.FormCreate");
    setObjectName(QStringLiteral("QuorvelMainForm"));
    setWindowTitle(MainTitle(QString()));
    // The window shows the tray's quiet picture.
    setWindowIcon(QIcon(QPixmap::fromImage(TrayPictures::StatePicture(0))));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each tab's data holds the map's sequence number, and that number, not the tab index, is what
    // the core is given.
    TabControlMaps = new QTabBar(central);
    TabControlMaps->setObjectName(QStringLiteral("TabControlMaps"));
    TabControlMaps->setTabsClosable(true);
    TabControlMaps->setExpanding(false);
    TabControlMaps->setDocumentMode(true);
    layout->addWidget(TabControlMaps);
    ScrollBox1 = new QScrollArea(central);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The map view keeps the size it sets for itself, and the scroll area scrolls over it.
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
    // Changes that UpdateMapsTabs itself makes are not reported, so the core is not told about a
    // switch it ordered; index is -1 once the last tab is gone.
    connect(TabControlMaps, &QTabBar::currentChanged, this, [this](int index) {
        Trace("MFU.TQMF.TabControlMapsChange");
        if (!updatingTabs_ && running() && index >= 0)
            core_->TabChanged(TabControlMaps->tabData(index).toInt());
    });
    connect(TabControlMaps, &QTabBar::tabCloseRequested, this, [this](int index) {
        Trace("MFU.TQMF.TabControlMapsClose");
        if (running())
            core_->CloseMapOfTab(TabControlMaps->tabData(index).toInt());
    });
    TabControlMaps->setIconSize(QSize(16, 16));
    // A right-button release on a tab opens menuTabs, through eventFilter and
    // TabControlMapsMouseUp.
    TabControlMaps->installEventFilter(this);
    menuTabs = new QMenu(this);
    menuTabs->setObjectName(QStringLiteral("menuTabs"));
    // Closes the map whose tab was right-clicked, which is remembered in menuTabSeqNo_.
    menuCloseMap = menuTabs->addAction(QStringLiteral("&Close"), this, &TQuorvelMainForm::menuCloseMapClick);
    menuCloseMap->setObjectName(QStringLiteral("menuCloseMap"));
    setAcceptDrops(true);
    // Needs PaintBox1 to exist already, since the actions take it as the widget whose keys they
    // serve.
    CreateActions();
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    ErrorIndicator = new QLabel(this);
    ErrorIndicator->setObjectName(QStringLiteral("ErrorIndicator"));
    // The status bar shows the program's state; its hints are messages.
    SetDataTexts(StatusPanel);
    SetDataTexts(ErrorIndicator);
    // Hidden until an error is added; a click shows the list.
    errorPictures_ = ErrorIndicatorPictures();
    ErrorIndicator->setPixmap(errorPictures_.value(0));
    ErrorIndicator->setCursor(Qt::PointingHandCursor);
    ErrorIndicator->setVisible(false);
    // The filter starts the frames when the indicator is shown, stops them when it is hidden, and
    // turns a left click into the error list.
    ErrorIndicator->installEventFilter(this);
    // Eight frames at 120 ms make one swell of the glow last about a second.
    errorFrames_.setInterval(120);
    connect(&errorFrames_, &QTimer::timeout, this, &TQuorvelMainForm::ErrorFrameTimer);
    statusBar()->addWidget(StatusPanel, 1);
    // Each right-hand panel is as wide as its widest text and a picture.
    const struct {
        QLabel *&panel;
        const char *name;
        const char *widest;
        const char *hint;
        TPanelPicture picture;
    } panels[] = {
        {PositionPanel, "PositionPanel", "(1024:1024)", "StatusBarPosHint", TPanelPicture::Position},
        {CountsPanel, "CountsPanel", "999/999/999", "StatusBarHint1", TPanelPicture::Counts},
        {TimePanel, "TimePanel", "99:99:99", "StatusBarHint2", TPanelPicture::Time},
    };
    for (const auto &p : panels) {
        p.panel = new TPicturePanel(panelPicture(p.picture), this);
        p.panel->setObjectName(QLatin1String(p.name));
        // The widest sample text plus 32 pixels, room for the 25-pixel indent of a 16-pixel
        // picture and a margin.
        p.panel->setMinimumWidth(p.panel->fontMetrics().horizontalAdvance(QLatin1String(p.widest)) + 16 + 16);
        // Only the message key is stored; TimerCheckTimer turns it into the tooltip in the current
        // language.
        p.panel->setProperty(kHintKey, QLatin1String(p.hint));
        SetDataTexts(p.panel);
        statusBar()->addPermanentWidget(p.panel);
    }
    statusBar()->addPermanentWidget(ErrorIndicator);
    TimerCheck.setObjectName(QStringLiteral("TimerCheck"));
    // TimerCheck is only connected here; ArmStatusTimer starts and stops it.
    connect(&TimerCheck, &QTimer::timeout, this, &TQuorvelMainForm::TimerCheckTimer);
    connect(&trayFrames_, &QTimer::timeout, this, &TQuorvelMainForm::TrayFrameTimer);
    // Map picture animation: armed by SetAnimated while the map is on screen.
    timerAnimate.setObjectName(QStringLiteral("timerAnimate"));
    connect(&timerAnimate, &QTimer::timeout, this, &TQuorvelMainForm::timerAnimateTimer);
    // The tray menu is always made, but the icon only when the desktop has a tray; TrayAvailable
    // reports which case applies.
    CreateTrayMenu();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        CreateTrayIcon();
    resize(800, 600);
}

QList<QPixmap> ErrorIndicatorPictures()
{
    // A red badge with a white exclamation mark whose glow swells and fades.
    constexpr int kFrames = 8;
    constexpr int kSize = 18;
    QList<QPixmap> frames;
    for (int i = 0; i < kFrames; ++i) {
        // The swell runs 0 → 0.5 → 1 → 0.5 over the eight frames: i = 0 gives 0, i = 2 gives 0.5,
        // i = 4 gives 1, and i = 6 gives 0.5 again.
        const double swell = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFrames);
        QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The glow's alpha follows the swell from 40 up to 150 at i = 4.
        p.setBrush(QColor(255, 90, 60, int(40 + 110 * swell)));
        p.drawEllipse(QRectF(0, 0, kSize, kSize));
        // The gradient centre sits up and to the left of the badge's centre, which gives the badge
        // a highlight.
        QRadialGradient badge(QPointF(7, 6), 9);
        badge.setColorAt(0, QColor(240, 70, 55));
        badge.setColorAt(1, QColor(170, 15, 10));
        p.setBrush(badge);
        p.setPen(QPen(QColor(120, 0, 0), 0.8));
        // The badge is inset 2.5 pixels, so the glow circle drawn behind it shows as a ring.
        p.drawEllipse(QRectF(2.5, 2.5, kSize - 5, kSize - 5));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(8, 5, 2, 6), 1, 1);
        p.drawEllipse(QRectF(8, 11.8, 2, 2));
        p.end();
        frames << QPixmap::fromImage(image);
    }
    return frames;
}

// The guard used by every widget callback: a core is set and the program is neither closing nor
// still starting.
bool TQuorvelMainForm::running() const
{
    return core_ && !IsClosingOrNotStarted();
}

void TQuorvelMainForm::CreateActions()
{
    // The map keeps the focus, so that its keys (Tab, Del) reach it.
    PaintBox1->setFocusPolicy(Qt::StrongFocus);
    // The Running and Paused lambdas read core_ only when called, so they already work before
    // SetCore; with no core, Paused gives false.
    Actions = new TMainActions(this, PaintBox1);
    Actions->Running = [this] { return running(); };
    Actions->Paused = [this] { return core_ && core_->Paused(); };
    FileMenu = Actions->Menu(QStringLiteral("File"));
    menuReopen = Actions->Menu(QStringLiteral("menuReopen"));
    // The Reopen sub-menu stays hidden until UpdateRecentMaps receives at least one file.
    menuReopen->menuAction()->setVisible(false);
    actViewEditMode = Actions->GetActionByName(QStringLiteral("actViewEditMode"));
    // The commands follow every repaint of the map.
    PaintBox1->installEventFilter(this);
    Actions->UpdateActionsState();
}

// With a null core no handlers are installed, yet TMapEditing is still made and receives the null
// core.
void TQuorvelMainForm::SetCore(TQuorvelMainCore *core)
{
    core_ = core;
    // Without a core the window is made only for its texts, perhaps beside
    // the running one: it takes over none of the commands.
    if (core)
        InstallCoreHandlers();
    Editing = new TMapEditing(this, core);
}

// Editing is deleted by hand here so that it goes before QObject deletes the child widgets.
TQuorvelMainForm::~TQuorvelMainForm()
{
    // The map editing filters the map view's events and reaches into this
    // window: it goes while the window is whole, before the children.
    delete Editing;
    Editing = nullptr;
}

// The lambdas call core_ without checking it; they run only through the actions' dispatcher, which
// refuses commands while the program is not running. The scope that holds them goes away with the
// window.
void TQuorvelMainForm::InstallCoreHandlers()
{
    ActionsUnit::THandlerScope &h = Actions->Handlers();
    h.Set(QStringLiteral("actNew"), [this] {
        core_->NewProject();
        core_->Cycle().Reset();
    });
    h.Set(QStringLiteral("actOpen"), [this] { core_->Open(); });
    // The status line leaves "Saving..." whatever the save's outcome.
    h.Set(QStringLiteral("actSave"), [this] {
        core_->Save();
        core_->Cycle().Reset();
    });
    h.Set(QStringLiteral("actSaveAs"), [this] {
        core_->SaveAs();
        core_->Cycle().Reset();
    });
    h.Set(QStringLiteral("actCloseMap"), [this] { core_->actCloseMapExecute(); });
    h.Set(QStringLiteral("actCloseAllMaps"), [this] { core_->actCloseAllMapsExecute(); });
    h.Set(QStringLiteral("actViewEditMode"), [this] { core_->actViewEditModeExecute(); });
    h.Set(QStringLiteral("actExit"), [this] { core_->actExitExecute(); });
    // Copy, Paste and Pause do nothing unless LockUnit::CheckCanClose allows them; Copy does not
    // use the core, so it captures nothing.
    h.Set(QStringLiteral("actCopy"), [] {
        if (LockUnit::CheckCanClose())
            ClipboardUnit::CopyToClipboard(false);
    });
    h.Set(QStringLiteral("actPaste"), [this] {
        if (!LockUnit::CheckCanClose())
            return;
        ClipboardUnit::PasteFromClipboard();
        // After a paste, the map size, the tabs and the command states are refreshed.
        MapEdited();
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
    // When unlocked, the lock wizard runs; when locked, the password question is given the stored
    // password in its hex form, and only a correct answer clears the lock and refreshes the tray
    // and the commands.
    h.Set(QStringLiteral("actLock"), [this] {
        LockUnit::TLockState &state = LockUnit::State();
        if (!state.Locked) {
            // A finished wizard tells the window through the lock's hook;
            // the whole program locked hides the window behind the password
            // at once.
            if (LockUnit::Lock())
                core_->CheckLockWholeApp();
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
        // The report's file name from the options, expanded against the program's path.
        const QString file = ExpandProgramPath(NotificationUnit::Options().HTMLFile);
        QString error;
        // A report on a server is opened from a private copy: its address
        // holds the password, which another program's arguments would show.
        QString toOpen = file;
        // Generation must succeed first; for a server path the fetch must succeed as well.
        // Whichever step fails leaves its message in error, which is then added to the error list.
        if (NotificationLogUnit::GenerateReport(file, error) &&
            (!IsFTPPath(file) || FetchToPrivateFile(file, toOpen, error)))
            OpenDocument(toOpen, true);
        else
            AddError(error);
    });
    h.Set(QStringLiteral("actClearLogFile"), [] {
        if (UiHost().AskYesNo(Msg(QStringLiteral("ClearLogFileConfirm"))))
            NotificationLogUnit::ClearLog();
    });
    h.Set(QStringLiteral("actCustomize"), [this] { TToolBarCfgForm::Execute(Actions, this); });
}

// Sets the status to "Finding", then asks for the text, pre-filled with the last search and
// captioned with the command's text without its & accelerator. On OK the text is stored, the
// current map's selection is cleared and the core searches. The cycle reset and the repaint run on
// Cancel too.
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

// Updates the map view's extent first, then repaints the map, rebuilds the tabs from the core and
// refreshes the command states.
void TQuorvelMainForm::MapEdited()
{
    PaintBox1->UpdateMaxPos();
    PaintBox1->RepaintDeviceWindow();
    UpdateMapsTabs(core_->MapTabs());
    Actions->UpdateActionsState();
}

// Lock captions are updated first, then the tray menu, then the enabled states, which depend on
// the new lock state.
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
    if (watched == ErrorIndicator) {
        switch (event->type()) {
        case QEvent::Show:
            // Each showing restarts the animation at the first frame.
            errorFrame_ = 0;
            errorFrames_.start();
            break;
        case QEvent::Hide:
            errorFrames_.stop();
            break;
        case QEvent::MouseButtonRelease:
            // The click is consumed only when the list is actually shown; otherwise it passes on
            // to the label.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && running()) {
                ShowErrors();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // The tab bar still receives the release, since this branch does not return.
    if (watched == TabControlMaps && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        TabControlMapsMouseUp(mouse->button(), mouse->position().toPoint());
    }
    // Many paints before control returns to the event loop queue only one update; the flag is
    // cleared in the queued call, and that call skips the update once closing has begun.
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
    // The new map's extent is set before the remembered scroll position, so the position applies
    // to the map that is now shown.
    PaintBox1->UpdateMaxPos();
    PaintBox1->SetScrollPosition(pos);
    PaintBox1->update();
}

QPoint TQuorvelMainForm::ScrollPosition() const
{
    return PaintBox1->ScrollPosition();
}

// Existing tabs are reused: extra ones are removed from the end and missing ones appended.
// updatingTabs_ keeps currentChanged from reaching the core while this runs.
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
        // Unsaved changes are marked by the picture and the tooltip.
        const int picture = tabs[i].Picture % 3;
        TabControlMaps->setTabToolTip(i, picture == 2 ? Msg(QStringLiteral("ThereAreChanges")) : QString());
        tabPictures_ << tabs[i].Picture;
        if (tabs[i].Picture >= 3)
            TabControlMaps->setCurrentIndex(i);
    }
    UpdateMapsImages();
    updatingTabs_ = false;
}

void TQuorvelMainForm::UpdateMapsImages()
{
    for (int i = 0; i < TabControlMaps->count() && i < tabPictures_.size(); ++i) {
        // Values are clamped to 0..5, one for each MapTab image file.
        const int picture = std::clamp(tabPictures_[i], 0, 5);
        TabControlMaps->setTabIcon(
            i, QIcon(ExpandProgramPath(QStringLiteral("Images/Actions/16/MapTab%1.png").arg(picture))));
    }
}

void TQuorvelMainForm::TabControlMapsMouseUp(Qt::MouseButton button, const QPoint &pos)
{
    Trace("MFU.TQMF.TabControlMapsMouseUp");
    const int index = TabControlMaps->tabAt(pos);
    // Only a right-button release over a tab counts; tabAt gives -1 outside the tabs.
    if (button != Qt::RightButton || index < 0)
        return;
    // The sequence number is kept because the tabs may be rebuilt while the menu is open.
    menuTabSeqNo_ = TabControlMaps->tabData(index).toInt();
    menuTabs->popup(TabControlMaps->mapToGlobal(pos));
}

void TQuorvelMainForm::menuCloseMapClick()
{
    Trace("MFU.TQMF.menuCloseMapClick");
    if (running() && menuTabSeqNo_ >= 0)
        core_->CloseMapOfTab(menuTabSeqNo_);
}

void TQuorvelMainForm::SuperSelectDevice(TDevice *device, bool select)
{
    PaintBox1->SuperSelectDevice(device, select);
}

// The check mark and the caption follow the mode, and the menus and commands tied to edit mode are
// refreshed.
void TQuorvelMainForm::ShowViewEditMode(bool editMode)
{
    actViewEditMode->setChecked(editMode);
    actViewEditMode->setText(Msg(editMode ? QStringLiteral("SwitchToViewMode") : QStringLiteral("SwitchToEditMode")));
    Actions->UpdateActionsState();
}

// The menu is rebuilt from scratch on each call, with items "&0: name", "&1: name" and so on,
// where the index is the accelerator digit.
void TQuorvelMainForm::UpdateRecentMaps(const QStringList &files)
{
    menuReopen->clear();
    menuReopen->menuAction()->setVisible(!files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        QString shown = DisplayFileName(files[i]);
        // Doubling & keeps names like "R&D.map" from gaining an accelerator: they become
        // "R&&D.map" and show as written.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *a = menuReopen->addAction(QStringLiteral("&%1: %2").arg(i).arg(shown));
        const QString file = files[i];
        // Each item captures its own file name by value, so clearing and refilling the menu later
        // leaves no dangling reference.
        connect(a, &QAction::triggered, this, [this, file] {
            Trace("MFU.TQMF.menuReopenClick");
            if (running())
                core_->Load(file, true);
        });
    }
}

void TQuorvelMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry URLs are accepted; what they point to is checked on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TQuorvelMainForm::dropEvent(QDropEvent *event)
{
    Trace("MFU.TQMF.FormDragDrop");
    if (!running())
        return;
    // Non-local URLs are skipped; only the first local file is opened and any others are ignored.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        event->acceptProposedAction();
        const QString file = url.toLocalFile();
        // The drop ends before the map opens.
        QTimer::singleShot(0, this, [this, file] {
            // running() is checked again because closing may have begun before the queued call
            // runs.
            if (running())
                core_->Load(file, true);
        });
        return;
    }
}

// The menu is made whatever the desktop offers, so that a language file
// carries its texts written with a tray or without one.
void TQuorvelMainForm::CreateTrayMenu()
{
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    QAction *open = TrayMenu->addAction(QStringLiteral("Open Quorvel"));
    open->setObjectName(QStringLiteral("OpenQuorvel1"));
    TrayMenu->addSeparator();
    QAction *exit = TrayMenu->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("Exit2"));
    // The same test as running(); Exit below needs only a core, so it also works while closing or
    // before the start.
    const auto show = [this] {
        Trace("MFU.TQMF.OpenQuorvel1Click");
        if (core_ && !IsClosingOrNotStarted())
            core_->ShowAppMainForm();
    };
    connect(open, &QAction::triggered, this, show);
    connect(exit, &QAction::triggered, this, [this] {
        Trace("MFU.TQMF.Exit2Click");
        if (core_)
            core_->Exit2Click();
    });
}

void TQuorvelMainForm::CreateTrayIcon()
{
    // A second call keeps the existing icon.
    if (RxTrayIcon1)
        return;
    RxTrayIcon1 = new QSystemTrayIcon(this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
    // A click on the icon does what the menu's first command does.
    QAction *open = TrayMenu->actions().constFirst();
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, [open](QSystemTrayIcon::ActivationReason reason) {
        Trace("MFU.TQMF.RxTrayIcon1Click");
        // A single click or a double click opens the window; the context click is left to the
        // tray's menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            open->trigger();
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
        // The cycling restarts at the model's index only when the timer is idle or the list or
        // interval has changed; otherwise it continues from the frame now shown.
        if (!trayFrames_.isActive() || key != trayPicturesKey_) {
            trayFrame_ = tray.Index();
            trayFrames_.start(tray.IntervalMs());
        }
    } else {
        // An interval of 0 or less means a still picture, the one at the model's index.
        trayFrames_.stop();
        trayFrame_ = tray.Index();
    }
    trayPicturesKey_ = key;
    // A picture the list does not hold leaves the icon as it was.
    if (trayFrame_ >= 0 && trayFrame_ < trayPictures_.size())
        RxTrayIcon1->setIcon(QIcon(QPixmap::fromImage(trayPictures_[trayFrame_])));
    RxTrayIcon1->setVisible(tray.Visible());
}

void TQuorvelMainForm::ErrorFrameTimer()
{
    Trace("MFU.TQMF.ErrorFrameTimer");
    // With no frames, skipping here avoids a modulo by zero.
    if (errorPictures_.isEmpty())
        return;
    // Steps 0, 1, …, 7 and back to 0.
    errorFrame_ = (errorFrame_ + 1) % int(errorPictures_.size());
    ErrorIndicator->setPixmap(errorPictures_[errorFrame_]);
}

void TQuorvelMainForm::changeEvent(QEvent *event)
{
    Trace("MFU.TQMF.changeEvent");
    QMainWindow::changeEvent(event);
    // Only window state changes made by the user are acted on; while this method's own calls
    // change the state, changingState_ keeps the change they cause from being handled again.
    if (event->type() != QEvent::WindowStateChange || changingState_ || !running())
        return;
    // The title bar's minimise button, and the task bar's restore.
    changingState_ = true;
    if (isMinimized() && !core_->Hidden())
        core_->MinimizeMainForm();
    else if (!isMinimized() && isVisible() && core_->Hidden())
        core_->ShowAppMainForm();
    changingState_ = false;
}

void TQuorvelMainForm::keyPressEvent(QKeyEvent *event)
{
    Trace("MFU.TQMF.FormKeyDown");
    // The base class runs first; Esc then minimises only when the MinimizeByESC option is on.
    QMainWindow::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape && running() && Config::Values().MinimizeByESC) {
        core_->MinimizeMainForm();
        event->accept();
    }
}

void TQuorvelMainForm::TrayFrameTimer()
{
    Trace("MFU.TQMF.TrayFrameTimer");
    // The frame index wraps over the current list; an empty list or a missing icon leaves the
    // picture as it was.
    if (!RxTrayIcon1 || trayPictures_.isEmpty())
        return;
    trayFrame_ = (trayFrame_ + 1) % int(trayPictures_.size());
    RxTrayIcon1->setIcon(QIcon(QPixmap::fromImage(trayPictures_[trayFrame_])));
}

void TQuorvelMainForm::ShowBalloon(const QString &title, const QString &text)
{
    // The balloon is shown for 10 seconds, and only when there is a tray icon.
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
    SetAnimated(false);
    // everShown_ makes ReadPlacement record the geometry at close.
    everShown_ = true;
    hide();
}

void TQuorvelMainForm::SetTitle(const QString &title)
{
    setWindowTitle(title);
}

void TQuorvelMainForm::ArmStatusTimer(bool on)
{
    // Stopping first means repeated arming restarts the 500 ms period instead of being ignored.
    TimerCheck.stop();
    if (on)
        TimerCheck.start(500);
}

void TQuorvelMainForm::TimerCheckTimer()
{
    Trace("MFU.TQMF.TimerCheckTimer");
    if (!core_ || IsClosingOrNotStarted())
        return;
    // Dialogs dragged off the screen come back far enough to be grabbed.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only other visible top-level windows in the normal state are moved; maximised and
        // minimised ones are left alone.
        if (w == this || !w->isVisible() || w->windowState() != Qt::WindowNoState)
            continue;
        const QRect frame = w->frameGeometry();
        QPoint to = frame.topLeft();
        // A window whose right edge is left of x = 50 is moved so that its right edge is at x =
        // 49: a 300-pixel-wide window goes to x = -250.
        if (frame.right() < 50)
            to.setX(50 - frame.width());
        // A title bar dragged more than 16 pixels above the screen top comes back to y = -16.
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
        // The tooltip is set only when it differs, so the 500 ms tick does not reset it each time.
        const QString hint = Msg(panel->property(kHintKey).toString());
        if (panel->toolTip() != hint)
            panel->setToolTip(hint);
    }
    // Errors often come before the language is chosen.
    if (const QString hint = ErrorIndicatorHint(); ErrorIndicator->toolTip() != hint)
        ErrorIndicator->setToolTip(hint);
}

// SetAnimated(true) arms the timer only when no trace route is shown and the core is not hidden; a
// timer that is already running is left alone so its ticks keep their spacing.
void TQuorvelMainForm::SetAnimated(bool on)
{
    // The map holds still under a shown trace route, and while nobody sees it.
    const bool traceShown = Editing && Editing->TraceRoute() && !Editing->TraceRoute()->isHidden();
    if (on && !traceShown && !(core_ && core_->Hidden())) {
        if (!timerAnimate.isActive())
            timerAnimate.start(kAnimateMs);
    } else {
        timerAnimate.stop();
    }
}

void TQuorvelMainForm::timerAnimateTimer()
{
    Trace("MFU.TQMF.timerAnimateTimer");
    if (!running()) {
        // Nothing is drawn any more once closing has begun.
        if (IsClosing())
            timerAnimate.stop();
        return;
    }
    // The next tick is counted from the end of this one, so a slow paint
    // never piles ticks up.
    timerAnimate.stop();
    // AnimationClock, when set, supplies the time; otherwise it is the steady clock in
    // milliseconds cut to 32 bits, which wraps about every 49.7 days.
    const quint32 now = AnimationClock ? AnimationClock()
                                       : quint32(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count());
    PaintBox1->AnimateStep(now);
    timerAnimate.start(kAnimateMs);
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
    return GetCurrentLngList();
}

// A minimised window is restored with showNormal; raise and activateWindow then bring it to the
// front.
void TQuorvelMainForm::ShowAppMainForm()
{
    everShown_ = true;
    SetAnimated(true);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TQuorvelMainForm::MinimizeMainForm()
{
    SetAnimated(false);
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
    // Open pop-up menus are closed first, one by one, until none is left.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // A dialog may refuse to close; never loop on it.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        // The loop stops when no modal is left, when this window is itself the modal one, or when
        // a dialog refuses to close; at most 16 dialogs are closed.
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
    Trace("MFU.TQMF.FormClose");
    // Without a core the window closes at once and the tool-bar layout is not saved; with a core,
    // a refusal from FormCloseQuery keeps the window open.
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

namespace {

// The headless log on standard error. A cycle reports thousands of devices
// in one go: their lines gather here and are written together once the
// batch of results has been handled, not with one write each. Every line
// goes through here, so the log keeps its order.
QByteArray &pendingLog()
{
    // One buffer shared by every headless log line, so lines keep the order in which they were
    // logged.
    static QByteArray pending;
    return pending;
}

void flushLog()
{
    QByteArray &pending = pendingLog();
    if (pending.isEmpty())
        return;
    // The raw bytes are written unchanged, flushed, and the buffer emptied.
    std::fwrite(pending.constData(), 1, size_t(pending.size()), stderr);
    std::fflush(stderr);
    pending.clear();
}

void logLine(const QByteArray &line)
{
    QByteArray &pending = pendingLog();
    // What is still waiting when the program ends is written then.
    static const bool atExit = std::atexit(flushLog) == 0;
    Q_UNUSED(atExit);
    const bool first = pending.isEmpty();
    pending += line;
    pending += '\n';
    // Before or after the application object exists, each line is written at once. Otherwise only
    // the first line of a batch queues a flush, so 3000 state changes logged in one go lead to a
    // single queued call and a single write.
    if (!QCoreApplication::instance())
        flushLog();
    else if (first)
        QMetaObject::invokeMethod(QCoreApplication::instance(), flushLog, Qt::QueuedConnection);
}

} // namespace

void TNullMainView::InitErrorIndicator()
{
    // The headless view has no widget, so the error list is attached to nothing.
    AttachErrorIndicator(nullptr);
}

void TNullMainView::DestroyErrorIndicator()
{
    ErrorsUnit::Destroy();
}

QStringList TNullMainView::CurrentLngList()
{
    return GetCurrentLngList();
}

void TNullMainView::Status(const QString &text)
{
    logLine(PlatformLines(text));
}

void TNullMainView::SetMapCaption(const QString &fileName)
{
    // The file name goes into the log in the local 8-bit encoding, while device state changes go
    // in as UTF-8.
    logLine("Map: " + DisplayFileName(fileName).toLocal8Bit());
}

void TNullMainView::DeviceStateChanged(const TDevice &device, int addressIndex)
{
    logLine(StateChangeText(device, addressIndex).toUtf8());
}
