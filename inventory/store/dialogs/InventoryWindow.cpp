/*
 * Runs the inventory browser. A tree of departments and computers sits on the left; tabs on the
 * right show the chosen computer's general data, drives, hardware, software, history, and the
 * additional values of the computer, its users and its journal records. Refresh builds nodes_ and
 * items_ from the model's name list; the two run parallel, and each item's RoleIndex holds the
 * shared index. ShowCurrentInventory finds current_ from the selected item and fills every page,
 * and edits write straight into current_ and set its Modified flag. The updating_ counter, raised
 * by TUpdating while the code itself fills widgets, makes the change handlers ignore the signals
 * it causes. Inventories arriving while the window is open are gathered by a short timer and shown
 * in one pass. Snapshots replaced under unsaved edits wait in heldEdits_ until the user chooses.
 */
#include "InventoryWindow.h"
#include "DebugUnit.h"

#include "DeviceClassUnit.h"
#include "CollectionControl.h"
#include "ExecuteUnit.h"
#include "ExportToSQLFormUnit.h"
#include "FmtUnit.h"
#include "HelpUnit.h"
#include "ClockUnit.h"
#include "MainThread.h"
#include "SysUnit.h"
#include "MyStrUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryOptionsDialog.h"
#include "InventoryReportsUnit.h"
#include "InventorySchedulerFormUnit.h"
#include "InvUniteForm.h"
#include "LanguageUnit.h"
#include "ObjectDialogUnit.h"
#include "ReportTemplateUnit.h"
#include "SuperHintUnit.h"
#include "TextExportUnit.h"
#include "UiHost.h"
#include "AboutUnit.h"
#include "FormPlacementUnit.h"
#include "FormTextsUnit.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDropEvent>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDate>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QHelpEvent>
#include <QToolTip>
#include <QPixmap>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

using namespace InventoryWindowModel;

namespace {

// The translated message for a key of the language tables.
QString msg(const char *key) { return Msg(QLatin1String(key)); }

// A change as a person reads it in the history: what happened to which item
// of which kind ("Removed: nano (Software)"), as the change mail says it.
QString eventText(const TInvEvent &e)
{
    // Any event type other than added or removed reads as "Changed".
    const char *verb = e.EventType == ietAdded ? "Added" : e.EventType == ietRemoved ? "Removed" : "Changed";
    QString comment = e.GetTypeComment();
    // The kind loses a trailing colon and spaces, so "Software:" ends up as " (Software)" after
    // the caption. An empty kind adds nothing.
    if (comment.endsWith(QLatin1Char(':')))
        comment.chop(1);
    comment = comment.trimmed();
    QString text = msg(verb) + QStringLiteral(": ") + e.GetCaption();
    if (!comment.isEmpty())
        text += QStringLiteral(" (") + comment + QLatin1Char(')');
    return text;
}

// Captions are written as UTF-8 literals and are translated later by object name.
QString tr8(const char *text) { return QString::fromUtf8(text); }

// The row of a value cell that holds a control and a small button.
QHBoxLayout *buttonRow(QWidget *cell)
{
    // Zero margins let the control fill the whole table cell. Callers add the control with stretch
    // and a fixed-size button beside it.
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    return row;
}

// The window's pictures, drawn for it in the style of the map's devices
// (Images/Inventory in the program folder), by the image numbers that device
// classes, history sources and journals keep.
QIcon namedIcon(const QString &name)
{
    // The cache is keyed by the full path. A file that does not exist is not cached, so it is
    // looked for again on each call and yields a null icon.
    static QHash<QString, QIcon> cache;
    const QString file = ExpandProgramPath(QStringLiteral("Images/Inventory/") + name + QStringLiteral(".png"));
    auto it = cache.find(file);
    if (it == cache.end()) {
        if (!QFileInfo::exists(file))
            return QIcon();
        it = cache.insert(file, QIcon(file));
    }
    return *it;
}

QIcon imageIcon(int index)
{
    // An image number without an entry here, such as 20 or 31, gives a null icon.
    static const std::map<int, const char *> names = {
        {0, "cpu"},       {1, "memory"},    {2, "monitor"},     {3, "display"},   {4, "floppy"},
        {5, "cdrom"},     {6, "disk"},      {7, "tape"},        {8, "net"},       {9, "modem"},
        {10, "sound"},    {11, "scsi"},     {12, "pcmcia"},     {13, "smartcard"}, {14, "infrared"},
        {15, "battery"},  {16, "hid"},      {17, "changer"},    {18, "image"},    {19, "printer"},
        {21, "user"},     {22, "system"},   {23, "ip"},         {24, "mac"},      {25, "software"},
        {26, "history"},  {27, "keyboard"}, {28, "mouse"},      {29, "netprinter"}, {30, "bios"},
        {32, "upgrade"},  {33, "multifunction"}, {65, "repair"}, {66, "reequip"},
    };
    const auto it = names.find(index);
    return it == names.end() ? QIcon() : namedIcon(QLatin1String(it->second));
}

// A journal whose number has no picture of its own still looks like one.
QIcon journalIcon(int index)
{
    // Number 27 and negative numbers skip the table. Those numbers, and any number whose picture
    // is unmapped or has no file, fall back to the generic journal picture.
    const QIcon icon = index == 27 || index < 0 ? QIcon() : imageIcon(index);
    return icon.isNull() ? namedIcon(QStringLiteral("journal")) : icon;
}

QIcon driveIcon(int type)
{
    // Any other drive type, unknown ones included, draws as a fixed drive.
    switch (type) {
    case DriveRemovable:
        return namedIcon(QStringLiteral("drive-removable"));
    case DriveNetwork:
        return namedIcon(QStringLiteral("drive-network"));
    case DriveCDROM:
        return namedIcon(QStringLiteral("drive-cdrom"));
    case DriveRam:
        return namedIcon(QStringLiteral("drive-ram"));
    case DriveSubst:
        return namedIcon(QStringLiteral("drive-subst"));
    default:
        return namedIcon(QStringLiteral("drive-fixed"));
    }
}

// What a tree item stands for: the node of the computer tree, the device
// class of a hardware node, the collection and event of a history node, the
// values of a journal record.
constexpr int RoleIndex = Qt::UserRole;
// RoleSub holds a device class index for a class, a collection or event index for history, a
// journal ID for a journal, and the record's pointer as quintptr for a journal record.
constexpr int RoleSub = Qt::UserRole + 1;
constexpr int RoleKind = Qt::UserRole + 2;
// RoleKind holds one of these; handlers read it to decide what an item stands for.
enum TKind { kNone, kDepartment, kComputer, kClass, kDevice, kCollection, kEvent, kJournal, kRecord };

void setBold(QTreeWidgetItem *item)
{
    // Only column 0 is bolded, the only column these trees use.
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
}

// Sizes are formatted by FormatGB and followed by the translated unit.
QString diskText(quint64 bytes) { return FormatGB(qint64(bytes)) + QLatin1Char(' ') + msg("Gb"); }

// The menu caption as a report names itself: no hot-key mark, no "...".
QString plainCaption(QString s)
{
    // For example, "&General..." becomes "General".
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QStringLiteral("...")))
        s.chop(3);
    return s;
}

