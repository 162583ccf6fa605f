/*
 * Builds the map view's right-click menus (device, address, label, line, empty space, view-mode)
 * from the main window's shared actions plus items of its own, and runs the device, line and label
 * commands behind them. ShowPopupMenu records what lies under the click as the targets
 * (DeviceUnit::Popup, LineUnit::Found, GrLabelUnit::Found), sets fromPopup_ and opens the menu
 * that MenuFor picks. Each command first calls CheckNotPopup: right after a pop-up or RunDefault
 * it keeps those targets and clears the flag, otherwise it rebuilds the targets from the current
 * selection. UpdateDevicePopupMenu refreshes the per-device items and picks the default item,
 * which RunDefault triggers for a double click. With a null core only the menus are built, and no
 * handlers or hooks are installed.
 */
#include "DevicePopup.h"
#include "MapEditModel.h"

#include "Config.h"
#include "DebugUnit.h"
#include "DeviceUnit.h"
#include "ExecuteUnit.h"
#include "ExternalCommandUnit.h"
#include "FARUnit.h"
#include "GrLabelUnit.h"
#include "GrObjectsUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "LineUnit.h"
#include "LockUnit.h"
#include "LumchatUnit.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MapEditing.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "NotificationFormUnit.h"
#include "NotificationUnit.h"
#include "ProbeDialogs.h"
#include "SysUnit.h"
#include "TotalCmdUnit.h"
#include "TraceRoutePanel.h"
#include "UiHost.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace {

// A negative id or a missing map gives null without a lookup; the id is looked up again on every
// call, so the result follows the map as it now stands.
TDevice *deviceOf(int id)
{
    TMap *map = MapsUnit::CurrentMap();
    return map && id >= 0 ? map->Devices.FindByID(id) : nullptr;
}

// The item of a sub-menu a default item stands for.
QAction *descend(QAction *item)
{
    // Follows default actions down through sub-menus while each level's default is visible and
    // enabled. For example, when the device menu's default is the External Commands sub-menu, this
    // returns that sub-menu's default command. It stops at the first level without a usable
    // default and returns that level's own item.
    while (item && item->menu()) {
        QAction *inner = item->menu()->defaultAction();
        if (!inner || !inner->isVisible() || !inner->isEnabled())
            break;
        item = inner;
    }
    return item;
}

} // namespace

// Filled in from outside; the inventory command does nothing while it is empty.
TJoin<void(TDevice *device)> TDevicePopup::ShowInventoryHook{"TDevicePopup::ShowInventoryHook", TJoinBy::Window};

// The object is parented to the editing object, so it is destroyed with it.
TDevicePopup::TDevicePopup(TQuorvelMainForm *form, TQuorvelMainCore *core, TMapEditing *editing)
    : QObject(editing), form_(form), core_(core), editing_(editing)
{
    buildMenus();
    // Without a core the menus are made only for their texts, perhaps beside
    // the running window's: they take over nothing.
    if (!core_)
        return;
    installHandlers();
    // Back is offered only while actOpenDevice has left a map file to return to.
    ActionsUnit::CanGoBack.Install([this] { return !backFile_.isEmpty(); });
    // Outside a pop-up command the main window sees no pop-up device, and its commands fall back
    // to their own targets.
    ActionsUnit::PopupDevice.Install([this]() -> const TDevice * { return fromPopup_ ? TargetDevice() : nullptr; });
}

TDevicePopup::~TDevicePopup()
{
    if (!core_)
        return;
    // Only a popup built with a core installed these hooks, so the same guard decides whether to
    // remove them.
    ActionsUnit::CanGoBack.Uninstall();
    ActionsUnit::PopupDevice.Uninstall();
}

QAction *TDevicePopup::action(const char *name) const
{
    // The same shared action can sit in several menus (actCut is in the device, label and line
    // menus); its enabled state comes from the main window's UpdateActionsState.
    return form_->Actions->GetActionByName(QLatin1String(name));
}

