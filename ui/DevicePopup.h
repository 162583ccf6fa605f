#pragma once
// The pop-up menus of the map view (device, extra address, label, line, map
// and the short view-mode menu), the device menu rebuilt for its device with
// its default item, and the device commands, which act on what lay under the
// last right click when they come from a pop-up menu and on the selection
// otherwise.
#include "Join.h"
#include "ActionsUnit.h"
#include "MapEditModel.h"

#include <QHash>
#include <QObject>
#include <QPoint>

#include <functional>

class QAction;
class QMenu;
class TDevice;
class TGrLabel;
class TMapEditing;
class TPolyLine;
class TQuorvelMainCore;
class TQuorvelMainForm;

class TDevicePopup : public QObject
{
    Q_OBJECT
public:
    TDevicePopup(TQuorvelMainForm *form, TQuorvelMainCore *core, TMapEditing *editing);
    ~TDevicePopup() override;

    QMenu *menuDevice = nullptr;
    QMenu *menuAddress = nullptr;
    QMenu *menuGrLabel = nullptr;
    QMenu *menuLine = nullptr;
    QMenu *menuPopup = nullptr;
    QMenu *menuView = nullptr;
    // Parts of the device and map menus.
    QMenu *menuExtCmds = nullptr;
    QMenu *menuChangeType = nullptr;
    QMenu *menuAdd = nullptr;

    // The menu for what lies under a right click (the device menu is
    // rebuilt for the device first); edit is the map's edit mode.
    QMenu *MenuFor(const MapEditModel::THit &hit, bool edit);
    // Opens that menu at the mouse cursor.
    void ShowPopupMenu(const QPoint &point, const MapEditModel::THit &hit);
    // Rebuilds the device menu for the device: device-type items, external
    // commands, enabled items and the default item.
    void UpdateDevicePopupMenu(TDevice *device);
    // The item a double click runs: the first visible, enabled default
    // item, descending into its sub-menu; nullptr when none.
    QAction *DefaultItem() const;
    // A double click or Enter on the device in view mode: the device menu
    // prepared for it and its default item run.
    void RunDefault(TDevice *device);
    // Runs a command as a pop-up item does: on what lay under the last
    // right click.
    void RunFromPopup(const QString &name);
    bool FromPopup() const { return fromPopup_; }

    // The targets of the next command: those of the pop-up when it is
    // running one, else the first selected device, line and label.
    void CheckNotPopup();
    TDevice *TargetDevice() const;
    int TargetAddress() const;
    TPolyLine *TargetLine() const;
    TGrLabel *TargetLabel() const;

    // The device type last added (the Add menu's default item).
    void SetLastAddedType(int groupID);
    // Runs the external command of that index on the target device.
    void OnExternalCommandClick(int index);
    // Evaluates the rules as if the device had woken up or gone down, acts
    // on what fires, and puts the device's state back.
    void TestNotification(TDevice *device, bool wakesUp);
    // The map to go back to (Up One Map); empty for none.
    QString BackFile() const { return backFile_; }

    // The inventory window of a device; the desktop's wiring installs it.
    static TJoin<void(TDevice *device)> ShowInventoryHook;

private:
    void buildMenus();
    void installHandlers();
    QAction *action(const char *name) const;
    void deviceTypeItems(TDevice *device);
    void externalCommandItems(TDevice *device);
    void setDefaultItem(TDevice *device);
    void notificationRules(bool wakesUp, bool ofType);
    void popupClosed();

    // Owns ActionsUnit::CanGoBack and PopupDevice while it lives.
    TJoinOwner joinOwner_{"TDevicePopup"};
    TQuorvelMainForm *form_;
    TQuorvelMainCore *core_;
    TMapEditing *editing_;
    bool fromPopup_ = false;
    QString backFile_;
    int lastAddedType_ = -1;
    // The device type of the last device menu (the items acting on every
    // device of the type).
    int menuGroupID_ = -1;
    QList<QAction *> extItems_;
    QAction *anyWakesUp_ = nullptr;
    QAction *anyGoesDown_ = nullptr;
    QAction *testWakesUp_ = nullptr;
    QAction *testGoesDown_ = nullptr;
    QAction *selectInChat_ = nullptr;
    QAction *scanDevice_ = nullptr;
    QAction *deleteNode_ = nullptr;
    QAction *extCmdsSeparator_ = nullptr;
    // The external command last run per device ID.
    // The item of the command the device's type names, from the last build.
    QAction *lastExtItem_ = nullptr;
    ActionsUnit::THandlerScope handlers_;
};