bool isShortcutText(const QString &homePage)
{
    // The test goes by the suffix alone and ignores case, so "Tool.LNK" counts as a shortcut.
    const QString suffix = QFileInfo(homePage).suffix();
    return suffix.compare(QStringLiteral("lnk"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0;
}

bool isUrl(const QString &text)
{
    // The prefix test ignores case. Anything else, a bare host name included, is not a URL, so Go
    // stays disabled for it.
    static const char *schemes[] = {"http://", "https://", "ftp://", "mailto:"};
    for (const char *s : schemes) {
        if (text.startsWith(QLatin1String(s), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Raises a counter for its own lifetime. Nested guards stack, and the destructor lowers the count
// on every exit path, so handlers that test updating_ stay quiet until the outermost guard ends.
class TUpdating {
public:
    explicit TUpdating(int &counter) : counter_(counter) { ++counter_; }
    ~TUpdating() { --counter_; }

private:
    int &counter_;
};

} // namespace

// These hooks are filled in by other parts of the program. An unset hook leaves its feature off:
// buildMenus disables the option and find actions, and the map calls return early.
TJoin<bool(QWidget *parent, int page)> TInventoryWindow::OptionsDialog{"TInventoryWindow::OptionsDialog",
                                                                         TJoinBy::Window};
TJoin<bool(QWidget *parent)> TInventoryWindow::FindDialog{"TInventoryWindow::FindDialog", TJoinBy::Window};

TJoin<bool(const QStringList &addresses)> TInventoryWindow::MapLink{"TInventoryWindow::MapLink", TJoinBy::Window};

TJoin<QString(const QStringList &addresses)> TInventoryWindow::MapHint{"TInventoryWindow::MapHint", TJoinBy::Window};

// The addresses passed are the record's IP addresses and then its host name. The window closes
// only when the map reports that it found the computer.
void TInventoryWindow::ShowOnMap()
{
    if (!current_ || !MapLink)
        return;
    // SkipEmptyParts drops empty pieces, so "a;;b;" gives two addresses.
    QStringList addresses = current_->Inventory->IPAddresses.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    addresses << current_->HostName();
    if (MapLink(addresses))
        close();
}

TInventoryWindow::TInventoryWindow(QWidget *parent) : QDialog(parent)
{
    Trace("IW.TIW.FormCreate");
    setObjectName(QStringLiteral("InventoryForm"));
    setWindowTitle(tr8("Inventory"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    // This flag is set for the window's lifetime and cleared in the destructor.
    ReportTemplateUnit::SetInventoryWindowExists(true);
    // Pages come before menus because buildMenus attaches actions to edList and the page trees and
    // fills menuDepartmentReport_, all of which buildPages creates.
    buildPages();
    buildMenus();
    ObjectDialog::Translate(this);
    // Esc closes the window.
    actions_.value(QStringLiteral("actExit"))->setShortcut(QKeySequence(Qt::Key_Escape));
    // This is only a starting size; ShowInventoryData applies the stored placement afterwards.
    resize(980, 640);
    // Inventories received while the window is open show in it; a flood of
    // them sorts the list once, not once each.
    arrivedTimer_ = new QTimer(this);
    arrivedTimer_->setSingleShot(true);
    // inventoryArrived starts the timer only when it is idle. Every arrival within 200 ms is
    // therefore shown by one call to showArrived.
    arrivedTimer_->setInterval(200);
    connect(arrivedTimer_, &QTimer::timeout, this, [this] { showArrived(); });
    // Both handlers are removed in the destructor, in reverse order, before the widgets they touch
    // go away.
    InventoryArrived.Install([this](TInventoryData *record) { inventoryArrived(record); });
    InventoryMergeUnit::EditedSnapshotReplaced.Install(
        [this](TInventoryData *record, std::unique_ptr<TInventory> edited) {
            editedSnapshotReplaced(record, std::move(edited));
        });
}

TInventoryWindow::~TInventoryWindow()
{
    // The handlers go first so that no arrival reaches a window being destroyed. Then the shown
    // record is reset.
    InventoryMergeUnit::EditedSnapshotReplaced.Uninstall();
    InventoryArrived.Uninstall();
    InventoryDataUnit::SetShownRecord(nullptr);
    ReportTemplateUnit::SetInventoryWindowExists(false);
}

void TInventoryWindow::inventoryArrived(TInventoryData *record)
{
    // The flags record whether the shown computer, another one, or both arrived. showArrived reads
    // and clears them.
    if (!record)
        return;
    if (record == current_)
        arrivedShown_ = true;
    else
        arrivedOther_ = true;
    if (!arrivedTimer_->isActive())
        arrivedTimer_->start();
}

void TInventoryWindow::editedSnapshotReplaced(TInventoryData *record, std::unique_ptr<TInventory> edited)
{
    // Kept in memory, and saved as chosen when the window closes.
    record->Modified = true;
    // A second arrival before the user chose: the edits are in the snapshot
    // held first, the one replaced now only arrived.
    for (const THeldEdits &held : heldEdits_) {
        if (held.Record == record)
            return;
    }
    // The host name is kept with the edits so that chooseHeldEdits can tell whether the record was
    // renamed or removed before the choice is made.
    heldEdits_.push_back({record, record->HostName(), std::move(edited)});
}

// Returns held edits to their records. With ask false, each record still present gets its edits
// back. With ask true, the user is asked for each one: yes keeps the arrived data and drops the
// edits, no restores the edits. The result is whether current_ got its edits back.
bool TInventoryWindow::chooseHeldEdits(bool ask)
{
    bool shownKept = false;
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    // Taken one at a time and left in the list while the user is asked: an
    // arrival meanwhile finds the edits of its record already held.
    while (!heldEdits_.empty()) {
        TInventoryData *record = heldEdits_.front().Record;
        const QString hostName = heldEdits_.front().HostName;
        // The check is evaluated again after the question, because the question runs the event
        // loop and the record may be deleted or renamed meanwhile.
        const auto there = [&] { return datas.IndexOf(record) >= 0 && record->HostName() == hostName; };
        // Short-circuit order means the user is asked only when ask is true and the record is
        // still there.
        const bool take = ask && there() && AskYesNo(Fmt(msg("InventoryArrivedWhileEditing"), hostName));
        std::unique_ptr<TInventory> edited = std::move(heldEdits_.front().Edited);
        heldEdits_.erase(heldEdits_.begin());
        // A record that went meanwhile has nothing to take back.
        if (take || !there())
            continue;
        // The record takes ownership of the edited snapshot and is marked modified again, so it is
        // saved later.
        record->AssignInventory(std::move(edited));
        record->Modified = true;
        if (record == current_)
            shownKept = true;
    }
    return shownKept;
}

void TInventoryWindow::forgetHeldEdits(const QString &hostName)
{
    // Entries are matched by host name through SameHostName, not by pointer, because callers use
    // this after the record itself is deleted or united.
    std::erase_if(heldEdits_, [&](const THeldEdits &held) {
        return InventoryDataUnit::SameHostName(held.HostName, hostName);
    });
}

void TInventoryWindow::showArrived()
{
    Trace("IW.TIW.showArrived");
    // A question of the window is open, or an action waits for one: the
    // list and the pages change under neither.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != this) {
        // The timer is restarted and the flags are left set, so the display is retried every 200
        // ms until the modal window closes.
        arrivedTimer_->start();
        return;
    }
    // The flags are cleared before any question is asked. An arrival during the question sets them
    // anew and restarts the timer.
    const bool other = std::exchange(arrivedOther_, false);
    const bool shown = std::exchange(arrivedShown_, false);
    // A record with edits not saved takes what arrived only when the user
    // says so; the values typed on the Additional page stay either way.
    const bool shownKept = chooseHeldEdits(true);
    // Sorting again shows the current computer again too.
    if (other) {
        Resort();
    } else if (shownKept) {
        // The page is the record's again but for what the arrival added to
        // its history.
        lbTime->setText(current_->GetUpdatingTimeToDisplay());
        updateHistory();
    } else if (shown) {
        // Only the shown computer arrived, and no edits were put back, so the whole page set is
        // redisplayed.
        ShowCurrentInventory();
    }
}

QAction *TInventoryWindow::addAction(const char *name, const char *caption, const QString &shortcut,
                                     std::function<void()> handler)
{
    auto *a = new QAction(tr8(caption), this);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        // A window-wide context lets the shortcut work from any widget of this window.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Connected first: the command's tag is recorded before it runs.
    connect(a, &QAction::triggered, this,
            [tag = KeptTag(QStringLiteral("IW.TIW.%1Execute").arg(QLatin1String(name)))] { Trace(tag); });
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    // Adding the action to the window keeps its shortcut active even when no visible menu or tool
    // bar holds it. actions_ indexes it by object name for every later lookup, and a repeated name
    // replaces the earlier entry.
    QWidget::addAction(a);
    actions_.insert(QLatin1String(name), a);
    return a;
}

void TInventoryWindow::buildPages()
{
    auto *all = new QVBoxLayout(this);
    // The menu bar and the tool bar are added to this layout later, in buildMenus.
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);

    spMain = new QSplitter(Qt::Horizontal, this);
    auto *left = new QWidget(spMain);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 0, 4);
    edList = new QTreeWidget(left);
    edList->setObjectName(QStringLiteral("edList"));
    edList->setHeaderHidden(true);
    edList->setUniformRowHeights(true);
    // The right-click menu lists the actions that buildMenus adds to the tree.
    edList->setContextMenuPolicy(Qt::ActionsContextMenu);
    edList->setDragEnabled(true);
    edList->setAcceptDrops(true);
    // Drag and drop stay on so the user can drag. eventFilter takes every drop from the tree
    // itself, so items never move by themselves.
    edList->setDragDropMode(QAbstractItemView::InternalMove);
    // Only department items get ItemIsEditable in Refresh, so only departments can be renamed in
    // place.
    edList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The viewport filter handles drops and tool tips; see eventFilter.
    edList->viewport()->installEventFilter(this);
    leftLayout->addWidget(edList);
    auto *deptRow = new QHBoxLayout;
    cbDepartment = new QComboBox(left);
    cbDepartment->setObjectName(QStringLiteral("cbDepartment"));
    auto *btReport = new QPushButton(tr8("Department &Report"), left);
    btReport->setObjectName(QStringLiteral("btDepartmentReport"));
    menuDepartmentReport_ = new QMenu(btReport);
    btReport->setMenu(menuDepartmentReport_);
    deptRow->addWidget(cbDepartment, 1);
    deptRow->addWidget(btReport);
    leftLayout->addLayout(deptRow);

    pcPages = new QTabWidget(spMain);
    pcPages->setObjectName(QStringLiteral("pcPages"));

    // General
    auto *general = new QWidget;
    auto *gl = new QFormLayout(general);
    const auto line = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        // Every field made here reports to generalEdited. The software fields are reconnected
        // below.
        connect(e, &QLineEdit::textEdited, this, [this] { generalEdited(); });
        return e;
    };
    const auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    edHostName = line("edHostName");
    // The host name identifies the record, and showEditModeState never makes it writable.
    edHostName->setReadOnly(true);
    edUserName = line("edUserName");
    edWindows = line("edWindows");
    edServicePack = line("edServicePack");
    lbProcessor = label("lbProcessor");
    lbProcessor->setWordWrap(true);
    lbTime = label("lbTime");
    // The names of the fields, each with a key of its own.
    const auto caption = [this](QWidget *page, const char *name, const char *text, QWidget *buddy) {
        auto *l = new QLabel(tr8(text), page);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        return l;
    };
    gl->addRow(caption(general, "stHostName", "Host name:", edHostName), edHostName);
    gl->addRow(caption(general, "stUserName", "User name:", edUserName), edUserName);
    gl->addRow(caption(general, "stWindows", "Operating system:", edWindows), edWindows);
    gl->addRow(caption(general, "stServicePack", "Service pack:", edServicePack), edServicePack);
    gl->addRow(caption(general, "stProcessor", "Processor:", lbProcessor), lbProcessor);
    gl->addRow(caption(general, "stCollectionTime", "Collection &time:", lbTime), lbTime);
    general->setObjectName(QStringLiteral("tsGeneral"));
    pcPages->addTab(general, tr8("&General"));

    // Misc
    auto *misc = new QWidget;
    auto *ml = new QFormLayout(misc);
    edIPAddresses = line("edIPAddresses");
    edMACAddresses = line("edMACAddresses");
    lbDisplay = label("lbDisplay");
    lbDiskTotal = label("lbDiskTotal");
    lbDiskFree = label("lbDiskFree");
    edDrives = new QTreeWidget(misc);
    edDrives->setObjectName(QStringLiteral("edDrives"));
    edDrives->setRootIsDecorated(false);
    edDrives->setHeaderLabels({tr8("Drive"), tr8("Type"), tr8("Size"), tr8("Free")});
    SetOwnColumnTitles(edDrives);
    ml->addRow(caption(misc, "stIPAddresses", "IP addresses:", edIPAddresses), edIPAddresses);
    ml->addRow(caption(misc, "stMACAddresses", "MAC addresses:", edMACAddresses), edMACAddresses);
    ml->addRow(caption(misc, "stDisplay", "&Display settings:", lbDisplay), lbDisplay);
    ml->addRow(caption(misc, "stDiskTotal", "Disk total:", lbDiskTotal), lbDiskTotal);
    ml->addRow(caption(misc, "stDiskFree", "Disk free:", lbDiskFree), lbDiskFree);
    ml->addRow(edDrives);
    misc->setObjectName(QStringLiteral("tsMisc"));
    pcPages->addTab(misc, tr8("&Misc"));

    // Hardware
    edHardware = new QTreeWidget;
    edHardware->setObjectName(QStringLiteral("edHardware"));
    edHardware->setHeaderHidden(true);
    edHardware->setContextMenuPolicy(Qt::ActionsContextMenu);
    pcPages->addTab(edHardware, tr8("&Hardware"));

    // Software
    auto *software = new QWidget;
    auto *sl = new QVBoxLayout(software);
    edSoftware = new QListWidget(software);
    edSoftware->setObjectName(QStringLiteral("edSoftware"));
    edSoftware->setContextMenuPolicy(Qt::ActionsContextMenu);
    sl->addWidget(edSoftware, 1);
    auto *sd = new QFormLayout;
    edSWName = line("edSWName");
    edSWVersion = line("edSWVersion");
    edSWDeveloper = line("edSWDeveloper");
    edSWHomePage = line("edSWHomePage");
    for (QLineEdit *e : {edSWName, edSWVersion, edSWDeveloper, edSWHomePage}) {
        // The connection to generalEdited made by line() is dropped and replaced, so typing a
        // software field changes only the software record.
        disconnect(e, &QLineEdit::textEdited, this, nullptr);
        connect(e, &QLineEdit::textEdited, this, [this] { softwareEdited(); });
    }
    lbHomePage = new QLabel(msg("HomePage"), software);
    lbHomePage->setBuddy(edSWHomePage);
    btGo = new QPushButton(tr8("Go"), software);
    btGo->setObjectName(QStringLiteral("btGo"));
    auto *hp = new QHBoxLayout;
    hp->addWidget(edSWHomePage, 1);
    hp->addWidget(btGo);
    sd->addRow(caption(software, "stSWName", "Name:", edSWName), edSWName);
    sd->addRow(caption(software, "stSWVersion", "Version:", edSWVersion), edSWVersion);
    sd->addRow(caption(software, "stSWDeveloper", "Developer:", edSWDeveloper), edSWDeveloper);
    sd->addRow(lbHomePage, hp);
    sl->addLayout(sd);
    software->setObjectName(QStringLiteral("tsSoftware"));
    pcPages->addTab(software, tr8("&Software"));
    connect(edSoftware, &QListWidget::currentRowChanged, this, [this] { updateSoftwareDetail(); });
    connect(btGo, &QPushButton::clicked, this, [this] {
        const QString target = edSWHomePage->text().trimmed();
        // Only text with a known scheme is opened; a path or a bare name does nothing.
        if (isUrl(target))
            OpenDocument(target, true);
    });

    // History
    edHistory = new QTreeWidget;
    edHistory->setObjectName(QStringLiteral("edHistory"));
    edHistory->setHeaderHidden(true);
    edHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
    pcPages->addTab(edHistory, tr8("&History"));

    // Additional
    pcAdditional = new QTabWidget;
    pcAdditional->setObjectName(QStringLiteral("pcAdditional"));
    const auto valuesTable = [this](const char *name) {
        // There are two columns: caption and value. Every cell change goes to valueEdited, which
        // ignores the changes made while Visualize fills the table.
        auto *t = new QTableWidget(0, 2, this);
        t->setObjectName(QLatin1String(name));
        t->horizontalHeader()->setStretchLastSection(true);
        t->horizontalHeader()->hide();
        t->verticalHeader()->hide();
        // The table is captured so the handler can read its "values" property and map the row back
        // to a value.
        connect(t, &QTableWidget::cellChanged, this, [this, t](int row, int) { valueEdited(t, row); });
        return t;
    };
    edComputerValues = valuesTable("edComputerValues");
    pcAdditional->addTab(edComputerValues, tr8("&Computer"));
    auto *users = new QSplitter(Qt::Horizontal);
    users->setObjectName(QStringLiteral("tsUsers"));
    edUsers = new QListWidget(users);
    edUsers->setObjectName(QStringLiteral("edUsers"));
    edUsers->setContextMenuPolicy(Qt::ActionsContextMenu);
    edUserValues = valuesTable("edUserValues");
    users->addWidget(edUserValues);
    pcAdditional->addTab(users, tr8("&Users"));
    auto *journals = new QSplitter(Qt::Horizontal);
    journals->setObjectName(QStringLiteral("tsJournals"));
    edJournals = new QTreeWidget(journals);
    edJournals->setObjectName(QStringLiteral("edJournals"));
    edJournals->setHeaderHidden(true);
    edJournals->setContextMenuPolicy(Qt::ActionsContextMenu);
    edRecordValues = valuesTable("edRecordValues");
    journals->addWidget(edRecordValues);
    pcAdditional->addTab(journals, tr8("&Journals"));
    pcPages->addTab(pcAdditional, tr8("&Additional"));
    connect(edUsers, &QListWidget::currentRowChanged, this, [this] { updateUserDetail(); });
    // Users and journal records get new names in place.
    connect(edUsers, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // The item's row is the index into Users, because ShowCurrentInventory adds one item per
        // user in the same order. Changes made while filling are ignored.
        TICPValues *user = current_ && updating_ == 0 ? current_->Users.Get(edUsers->row(item)) : nullptr;
        // An empty name, or one equal to the stored name, is not stored.
        if (!user || item->text().trimmed().isEmpty() || item->text() == user->Name)
            return;
        user->Name = item->text().trimmed();
        current_->Modified = true;
        showEditModeState();
    });
    connect(edJournals, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        if (!current_ || updating_ > 0 || item->data(0, RoleKind).toInt() != kRecord)
            return;
        // The pointer was stored by ShowCurrentInventory. The items are rebuilt on every fill, so
        // it refers to a record of the computer shown now.
        auto *record = reinterpret_cast<TICPValues *>(item->data(0, RoleSub).value<quintptr>());
        if (item->text(0).trimmed().isEmpty() || item->text(0) == record->Name)
            return;
        record->Name = item->text(0).trimmed();
        current_->Modified = true;
        showEditModeState();
    });
    connect(edJournals, &QTreeWidget::currentItemChanged, this, [this] { updateRecordDetail(); });

    spMain->addWidget(left);
    spMain->addWidget(pcPages);
    spMain->setStretchFactor(1, 1);
    spMain->setSizes({260, 720});
    all->addWidget(spMain, 1);

    connect(edList, &QTreeWidget::currentItemChanged, this, [this] {
        // Selections made by the code inside TUpdating are ignored here. The code that makes them
        // shows the computer itself afterwards.
        if (updating_ == 0) {
            ShowCurrentInventory();
            // The computer left is let go when memory asks for it.
            InventoryDataUnit::LetRecordsGo();
        }
    });
    for (QTreeWidget *t : {edList, edHardware, edHistory, edJournals}) {
        // Expanding or collapsing is written back to the model by the item's kind, so the next
        // fill restores it.
        connect(t, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *i) { storeExpansion(i, true); });
        connect(t, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *i) { storeExpansion(i, false); });
    }
    connect(edList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Double-clicking a department does nothing here; only computers open the map.
        if (item->data(0, RoleKind).toInt() == kComputer)
            ShowOnMap();
    });
    connect(edList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { departmentRenamed(item); });
    for (QTreeWidget *t : {edHardware, edHistory})
        connect(t, &QTreeWidget::currentItemChanged, this, [this] { updateHistoryFilterActions(); });
    connect(pcPages, &QTabWidget::currentChanged, this, [this] { updateHistoryFilterActions(); });
    // activated fires only on a choice by the user. The item data is the department index, or -1
    // for "None".
    connect(cbDepartment, &QComboBox::activated, this, [this](int index) {
        if (updating_ == 0)
            MoveSelectedTo(cbDepartment->itemData(index).toInt());
    });
    // The splitter and the tab choices go to the options as they change, so they are already
    // stored when the window closes.
    connect(spMain, &QSplitter::splitterMoved, this, [this] { storeWindowState(); });
    connect(pcPages, &QTabWidget::currentChanged, this, [this] { storeWindowState(); });
    connect(pcAdditional, &QTabWidget::currentChanged, this, [this] { storeWindowState(); });
}