void TDevicePopup::buildMenus()
{
    // Every menu made here is owned by the main form and sets fromPopup_ when shown. The clearing
    // waits for the event loop, so the flag is still set while the chosen item's handler runs.
    const auto make = [this](const char *name) {
        auto *menu = new QMenu(form_);
        menu->setObjectName(QLatin1String(name));
        // The command chosen runs with the pop-up's targets; the flag goes
        // once everything queued by the choice has run.
        connect(menu, &QMenu::aboutToShow, this, [this] { fromPopup_ = true; });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] { popupClosed(); });
        });
        return menu;
    };
    // The entry "-" becomes a separator; every other name is looked up as a shared action.
    const auto add = [this](QMenu *menu, const QList<const char *> &names) {
        for (const char *name : names) {
            if (QLatin1String(name) == QLatin1String("-"))
                menu->addSeparator();
            else
                menu->addAction(action(name));
        }
    };
    // Items owned by this menu: the command is skipped while the application is closing or not yet
    // started. The action is returned so that callers can keep it and enable, hide or relabel it
    // later.
    const auto item = [this](QMenu *menu, const QString &caption, const char *name, std::function<void()> run) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run] {
            if (!IsClosingOrNotStarted())
                run();
        });
        return a;
    };

    menuDevice = make("menuDevice");
    add(menuDevice, {"actOpenDevice", "actOpenInTotalCmd", "actOpenInFAR", "actCopyDeviceAddress"});
    selectInChat_ = item(menuDevice, QStringLiteral("Select in Lumchat"), "menuSelectInLumchat", [this] {
        Trace("DP.TDP.menuSelectInLumchatClick");
        // Calling CheckNotPopup first gives the command the click's targets when it comes from the
        // pop-up, and the selection's when it comes from anywhere else.
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            d->SelectInLumchat();
    });
    menuExtCmds = menuDevice->addMenu(QStringLiteral("&External Commands"));
    menuExtCmds->setObjectName(QStringLiteral("menuExtCmds"));
    // The separator marks where external commands are inserted, so Configure always stays last in
    // the sub-menu.
    extCmdsSeparator_ = menuExtCmds->addSeparator();
    item(menuExtCmds, QStringLiteral("&Configure..."), "menuExtCmdsCfg",
         [this] { ActionsUnit::RunAction(QStringLiteral("ExternalCommands1")); });
    menuDevice->addSeparator();
    add(menuDevice, {"actPingSelected", "actTraceRoute"});
    scanDevice_ = item(menuDevice, QStringLiteral("&Scan..."), "menuScanDevice", [this] {
        Trace("DP.TDP.menuScanDeviceClick");
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            ProbeDialogs::ShowPortScannerFor(form_, d->Address);
    });
    add(menuDevice, {"actSuspendPing", "actResumePing", "-", "actWhenDeviceWakesUp", "actWhenDeviceGoesDown"});
    // These two items get their texts and enabled state per device in deviceTypeItems.
    anyWakesUp_ = item(menuDevice, QString(), "menuWhenAnyWakesUp", [this] { notificationRules(true, true); });
    anyGoesDown_ = item(menuDevice, QString(), "menuWhenAnyGoesDown", [this] { notificationRules(false, true); });
    testWakesUp_ = item(menuDevice, QStringLiteral("Test \"Wakes Up\""), "menuTestWakesUp", [this] {
        Trace("DP.TDP.menuTestWakesUpClick");
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            TestNotification(d, true);
    });
    testGoesDown_ = item(menuDevice, QStringLiteral("Test \"Goes Down\""), "menuTestGoesDown", [this] {
        Trace("DP.TDP.menuTestGoesDownClick");
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            TestNotification(d, false);
    });
    menuDevice->addSeparator();
    // Filled again for each device in deviceTypeItems.
    menuChangeType = menuDevice->addMenu(QStringLiteral("C&hange Device Type"));
    menuChangeType->setObjectName(QStringLiteral("menuChangeDeviceType"));
    add(menuDevice, {"actCfgDevice", "actCfgDeviceType", "actDeviceInventory", "-", "actCut", "actCopy", "actDelete"});

    menuAddress = make("menuAddress");
    add(menuAddress, {"actCopyDeviceAddress", "actTraceRoute", "actPingSelected"});

    menuGrLabel = make("menuGrLabel");
    add(menuGrLabel, {"actCfgLabel", "actChangeFont", "-", "actCut", "actCopy", "actDelete"});

    menuLine = make("menuLine");
    add(menuLine, {"actAddNode"});
    deleteNode_ = item(menuLine, QStringLiteral("D&elete Node"), "menuDeleteNode", [this] {
        Trace("DP.TDP.menuDeleteNodeClick");
        CheckNotPopup();
        TPolyLine *line = TargetLine();
        TMap *map = MapsUnit::CurrentMap();
        // The node index is the one ShowPopupMenu recorded from the hit; a negative index means
        // the click hit no node.
        const int node = LineUnit::Found().Node;
        if (!line || !map || node < 0 || !LockUnit::CheckCanClose())
            return;
        // A line left with one node goes, and the click's hit with it.
        if (MapEditModel::DeleteLineNode(*map, *line, node))
            LineUnit::ClearFound();
        editing_->Changed();
    });
    add(menuLine, {"actSelectLineNode", "actChangeLineColor", "actCfgLine", "-", "actCut", "actCopy", "actDelete"});

    menuPopup = make("menuPopup");
    menuAdd = menuPopup->addMenu(QStringLiteral("&Add"));
    menuAdd->setObjectName(QStringLiteral("menuAdd"));
    add(menuPopup, {"actAddLine", "actAddLabel", "-", "actPaste", "actSelectAll", "-", "actGroupOperation", "-",
                    "actViewEditMode"});
    // The Add sub-menu is rebuilt from the device types each time it opens. clear() deletes the
    // old items together with their connections. The type added last is made the default item.
    connect(menuAdd, &QMenu::aboutToShow, this, [this, item] {
        Trace("DP.TDP.menuAddPopup");
        menuAdd->clear();
        for (TGroup *g : GroupUnit::Groups()) {
            const int id = g->ID;
            QAction *a = item(menuAdd, g->Name, "menuAddDevice", [this, id] { editing_->AddDevice(id); });
            if (id == lastAddedType_)
                menuAdd->setDefaultAction(a);
        }
    });

    menuView = make("menuView");
    add(menuView, {"actFind", "actSelectAll", "-", "actMapInfo", "actViewEditMode"});
}

