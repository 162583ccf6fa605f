#pragma once
// The desktop main window and the window-less view of headless runs. The work
// itself is done by TQuorvelMainCore; these only show it.
#include "MainCore.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>

class QLabel;
class QMenu;
class QScrollArea;
class QSystemTrayIcon;
class QTabBar;
class TMainActions;
class TMapEditing;
class TMapView;

class TQuorvelMainForm : public QMainWindow, public IMainView
{
    Q_OBJECT
public:
    explicit TQuorvelMainForm(QWidget *parent = nullptr);
    ~TQuorvelMainForm() override;
    // The core is given after construction: it is made with this view.
    // nullptr makes a window only for its texts, which installs no command
    // and no join, so that it may stand beside the running window.
    void SetCore(TQuorvelMainCore *core);

    // Status bar panels: 0 the status text, 1 the mouse position on the
    // map, 2 the device counts, 3 the time to the next cycle.
    QLabel *StatusPanel = nullptr;
    QLabel *PositionPanel = nullptr;
    QLabel *CountsPanel = nullptr;
    QLabel *TimePanel = nullptr;
    QLabel *ErrorIndicator = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    TMapView *PaintBox1 = nullptr;
    // One tab per open map; each tab's data is its map's sequence number.
    QTabBar *TabControlMaps = nullptr;
    // The tab pop-up menu, opened by a right click on a tab, and its Close.
    QMenu *menuTabs = nullptr;
    QAction *menuCloseMap = nullptr;
    QMenu *FileMenu = nullptr;
    QMenu *menuReopen = nullptr;
    QAction *actViewEditMode = nullptr;
    // Every command with the main menu and the tool bars.
    TMainActions *Actions = nullptr;
    // Mouse and keyboard editing, the pop-up menus and the trace-route
    // panel; made with the core.
    TMapEditing *Editing = nullptr;
    // The icon only where the desktop has a tray; its menu always.
    QSystemTrayIcon *RxTrayIcon1 = nullptr;
    QMenu *TrayMenu = nullptr;
    // Made at start where the desktop has a tray; a second call does nothing.
    void CreateTrayIcon();
    QTimer TimerCheck;
    // The device pictures' animation: 90 ms while on, stopped otherwise.
    QTimer timerAnimate;
    // The animation's clock in ms (any origin); the system's steady clock
    // when not set.
    std::function<quint32()> AnimationClock;

    // IMainView
    void InitErrorIndicator() override;
    void DestroyErrorIndicator() override;
    QStringList CurrentLngList() override;
    void ShowAppMainForm() override;
    void MinimizeMainForm() override;
    void Status(const QString &text) override;
    void SetMapCaption(const QString &fileName) override;
    bool CloseWindow() override;
    void DismissModals() override;
    void ApplyPlacement(const TFormPlacement &placement) override;
    void ReadPlacement(TFormPlacement &placement) override;
    bool TrayAvailable() const override;
    void ShowTray(const TTrayModel &tray) override;
    void ShowBalloon(const QString &title, const QString &text) override;
    void ShowShareWatcher() override;
    void HideToTray() override;
    void SetTitle(const QString &title) override;
    void ArmStatusTimer(bool on) override;
    void RepaintDevice(const TMap &map, const TDevice &device, int addressIndex) override;
    void RepaintDeviceWindow() override;
    void MapSwitched(const QPoint &pos) override;
    QPoint ScrollPosition() const override;
    void UpdateMapsTabs(const QList<TMapTab> &tabs) override;
    void SuperSelectDevice(TDevice *device, bool select) override;
    void ShowViewEditMode(bool editMode) override;
    void UpdateRecentMaps(const QStringList &files) override;
    void UpdateActionsState() override;
    void InitToolBars() override;
    // The Lock command's caption and the tray's menu follow the lock.
    void UpdateLockState();
    // The tab pictures as last shown (0 to 5), in tab order.
    QList<int> TabPictures() const { return tabPictures_; }
    // Each tab shows its picture.
    void UpdateMapsImages();
    // A right click on a tab remembers it and opens the tab menu there.
    void TabControlMapsMouseUp(Qt::MouseButton button, const QPoint &pos);
    // The tab menu's Close, on the remembered tab's map.
    void menuCloseMapClick();

    // The status timer's tick.
    void TimerCheckTimer();
    // The map's pictures animate while on, unless the trace-route panel is
    // shown or the window is hidden.
    void SetAnimated(bool on);
    // The animation timer's tick.
    void timerAnimateTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The window's minimise and restore, and Esc, reach the core.
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateTrayMenu();
    void CreateActions();
    // The commands whose work is done by the core and the map units.
    void InstallCoreHandlers();
    void actFindExecute();
    // After an edit of the current map: drawn again, tabs and commands
    // brought up to date.
    void MapEdited();
    bool running() const;
    // The next frame of a cycling tray picture list.
    void TrayFrameTimer();
    // The next frame of the error indicator's picture.
    void ErrorFrameTimer();

    TQuorvelMainCore *core_ = nullptr;
    bool everShown_ = false;
    QTimer trayFrames_;
    QTimer errorFrames_;
    QList<QPixmap> errorPictures_;
    int errorFrame_ = 0;
    // The window is being minimised or restored on the core's behalf.
    bool changingState_ = false;
    QList<QImage> trayPictures_;
    int trayFrame_ = 0;
    qint64 trayPicturesKey_ = 0;
    QList<int> tabPictures_;
    bool updatingTabs_ = false;
    // The map of the tab the tab menu was opened on.
    int menuTabSeqNo_ = -1;
    bool actionsUpdateQueued_ = false;
};

// Headless: no window; what a window would show goes to stderr.
class TNullMainView : public IMainView
{
public:
    void InitErrorIndicator() override;
    void DestroyErrorIndicator() override;
    QStringList CurrentLngList() override;
    void ShowAppMainForm() override {}
    void MinimizeMainForm() override {}
    void Status(const QString &text) override;
    void SetMapCaption(const QString &fileName) override;
    bool CloseWindow() override { return false; }
    void DismissModals() override {}
    // One line per change of state, as a service's journal shows them.
    void DeviceStateChanged(const TDevice &device, int addressIndex) override;
};

// The frames of the error indicator's picture.
QList<QPixmap> ErrorIndicatorPictures();

// The message table followed by the texts of each window class, in English,
// from windows made for it.
QStringList GetCurrentLngList();