void TInventoryWindow::buildMenus()
{
    auto *bar = new QMenuBar(this);
    // buildPages set the QVBoxLayout, so layout() is that layout here.
    layout()->setMenuBar(bar);
    TInventoryOptions &o = InventoryConfigUnit::Options();

    QMenu *file = bar->addMenu(tr8("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    // F5 saves unsaved changes first, then rereads every record.
    file->addAction(addAction("actRefresh", "&Refresh", QStringLiteral("F5"), [this] { DoRefresh(true); }));
    QMenu *exportMenu = file->addMenu(tr8("E&xport"));
    exportMenu->setObjectName(QStringLiteral("menuExport"));
    exportMenu->addAction(addAction("actExportTxt", "&Text File...", QStringLiteral("Ctrl+T"),
                                    [] { TextExportUnit::ExportToTextFile(); }));
    exportMenu->addAction(addAction("actExportTab", "T&ext Files with Tabulators...", QStringLiteral("Ctrl+E"),
                                    [] { TextExportUnit::RunTabExport(); }));
    exportMenu->addAction(addAction("actExportSQL", "&SQL File...", QStringLiteral("Ctrl+S"),
                                    [this] { ExportToSQLFormUnit::ExportToSQLFile(this); }));
    exportMenu->addAction(addAction("actExportADO", "&ADO Database...", QStringLiteral("Ctrl+D"),
                                    [] { InventoryADOFormUnit::BeginADOExport(false); }));
    exportMenu->addAction(addAction("actExportWeb", "&Web Site...", QStringLiteral("Ctrl+W"),
                                    [] { TextExportUnit::RunWebExport(); }));
    file->addAction(addAction("actScheduler", "Sc&heduler...", QStringLiteral("Ctrl+H"),
                              [this] { InventorySchedulerFormUnit::ChangeData(this); }));
    file->addAction(addAction("actImport", "&Import...", QStringLiteral("Ctrl+I"), [this] { importFolder(); }));
    file->addSeparator();
    file->addAction(addAction("actExit", "&Exit", QStringLiteral("Alt+X"), [this] { close(); }));

    QMenu *edit = bar->addMenu(tr8("&Edit"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    edit->addAction(addAction("actUndo", "&Undo", QStringLiteral("Ctrl+Z"), [this] { undo(); }));
    edit->addSeparator();
    edit->addAction(addAction("actFind", "&Find...", QStringLiteral("Ctrl+F"), [this] {
        // Search Again is enabled only after the find dialog returns true. The first search then
        // runs at once, with fromFindDialog set.
        if (FindDialog && FindDialog(this)) {
            actions_.value(QStringLiteral("actSearchAgain"))->setEnabled(true);
            searchAgain(true);
        }
    }));
    edit->addAction(addAction("actSearchAgain", "Search Again", QStringLiteral("F3"), [this] { searchAgain(false); }));
    edit->addSeparator();
    edit->addAction(addAction("actAddComputer", "&Add New Computer Manually...", QStringLiteral("Ctrl+N"),
                              [this] { addComputer(); }));
    edit->addAction(addAction("actUnite", "&Unite Two Computers...", {}, [this] { unite(); }));
    edit->addAction(addAction("actDelete", "&Delete", {}, [this] { deleteComputer(); }));
    menuMoveTo_ = edit->addMenu(tr8("&Move to Department"));
    menuMoveTo_->setObjectName(QStringLiteral("menuMoveTo"));
    edit->addSeparator();
    QAction *editMode = addAction("actEditMode", "&Edit Mode", QStringLiteral("F4"), [this] {
        // The option follows the check mark. The pages are then rebuilt, because Visualize makes
        // different controls in edit mode.
        InventoryConfigUnit::Options().EditMode = actions_.value(QStringLiteral("actEditMode"))->isChecked();
        showEditModeState();
        ShowCurrentInventory();
    });
    editMode->setCheckable(true);
    editMode->setChecked(o.EditMode);
    edit->addAction(editMode);
    edit->addAction(addAction("actClear", "Cle&ar", {}, [this] { clearHistory(); }));

    QMenu *view = bar->addMenu(tr8("&View"));
    view->setObjectName(QStringLiteral("menuView"));
    // The group makes the three sorts exclusive. Refresh reads which one is checked, and any
    // choice rebuilds the tree.
    auto *sortGroup = new QActionGroup(this);
    const struct {
        const char *name, *caption;
    } sorts[] = {{"actSortByName", "By &Name (Quickly)"},
                 {"actSortByTime", "By &Time"},
                 {"actSortByProcessorSpeed", "By &Processor Speed"}};
    for (const auto &s : sorts) {
        QAction *a = addAction(s.name, s.caption, {}, [this] { Resort(); });
        a->setCheckable(true);
        sortGroup->addAction(a);
        view->addAction(a);
    }
    actions_.value(QStringLiteral("actSortByName"))->setChecked(true);
    view->addSeparator();
    view->addAction(addAction("actCollectionControl", "Collection &Control...", {},
                              [this] { CollectionControl::ViewCollectionControl(this); }));

    QMenu *reports = bar->addMenu(tr8("&Reports"));
    reports->setObjectName(QStringLiteral("menuReports"));
    // One builder serves both menus. The Reports menu covers the whole store and adds the computer
    // report; the department button's menu reports on the selected department.
    buildReportMenu(reports, true);
    buildReportMenu(menuDepartmentReport_, false);

    QMenu *options = bar->addMenu(tr8("&Options"));
    options->setObjectName(QStringLiteral("menuOptions"));
    // The page numbers are TEntry values of the options dialog. For example, 9 opens
    // pgDepartments. Page 0 opens the page last used.
    options->addAction(addAction("actOptions", "&Configure...", QStringLiteral("F9"), [this] { openOptions(0); }));
    options->addAction(addAction("actCollection", "Collection...", QStringLiteral("F2"), [this] { openOptions(1); }));
    options->addAction(addAction("actDepartments", "&Departments...", QStringLiteral("F6"), [this] { openOptions(9); }));
    options->addAction(addAction("actBadSoftware", "&Undesirable Software...", QStringLiteral("F7"),
                                 [this] { openOptions(10); }));
    options->addAction(addAction("actHistoryFilters", "&History Filters...", QStringLiteral("F8"),
                                 [this] { openOptions(11); }));
    options->addAction(addAction("actCfgComputerReport", "Computer Report...", {}, [this] { openOptions(12); }));
    options->addSeparator();
    QAction *inWord = addAction("actOpenInWord", "Open Reports in Microsoft &Word", {}, [this] {
        InventoryConfigUnit::Options().OpenInWord = actions_.value(QStringLiteral("actOpenInWord"))->isChecked();
    });
    inWord->setCheckable(true);
    inWord->setChecked(o.OpenInWord);
    options->addAction(inWord);
    // Without the options hook, every action that opens the options dialog is disabled. Find
    // follows its own hook the same way.
    if (!OptionsDialog) {
        for (const char *name : {"actOptions", "actCollection", "actDepartments", "actBadSoftware",
                                 "actHistoryFilters", "actCfgComputerReport"})
            actions_.value(QLatin1String(name))->setEnabled(false);
    }
    actions_.value(QStringLiteral("actFind"))->setEnabled(bool(FindDialog));

    QMenu *help = bar->addMenu(tr8("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(addAction("actHelp", "&Help", QStringLiteral("F1"),
                              [] { HelpUnit::ShowHelpTopic(QStringLiteral("Inventory")); }));
    help->addAction(addAction("actFAQ", "&FAQ", {}, [] { HelpUnit::ShowHelpTopic(QStringLiteral("FAQInventory")); }));
    help->addAction(addAction("actWhatsNew", "&What's New", {}, [] { AboutUnit::ShowWhatsNew(); }));
    help->addAction(addAction("actSendEMail", "&Send E-mail", {}, [] { AboutUnit::SendEMail(); }));
    help->addSeparator();
    help->addAction(addAction("actAbout", "&About...", {}, [this] { AboutUnit::ShowAbout(this); }));

    // Tool bar and the pop-up menus of the pages.
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbInventory"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar shares these action objects, so their enabled and checked states follow the
    // menu's.
    for (const char *name : {"actRefresh", "actFind", "actSearchAgain", "actEditMode", "actUndo", "actAddComputer",
                             "actDelete", "actOptions"})
        tools->addAction(actions_.value(QLatin1String(name)));
    // Index 0 puts the tool bar above the splitter; the menu bar sits apart, through setMenuBar.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, tools);

    edList->addActions({actions_.value(QStringLiteral("actAddComputer")), actions_.value(QStringLiteral("actDelete")),
                        actions_.value(QStringLiteral("actUnite"))});
    menuAddHardware_ = new QMenu(tr8("&Add Hardware"), this);
    menuAddHardware_->setObjectName(QStringLiteral("menuAddHardware"));
    edHardware->addAction(menuAddHardware_->menuAction());
    QAction *addSw = addAction("actAddSoftware", "&Add Software...", {}, [this] { addSoftware(); });
    edSoftware->addAction(addSw);
    QAction *delEntry = addAction("actDeleteEntry", "De&lete...", {}, [this] { deleteEntry(); });
    // One delete action serves three pages. deleteEntry decides from the tab shown what gets
    // deleted.
    for (QWidget *w : {static_cast<QWidget *>(edHardware), static_cast<QWidget *>(edSoftware),
                       static_cast<QWidget *>(edHistory)})
        w->addAction(delEntry);
    QAction *badAdd = addAction("actAddBadSoftware", "Add to &Undesirable Software", {}, [this] {
        if (QListWidgetItem *i = edSoftware->currentItem()) {
            // The list is compared without case, so no name is added twice. The redisplay colours
            // the name red.
            QStringList &bad = InventoryConfigUnit::Options().BadSoftware;
            if (!bad.contains(i->text(), Qt::CaseInsensitive))
                bad << i->text();
            ShowCurrentInventory();
        }
    });
    QAction *badRemove = addAction("actRemoveBadSoftware", "&Remove from Undesirable Software", {}, [this] {
        if (QListWidgetItem *i = edSoftware->currentItem()) {
            // Every entry equal to the name, in any case, is removed.
            InventoryConfigUnit::Options().BadSoftware.removeIf(
                [&](const QString &s) { return s.compare(i->text(), Qt::CaseInsensitive) == 0; });
            ShowCurrentInventory();
        }
    });
    edSoftware->addActions({badAdd, badRemove});
    QAction *filterAdd = addAction("actAddToHistoryFilters", "&Add to history filters", {}, [this] { setHistoryFilter(true); });
    QAction *filterRemove =
        addAction("actRemoveFromHistoryFilters", "&Remove from history filters", {}, [this] { setHistoryFilter(false); });
    edHardware->addActions({filterAdd, filterRemove});
    edHistory->addActions({filterAdd, filterRemove});
    edUsers->addActions({addAction("actAddUser", "&Add User...", {}, [this] { addUser(); }),
                         addAction("actDeleteUser", "&Delete User", {}, [this] { deleteUser(); })});
    edJournals->addActions({addAction("actAddRecord", "&Add Record", {}, [this] { addRecord(); }),
                            addAction("actDeleteRecord", "&Delete Record", {}, [this] { deleteRecord(); })});
    // Entries follow the device class order; addHardware gets the class index.
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        const TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        menuAddHardware_->addAction(imageIcon(c->ImageIndex), c->Caption, this, [this, i] { addHardware(i); });
    }
}

void TInventoryWindow::buildReportMenu(QMenu *menu, bool wholeStore)
{
    using namespace InventoryReportsUnit;
    // The computer report is of the shown computer only.
    if (wholeStore) {
        QMenu *computer = menu->addMenu(tr8("&Computer Report"));
        computer->setObjectName(QStringLiteral("menuComputerReport"));
        for (const QString &t : ComputerReportTemplates()) {
            // There is one entry per template, named by the file's base name. Nothing happens
            // while no computer is shown, and the report text returned is not used here.
            computer->addAction(QFileInfo(t).completeBaseName(), this, [this, t] {
                if (!current_)
                    return;
                QString text;
                GenerateComputerReport(*current_, t, IsDocumentTemplate(t), text, false);
            });
        }
        menu->addSeparator();
    }
    // Both report menus name an entry alike: one key translates both.
    // A report is titled by its entry as the user reads it.
    const auto entry = [this, menu, wholeStore](const char *name, const char *caption,
                                                std::function<void(const QString &title)> report) {
        QAction *a = menu->addAction(tr8(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, a, wholeStore, report = std::move(report)] {
            // The report scope is set just before each report: the whole store, or the department
            // selected at the time of the click.
            PrepareToReport(wholeStore, SelectedDepartment());
            report(plainCaption(a->text()));
        });
    };
    QMenu *hardware = menu->addMenu(tr8("&Hardware"));
    hardware->setObjectName(QStringLiteral("menuHardwareReport"));
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        // The class pointer is captured, so each entry reports on its own class.
        hardware->addAction(c->Caption, this, [this, wholeStore, c] {
            PrepareToReport(wholeStore, SelectedDepartment());
            GenerateHardwareReport(c);
        });
    }
    const struct {
        int kind;
        const char *name, *caption;
    } misc[] = {{mkGeneral, "actReportGeneral", "&General..."},
                {mkUserName, "actReportUserName", "&User Name..."},
                {mkWindows, "actReportWindows", "&Windows..."},
                {mkWindowsTotal, "actReportWindowsTotal", "Windows &Total..."},
                {mkCollectionTime, "actReportCollectionTime", "&Collection Time..."},
                {mkIPAddresses, "actReportIPAddresses", "&IP Addresses..."},
                {mkMACAddresses, "actReportMACAddresses", "&MAC Addresses..."},
                {mkDisplaySettings, "actReportDisplaySettings", "&Display Settings..."},
                {mkTotalSpace, "actReportTotalSpace", "Total &Space..."},
                {mkFreeSpace, "actReportFreeSpace", "&Free Space..."},
                {mkPerformance, "actReportPerformance", "Hardware &Performance..."}};
    for (const auto &m : misc) {
        // The kind is copied out of the loop's table entry, so each entry keeps its own kind.
        const int kind = m.kind;
        entry(m.name, m.caption, [kind](const QString &title) { GenerateMiscReport(kind, title); });
    }
    menu->addSeparator();
    entry("actReportLicenses", "&Licenses Total...", [](const QString &) { GenerateSoftwareReport(false, false); });
    entry("actReportOwners", "&Owners...", [](const QString &) { GenerateSoftwareReport(true, false); });
    entry("actReportUndesirable", "&Undesirable Software...",
          [](const QString &) { GenerateSoftwareReport(true, true); });
}

// ----------------------------------------------------------------- filling

void TInventoryWindow::ApplyOptions()
{
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    // Inside TUpdating, the tab and splitter changes made here do not write back through
    // storeWindowState.
    TUpdating u(updating_);
    // A stored position of 30 or less is not applied. Otherwise the right side gets at least 100
    // px; with a stored 200 in a window 980 wide, the sizes are 200 and 780.
    if (o.SplitterPos > 30)
        spMain->setSizes({o.SplitterPos, qMax(100, width() - o.SplitterPos)});
    // Stored tab indexes are clamped to the tabs that exist; a stored 9 with six tabs selects tab
    // 5.
    pcPages->setCurrentIndex(qBound(0, o.TabIndex, pcPages->count() - 1));
    pcAdditional->setCurrentIndex(qBound(0, o.ICPTabIndex, pcAdditional->count() - 1));
    actions_.value(QStringLiteral("actEditMode"))->setChecked(o.EditMode);
    actions_.value(QStringLiteral("actOpenInWord"))->setChecked(o.OpenInWord);
    showEditModeState();
}

void TInventoryWindow::storeWindowState()
{
    // Changes made while the code fills the window are not stored.
    if (updating_ > 0)
        return;
    TInventoryOptions &o = InventoryConfigUnit::Options();
    // value(0) gives 0 when the splitter reports no sizes.
    o.SplitterPos = spMain->sizes().value(0);
    o.TabIndex = pcPages->currentIndex();
    o.ICPTabIndex = pcAdditional->currentIndex();
}

// Rebuilds the computer tree in the sort chosen and then selects a computer. It tries selectText
// as a host name, then as an IP address of any record; failing both, it beeps and falls back to
// the local computer or the first item.
void TInventoryWindow::Refresh(const QString &selectText)
{
    QString local;
    QStringList names;
    TSortKind sort = skByName;
    if (actions_.value(QStringLiteral("actSortByTime"))->isChecked())
        sort = skByTime;
    else if (actions_.value(QStringLiteral("actSortByProcessorSpeed"))->isChecked())
        sort = skByProcessorSpeed;
    // The window always shows at least this computer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The wait notice shows only while this computer's host name is unknown; then
        // EnsureLocalInventory may have to collect.
        if (LocalHostName().isEmpty()) {
            UiHost().BeginWait(msg("PleaseWait"));
            local = EnsureLocalInventory();
            UiHost().EndWait();
        } else {
            local = EnsureLocalInventory();
        }
        names = NameList(sort);
        if (!names.isEmpty())
            break;
        // An empty list on the first pass clears every record and the local inventory and tries
        // once more. If the list is still empty after that, the tree is built empty.
        heldEdits_.clear();
        InventoryDataUnit::InventoryDatas().Clear();
        ForgetLocalInventory();
    }

    {
        TUpdating u(updating_);
        // current_ is cleared before the items go, and the selection changes caused by clear() are
        // ignored inside TUpdating.
        current_ = nullptr;
        // A child is attached to items_[Parent] as it is made, so parents must come before their
        // children in nodes_.
        nodes_ = BuildTree(names, InventoryConfigUnit::Departments());
        edList->clear();
        items_.assign(nodes_.size(), nullptr);
        QList<QTreeWidgetItem *> roots;
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const TTreeNode &n = nodes_[i];
            auto *item = new QTreeWidgetItem(QStringList{n.Text});
            item->setData(0, RoleIndex, int(i));
            item->setData(0, RoleKind, n.IsDepartment ? kDepartment : kComputer);
            item->setIcon(0, namedIcon(n.IsDepartment ? QStringLiteral("department") : QStringLiteral("computer")));
            items_[i] = item;
            if (n.IsDepartment) {
                setBold(item);
                // Departments can be renamed and dropped on but not dragged. Computers can be
                // dragged and dropped on but not renamed.
                item->setFlags((item->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled);
            } else {
                item->setFlags((item->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled) & ~Qt::ItemIsEditable);
            }
            if (n.Parent >= 0)
                items_[size_t(n.Parent)]->addChild(item);
            else
                roots << item;
        }
        edList->addTopLevelItems(roots);
        // Expansion is set only after the items are in the tree; a QTreeWidgetItem outside a view
        // cannot be expanded.
        for (size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].IsDepartment)
                items_[i]->setExpanded(InventoryConfigUnit::Departments().Get(nodes_[i].Department)->Expanded);
        }

        bool selected = false;
        if (!selectText.isEmpty()) {
            selected = SelectHost(selectText);
            if (!selected) {
                InventoryDataUnit::LoadInventoryDatas();
                for (TInventoryData *d : InventoryDataUnit::InventoryDatas()) {
                    const QStringList ips = d->Inventory->IPAddresses.split(QLatin1Char(';'));
                    if (ips.contains(selectText.trimmed())) {
                        selected = SelectHost(d->HostName());
                        break;
                    }
                }
            }
            if (!selected)
                QApplication::beep();
        }
        // With no match, the local computer is selected, else the first item, which may be a
        // department.
        if (!selected && !SelectHost(local) && !items_.empty())
            edList->setCurrentItem(items_.front());
    }
    // Built after the tree, outside TUpdating, and followed by a full redisplay of the selection.
    rebuildDepartmentChoices();
    ShowCurrentInventory();
}