void TDevicePopup::popupClosed()
{
    fromPopup_ = false;
}

// Devices come first, then labels, then lines, then empty space. A hit on one of a device's extra
// addresses gets the short address menu and skips the per-device refresh. Outside edit mode
// labels, lines and empty space all get the view menu; for example, edit false with a line hit
// gives menuView.
QMenu *TDevicePopup::MenuFor(const MapEditModel::THit &hit, bool edit)
{
    if (hit.Device) {
        if (hit.AddressIndex >= 0)
            return menuAddress;
        UpdateDevicePopupMenu(hit.Device);
        return menuDevice;
    }
    if (hit.Label)
        return edit ? menuGrLabel : menuView;
    if (hit.Line)
        return edit ? menuLine : menuView;
    return edit ? menuPopup : menuView;
}

// The point is ignored: the menu opens at the current cursor position.
void TDevicePopup::ShowPopupMenu(const QPoint &point, const MapEditModel::THit &hit)
{
    Trace("DP.TDP.ShowPopupMenu");
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    Q_UNUSED(point);
    // The targets are what lies under the click.
    if (hit.Device)
        DeviceUnit::Popup() = {hit.Device->ID, hit.AddressIndex};
    else
        DeviceUnit::Popup() = {};
    LineUnit::Found().Line = hit.Line;
    LineUnit::Found().Node = hit.Node;
    GrLabelUnit::Found().Label = hit.Label;
    // The items are enabled for the device under the click.
    fromPopup_ = true;
    // fromPopup_ is set before the actions are updated, so the PopupDevice hook already reports
    // the clicked device to UpdateActionsState.
    QMenu *menu = MenuFor(hit, map->EditMode);
    form_->UpdateActionsState();
    // Delete Node is enabled only in edit mode and only when the click hit a node of a line.
    deleteNode_->setEnabled(map->EditMode && hit.Line && hit.Node >= 0);
    menu->popup(QCursor::pos());
}

