/*
 * Defines every command of the program once, with its name, caption, shortcut, menu, enable rule,
 * checkability and picture, and keeps one handler per command name. CurrentInputs counts the
 * current map's selection and reads its state, and Enabled turns a rule plus those inputs into
 * whether a command can run. Handlers are installed through SetActionHandler or a THandlerScope,
 * which on destruction removes only the installations it made itself. RunAction runs the handler
 * installed for a name. The table is built on first use and is read-only from then on.
 */
#include "ActionsUnit.h"
#include "DebugUnit.h"

#include "ClipboardUnit.h"
#include "DeviceUnit.h"
#include "ErrorsUnit.h"
#include "MapsUnit.h"
#include "UndoRedoUnit.h"

#include <QHash>

namespace ActionsUnit {

namespace {

using R = TRule;

// Pictures are named after the command without its "act".
TActionDef def(const char *name, const char *caption, const char *key, const char *menu, TRule rule,
               bool picture = false, bool checkable = false)
{
    TActionDef d;
    d.Name = QLatin1String(name);
    d.Caption = QString::fromUtf8(caption);
    d.Shortcut = QLatin1String(key);
    d.Menu = QLatin1String(menu);
    d.Rule = rule;
    d.Checkable = checkable;
    if (picture)
        d.Picture = d.Name.mid(3);
    return d;
}

// Used as a short marker in the table for "has a picture".
constexpr bool P = true;

QList<TActionDef> buildTable()
{
    return {
        def("actNew", "&New", "Ctrl+N", "File", R::Always, P),
        def("actOpen", "&Open...", "Ctrl+O", "File", R::Always, P),
        def("actSave", "&Save...", "Ctrl+S", "File", R::Edit, P),
        def("actSaveAs", "Save &As...", "", "File", R::Always, P),
        def("actCloseMap", "Close", "", "File", R::Always),
        def("actCloseAllMaps", "Close All", "", "File", R::Always),
        def("actUpdateTheMap", "Update", "Ctrl+U", "File", R::ServerCopy, P),
        def("actBack", "&Up One Map", "Backspace", "File", R::Back, P),
        def("actWizard", "&Wizard...", "Ctrl+W", "Tools", R::Always, P),
        def("actSaveAsImage", "Save As &Image...", "Ctrl+E", "File", R::Always, P),
        def("actPrint", "&Print...", "Ctrl+P", "File", R::Always, P),
        def("actLock", "&Lock...", "Ctrl+B", "File", R::Always, P),
        def("actCreateSetup", "&Create Setup...", "", "File", R::Always),
        def("actExit", "E&xit", "Alt+X", "File", R::Always, P),

        def("actUndo", "&Undo", "Ctrl+Z", "Edit", R::Undo, P),
        def("actRedo", "&Redo", "Ctrl+Shift+Z", "Edit", R::Redo, P),
        def("actCut", "C&ut", "Ctrl+X", "Edit", R::AnyEdit, P),
        def("actCopy", "&Copy", "Ctrl+C", "Edit", R::Any, P),
        def("actPaste", "&Paste", "Ctrl+V", "Edit", R::Paste, P),
        def("actDelete", "&Delete", "Del", "Edit", R::AnyEdit, P),
        def("actSelectAll", "&Select All", "Ctrl+A", "Edit", R::Always),
        def("actViewEditMode", "Switch to Edit Mode", "Shift+F4", "View", R::Always, P, true),
        def("actGroupOperation", "&Group Operations...", "", "Edit", R::Edit, P),
        def("actFind", "&Find...", "Ctrl+F", "View", R::Always, P),
        def("actMapInfo", "Map &Information...", "Ctrl+I", "View", R::Always, P),
        def("actShowHints", "Show &Hints", "Ctrl+H", "View", R::Always, false, true),

        def("actAppearance", "A&ppearance...", "Ctrl+F9", "Options", R::Always),
        def("actOptions", "&Options...", "F9", "Options", R::Always, P),
        def("actLanguage", "&Language...", "", "Options", R::Always),

        def("actPing", "&Ping", "F5", "Tools", R::Always, P),
        def("actPause", "&Pause", "F4", "Tools", R::Always, P),
        def("actPingOptions", "Ping &Options...", "Ctrl+F5", "Options", R::Always),
        def("actClearCache", "&Clear Cache", "", "Tools", R::Always),
        def("actScan", "&Scan...", "F6", "Tools", R::Always, P),
        def("actScanOptions", "Scan &Options...", "Ctrl+F6", "Options", R::Always),
        def("actNotifications", "&Notification...", "F11", "Tools", R::Always, P),
        def("actNotificationOptions", "Notification &Options...", "Ctrl+F11", "Options", R::Always),
        def("actNotificationReport", "Report...", "", "Tools", R::Always),
        def("actClearLogFile", "&Clear Log-File", "", "Tools", R::Always),
        def("actSharewick", "Sharewick...", "F7", "Tools", R::Always, P),
        def("actSharewickOptions", "Sharewick &Options...", "Ctrl+F7", "Options", R::Always),
        def("actInventory", "&Inventory...", "F8", "Tools", R::Always, P),
        def("actInventoryOptions", "Inventory &Options...", "Ctrl+F8", "Options", R::Always),

        def("actOpenDevice", "&Open", "", "Device", R::OpenDevice, P),
        def("actOpenInTotalCmd", "Open in TotalCmd", "", "Device", R::PlainAddress),
        def("actOpenInFAR", "Open in FAR", "", "Device", R::PlainAddress),
        def("actCopyDeviceAddress", "Copy &Address", "", "Device", R::CopyAddress),
        def("actDeviceInventory", "&Inventory...", "", "Device", R::Single, P),
        def("actPingSelected", "&Ping Selected Devices", "Ctrl+R", "Device", R::AnyDevice, P),
        def("actTraceRoute", "&TraceRoute", "Ctrl+T", "Device", R::TraceRoute, P),
        def("actSuspendPing", "&Suspend Ping of Selected Devices", "Shift+F4", "Device", R::Suspend, P),
        def("actResumePing", "&Resume Ping of Selected Devices", "Shift+F5", "Device", R::Resume, P),
        def("actWhenDeviceWakesUp", "When wakes up...", "Ctrl+U", "Device", R::HasState),
        def("actWhenDeviceGoesDown", "When goes down...", "Ctrl+D", "Device", R::HasState),
        def("actCfgDevice", "&Configure Device...", "", "Device", R::SingleEdit, P),
        def("actCfgDeviceType", "Configure Device &Type...", "", "Device", R::SingleEdit),

        def("actAddLine", "Add &Line", "F3", "Edit", R::Edit, P),
        def("actSelectLineNode", "&Select Line Node", "Tab", "Edit", R::OneLineEdit),
        def("actAddNode", "&Add Node", "", "Edit", R::OneLineEdit, P),
        def("actChangeLineColor", "&Change Color...", "", "Edit", R::LinesEdit, P),
        def("actCfgLine", "C&onfigure Line...", "", "Edit", R::OneLine),
        def("actAddLabel", "Add Label", "", "Edit", R::Edit, P),
        def("actChangeFont", "Change Font...", "", "Edit", R::Always),
        def("actCfgLabel", "Configure Label...", "", "Edit", R::Always),

        def("actAlignLeft", "Align &Left", "Alt+Left", "Align", R::Align, P),
        def("actAlignRight", "Align &Right", "Alt+Right", "Align", R::Align, P),
        def("actAlignTop", "Align &Top", "Alt+Up", "Align", R::Align, P),
        def("actAlignBottom", "Align &Bottom", "Alt+Down", "Align", R::Align, P),
        def("actAlignCenterHor", "Align &Center (Hor)", "Alt+C", "Align", R::Align, P),
        def("actAlignCenterVert", "Align &Center (Vert)", "Alt+S", "Align", R::Align, P),
        def("actArrangeByHorizontal", "Arrange by &Horizontal", "Alt+H", "Align", R::Align, P),
        def("actArrangeByVertical", "Arrange by &Vertical", "Alt+V", "Align", R::Align, P),
        def("actCenterLines", "&Move Nodes of Lines to Centers", "Alt+D", "Edit", R::CenterLines, P),
        def("actAlignToGrid", "Align to &Grid", "Alt+G", "Align", R::Edit, P),
        def("actArrangeByLabels", "Arrange by &Labels", "", "Edit", R::Edit, false, true),
        def("actLinkLinesToDevices", "Li&nk Lines to Devices", "", "Edit", R::Edit, P, true),
        def("actRotateClockwise", "&Rotate Clockwise", "", "Edit", R::Edit, P),
        def("actRotateCounterClockwise", "Rotate &Counter-Clockwise", "", "Edit", R::Edit, P),
        def("actFlip", "&Flip", "", "Edit", R::Edit, P),
        def("actMirror", "&Mirror", "", "Edit", R::Edit, P),

        def("actCustomize", "&Customize...", "", "View", R::Always),
        def("actResetToolbar", "&Reset", "", "View", R::Always),
        def("actToolBarGeneral", "&General", "", "View", R::Always, false, true),
        def("actToolBarEdit", "&Edit", "", "View", R::Always, false, true),
        def("actToolBarTools", "&Tools", "", "View", R::Always, false, true),
        def("actToolBarAlign", "&Align", "", "View", R::Always, false, true),
        def("actToolbarRotate", "&Rotate", "", "View", R::Always, false, true),
        def("actToolBarDevice", "&Device", "", "View", R::Always, false, true),
        def("actToolBarLine", "&Line", "", "View", R::Always, false, true),

        def("actHelp", "Help", "F1", "Help", R::Always, P),
        def("actFAQ", "FAQ...", "", "Help", R::Always),
        def("actAbout", "About...", "Ctrl+F1", "Help", R::Always),
        def("actWhatsNew", "\"What's New\"", "", "Help", R::Always),
        def("actHomePage", "Visit Our Web Site", "", "Help", R::Always),
        def("actSendEMail", "Send E-Mail", "", "Help", R::Always),
        def("actOurProducts", "Our Products...", "", "Help", R::Always),
        def("actDemo", "Online Demonstration", "", "Help", R::Always),
        def("actForum", "forum", "", "Help", R::Always),
    };
}

struct TTable {
    // Entries keep the table's order; Menus and any toolbars built from the list see the commands
    // in this order.
    QList<TActionDef> list = buildTable();
    QHash<QString, int> byName;
    TTable()
    {
        // byName maps each name to its index in list, so Find is one hash lookup.
        for (int i = 0; i < list.size(); ++i)
            byName.insert(list[i].Name, i);
    }
};

const TTable &table()
{
    // Built on the first call and never changed, so pointers that Find returns into list stay
    // valid for the rest of the run.
    static const TTable t;
    return t;
}

struct THandlerEntry {
    THandler Run;
    // Tells an installation apart from a later one of the same name.
    quint64 Serial = 0;
};

// Per command, the one handler installed. A second one for a name is
// refused: two features answering one command would leave it to the order of
// installation which of them runs.
QHash<QString, QList<THandlerEntry>> &handlers()
{
    static QHash<QString, QList<THandlerEntry>> h;
    return h;
}

quint64 g_serial = 0;

quint64 install(const QString &name, THandler handler)
{
    // An empty handler removes the name's entry, whoever installed it, and returns 0 so no scope
    // records it.
    if (!handler) {
        handlers().remove(name);
        return 0;
    }
    // The existing handler stays and the second one is reported; 0 tells the caller that nothing
    // was installed.
    if (handlers().contains(name)) {
        AddError(QStringLiteral("The command %1 has a handler already; the second one is ignored").arg(name));
        return 0;
    }
    // Because a name already present is refused, each list holds at most one entry.
    handlers()[name].append({std::move(handler), ++g_serial});
    return g_serial;
}

} // namespace

const QList<TActionDef> &Table()
{
    return table().list;
}

QString CanonicalName(const QString &name)
{
    // "ToolBar.ini" files of older versions name the rotate commands so.
    if (name == QLatin1String("actClockWise"))
        return QStringLiteral("actRotateClockwise");
    if (name == QLatin1String("actCounterClockWise"))
        return QStringLiteral("actRotateCounterClockwise");
    return name;
}

const TActionDef *Find(const QString &name)
{
    // The name is mapped to its current form first: "actClockWise" finds the entry of
    // actRotateClockwise.
    const auto it = table().byName.constFind(CanonicalName(name));
    return it == table().byName.constEnd() ? nullptr : &table().list[*it];
}

QStringList Menus()
{
    // Every Menu value used in the table is one of these eight, listed in menu-bar order.
    return {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"), QStringLiteral("Align"),
            QStringLiteral("Device"), QStringLiteral("Tools"), QStringLiteral("Options"), QStringLiteral("Help")};
}

QString StripAccelerator(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A single & is dropped and && keeps one &: "Save &As..." gives "Save As...", "A&&B" gives
        // "A&B", and a trailing & disappears.
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

QStringList ShortcutPair(const QString &name)
{
    // Each pair shares one shortcut in the table, Shift+F4 and Ctrl+U, so asking with either name
    // returns both names.
    static const QList<QStringList> pairs = {
        {QStringLiteral("actViewEditMode"), QStringLiteral("actSuspendPing")},
        {QStringLiteral("actUpdateTheMap"), QStringLiteral("actWhenDeviceWakesUp")},
    };
    for (const QStringList &pair : pairs) {
        if (pair.contains(name))
            return pair;
    }
    // An empty list means the command shares its shortcut with no other.
    return {};
}

bool Enabled(TRule rule, const TInputs &in)
{
    // Single means exactly one selected device, or a device under the popup menu. With two devices
    // selected and no popup, the single-device rules are all false.
    const bool single = in.D == 1 || in.PopupTarget;
    const bool any = in.D + in.L + in.B > 0;
    switch (rule) {
    case R::Always: return true;
    case R::CopyAddress: return single && in.SCanPing;
    case R::OpenDevice: return single && in.SCanOpen;
    case R::PlainAddress: return single && in.SPlainAddress;
    case R::AnyDevice: return in.D > 0;
    case R::Suspend: return in.AnyToSuspend;
    case R::Resume: return in.AnyToResume;
    case R::HasState: return single && in.SHasState;
    case R::Back: return in.CanGoBack;
    case R::TraceRoute: return single && in.SNeedProbe;
    case R::Single: return single;
    case R::SingleEdit: return single && in.Edit;
    case R::AnyEdit: return any && in.Edit;
    case R::Any: return any;
    case R::Paste: return in.CanPaste && in.Edit;
    // At least two objects counting devices and labels, for example one device and one label;
    // lines do not count.
    case R::Align: return in.B + in.D > 1 && in.Edit;
    case R::CenterLines: return in.D + in.B > 0 && in.Edit;
    case R::OneLineEdit: return in.L == 1 && in.Edit;
    case R::LinesEdit: return in.L > 0 && in.Edit;
    case R::OneLine: return in.L == 1;
    case R::Edit: return in.Edit;
    case R::Undo: return in.CanUndo;
    case R::Redo: return in.CanRedo;
    case R::ServerCopy: return in.HasServerCopy;
    }
    // Reached only for a value outside the listed rules, which is then disabled.
    return false;
}

TJoin<bool()> CanGoBack{"ActionsUnit::CanGoBack", TJoinBy::Owner, "TDevicePopup"};
TJoin<bool()> HasServerCopy{"ActionsUnit::HasServerCopy", TJoinBy::Window};
TJoin<const TDevice *()> PopupDevice{"ActionsUnit::PopupDevice", TJoinBy::Owner, "TDevicePopup"};

TInputs CurrentInputs()
{
    TInputs in;
    // An uninstalled join yields an empty function, which is tested before calling, so it counts
    // as false.
    const auto canGoBack = CanGoBack.Function();
    in.CanGoBack = canGoBack && canGoBack();
    in.CanPaste = ClipboardUnit::CanPaste();
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return in;
    in.HasMap = true;
    in.Edit = map->EditMode;
    const auto hasServerCopy = HasServerCopy.Function();
    in.HasServerCopy = hasServerCopy && hasServerCopy();
    in.CanUndo = UndoRedoUnit::CanUndo();
    in.CanRedo = UndoRedoUnit::CanRedo();
    const TDevice *single = nullptr;
    for (TDevice *d : map->Devices) {
        if (!d->Selected)
            continue;
        ++in.D;
        // Ends as the last selected device, and is used only when exactly one is selected.
        single = d;
        // Only devices whose ping can be suspended count; a paused one offers Resume and a running
        // one offers Suspend, so a mixed selection enables both.
        if (d->CanSuspendPing()) {
            if (d->SuspendPing)
                in.AnyToResume = true;
            else
                in.AnyToSuspend = true;
        }
    }
    for (const auto &line : map->Lines)
        in.L += line->Selected ? 1 : 0;
    for (const auto &label : map->GrLabels)
        in.B += label->Selected ? 1 : 0;
    const auto popupDevice = PopupDevice.Function();
    if (const TDevice *target = popupDevice ? popupDevice() : nullptr) {
        in.PopupTarget = true;
        // A device under the popup menu outranks the selection and counts as single even with
        // several devices selected.
        single = target;
    }
    // With two devices selected and no popup, single is set but the S fields stay false.
    if (single && (in.D == 1 || in.PopupTarget)) {
        in.SCanPing = single->CanPing();
        in.SCanOpen = single->CanOpen();
        in.SPlainAddress = single->IsPlainAddress();
        in.SHasState = single->HasState();
        in.SNeedProbe = single->NeedProbe();
    }
    return in;
}

void SetActionHandler(const QString &name, THandler handler)
{
    install(name, std::move(handler));
}

THandlerScope::~THandlerScope()
{
    // The hash is looked up again by name, and only the entry with this scope's serial is removed;
    // a handler installed by someone else in the meantime has a different serial and stays.
    for (const auto &[name, serial] : installed_) {
        const auto it = handlers().find(name);
        if (it == handlers().end())
            continue;
        it->removeIf([serial = serial](const THandlerEntry &e) { return e.Serial == serial; });
        // An empty list is erased, so HasActionHandler and a later install see the name as free.
        if (it->isEmpty())
            handlers().erase(it);
    }
}

void THandlerScope::Set(const QString &name, THandler handler)
{
    // A refused or removing install returns 0 and is not recorded, so this scope never removes a
    // handler it did not install.
    if (const quint64 serial = install(name, std::move(handler)))
        installed_.append({name, serial});
}

bool HasActionHandler(const QString &name)
{
    return handlers().contains(name);
}

bool RunAction(const QString &name)
{
    const auto it = handlers().constFind(name);
    if (it == handlers().constEnd() || it->isEmpty())
        return false;
    // The handler may replace itself while it runs.
    const THandler run = it->last().Run;
    Trace(KeptTag(QStringLiteral("MFU.TQMF.") + name + QStringLiteral("Execute")));
    run();
    return true;
}

void ClearActionHandlers()
{
    // Drops every handler at once; scopes destroyed afterwards find no entries and skip them.
    handlers().clear();
}

} // namespace ActionsUnit