bool TInventoryWindow::SelectHost(const QString &hostName)
{
    // An exact match is searched first, so of two names that differ only in case the exact one
    // wins. Deleted nodes have no item and an empty host name and are passed over.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i].IsDepartment && items_[i] && nodes_[i].HostName == hostName) {
            edList->setCurrentItem(items_[i]);
            return true;
        }
    }
    // Names typed by a person may differ in letter case.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i].IsDepartment && items_[i] && nodes_[i].HostName.compare(hostName, Qt::CaseInsensitive) == 0) {
            edList->setCurrentItem(items_[i]);
            return true;
        }
    }
    return false;
}

QString TInventoryWindow::SelectedText() const
{
    const QTreeWidgetItem *i = edList->currentItem();
    return i ? i->text(0) : QString();
}

int TInventoryWindow::SelectedDepartment() const
{
    const QTreeWidgetItem *i = edList->currentItem();
    if (!i)
        return -1;
    // RoleIndex indexes nodes_, the same list the tree was built from.
    return nodes_[size_t(i->data(0, RoleIndex).toInt())].Department;
}

// The selected item's text becomes the selectText of the new tree, so the selection survives the
// rebuild.
void TInventoryWindow::Resort() { Refresh(SelectedText()); }

// With saveFirst true, held edits are put back into their records and every change is saved before
// rereading. With false, as Undo uses it, held edits and all unsaved changes of every record are
// discarded.
void TInventoryWindow::DoRefresh(bool saveFirst)
{
    // Saved as typed, or, read again, given up.
    if (saveFirst)
        chooseHeldEdits(false);
    heldEdits_.clear();
    if (saveFirst)
        SaveChanges(true);
    const QString selected = SelectedText();
    // current_ is cleared before the records are freed, so nothing points at a freed record.
    current_ = nullptr;
    InventoryDataUnit::InventoryDatas().Clear();
    Refresh(selected);
}