// The type and external-command items are rebuilt first, and setDefaultItem runs last. It reads
// the visibility and enabled state set above, and lastExtItem_ chosen by externalCommandItems.
void TDevicePopup::UpdateDevicePopupMenu(TDevice *device)
{
    deviceTypeItems(device);
    externalCommandItems(device);
    form_->UpdateActionsState();
    // The chat item appears only when Lumchat is present and the device has a plain address.
    selectInChat_->setVisible(LumchatUnit::LumchatExist() && device->IsPlainAddress());
    action("actOpenInTotalCmd")->setVisible(TotalCmdUnit::IsInstalled());
    action("actOpenInFAR")->setVisible(FARUnit::IsInstalled());
    scanDevice_->setEnabled(device->CanPing());
    const bool state = device->HasState();
    // Both test items need a device that has state and is probed.
    testWakesUp_->setEnabled(state && device->NeedProbe());
    testGoesDown_->setEnabled(state && device->NeedProbe());
    setDefaultItem(device);
}

// The checked item is the device's own type; none is checked when it has no type (menuGroupID_
// -1). Choosing a type changes every selected device, not only the clicked one, then updates the
// main window and marks the map changed.
void TDevicePopup::deviceTypeItems(TDevice *device)
{
    menuChangeType->clear();
    menuGroupID_ = device->Group ? device->Group->ID : -1;
    for (TGroup *g : GroupUnit::Groups()) {
        QAction *a = menuChangeType->addAction(g->Name);
        a->setObjectName(QStringLiteral("menuChangeDeviceTypeItem"));
        a->setCheckable(true);
        a->setChecked(g->ID == menuGroupID_);
        if (g->ID == menuGroupID_)
            menuChangeType->setDefaultAction(a);
        const int id = g->ID;
        connect(a, &QAction::triggered, this, [this, id] {
            Trace("DP.TDP.menuChangeDeviceTypeClick");
            TMap *map = MapsUnit::CurrentMap();
            if (!map || IsClosingOrNotStarted() || !LockUnit::CheckCanClose())
                return;
            for (TDevice *d : map->Devices) {
                if (d->Selected) {
                    d->GroupID = id;
                    d->LinkGroup();
                    d->Update();
                }
            }
            if (IMainWindow *w = MapHooks::MainWindow())
                w->OnGroupOrDeviceChanged();
            editing_->Changed();
        });
    }
    // Changing the type is offered only in edit mode.
    menuChangeType->menuAction()->setVisible(MapsUnit::CurrentMap() && MapsUnit::CurrentMap()->EditMode);
    const bool typed = device->Group != nullptr;
    // The rules for a whole type need a typed device that has state.
    const bool state = typed && device->HasState();
    anyWakesUp_->setEnabled(state);
    anyGoesDown_->setEnabled(state);
    const QString name = typed ? device->Group->Name : QString();
    // The %s in the translated text is replaced by the type's name and "..." is appended; devices
    // without a type get fixed English text.
    anyWakesUp_->setText(typed ? Msg(QStringLiteral("WhenAnyWakesUp")).replace(QStringLiteral("%s"), name) + QStringLiteral("...")
                               : QStringLiteral("When any wakes up..."));
    anyGoesDown_->setText(typed ? Msg(QStringLiteral("WhenAnyGoesDown")).replace(QStringLiteral("%s"), name) + QStringLiteral("...")
                                : QStringLiteral("When any goes down..."));
}

namespace {

// The pictures the desktop's application entries give their programs, by
// the file name of the program each entry starts; read again when the
// folders of the entries change.
QString desktopIconName(const QString &program)
{
    // The cache is kept across calls and built again only when the list of application folders
    // differs from the one last read.
    static QStringList folders;
    static QHash<QString, QString> icons;
    const QStringList now = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    if (now != folders) {
        folders = now;
        icons.clear();
        // Earlier folders take precedence, as the desktop reads them.
        for (auto f = folders.crbegin(); f != folders.crend(); ++f) {
            QDirIterator it(*f, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                QString exec, icon;
                bool inEntry = false;
                for (const QByteArray &raw : file.readAll().split('\n')) {
                    const QString line = QString::fromUtf8(raw).trimmed();
                    // Only keys inside the [Desktop Entry] group count, so Exec lines of other
                    // groups are ignored.
                    if (line.startsWith(QLatin1Char('[')))
                        inEntry = line == QLatin1String("[Desktop Entry]");
                    else if (inEntry && line.startsWith(QLatin1String("Exec=")))
                        exec = line.mid(5);
                    else if (inEntry && line.startsWith(QLatin1String("Icon=")))
                        icon = line.mid(5).trimmed();
                }
                // The key is the file name of the first word of Exec. Entries without Exec or Icon
                // are skipped, and programs in different folders that share a file name share one
                // entry.
                const QString first = SplitCommandArgs(exec).value(0);
                if (!first.isEmpty() && !icon.isEmpty())
                    icons.insert(QFileInfo(first).fileName(), icon);
            }
        }
    }
    return icons.value(QFileInfo(program).fileName());
}

// The picture of the program a command starts: its desktop entry's, else
// the desktop's picture for a program file; none when the program is found
// neither in the program folder nor on PATH.
QIcon programIcon(const QString &application)
{
    // When splitting gives no words, the whole command text is taken as the program.
    const QString program = ResolveProgram(SplitCommandArgs(application).value(0, application));
    const QFileInfo file(program);
    if (!file.isFile())
        return {};
    const QString name = desktopIconName(program);
    QIcon icon;
    // An absolute Icon value is loaded as a file and any other value is looked up as a theme name.
    // If neither gives an icon, the file's own icon is used.
    if (QFileInfo(name).isAbsolute())
        icon = QIcon(name);
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QFileIconProvider().icon(file);
    return icon;
}

} // namespace

// The previous device's command items are deleted, which also removes them from their menus. A
// command with a non-empty type list shows only for devices of one of those types; a command with
// an empty list shows for every device.
void TDevicePopup::externalCommandItems(TDevice *device)
{
    qDeleteAll(extItems_);
    extItems_.clear();
    const bool inSubmenu = Config::Values().MenuForExtCmds;
    const TExternalCommands &commands = ExternalCommandUnit::ExternalCommands();
    // In the sub-menu, items go before the separator; otherwise they go before the device menu's
    // first item, at its top. Each item is inserted before the same anchor, so the commands keep
    // their list order.
    QAction *before = inSubmenu ? extCmdsSeparator_ : menuDevice->actions().value(0);
    // The device type names the command its devices run by default.
    const QString typeCommand = device->Group ? device->Group->ExtCmd : QString();
    lastExtItem_ = nullptr;
    for (int i = 0; i < commands.Count(); ++i) {
        const TExternalCommand *c = commands.Get(i);
        if (c->Groups.Count() > 0 && !(device->Group && c->Groups.IndexOf(device->Group->ID) >= 0))
            continue;
        auto *a = new QAction(c->Comment, inSubmenu ? static_cast<QObject *>(menuExtCmds) : menuDevice);
        // The index in the name, the data and the handler is the command's position in the full
        // list, so filtered commands leave gaps (menuExtCmd0, menuExtCmd3).
        a->setObjectName(QStringLiteral("menuExtCmd%1").arg(i));
        a->setStatusTip(c->Application + QLatin1Char(' ') + c->Parameters);
        a->setToolTip(a->statusTip());
        a->setData(i);
        if (inSubmenu)
            a->setIcon(programIcon(c->Application));
        connect(a, &QAction::triggered, this, [this, i] {
            if (!IsClosingOrNotStarted())
                OnExternalCommandClick(i);
        });
        (inSubmenu ? menuExtCmds : menuDevice)->insertAction(before, a);
        extItems_ << a;
        // The first command whose Comment equals the type's ExtCmd becomes the candidate default
        // for a double click.
        if (!lastExtItem_ && !typeCommand.isEmpty() && c->Comment == typeCommand)
            lastExtItem_ = a;
    }
    // The sub-menu is shown only when commands are grouped in it.
    menuExtCmds->menuAction()->setVisible(inSubmenu);
}