void TInventoryWindow::rebuildDepartmentChoices()
{
    TUpdating u(updating_);
    cbDepartment->clear();
    menuMoveTo_->clear();
    // The combo box and the Move menu list the departments in one order, by index, and end with
    // "None" (-1) after a separator.
    const TDepartments &deps = InventoryConfigUnit::Departments();
    for (int i = 0; i < deps.Count(); ++i) {
        cbDepartment->addItem(deps.Get(i)->Name, i);
        menuMoveTo_->addAction(deps.Get(i)->Name, this, [this, i] { MoveSelectedTo(i); });
    }
    cbDepartment->insertSeparator(cbDepartment->count());
    cbDepartment->addItem(msg("None"), -1);
    menuMoveTo_->addSeparator();
    menuMoveTo_->addAction(msg("None"), this, [this] { MoveSelectedTo(-1); });
}

void TInventoryWindow::MoveSelectedTo(int department)
{
    if (!current_)
        return;
    MoveToDepartment(current_->HostName(), department);
    // The tree is rebuilt, because the computer now sits under another department.
    Resort();
}

void TInventoryWindow::ShowCurrentInventory()
{
    // The whole page set is refilled inside TUpdating. current_ is looked up by host name each
    // time, so a record that was reread or replaced is found anew.
    TUpdating u(updating_);
    const QTreeWidgetItem *item = edList->currentItem();
    const TTreeNode *node = item ? &nodes_[size_t(item->data(0, RoleIndex).toInt())] : nullptr;
    current_ = node && !node->IsDepartment ? InventoryDataUnit::InventoryDatas().FindByHostName(node->HostName)
                                          : nullptr;
    InventoryDataUnit::SetShownRecord(current_);
    // With no computer, an empty inventory feeds the same code and every page is cleared.
    const TInventory empty;
    const TInventory &inv = current_ ? *current_->Inventory : empty;

    // A department node selects its own entry; no node selects "None".
    cbDepartment->setCurrentIndex(cbDepartment->findData(node ? node->Department : -1));
    edHostName->setText(inv.HostName);
    edUserName->setText(inv.UserName);
    edWindows->setText(inv.WindowsName);
    edServicePack->setText(inv.WindowsSP);
    lbProcessor->setText(inv.GetProcessorText());
    // Without a computer these labels stay blank rather than showing the empty inventory's values.
    lbTime->setText(current_ ? current_->GetUpdatingTimeToDisplay() : QString());
    edIPAddresses->setText(inv.IPAddresses);
    edMACAddresses->setText(inv.MACAddresses);
    lbDisplay->setText(current_ ? current_->GetDisplaySettingsAsStr() : QString());
    lbDiskTotal->setText(current_ ? diskText(inv.GetDiskTotal()) : QString());
    lbDiskFree->setText(current_ ? diskText(inv.GetDiskFree()) : QString());

    edDrives->clear();
    for (const TDriveRecord &d : inv.Drives) {
        QString type = InventoryRecordUnit::GetDriveTypeName(d.DriveType);
        if (d.Compressed)
            type += QStringLiteral(" (") + msg("Compressed") + QLatin1Char(')');
        auto *drive = new QTreeWidgetItem({QString(d.Letter) + QLatin1Char(':'), type, diskText(d.Size), diskText(d.Free)});
        drive->setIcon(0, driveIcon(d.DriveType));
        edDrives->addTopLevelItem(drive);
    }

    edHardware->clear();
    for (const auto &c : inv.DeviceClasses) {
        // A group without a device class gets an empty caption, RoleSub -1 and no picture, and is
        // always expanded.
        auto *classItem = new QTreeWidgetItem(QStringList{c->DeviceClass ? c->DeviceClass->Caption : QString()});
        classItem->setData(0, RoleKind, kClass);
        classItem->setData(0, RoleSub, c->DeviceClass ? c->DeviceClass->Index : -1);
        setBold(classItem);
        if (c->DeviceClass)
            classItem->setIcon(0, imageIcon(c->DeviceClass->ImageIndex));
        for (const QString &device : c->Devices) {
            auto *d = new QTreeWidgetItem(QStringList{device});
            d->setData(0, RoleKind, kDevice);
            classItem->addChild(d);
        }
        edHardware->addTopLevelItem(classItem);
        // Expanded by the class's Expand flag, which storeExpansion keeps up to date.
        classItem->setExpanded(!c->DeviceClass || c->DeviceClass->Expand);
    }

    edSoftware->clear();
    for (const TSoftwareRecord &s : inv.Software) {
        auto *i = new QListWidgetItem(s.Name, edSoftware);
        // Names on the undesirable software list show in red.
        if (InventoryConfigUnit::IsSoftwareBad(s.Name))
            i->setForeground(QColor(255, 0, 0));
    }
    if (edSoftware->count() > 0)
        edSoftware->setCurrentRow(0);
    // Called directly as well, because an empty list emits no row change and the fields must still
    // clear.
    updateSoftwareDetail();
    updateHistory();

    // A null pointer empties the table.
    Visualize(edComputerValues, current_ ? &current_->ComputerValues : nullptr);
    edUsers->clear();
    if (current_) {
        for (TICPValues *user : current_->Users) {
            auto *item = new QListWidgetItem(user->Name, edUsers);
            // Picture 21 is the user picture in the image table above.
            item->setIcon(imageIcon(21));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    if (edUsers->count() > 0)
        edUsers->setCurrentRow(0);
    updateUserDetail();

    edJournals->clear();
    if (current_) {
        // Every configured journal gets a top item, even with no records. Records are matched by
        // JournalID, so a record whose journal no longer exists is not shown.
        for (TICPEditors *journal : InventoryConfigUnit::Journals()) {
            auto *j = new QTreeWidgetItem(QStringList{journal->Name});
            j->setData(0, RoleKind, kJournal);
            j->setIcon(0, journalIcon(journal->Icon));
            j->setData(0, RoleSub, journal->ID);
            setBold(j);
            for (TICPValues *record : current_->Records) {
                if (record->JournalID != journal->ID)
                    continue;
                auto *r = new QTreeWidgetItem(QStringList{record->Name});
                r->setData(0, RoleKind, kRecord);
                r->setData(0, RoleSub, QVariant::fromValue(quintptr(record)));
                r->setFlags(r->flags() | Qt::ItemIsEditable);
                j->addChild(r);
            }
            edJournals->addTopLevelItem(j);
            j->setExpanded(journal->Opened);
        }
    }
    updateRecordDetail();
    showEditModeState();
    updateHistoryFilterActions();
}

// With the history filter option on, UpdateCanDisplay runs first and hidden collections and events
// are skipped. RoleSub still holds their indexes in the full history, so deleteEntry and
// storeExpansion reach the right entries.
void TInventoryWindow::updateHistory()
{
    TUpdating u(updating_);
    edHistory->clear();
    if (!current_)
        return;
    const bool filtered = InventoryConfigUnit::Options().ForHistoryDisplaying;
    if (filtered)
        current_->History.UpdateCanDisplay();
    const QLocale locale;
    for (int ci = 0; ci < current_->History.Count(); ++ci) {
        TInvEvents *events = current_->History.Get(ci);
        if (filtered && !events->CanDisplay)
            continue;
        // The collection time is shown in the locale's short format.
        auto *c = new QTreeWidgetItem(QStringList{locale.toString(events->Time, QLocale::ShortFormat)});
        c->setData(0, RoleKind, kCollection);
        c->setIcon(0, imageIcon(26));
        c->setData(0, RoleSub, ci);
        setBold(c);
        for (int ei = 0; ei < events->Count(); ++ei) {
            const TInvEvent *e = events->Get(ei);
            if (filtered && !e->CanDisplay)
                continue;
            auto *item = new QTreeWidgetItem(QStringList{eventText(*e)});
            item->setData(0, RoleKind, kEvent);
            item->setIcon(0, imageIcon(e->GetIcon()));
            item->setData(0, RoleSub, ei);
            // Added events are dark green, removed events dark red, and changed events dark blue.
            item->setForeground(0, e->EventType == ietAdded     ? QColor(0, 96, 0)
                                   : e->EventType == ietRemoved ? QColor(128, 0, 0)
                                                                : QColor(0, 0, 128));
            c->addChild(item);
        }
        edHistory->addTopLevelItem(c);
        c->setExpanded(events->Expanded);
    }
}

void TInventoryWindow::updateSoftwareDetail()
{
    TUpdating u(updating_);
    const int row = edSoftware->currentRow();
    // The row is checked against the software list, since it is -1 when the list is empty.
    const TSoftwareRecord *s =
        current_ && row >= 0 && row < int(current_->Inventory->Software.size()) ? &current_->Inventory->Software[size_t(row)]
                                                                               : nullptr;
    edSWName->setText(s ? s->Name : QString());
    edSWVersion->setText(s ? s->Version : QString());
    edSWDeveloper->setText(s ? s->Developer : QString());
    edSWHomePage->setText(s ? s->HomePage : QString());
    // For a shortcut the label reads "ShortCut" and Go is hidden. Otherwise Go is enabled only for
    // a URL.
    const bool shortcut = s && isShortcutText(s->HomePage);
    lbHomePage->setText(msg(shortcut ? "ShortCut" : "HomePage"));
    btGo->setVisible(!shortcut);
    btGo->setEnabled(s && isUrl(s->HomePage.trimmed()));
}

// Fills a values table and keeps the TICPValues pointer in its "values" property for valueEdited.
// Outside edit mode, pictures, links and multi-line texts get their own display. In edit mode,
// string, integer and real values are edited in the cell, and the other types get a control whose
// edits go to OnChange.
void TInventoryWindow::Visualize(QTableWidget *table, TICPValues *values)
{
    TUpdating u(updating_);
    table->setRowCount(0);
    table->setProperty("values", QVariant::fromValue(quintptr(values)));
    if (!values)
        return;
    // Cells are editable only in edit mode and with a computer shown.
    const bool editable = InventoryConfigUnit::Options().EditMode && current_;
    table->setRowCount(values->Count());
    const auto changed = [this](TICPValue *v, const QString &text) { OnChange(v, text); };
    for (int i = 0; i < values->Count(); ++i) {
        TICPValue *v = values->Get(i);
        // A value without a definition shows as a plain string with an empty caption and never
        // gets a control.
        const quint8 type = v->Editor ? v->Editor->Type : quint8(icpString);
        auto *caption = new QTableWidgetItem(v->Editor ? v->Editor->Caption : QString());
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
        // A text type shows its whole value; the other types show one line.
        auto *value = new QTableWidgetItem(type == icpText ? v->GetAsStr() : v->GetAsLine());
        const bool typed = type == icpString || type == icpInteger || type == icpReal;
        value->setFlags(editable && typed ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                          : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        value->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        table->setItem(i, 0, caption);
        table->setItem(i, 1, value);
        if (!v->Editor)
            continue;
        if (!editable) {
            const QString text = v->GetAsStr();
            if (type == icpPicture && !text.isEmpty()) {
                // The picture itself, at its own size, when it can be read.
                const QPixmap picture(ExpandProgramPath(text));
                if (!picture.isNull()) {
                    auto *label = new QLabel(table);
                    label->setObjectName(QStringLiteral("imPicture%1").arg(i));
                    label->setPixmap(picture);
                    label->setToolTip(text);
                    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                    value->setText(QString());
                    table->setCellWidget(i, 1, label);
                    table->setRowHeight(i, picture.height() + 4);
                    continue;
                }
            }
            // A non-empty file value is always a link, and so is any other value whose text
            // CanOpen accepts.
            if ((type == icpFile && !text.isEmpty()) || ICPValuesUnit::CanOpen(text.trimmed())) {
                // A link: blue, underlined, the hand over it; a click opens it.
                auto *label = new QLabel(table);
                label->setObjectName(QStringLiteral("lbLink%1").arg(i));
                label->setText(text);
                label->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
                label->setCursor(Qt::PointingHandCursor);
                label->setToolTip(text);
                // The click is handled by eventFilter, which looks for the linkTarget property.
                label->installEventFilter(this);
                label->setProperty("linkTarget", text.trimmed());
                value->setText(QString());
                table->setCellWidget(i, 1, label);
            } else if (type == icpText) {
                // The row is as tall as its lines; three lines at 15 px spacing give 51 px.
                table->setRowHeight(i, std::max(1, int(v->GetAsStr().split(QLatin1Char('\n')).size()))
                                           * table->fontMetrics().lineSpacing() + 6);
            }
            continue;
        }
        // Typed values are edited in the cell itself, and cellChanged reaches valueEdited.
        if (typed)
            continue;
        // The control below shows the value; the cell's own text would show
        // through beside it.
        value->setText(QString());
        if (type == icpList) {
            // An entry of the list, or none; the button beside edits the list.
            auto *cell = new QWidget(table);
            auto *row = buttonRow(cell);
            auto *box = new QComboBox(cell);
            box->setObjectName(QStringLiteral("cbValue%1").arg(i));
            // The empty first entry carries ID 0 and means "none". A stored ID that is not in the
            // list also selects it, since findData's -1 becomes 0.
            box->addItem(QString(), 0);
            for (const TListRecord *r : v->Editor->List)
                box->addItem(r->Text, r->ID);
            box->setCurrentIndex(qMax(0, box->findData(v->Value.toInt())));
            connect(box, &QComboBox::activated, this, [changed, v, box] {
                const int id = box->currentData().toInt();
                // Choosing the empty entry stores an empty string rather than "0".
                changed(v, id ? QString::number(id) : QString());
            });
            auto *edit = new QToolButton(cell);
            edit->setObjectName(QStringLiteral("btList%1").arg(i));
            edit->setText(QStringLiteral("..."));
            edit->setFixedSize(22, 22);
            edit->setToolTip(v->Editor->Caption);
            // The "..." button edits the field's definition, shared by every computer, and the
            // pages are refilled afterwards.
            connect(edit, &QToolButton::clicked, this, [this, v] { OnSpeedButtonClick(v); });
            row->addWidget(box, 1);
            row->addWidget(edit);
            table->setCellWidget(i, 1, cell);
        } else if (type == icpText) {
            auto *memo = new QPlainTextEdit(table);
            memo->setObjectName(QStringLiteral("edMemo%1").arg(i));
            memo->setPlainText(v->Value);
            memo->setTabChangesFocus(true);
            connect(memo, &QPlainTextEdit::textChanged, this, [changed, v, memo] { changed(v, memo->toPlainText()); });
            table->setCellWidget(i, 1, memo);
            // The definition's height is clamped to 1–100 lines of 16 px; a height of 5 gives 80
            // px.
            table->setRowHeight(i, std::clamp(v->Editor->Height, 1, 100) * 16);
        } else if (type == icpFile || type == icpPicture) {
            // A file name with a browse button.
            auto *cell = new QWidget(table);
            auto *row = buttonRow(cell);
            auto *edit = new QLineEdit(cell);
            edit->setObjectName(QStringLiteral("edFile%1").arg(i));
            edit->setText(v->Value);
            connect(edit, &QLineEdit::textEdited, this, [changed, v, edit] { changed(v, edit->text()); });
            auto *browse = new QToolButton(cell);
            browse->setObjectName(QStringLiteral("btBrowse%1").arg(i));
            browse->setText(QStringLiteral("..."));
            browse->setFixedSize(22, 22);
            // Pictures are filtered by the formats Qt can read; files use the field's own stored
            // filter.
            const QString filter = type == icpPicture ? InventoryWindowUnit::PictureFilter()
                                                      : InventoryWindowUnit::FileDialogFilter(v->Editor->Filter);
            connect(browse, &QToolButton::clicked, this, [changed, v, edit, filter, this] {
                QString name = edit->text();
                // Browsing starts in the folder of the current name, resolved against the program
                // folder.
                const QString dir = name.isEmpty() ? QString() : QFileInfo(ExpandProgramPath(name)).absolutePath();
                // A cancelled file dialog leaves the value as it was.
                if (!UiHost().PickOpenFile(v->Editor ? v->Editor->Caption : QString(), dir, filter, name))
                    return;
                edit->setText(name);
                changed(v, name);
            });
            row->addWidget(edit, 1);
            row->addWidget(browse);
            table->setCellWidget(i, 1, cell);
        } else if (type == icpDate) {
            // A date, or none while the box is clear.
            auto *cell = new QWidget(table);
            auto *row = new QHBoxLayout(cell);
            row->setContentsMargins(2, 0, 2, 0);
            auto *set = new QCheckBox(cell);
            set->setObjectName(QStringLiteral("cbDateSet%1").arg(i));
            auto *date = new QDateEdit(cell);
            date->setObjectName(QStringLiteral("edDate%1").arg(i));
            date->setCalendarPopup(true);
            const bool has = !v->Value.isEmpty();
            set->setChecked(has);
            date->setEnabled(has);
            // An empty value shows an unchecked box and today's date, disabled. Checking stores
            // the date as YMD text, and unchecking stores an empty string.
            date->setDate(has ? StrToDateYMD(v->Value).date() : Now().date());
            row->addWidget(set);
            row->addWidget(date, 1);
            const auto store = [changed, v, set, date] {
                date->setEnabled(set->isChecked());
                changed(v, set->isChecked() ? DateToStrYMD(date->date()) : QString());
            };
            connect(set, &QCheckBox::toggled, this, store);
            connect(date, &QDateEdit::dateChanged, this, store);
            table->setCellWidget(i, 1, cell);
        }
    }
    // The caption column as wide as its widest caption. Measured here, not by
    // the view, which only measures rows it has laid out: a table filled
    // while its page is hidden would keep a column too narrow to read.
    int widest = 0;
    for (int i = 0; i < table->rowCount(); ++i)
        widest = std::max(widest, table->fontMetrics().horizontalAdvance(table->item(i, 0)->text() + QLatin1Char(':')));
    // The focus frame margin on both sides plus 12 px keeps the widest caption from being cut off.
    table->setColumnWidth(0, widest + 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12);
}

void TInventoryWindow::valueEdited(QTableWidget *table, int row)
{
    if (updating_ > 0 || !current_)
        return;
    // The table's values were stored by Visualize, and row i is value i.
    auto *values = reinterpret_cast<TICPValues *>(table->property("values").value<quintptr>());
    TICPValue *v = values ? values->Get(row) : nullptr;
    QTableWidgetItem *item = table->item(row, 1);
    if (!v || !item)
        return;
    // Only a value that StoreTypedValue accepted marks the record.
    if (StoreTypedValue(*v, item->text()))
        current_->Modified = true;
    // The value as it is kept now, also after a number that did not read.
    TUpdating u(updating_);
    item->setText(v->GetAsLine());
    showEditModeState();
}

void TInventoryWindow::updateUserDetail()
{
    const int row = edUsers->currentRow();
    // The current row indexes Users in the order the list was filled.
    Visualize(edUserValues, current_ ? current_->Users.Get(row) : nullptr);
}

void TInventoryWindow::updateRecordDetail()
{
    const QTreeWidgetItem *i = edJournals->currentItem();
    TICPValues *record = i && i->data(0, RoleKind).toInt() == kRecord
                             ? reinterpret_cast<TICPValues *>(i->data(0, RoleSub).value<quintptr>())
                             : nullptr;
    // A record is shown only while a computer is.
    Visualize(edRecordValues, current_ ? record : nullptr);
}

void TInventoryWindow::showEditModeState()
{
    const TTraceSuspension quiet;
    const bool on = InventoryConfigUnit::Options().EditMode;
    for (QLineEdit *e : {edUserName, edWindows, edServicePack, edIPAddresses, edMACAddresses, edSWName, edSWVersion,
                         edSWDeveloper, edSWHomePage})
        e->setReadOnly(!on || !current_);
    for (const char *name : {"actAddSoftware", "actDeleteEntry"})
        actions_.value(QLatin1String(name))->setEnabled(on && current_);
    menuAddHardware_->setEnabled(on && current_);
    for (const char *name : {"actAddUser", "actDeleteUser", "actAddRecord", "actDeleteRecord", "actClear", "actDelete",
                             "actUnite"})
        actions_.value(QLatin1String(name))->setEnabled(current_ != nullptr);
    // Undo stays enabled while any record is modified.
    actions_.value(QStringLiteral("actUndo"))->setEnabled(AnyModified());
}

// ------------------------------------------------------------------ edits

void TInventoryWindow::generalEdited()
{
    if (updating_ > 0 || !current_)
        return;
    // All five fields are copied from the widgets together, whichever one was typed in.
    TInventory &inv = *current_->Inventory;
    inv.UserName = edUserName->text();
    inv.IPAddresses = edIPAddresses->text();
    inv.MACAddresses = edMACAddresses->text();
    inv.WindowsName = edWindows->text();
    inv.WindowsSP = edServicePack->text();
    current_->Modified = true;
    // Undo is enabled directly; a typed character cannot leave the record unmodified.
    actions_.value(QStringLiteral("actUndo"))->setEnabled(true);
}

void TInventoryWindow::softwareEdited()
{
    const int row = edSoftware->currentRow();
    if (updating_ > 0 || !current_ || row < 0 || row >= int(current_->Inventory->Software.size()))
        return;
    TSoftwareRecord &s = current_->Inventory->Software[size_t(row)];
    s.Name = edSWName->text();
    s.Version = edSWVersion->text();
    s.Developer = edSWDeveloper->text();
    s.HomePage = edSWHomePage->text();
    // The list item follows the edited name as it is typed.
    edSoftware->item(row)->setText(s.Name);
    current_->Modified = true;
    actions_.value(QStringLiteral("actUndo"))->setEnabled(true);
}

void TInventoryWindow::storeExpansion(QTreeWidgetItem *item, bool expanded)
{
    if (updating_ > 0)
        return;
    // The item's kind picks the flag that is stored. For example, collapsing a journal clears
    // Opened, so the next fill shows it collapsed. Computers, devices, events and records keep
    // nothing.
    switch (item->data(0, RoleKind).toInt()) {
    case kDepartment:
        if (TDepartment *d = InventoryConfigUnit::Departments().Get(
                nodes_[size_t(item->data(0, RoleIndex).toInt())].Department))
            d->Expanded = expanded;
        break;
    case kClass:
        if (TDeviceClass *c = DeviceClassUnit::DeviceClassAt(item->data(0, RoleSub).toInt()))
            c->Expand = expanded;
        break;
    case kJournal:
        if (TICPEditors *j = InventoryConfigUnit::Journals().FindByID(item->data(0, RoleSub).toInt()))
            j->Opened = expanded;
        break;
    case kCollection:
        if (current_) {
            if (TInvEvents *e = current_->History.Get(item->data(0, RoleSub).toInt()))
                e->Expanded = expanded;
        }
        break;
    default:
        break;
    }
}

void TInventoryWindow::openOptions(int page)
{
    if (!OptionsDialog)
        return;
    // Page 0 keeps LastInvPage, so the dialog opens on the page last used; any other page is
    // stored first.
    if (page > 0)
        InventoryConfigUnit::Options().LastInvPage = page;
    // The tree is rebuilt after OK, since departments and sorting-related options may have
    // changed.
    if (OptionsDialog(this, page))
        Resort();
}

void TInventoryWindow::searchAgain(bool fromFindDialog)
{
    const QTreeWidgetItem *item = edList->currentItem();
    const int selected = item ? item->data(0, RoleIndex).toInt() : -1;
    // The search starts from the selected node and the tab shown. A node of -1 means nothing was
    // found.
    const TSearchHit hit =
        SearchWalk(nodes_, selected, pcPages->currentIndex(), fromFindDialog, InventoryConfigUnit::Options());
    if (hit.Node < 0) {
        ShowError(msg("ComputerNotFound"));
        return;
    }
    edList->setCurrentItem(items_[size_t(hit.Node)]);
    pcPages->setCurrentIndex(hit.Page);
    switch (hit.Page) {
    case spGeneral:
        edHostName->setFocus();
        break;
    case spMisc:
        edIPAddresses->setFocus();
        break;
    case spHardware:
        // A device is found by its exact text; a software entry by exact, case-sensitive name.
        for (QTreeWidgetItemIterator it(edHardware); *it; ++it) {
            if ((*it)->data(0, RoleKind).toInt() == kDevice && (*it)->text(0) == hit.Name) {
                edHardware->setCurrentItem(*it);
                break;
            }
        }
        edHardware->setFocus();
        break;
    case spSoftware: {
        const auto found = edSoftware->findItems(hit.Name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty())
            edSoftware->setCurrentItem(found.front());
        edSoftware->setFocus();
        break;
    }
    default:
        break;
    }
}

void TInventoryWindow::addComputer()
{
    QString name;
    if (!UiHost().InputQuery(windowTitle(), msg("NewComputer"), name))
        return;
    name = name.trimmed();
    // An empty name, or one that AddComputer refuses, adds nothing.
    if (name.isEmpty() || !AddComputer(name))
        return;
    Refresh(name);
    // Edit mode goes on for entering the new computer's data, and the pages are filled again,
    // because Refresh showed them read-only.
    InventoryConfigUnit::Options().EditMode = true;
    actions_.value(QStringLiteral("actEditMode"))->setChecked(true);
    ShowCurrentInventory();
}

void TInventoryWindow::deleteComputer()
{
    if (!current_ || !AskYesNo(Fmt(msg("DeleteFromInventory"), current_->HostName())))
        return;
    const QString host = current_->HostName();
    // current_ is cleared before the delete so nothing points at the removed record. A failed
    // delete simply redisplays.
    current_ = nullptr;
    if (!DeleteComputer(host)) {
        ShowCurrentInventory();
        return;
    }
    forgetHeldEdits(host);
    // Without a local host name the whole tree is rebuilt; otherwise only this item is removed.
    if (LocalHostName().isEmpty()) {
        Refresh();
        return;
    }
    QTreeWidgetItem *item = edList->currentItem();
    const int index = item->data(0, RoleIndex).toInt();
    {
        TUpdating u(updating_);
        delete item;
        // The node stays in nodes_ so that the indexes held by the other items stay valid.
        items_[size_t(index)] = nullptr;
        // A node without a host is passed over by the search.
        nodes_[size_t(index)].HostName.clear();
    }
    // Deleting the item moved the selection while TUpdating ignored it, so the new selection is
    // shown here.
    ShowCurrentInventory();
}

void TInventoryWindow::importFolder()
{
    QString folder;
    if (!UiHost().PickFolder(msg("ChooseFolder"), folder))
        return;
    const QStringList merged = ImportFolder(folder);
    // An empty result means no inventory file was merged.
    if (merged.isEmpty()) {
        ShowError(msg("InvIniFilesNotFound"));
        return;
    }
    Resort();
    ShowInfo(Fmt(msg("InvImportComplete"), merged.join(QStringLiteral(", "))));
}

void TInventoryWindow::unite()
{
    const QString shown = current_ ? current_->HostName() : QString();
    // The names proposed come from the computer shown. The unite form lets the user change both
    // names from the list of known names.
    const InventoryMergeUnit::TUniteProposal p = InventoryMergeUnit::ProposeUnite(shown);
    QString oldName = p.OldName, newName = p.NewName;
    if (!InvUniteForm::Process(this, UniteNames(), oldName, newName))
        return;
    // current_ is cleared before the records are united.
    current_ = nullptr;
    if (InventoryMergeUnit::UniteRecords(oldName, newName)) {
        // The united record holds the new computer's snapshot.
        forgetHeldEdits(oldName);
        forgetHeldEdits(newName);
        Refresh(newName);
    } else {
        ShowCurrentInventory();
    }
}

void TInventoryWindow::undo()
{
    if (!AskYesNo(msg("UndoChangesConfirm")))
        return;
    // DoRefresh(false) discards the unsaved changes of every record, held edits included, not only
    // those of the computer shown.
    DoRefresh(false);
}

void TInventoryWindow::clearHistory()
{
    if (!current_ || !AskYesNo(Fmt(msg("ClearHistory"), current_->HostName())))
        return;
    ClearHistory(*current_);
    updateHistory();
    // Updated so that Undo follows the now modified record.
    showEditModeState();
}

void TInventoryWindow::addUser()
{
    if (!current_)
        return;
    QString name;
    if (!UiHost().InputQuery(msg("EnterUserName"), msg("TXTUserName"), name) || name.trimmed().isEmpty())
        return;
    AddUser(*current_, name.trimmed());
    ShowCurrentInventory();
    // The last row is selected for the user just added.
    edUsers->setCurrentRow(edUsers->count() - 1);
}

void TInventoryWindow::deleteUser()
{
    const int row = edUsers->currentRow();
    if (!current_ || row < 0 || !AskYesNo(msg("DeleteSelectedRecord")))
        return;
    DeleteUser(*current_, row);
    ShowCurrentInventory();
}

void TInventoryWindow::addRecord()
{
    QTreeWidgetItem *i = edJournals->currentItem();
    if (!current_ || !i)
        return;
    if (i->parent())
        i = i->parent();
    TICPEditors *journal = InventoryConfigUnit::Journals().FindByID(i->data(0, RoleSub).toInt());
    if (!journal)
        return;
    TICPValues *added = AddJournalRecord(*current_, *journal);
    // Edit mode goes on so the new record's values can be typed in.
    if (!InventoryConfigUnit::Options().EditMode) {
        InventoryConfigUnit::Options().EditMode = true;
        actions_.value(QStringLiteral("actEditMode"))->setChecked(true);
    }
    ShowCurrentInventory();
    for (QTreeWidgetItemIterator it(edJournals); *it; ++it) {
        // The new record is found by its pointer in RoleSub and opened for naming in place.
        if ((*it)->data(0, RoleKind).toInt() == kRecord &&
            (*it)->data(0, RoleSub).value<quintptr>() == quintptr(added)) {
            edJournals->setCurrentItem(*it);
            edJournals->editItem(*it);
        }
    }
}

void TInventoryWindow::deleteRecord()
{
    QTreeWidgetItem *i = edJournals->currentItem();
    if (!current_ || !i || i->data(0, RoleKind).toInt() != kRecord || !AskYesNo(msg("DeleteSelectedRecord")))
        return;
    DeleteJournalRecord(*current_, reinterpret_cast<TICPValues *>(i->data(0, RoleSub).value<quintptr>()));
    ShowCurrentInventory();
}

void TInventoryWindow::addSoftware()
{
    QString name;
    if (!current_ || !UiHost().InputQuery(windowTitle(), msg("NewSoftware"), name) || name.trimmed().isEmpty())
        return;
    AddSoftware(*current_, name.trimmed());
    ShowCurrentInventory();
    edSoftware->setCurrentRow(edSoftware->count() - 1);
}

void TInventoryWindow::addHardware(int classIndex)
{
    TDeviceClass *c = DeviceClassUnit::DeviceClassAt(classIndex);
    QString name;
    if (!current_ || !c || !UiHost().InputQuery(c->Caption, msg("NewHardware"), name) || name.trimmed().isEmpty())
        return;
    AddHardware(*current_, c, name.trimmed());
    ShowCurrentInventory();
    // The hardware page is shown, since the item was added from its menu.
    pcPages->setCurrentIndex(spHardware);
}

void TInventoryWindow::deleteEntry()
{
    if (!current_)
        return;
    QWidget *page = pcPages->currentWidget();
    // On the hardware and history pages, the kind of the tree item decides what goes. On any other
    // page, the software row selected is deleted. One confirmation message serves every kind.
    if (page == edHardware || page == edHistory) {
        QTreeWidgetItem *i = static_cast<QTreeWidget *>(page)->currentItem();
        if (!i || !AskYesNo(Fmt(msg("DelSoftware"), i->text(0))))
            return;
        const int kind = i->data(0, RoleKind).toInt();
        if (kind == kClass || kind == kDevice) {
            QTreeWidgetItem *classItem = kind == kClass ? i : i->parent();
            // The class is passed by its top-level position, and the device by its position under
            // the class, or -1 to delete the whole class. A refused delete leaves the pages as
            // they are.
            if (!DeleteHardware(*current_, edHardware->indexOfTopLevelItem(classItem),
                                kind == kDevice ? classItem->indexOfChild(i) : -1))
                return;
        } else if (kind == kCollection) {
            DeleteCollection(*current_, i->data(0, RoleSub).toInt());
        } else if (kind == kEvent) {
            // Both indexes come from RoleSub, so they address the full history even when the
            // filter hides entries.
            DeleteEvent(*current_, i->parent()->data(0, RoleSub).toInt(), i->data(0, RoleSub).toInt());
        } else {
            // Any other item still marks the record edited.
            current_->Modified = true;
        }
    } else {
        const int row = edSoftware->currentRow();
        if (row < 0 || row >= int(current_->Inventory->Software.size()) ||
            !AskYesNo(Fmt(msg("DelSoftware"), edSoftware->item(row)->text())))
            return;
        DeleteSoftware(*current_, row);
    }
    ShowCurrentInventory();
}

// ---------------------------------------------- departments and filters

void TInventoryWindow::DropOn(QTreeWidgetItem *target)
{
    // Dropping on a department moves the computer into it; dropping on a computer moves it into
    // that computer's department. Dropping on empty space gives -1, no department.
    const int node = target ? target->data(0, RoleIndex).toInt() : -1;
    MoveSelectedTo(node >= 0 && node < int(nodes_.size()) ? nodes_[size_t(node)].Department : -1);
}

void TInventoryWindow::OnChange(TICPValue *value, const QString &text)
{
    // An edit of a control: kept when it changed the text, marking the record.
    if (updating_ > 0 || value->Value == text)
        return;
    value->Value = text;
    if (current_)
        current_->Modified = true;
    showEditModeState();
}

void TInventoryWindow::OnSpeedButtonClick(TICPValue *value)
{
    // The definition is the program's own, shared by every computer.
    if (value->Editor && InventoryOptionsDialog::ConfigureEditor(*value->Editor, this))
        ShowCurrentInventory();
}

void TInventoryWindow::OnLabelClick(const QString &target)
{
    // A value is the user's own text: opened as written, never expanded.
    OpenURL(IsEMail(target) ? QStringLiteral("MailTo:") + target : target, true);
}

bool TInventoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The tree never moves its items itself: a drop is a department move.
    if (watched == edList->viewport() && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->source() == edList) {
            QTreeWidgetItem *target = edList->itemAt(drop->position().toPoint());
            // IgnoreAction keeps the view from moving the item itself.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            // The target is kept by its text, not by its item, and the move runs on the next pass
            // of the event loop after the drop is over. The text is then looked up again, and the
            // first exact match in the tree is used.
            QTimer::singleShot(0, this, [this, target = target ? target->text(0) : QString()] {
                DropOn(target.isEmpty() ? nullptr : edList->findItems(target, Qt::MatchExactly | Qt::MatchRecursive).value(0));
            });
            return true;
        }
    }
    // Any watched object with a linkTarget property, such as the link labels Visualize makes,
    // opens its target on a left-button release. Everything else passes on.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QString target = watched->property("linkTarget").toString();
        if (!target.isEmpty()) {
            OnLabelClick(target);
            return true;
        }
    }
    if (watched == edList->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Departments, empty space and an unset map hook give an empty hint, which hides any tip
        // that is showing.
        const QString hint = mapHint(edList->itemAt(help->pos()));
        // The map device's own hint: a balloon with its picture and state.
        TSuperHint *balloon = TSuperHint::Instance();
        if (hint.isEmpty()) {
            QToolTip::hideText();
            if (balloon)
                balloon->HideHint();
        } else if (balloon) {
            balloon->ShowHint(hint, help->globalPos(), edList->viewport());
        } else {
            QToolTip::showText(help->globalPos(), hint, edList->viewport());
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TInventoryWindow::mapHint(const QTreeWidgetItem *item) const
{
    const int index = item ? item->data(0, RoleIndex).toInt() : -1;
    // Only computer nodes get a hint, and only when the map hook is set.
    if (!MapHint || index < 0 || index >= int(nodes_.size()) || nodes_[size_t(index)].IsDepartment)
        return {};
    const QString host = nodes_[size_t(index)].HostName;
    const TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
    // The record's IP addresses come first and the host name last, the same order as in ShowOnMap.
    QStringList addresses =
        record ? record->Inventory->IPAddresses.split(QLatin1Char(';'), Qt::SkipEmptyParts) : QStringList();
    addresses << host;
    return MapHint(addresses);
}

void TInventoryWindow::departmentRenamed(QTreeWidgetItem *item)
{
    if (updating_ > 0 || item->data(0, RoleKind).toInt() != kDepartment)
        return;
    TDepartment *d = InventoryConfigUnit::Departments().Get(nodes_[size_t(item->data(0, RoleIndex).toInt())].Department);
    if (!d)
        return;
    QString name = item->text(0).trimmed();
    // The count shown after the name is not part of it.
    static const QRegularExpression count(QStringLiteral(" \\(\\d+\\)$"));
    // For example, "Sales (12)" becomes "Sales". An all-blank name keeps the old one, but the
    // configuration is still saved and the tree rebuilt, which shows the stored name again.
    name.remove(count);
    if (!name.isEmpty())
        d->Name = name;
    InventoryConfigUnit::SaveInventoryConfig();
    // The rebuild is deferred: rebuilding now would delete the very item whose itemChanged signal
    // is being handled.
    QTimer::singleShot(0, this, [this] { Resort(); });
}

InventoryWindowModel::THistoryFilterTarget TInventoryWindow::historyFilterTarget() const
{
    // The target stays tfNone without a computer, on other tabs, or with no item. History
    // collections also give none.
    THistoryFilterTarget t;
    QWidget *page = pcPages->currentWidget();
    if (!current_ || (page != edHardware && page != edHistory))
        return t;
    const QTreeWidgetItem *i = static_cast<QTreeWidget *>(page)->currentItem();
    if (!i)
        return t;
    switch (i->data(0, RoleKind).toInt()) {
    case kClass:
        t.Kind = THistoryFilterTarget::tfClass;
        t.DeviceClass = DeviceClassUnit::DeviceClassAt(i->data(0, RoleSub).toInt());
        break;
    case kDevice:
        t.Kind = THistoryFilterTarget::tfName;
        t.Name = i->text(0);
        break;
    case kEvent:
        if (const TInvEvents *events = current_->History.Get(i->parent()->data(0, RoleSub).toInt())) {
            if (const TInvEvent *e = events->Get(i->data(0, RoleSub).toInt()))
                t = HistoryFilterOfEvent(*e);
        }
        break;
    default:
        break;
    }
    return t;
}

void TInventoryWindow::updateHistoryFilterActions()
{
    const TTraceSuspension quiet;
    const THistoryFilterTarget t = historyFilterTarget();
    const bool set = HistoryFilterSet(t);
    const bool any = t.Kind != THistoryFilterTarget::tfNone;
    // Add is enabled only for a target not yet filtered, and Remove only for one that is.
    actions_.value(QStringLiteral("actAddToHistoryFilters"))->setEnabled(any && !set);
    actions_.value(QStringLiteral("actRemoveFromHistoryFilters"))->setEnabled(any && set);
}

void TInventoryWindow::setHistoryFilter(bool on)
{
    SetHistoryFilter(historyFilterTarget(), on);
    // The history is redrawn only when filtering is on; otherwise the filters do not change what
    // it shows.
    if (InventoryConfigUnit::Options().ForHistoryDisplaying)
        updateHistory();
    updateHistoryFilterActions();
}

// -------------------------------------------------------------- lifecycle

void TInventoryWindow::done(int result)
{
    // Held edits go back into their records before closing, so the save done on finishing includes
    // them.
    chooseHeldEdits(false);
    QDialog::done(result);
}

void TInventoryWindow::closeEvent(QCloseEvent *event)
{
    Trace("IW.TIW.FormClose");
    // A department name being edited in place is finished first.
    QWidget *focus = QApplication::focusWidget();
    // A focused widget inside the list viewport is an in-place rename. The close is refused once
    // and focus moves to the list, which finishes the edit. When the whole program is closing, the
    // close goes ahead.
    if (focus && edList->viewport()->isAncestorOf(focus) && !IsClosing()) {
        edList->setFocus();
        event->ignore();
        return;
    }
    // The splitter and the tabs are stored even if they never moved.
    storeWindowState();
    QDialog::closeEvent(event);
}

void TInventoryWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] { close(); });
}

namespace InventoryWindowUnit {

QString FileDialogFilter(const QString &storedFilter)
{
    // The stored lines read as pairs of description and patterns.
    const QStringList parts = ICPValuesUnit::MyStrToFilter(storedFilter).split(QLatin1Char('|'));
    QStringList entries;
    // The parts are read in pairs. If the converted text were "Text (*.txt)|*.txt;*.log|All|*.*",
    // the result would be "Text (*.txt *.log);;All (*)". An odd last part is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Without a "(", left(-1) keeps the whole description.
        const QString description = parts[i].left(parts[i].indexOf(QLatin1Char('('))).trimmed();
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (!pattern.isEmpty())
                patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        if (!patterns.isEmpty())
            entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (entries.isEmpty())
        entries << QStringLiteral("All Files (*)");
    return entries.join(QStringLiteral(";;"));
}

QString PictureFilter()
{
    QStringList patterns;
    // Each format Qt can read becomes a pattern, so "png" gives "*.png".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Pictures (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(");;All Files (*)");
}

void ShowInventoryData(QWidget *parent, const QString &selectText)
{
    TInventoryWindow window(parent);
    TInventoryOptions &o = InventoryConfigUnit::Options();
    // The stored placement is applied before ApplyOptions, which sizes the splitter from width().
    if (o.Window.IsValid())
        ApplyPlacement(o.Window, &window);
    window.ApplyOptions();
    // Without this computer's record yet, the collection runs once the
    // window is on screen.
    if (!LocalHostName().isEmpty())
        window.Refresh(selectText);
    else
        QTimer::singleShot(100, &window, [&window, selectText] {
            // A stop of the whole program may have closed the window and freed
            // the inventory settings in the same pass of the event loop.
            if (window.isVisible() && InventoryConfigUnit::Loaded())
                window.Refresh(selectText);
        });
    // Kept as the window closes: a close of the whole program closes this
    // window first and then frees the inventory settings before exec returns.
    QObject::connect(&window, &QDialog::finished, &window, [&window] {
        // On finishing, the placement is read back, every changed record is saved, and the
        // inventory settings are written.
        ReadPlacement(InventoryConfigUnit::Options().Window, &window);
        SaveChanges(false);
        InventoryConfigUnit::SaveInventoryConfig();
    });
    // The window runs modally; it and this function's locals live until exec returns.
    window.exec();
}

} // namespace InventoryWindowUnit