// The choice follows OnDoubleClickAction. With 2, open the device if that is enabled. With 3 or 4,
// use the Total Commander or FAR item when it is shown and enabled, else actOpenDevice. With 0,
// use the external command (the type's own, else the first listed). Any other value keeps
// actCfgDevice. A device that opens a map always defaults to opening it.
void TDevicePopup::setDefaultItem(TDevice *device)
{
    QAction *item = action("actCfgDevice");
    const auto enabledOpen = [this] { return action("actOpenDevice"); };
    switch (Config::Values().OnDoubleClickAction) {
    case 2:
        if (enabledOpen()->isEnabled())
            item = enabledOpen();
        break;
    case 3:
    case 4: {
        QAction *hand = action(Config::Values().OnDoubleClickAction == 3 ? "actOpenInTotalCmd" : "actOpenInFAR");
        item = hand->isVisible() && hand->isEnabled() ? hand : enabledOpen();
        break;
    }
    case 0: {
        QAction *ext = lastExtItem_;
        if (!ext && !extItems_.isEmpty())
            ext = extItems_.front();
        if (ext) {
            // With commands in the sub-menu, the device menu's default is the sub-menu itself, and
            // descend then reaches the chosen command through it.
            menuExtCmds->setDefaultAction(Config::Values().MenuForExtCmds ? ext : nullptr);
            item = Config::Values().MenuForExtCmds ? menuExtCmds->menuAction() : ext;
        }
        break;
    }
    default: break;
    }
    if (device->CanOpenMap())
        item = enabledOpen();
    menuDevice->setDefaultAction(item);
}

QAction *TDevicePopup::DefaultItem() const
{
    // Returns null when the resolved item is hidden or disabled, so a double click then runs
    // nothing.
    QAction *item = descend(menuDevice->defaultAction());
    if (!item || !item->isVisible() || !item->isEnabled())
        return nullptr;
    return item;
}

void TDevicePopup::RunDefault(TDevice *device)
{
    Trace("DP.TDP.RunDefault");
    // A double click targets the device itself, not one of its extra addresses.
    DeviceUnit::Popup() = {device->ID, -1};
    fromPopup_ = true;
    UpdateDevicePopupMenu(device);
    // trigger() runs the handler at once, so the flag is cleared afterwards even if the handler
    // never called CheckNotPopup.
    if (QAction *item = DefaultItem())
        item->trigger();
    fromPopup_ = false;
}

void TDevicePopup::RunFromPopup(const QString &name)
{
    fromPopup_ = true;
    form_->Actions->Dispatch(name);
    fromPopup_ = false;
}

// The flag is used up by the first command after a pop-up. A later command, for example one run
// from a shortcut, finds it cleared and retargets to the first selected device, line and label,
// with no extra address.
void TDevicePopup::CheckNotPopup()
{
    if (fromPopup_) {
        fromPopup_ = false;
        return;
    }
    editing_->Editor().ClearHit();
    DeviceUnit::Popup() = {};
    LineUnit::ClearFound();
    GrLabelUnit::Found() = {};
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    for (TDevice *d : map->Devices)
        if (d->Selected) {
            DeviceUnit::Popup() = {d->ID, -1};
            break;
        }
    for (const auto &l : map->Lines)
        if (l->Selected) {
            LineUnit::Found().Line = l.get();
            break;
        }
    for (const auto &l : map->GrLabels)
        if (l->Selected) {
            GrLabelUnit::Found().Label = l.get();
            break;
        }
}

TDevice *TDevicePopup::TargetDevice() const
{
    return deviceOf(DeviceUnit::Popup().DeviceID);
}

int TDevicePopup::TargetAddress() const
{
    return DeviceUnit::Popup().AddressIndex;
}

// The recorded line is returned only while it is still one of the current map's lines, so a line
// deleted or a map switched since the click gives null.
TPolyLine *TDevicePopup::TargetLine() const
{
    TMap *map = MapsUnit::CurrentMap();
    TPolyLine *line = LineUnit::Found().Line;
    if (!map || !line)
        return nullptr;
    for (const auto &l : map->Lines)
        if (l.get() == line)
            return line;
    return nullptr;
}

TGrLabel *TDevicePopup::TargetLabel() const
{
    TMap *map = MapsUnit::CurrentMap();
    TGrLabel *label = GrLabelUnit::Found().Label;
    if (!map || !label)
        return nullptr;
    for (const auto &l : map->GrLabels)
        if (l.get() == label)
            return label;
    return nullptr;
}

void TDevicePopup::SetLastAddedType(int groupID)
{
    lastAddedType_ = groupID;
}

// The index is looked up again in the current command list; a command that is no longer there does
// nothing.
void TDevicePopup::OnExternalCommandClick(int index)
{
    Trace("DP.TDP.OnExternalCommandClick");
    CheckNotPopup();
    TMap *map = MapsUnit::CurrentMap();
    TDevice *device = TargetDevice();
    const TExternalCommand *command = ExternalCommandUnit::ExternalCommands().Get(index);
    if (!map || !device || !command)
        return;
    command->Execute(map->Devices, device);
}

// The notification rules are run against a pretend result, and then the device's own fields are
// put back. Its alive flag, notify state, pending rule and verify counter are saved first, so real
// probing goes on from where it was.
void TDevicePopup::TestNotification(TDevice *device, bool wakesUp)
{
    const bool alive = device->Alive;
    const quint8 state = device->NotifyState;
    const TRuleID pending = device->PendingRule;
    const int counter = device->VerifyCounter;
    device->Alive = wakesUp;
    bool fired = false;
    // Each pass is one confirming result; a rule needs only a few.
    for (int pass = 0; pass < 1000; ++pass) {
        NotificationUnit::Process(device);
        if (device->NotifyState != 2)
            break;
    }
    if (device->NotifyState == 3) {
        fired = true;
        NotificationUnit::DoNotify();
    }
    device->Alive = alive;
    device->NotifyState = state;
    device->PendingRule = pending;
    device->VerifyCounter = counter;
    if (!fired)
        UiHost().ShowInfo(Msg(QStringLiteral("NoNotify")));
}

void TDevicePopup::notificationRules(bool wakesUp, bool ofType)
{
    Trace("DP.TDP.notificationRules");
    CheckNotPopup();
    TMap *map = MapsUnit::CurrentMap();
    TDevice *device = TargetDevice();
    if (!map || !device)
        return;
    // Rules cannot be edited while the map has unsaved changes. If only device ids changed, the
    // map is saved first, and a failed save stops here.
    if (map->NeedSave()) {
        UiHost().ShowError(Msg(QStringLiteral("NeedSave")));
        return;
    }
    if (map->Devices.IDsChanged && !core_->Save())
        return;
    // For a type's rules an untyped device opens nothing.
    if (ofType) {
        if (device->Group)
            NotifyDialogs::ChangeData(nullptr, device->Group, wakesUp);
    } else {
        NotifyDialogs::ChangeData(device, nullptr, wakesUp);
    }
}

void TDevicePopup::installHandlers()
{
    const auto set = [this](const char *name, ActionsUnit::THandler h) { handlers_.Set(QLatin1String(name), h); };
    set("actOpenDevice", [this] {
        CheckNotPopup();
        TDevice *d = TargetDevice();
        if (!d)
            return;
        if (d->CanOpenMap()) {
            // The return file is recorded only when the new map loads, so Back returns to the map
            // that was shown.
            const QString back = MapsUnit::CurrentMap()->FileName;
            const QString file = d->MapFile;
            if (core_->Load(file, false))
                backFile_ = back;
        } else {
            d->Open();
        }
    });
    set("actBack", [this] {
        if (backFile_.isEmpty())
            return;
        // The file is cleared before loading, so Back can be used once per opened map and
        // CanGoBack then reports false.
        const QString file = backFile_;
        backFile_.clear();
        core_->Load(file, false);
        core_->Cycle().Reset();
    });
    set("actOpenInTotalCmd", [this] {
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            d->OpenInTotalCmd();
    });
    set("actOpenInFAR", [this] {
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            d->OpenInFAR();
    });
    set("actCopyDeviceAddress", [this] {
        CheckNotPopup();
        TDevice *d = TargetDevice();
        if (!d)
            return;
        // From the address menu the extra address under the click is copied; otherwise the main
        // address is copied.
        const TAddress *extra = TargetAddress() >= 0 ? d->Addresses.Get(TargetAddress()) : nullptr;
        QGuiApplication::clipboard()->setText(extra ? extra->Address : d->Address);
    });
    set("actCfgDevice", [this] {
        CheckNotPopup();
        TDevice *d = TargetDevice();
        if (d && d->Configure()) {
            if (IMainWindow *w = MapHooks::MainWindow())
                w->OnGroupOrDeviceChanged();
            editing_->Changed();
        }
    });
    set("actCfgDeviceType", [this] {
        CheckNotPopup();
        TDevice *d = TargetDevice();
        if (d && d->Group && d->Group->Configure()) {
            if (IMainWindow *w = MapHooks::MainWindow())
                w->OnGroupOrDeviceChanged();
            // Configuring the type only repaints, while configuring a device marks the map
            // changed.
            editing_->Repaint();
        }
    });
    set("actDeviceInventory", [this] {
        CheckNotPopup();
        if (TDevice *d = TargetDevice(); d && ShowInventoryHook)
            ShowInventoryHook(d);
    });
    set("actTraceRoute", [this] {
        // This shared action can run without a pop-up item's guard, so it checks for closing
        // itself.
        if (IsClosingOrNotStarted())
            return;
        CheckNotPopup();
        if (TDevice *d = TargetDevice())
            editing_->TraceRoute()->Start(*d, TargetAddress());
    });
    for (const bool suspend : {true, false}) {
        set(suspend ? "actSuspendPing" : "actResumePing", [this, suspend] {
            CheckNotPopup();
            TMap *map = MapsUnit::CurrentMap();
            if (!map || !LockUnit::CheckCanClose())
                return;
            MapEditModel::SuspendSelected(*map, suspend);
            editing_->Repaint();
        });
    }
    set("actWhenDeviceWakesUp", [this] { notificationRules(true, false); });
    set("actWhenDeviceGoesDown", [this] { notificationRules(false, false); });
    // Line and label commands take the object under the last right click.
    set("actAddNode", [this] {
        CheckNotPopup();
        TPolyLine *line = TargetLine();
        if (!line || !LockUnit::CheckCanClose())
            return;
        LineUnit::InsertNodeInLine(*line);
        editing_->Changed();
    });
    set("actSelectLineNode", [this] {
        CheckNotPopup();
        TPolyLine *line = TargetLine();
        if (!line)
            return;
        MapEditModel::NextLineNode(*line);
        editing_->Repaint();
    });
    set("actChangeLineColor", [this] {
        CheckNotPopup();
        TMap *map = MapsUnit::CurrentMap();
        TPolyLine *target = TargetLine();
        if (!map || !target || !LockUnit::CheckCanClose())
            return;
        // The colour dialog starts from the clicked line's colour; cancelling changes nothing.
        TColor color = target->Color;
        if (!UiHost().PickColor(color))
            return;
        MapEditModel::SetLinesColor(*map, target, color);
        editing_->Changed();
    });
    set("actCfgLine", [this] {
        CheckNotPopup();
        if (TPolyLine *line = TargetLine(); line && line->Configure())
            editing_->Changed();
    });
    set("actChangeFont", [this] {
        CheckNotPopup();
        TMap *map = MapsUnit::CurrentMap();
        TGrLabel *label = TargetLabel();
        if (!map || !label || !LockUnit::CheckCanClose())
            return;
        // The font dialog starts from the clicked label's font; cancelling changes nothing.
        FontSpec font = label->Font;
        if (!UiHost().PickFont(font))
            return;
        MapEditModel::SetLabelsFont(*map, label, font);
        editing_->Changed();
    });
    set("actCfgLabel", [this] {
        CheckNotPopup();
        if (TGrLabel *label = TargetLabel(); label && label->Configure())
            editing_->Changed();
    });
}
