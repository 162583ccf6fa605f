/*
 * Builds the watcher window: trees of the current and former connections (connection, share,
 * file), an info panel beside them, and commands that kick, edit the kick list, poll, and open
 * files or computers. Each tree node keeps its item's comment in Qt::UserRole, and no pointers are
 * held across polls. The window finds the live item again by walking that path of comments through
 * the watcher's lists (itemAt). The one open form is held in g_form. The changed hook calls
 * OnChanged, which refills the changed trees and keeps expansion and selection. The kick and
 * kick-list commands end by starting a poll, and the merge of that poll comes back through
 * OnChanged.
 */
#include "SharewickForm.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "FormPlacementUnit.h"
#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "MinimizeMainUnit.h"
#include "MyStrUnit.h"
#include "SharewickAPIUnit.h"
#include "SharewickDialogs.h"
#include "SharewickIcons.h"
#include "SharewickOptionsUnit.h"
#include "SharewickReport.h"
#include "SharewickUnit.h"
#include "UiHost.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Set at the end of the constructor and cleared by the destructor; Instance returns it so the
// changed hook and ShowWatcher can reach the open form.
TSharewickForm *g_form = nullptr;

// Tab indices in the order the tabs are added; tree() and list() treat any index other than
// PageFormer as the current page.
constexpr int PageCurrent = 0;
constexpr int PageFormer = 1;
// Depth of a node: connection, share, file.
constexpr int RoleLevel = Qt::UserRole + 1;

// Used by Kick to match session computer and user names against the selected connection regardless
// of letter case.
bool sameName(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// Hours are neither padded nor capped, and negative input shows as 0:00:00; e.g. 3725 seconds
// gives 3725/3600 = 1, (3725/60)%60 = 2, 3725%60 = 5, shown as 1:02:05.
QString hms(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// The action is owned by the window and added to it with WindowShortcut context, so its keys work
// while any widget of this window has focus.
QAction *makeAction(QWidget *owner, const char *name, const char *caption, const QList<QKeySequence> &keys = {})
{
    auto *a = new QAction(QString::fromLatin1(caption), owner);
    a->setObjectName(QLatin1String(name));
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(a);
    return a;
}

// The custom context-menu policy hands right-clicks to the form's own handler, which shows
// PopupMenu.
QTreeWidget *makeTree(QWidget *parent, const char *name)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(QLatin1String(name));
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setUniformRowHeights(true);
    t->setIconSize(QSize(16, 16));
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    return t;
}

// The item a path of comments names in the list, nullptr when gone.
TCommon *itemAt(const TConnections &list, const QStringList &path)
{
    // Walks down one list level per path element and takes the first item whose comment matches.
    // An empty path gives nullptr, as does a path that goes deeper than an item's Children or
    // names an item that is gone.
    const TMyList *level = &list;
    TCommon *item = nullptr;
    for (const QString &comment : path) {
        if (!level)
            return nullptr;
        item = nullptr;
        for (int i = 0; i < level->Count() && !item; ++i) {
            if (level->Item(i)->GetComment() == comment)
                item = level->Item(i);
        }
        if (!item)
            return nullptr;
        level = item->Children();
    }
    return item;
}

// Prepends while climbing, so the root's comment comes first; a null node gives an empty path.
QStringList pathOf(const QTreeWidgetItem *node)
{
    QStringList path;
    for (; node; node = node->parent())
        path.prepend(node->data(0, Qt::UserRole).toString());
    return path;
}

// One set key per node, e.g. {"pc", "share"} becomes "pc", NUL, "share".
QString pathKey(const QStringList &path) { return path.join(QChar(0)); }

} // namespace

TSharewickForm *TSharewickForm::Instance() { return g_form; }

TSharewickForm::TSharewickForm(QWidget *parent) : QDialog(parent)
{
    Trace("SF.TSF.FormCreate");
    setObjectName(QStringLiteral("SharewickForm"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowTitle(SharewickOptionsUnit::WatcherCaption());
    setWindowIcon(SharewickIcons::Icon(SharewickIcons::TKind::Share));

    actKick = makeAction(this, "actKick", "&Kick", {QKeySequence(Qt::Key_Delete)});
    actAdd = makeAction(this, "actAdd", "&Add to Kicklist");
    actDelete = makeAction(this, "actDelete", "&Delete From Kicklist");
    actRefresh = makeAction(this, "actRefresh", "&Refresh", {QKeySequence(Qt::Key_F5)});
    actKickNobody = makeAction(this, "actKickNobody", "Kick &Nobody", {QKeySequence(Qt::CTRL | Qt::Key_3)});
    actKickEverybody = makeAction(this, "actKickEverybody", "Kick &Everybody", {QKeySequence(Qt::CTRL | Qt::Key_1)});
    actKickAccordingToKicklist =
        makeAction(this, "actKickAccordingToKicklist", "Kick According to &Kicklist", {QKeySequence(Qt::CTRL | Qt::Key_2)});
    actOptions = makeAction(this, "actOptions", "&Options...", {QKeySequence(Qt::Key_F9)});
    actClear = makeAction(this, "actClear", "Clear History", {QKeySequence(Qt::Key_F8)});
    actSelect = makeAction(this, "actSelect", "&Select on the Map");
    actHelp = makeAction(this, "actHelp", "Help", {QKeySequence(Qt::Key_F1)});
    actExit = makeAction(this, "actExit", "E&xit", {QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::Key_Escape)});
    actReport = makeAction(this, "actReport", "&Report");
    actOpenFile = makeAction(this, "actOpenFile", "&Open File");
    actOpenComputer = makeAction(this, "actOpenComputer", "Open &Computer");
    // Checkable so the three show the kick status as one choice; UpdateKickActions keeps exactly
    // one checked.
    for (QAction *a : {actKickNobody, actKickEverybody, actKickAccordingToKicklist})
        a->setCheckable(true);
    actKick->setIcon(SharewickIcons::Icon(SharewickIcons::TKind::Computer));
    actReport->setIcon(SharewickIcons::Icon(SharewickIcons::TKind::File));
    // Checked once at construction: the command appears only when the desktop installed
    // SelectOnMap.
    actSelect->setVisible(bool(SharewickDialogs::SelectOnMap));

    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    QMenu *watcher = menuBar->addMenu(QStringLiteral("&Watcher"));
    watcher->setObjectName(QStringLiteral("miWatcher"));
    watcher->addActions({actRefresh, actClear});
    watcher->addSeparator();
    watcher->addAction(actOptions);
    watcher->addSeparator();
    watcher->addAction(actExit);
    QMenu *connection = menuBar->addMenu(QStringLiteral("&Connection"));
    connection->setObjectName(QStringLiteral("miConnection"));
    connection->addActions({actKick, actAdd, actDelete});
    connection->addSeparator();
    connection->addActions({actOpenFile, actOpenComputer, actSelect, actReport});
    QMenu *kick = menuBar->addMenu(QStringLiteral("&Kick"));
    kick->setObjectName(QStringLiteral("miKick"));
    kick->addActions({actKickNobody, actKickAccordingToKicklist, actKickEverybody});
    QMenu *help = menuBar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("miHelp"));
    help->addAction(actHelp);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->addActions({actRefresh, actKick});
    ToolBar->addSeparator();
    ToolBar->addActions({actKickNobody, actKickAccordingToKicklist, actKickEverybody});
    ToolBar->addSeparator();
    ToolBar->addActions({actReport, actOptions});

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addActions({actOpenFile, actOpenComputer, actSelect});
    PopupMenu->addSeparator();
    PopupMenu->addActions({actKick, actAdd, actDelete});
    PopupMenu->addSeparator();
    PopupMenu->addAction(actReport);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Pages = new QTabWidget(Splitter);
    Pages->setObjectName(QStringLiteral("Pages"));
    tvCurrent = makeTree(Pages, "tvCurrent");
    tvFormer = makeTree(Pages, "tvFormer");
    Pages->addTab(tvCurrent, QStringLiteral("Current connections"));
    Pages->addTab(tvFormer, QStringLiteral("Former connections"));
    edInfo = new QTreeWidget(Splitter);
    edInfo->setObjectName(QStringLiteral("edInfo"));
    edInfo->setColumnCount(2);
    edInfo->setHeaderHidden(true);
    edInfo->setRootIsDecorated(false);
    edInfo->setSelectionMode(QAbstractItemView::NoSelection);
    edInfo->setFocusPolicy(Qt::NoFocus);
    edInfo->header()->setStretchLastSection(true);
    Splitter->addWidget(Pages);
    Splitter->addWidget(edInfo);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setChildrenCollapsible(false);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    lbStatus = new QLabel(statusBar);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    statusBar->addWidget(lbStatus, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(ToolBar);
    layout->addWidget(Splitter, 1);
    layout->addWidget(statusBar);
    resize(760, 480);
    // resize comes first so width() is 760 here. The info panel gets its stored width and the
    // trees get the rest.
    Splitter->setSizes({width() - SharewickOptionsUnit::PanelWidth(), SharewickOptionsUnit::PanelWidth()});

    if (Strings)
        ProcessForm(*Strings, this);

    clock_ = new QTimer(this);
    // Ticks each second so the connected-time row keeps counting while the window is open.
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &TSharewickForm::UpdateConnectedTime);
    clock_->start();

    connect(actKick, &QAction::triggered, this, &TSharewickForm::Kick);
    connect(actAdd, &QAction::triggered, this, &TSharewickForm::AddToKickList);
    connect(actDelete, &QAction::triggered, this, &TSharewickForm::DeleteFromKickList);
    connect(actRefresh, &QAction::triggered, this, &TSharewickForm::Refresh);
    connect(actKickNobody, &QAction::triggered, this, [this] { SetKickStatus(0); });
    // Choosing the mode already active turns kicking off (0); otherwise it switches to that mode.
    // From the captions, 0 is nobody, 1 the kick list and 2 everybody.
    connect(actKickAccordingToKicklist, &QAction::triggered, this, [this] {
        SetKickStatus(SharewickOptionsUnit::Options().KickStatus == 1 ? 0 : 1);
    });
    connect(actKickEverybody, &QAction::triggered, this, [this] {
        SetKickStatus(SharewickOptionsUnit::Options().KickStatus == 2 ? 0 : 2);
    });
    connect(actOptions, &QAction::triggered, this, &TSharewickForm::Options);
    connect(actClear, &QAction::triggered, this, &TSharewickForm::ClearHistory);
    connect(actSelect, &QAction::triggered, this, &TSharewickForm::SelectOnMap);
    connect(actHelp, &QAction::triggered, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("Sharewick")); });
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(actReport, &QAction::triggered, this, &TSharewickForm::Report);
    connect(actOpenFile, &QAction::triggered, this, &TSharewickForm::OpenFile);
    connect(actOpenComputer, &QAction::triggered, this, &TSharewickForm::OpenComputer);
    connect(Pages, &QTabWidget::currentChanged, this, [this] {
        UpdateInfo();
        updateActions();
    });
    for (QTreeWidget *t : {tvCurrent, tvFormer}) {
        connect(t, &QTreeWidget::currentItemChanged, this, [this] {
            // clear() and the refill emit currentItemChanged once per node; fillTree sets filling_
            // so these are ignored until the tree is complete.
            if (filling_)
                return;
            UpdateInfo();
            updateActions();
        });
        connect(t, &QTreeWidget::customContextMenuRequested, this, [this, t](const QPoint &at) {
            // A right-click selects the node under the cursor before the actions are enabled, so
            // the menu acts on that node; a click on empty space keeps the old selection.
            if (QTreeWidgetItem *node = t->itemAt(at))
                t->setCurrentItem(node);
            updateActions();
            PopupMenu->popup(t->viewport()->mapToGlobal(at));
        });
    }
    connect(Splitter, &QSplitter::splitterMoved, this,
            [this] { SharewickOptionsUnit::PanelWidth() = edInfo->width(); });

    g_form = this;
    // The flag stays set until the destructor clears it.
    SharewickAPIUnit::SetOnceFlag(true);
    // While the server fails, polls come once a minute: the cause is told
    // over the window as it opens, not at the next of them.
    QTimer::singleShot(0, this, [] { SharewickAPIUnit::ShowFailureOnOpening(); });
    ShowTrees();
    UpdateStatus();
    UpdateKickActions();
    UpdateInfo();
    updateActions();
}

TSharewickForm::~TSharewickForm()
{
    // Cleared only when it still points to this form.
    if (g_form == this)
        g_form = nullptr;
    SharewickAPIUnit::SetOnceFlag(false);
}

QTreeWidget *TSharewickForm::tree(int page) const { return page == PageFormer ? tvFormer : tvCurrent; }

const TConnections &TSharewickForm::list(int page) const
{
    return page == PageFormer ? SharewickUnit::Former() : SharewickUnit::Current();
}

void TSharewickForm::fillTree(int page)
{
    QTreeWidget *t = tree(page);
    // What the user opened and chose stays so across the refill.
    const QStringList selected = SelectedPath(page);
    // clear() destroys the nodes, so the expanded ones are remembered by path key and matched
    // again by path after the refill.
    QSet<QString> expanded;
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        if ((*it)->isExpanded())
            expanded.insert(pathKey(pathOf(*it)));
    }
    filling_ = true;
    t->clear();
    const auto addNode = [&](QTreeWidgetItem *parent, TCommon *item, int level, SharewickIcons::TKind kind) {
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
        node->setText(0, item->GetComment());
        node->setData(0, Qt::UserRole, item->GetComment());
        node->setData(0, RoleLevel, level);
        node->setIcon(0, SharewickIcons::Icon(kind));
        return node;
    };
    // Nodes to open are collected during the build and expanded only after it has finished.
    std::vector<QTreeWidgetItem *> open;
    const TConnections &connections = list(page);
    for (int i = 0; i < connections.Count(); ++i) {
        TConnection *c = connections.Get(i);
        QTreeWidgetItem *cn = addNode(nullptr, c, 0, SharewickIcons::TKind::Computer);
        // A set Marked flag also opens the node. The flag is cleared below once shown, so it opens
        // the node only in the first fill after it was set.
        if (c->Marked || expanded.contains(pathKey(pathOf(cn))))
            open.push_back(cn);
        for (int s = 0; s < c->Shares->Count(); ++s) {
            TShare *share = c->Shares->Get(s);
            QTreeWidgetItem *sn = addNode(cn, share, 1, SharewickIcons::TKind::Share);
            if (share->Marked || expanded.contains(pathKey(pathOf(sn))))
                open.push_back(sn);
            for (int f = 0; f < share->Files->Count(); ++f) {
                TFileInfo *file = share->Files->Get(f);
                // A negative IconIndex means the kind is not chosen yet. It is decided once, from
                // whether the path is a directory on this computer, and stored so later refills
                // skip that check.
                if (file->IconIndex < 0)
                    file->IconIndex = int(QFileInfo(file->Path).isDir() ? SharewickIcons::TKind::Folder
                                                                        : SharewickIcons::TKind::File);
                addNode(sn, file, 2, SharewickIcons::TKind(file->IconIndex));
            }
            share->Marked = false;
        }
        c->Marked = false;
    }
    for (QTreeWidgetItem *n : open)
        n->setExpanded(true);
    // If the old path is partly gone, SelectPath selects the deepest node that is still there.
    SelectPath(page, selected);
    filling_ = false;
}

void TSharewickForm::ShowTrees()
{
    fillTree(PageCurrent);
    fillTree(PageFormer);
}

void TSharewickForm::OnChanged(bool currentChanged, bool formerChanged)
{
    // Only the trees whose lists changed are refilled. The status, the info panel and the actions
    // are always updated, because idle and connected times change on every poll.
    if (currentChanged)
        fillTree(PageCurrent);
    if (formerChanged)
        fillTree(PageFormer);
    UpdateStatus();
    UpdateInfo();
    updateActions();
}

void TSharewickForm::UpdateStatus()
{
    const TConnections &current = SharewickUnit::Current();
    // Totals over all current connections, e.g. two connections holding 3 shares with 5 open files
    // give 2, 3 and 5 to the SharewickStatus text.
    int shares = 0;
    int files = 0;
    for (int i = 0; i < current.Count(); ++i) {
        const TConnection *c = current.Get(i);
        shares += c->Shares->Count();
        for (int s = 0; s < c->Shares->Count(); ++s)
            files += c->Shares->Get(s)->Files->Count();
    }
    lbStatus->setText(Fmt(Msg(QStringLiteral("SharewickStatus")), current.Count(), shares, files));
}

void TSharewickForm::addInfo(const QString &caption, const QString &value)
{
    auto *row = new QTreeWidgetItem(edInfo, {caption, value});
    // The tooltip shows the whole value when the column is too narrow for it.
    row->setToolTip(1, value);
}

void TSharewickForm::UpdateInfo()
{
    edInfo->clear();
    TCommon *item = SelectedItem();
    if (auto *c = dynamic_cast<TConnection *>(item)) {
        addInfo(Msg(QStringLiteral("InfoName")), c->Computer);
        addInfo(Msg(QStringLiteral("InfoIP")), c->IP.isEmpty() ? Msg(QStringLiteral("Resolving")) : c->IP);
        addInfo(Msg(QStringLiteral("InfoUser")), c->User);
        addInfo(Msg(QStringLiteral("InfoOS")), c->OS);
        // Session and idle times are shown only on the current page.
        if (Pages->currentIndex() == PageCurrent) {
            addInfo(Msg(QStringLiteral("InfoTime")), hms(c->Time));
            addInfo(Msg(QStringLiteral("InfoIdle")), hms(c->IdleTime));
            // Left empty here; UpdateConnectedTime finds this row by its caption and fills it now
            // and once a second.
            addInfo(Msg(QStringLiteral("InfoConnected")), QString());
        }
        UpdateConnectedTime();
    } else if (auto *s = dynamic_cast<TShare *>(item)) {
        addInfo(Msg(QStringLiteral("InfoName")), s->Name);
        addInfo(Msg(QStringLiteral("InfoPath")), s->Path);
    } else if (auto *f = dynamic_cast<TFileInfo *>(item)) {
        addInfo(Msg(QStringLiteral("InfoPath")), f->Path);
        addInfo(Msg(QStringLiteral("InfoTime")), f->TimeText);
        addInfo(Msg(QStringLiteral("InfoRights")), SharewickReport::PermissionText(f->Permission));
    }
    edInfo->resizeColumnToContents(0);
}

void TSharewickForm::UpdateConnectedTime()
{
    if (Pages->currentIndex() != PageCurrent)
        return;
    const auto rows = edInfo->findItems(Msg(QStringLiteral("InfoConnected")), Qt::MatchExactly, 0);
    if (rows.isEmpty())
        return;
    const TConnection *c = dynamic_cast<TConnection *>(SelectedItem());
    if (!c)
        return;
    // TimeText is read as year-month-day-hour-minute-second. Text that cannot be parsed leaves the
    // row blank, and a time 90 seconds ago shows 0:01:30.
    const QDateTime seen = StrToDateTimeYMDHMS(c->TimeText);
    rows.first()->setText(1, seen.isValid() ? hms(seen.secsTo(Now())) : QString());
}

void TSharewickForm::UpdateKickActions()
{
    const int status = SharewickOptionsUnit::Options().KickStatus;
    actKickNobody->setChecked(status == 0);
    actKickAccordingToKicklist->setChecked(status == 1);
    actKickEverybody->setChecked(status == 2);
}

void TSharewickForm::updateActions()
{
    const TCommon *item = SelectedItem();
    // SelectedConnection resolves the path's first element, so a share or file node also enables
    // the connection commands for its connection.
    const bool connection = SelectedConnection() != nullptr;
    // Kicking applies only to live connections, so it stays disabled on the history page.
    actKick->setEnabled(connection && Pages->currentIndex() == PageCurrent);
    actAdd->setEnabled(connection);
    actDelete->setEnabled(connection);
    actSelect->setEnabled(connection);
    actReport->setEnabled(connection);
    actOpenComputer->setEnabled(connection);
    actOpenFile->setEnabled(dynamic_cast<const TFileInfo *>(item) != nullptr);
}

// Empty when the tree has no current item.
QStringList TSharewickForm::SelectedPath(int page) const { return pathOf(tree(page)->currentItem()); }

// Follows the path as far as it matches and selects the deepest match, taking the first child
// whose comment matches. It returns true only when the whole path was found. An empty path selects
// nothing and returns false.
bool TSharewickForm::SelectPath(int page, const QStringList &path)
{
    QTreeWidget *t = tree(page);
    QTreeWidgetItem *node = nullptr;
    for (const QString &comment : path) {
        QTreeWidgetItem *next = nullptr;
        const int count = node ? node->childCount() : t->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *child = node ? node->child(i) : t->topLevelItem(i);
            if (child->data(0, Qt::UserRole).toString() == comment)
                next = child;
        }
        if (!next)
            break;
        node = next;
    }
    if (node)
        t->setCurrentItem(node);
    return node && pathOf(node) == path;
}

TCommon *TSharewickForm::SelectedItem() const
{
    const int page = Pages->currentIndex();
    return itemAt(list(page), SelectedPath(page));
}

TConnection *TSharewickForm::SelectedConnection() const
{
    const int page = Pages->currentIndex();
    const QStringList path = SelectedPath(page);
    // Only the first path element is looked up, which yields the connection even when a share or
    // file is selected.
    return path.isEmpty() ? nullptr : dynamic_cast<TConnection *>(itemAt(list(page), {path.first()}));
}

void TSharewickForm::Kick()
{
    const TConnection *c = SelectedConnection();
    if (!c || Pages->currentIndex() != PageCurrent)
        return;
    const QString computer = c->Computer;
    const QString user = c->User;
    // Samba ends a client's sessions by ending the server process that
    // carries them.
    const TRawListing listing = SharewickAPIUnit::List();
    // Nothing is ended when the listing fails.
    if (SharewickAPIUnit::Check(listing.Status, listing.StatusText)) {
        if (SharewickAPIUnit::UsesRpc()) {
            SharewickAPIUnit::Check(SharewickAPIUnit::KickRpcSession(computer, user));
        } else {
            // Several sessions can share one server process, so each pid is ended only once; pids
            // of zero or less are skipped.
            std::vector<qint64> done;
            for (const TRawSession &s : listing.Sessions) {
                if (!sameName(s.ComputerName, computer) || !sameName(s.UserName, user) || s.Pid <= 0 ||
                    std::find(done.begin(), done.end(), s.Pid) != done.end())
                    continue;
                done.push_back(s.Pid);
                SharewickAPIUnit::Check(SharewickAPIUnit::KickPid(s.Pid));
            }
        }
    }
    // A poll follows, so the trees show the client gone once its merge arrives.
    Refresh();
}

void TSharewickForm::AddToKickList()
{
    const TConnection *c = SelectedConnection();
    if (!c)
        return;
    TOwnedList<TKick> &kicks = SharewickOptionsUnit::Kicks();
    // If a rule in use already matches (Compare with true), nothing changes. Otherwise the first
    // rule with Use off that matches with false is switched back on. Failing that, a new rule for
    // exactly this computer and user, with both Any flags off, is appended.
    bool inForce = false;
    TKick *unused = nullptr;
    for (TKick *k : kicks) {
        if (k->Compare(c->Computer, c->User, true))
            inForce = true;
        else if (!unused && !k->Use && k->Compare(c->Computer, c->User, false))
            unused = k;
    }
    if (!inForce) {
        if (unused) {
            unused->Use = true;
        } else {
            auto k = std::make_unique<TKick>();
            k->Use = true;
            k->AnyComputer = false;
            k->Computer = c->Computer;
            k->AnyUser = false;
            k->User = c->User;
            kicks.Add(std::move(k));
        }
    }
    Refresh();
}

void TSharewickForm::DeleteFromKickList()
{
    const TConnection *c = SelectedConnection();
    if (!c)
        return;
    // Rules are switched off, not removed, which lets AddToKickList switch them on again later.
    for (TKick *k : SharewickOptionsUnit::Kicks()) {
        if (k->Compare(c->Computer, c->User, true))
            k->Use = false;
    }
    Refresh();
}

// Poll returns false and does nothing while a poll is under way or the watcher is closing. The
// window is updated only through OnChanged when a merge runs.
void TSharewickForm::Refresh() { SharewickUnit::Poll(); }

void TSharewickForm::SetKickStatus(int status)
{
    // Written straight into the options, then a poll, so the new mode applies at once and not only
    // at the next timed poll.
    SharewickOptionsUnit::Options().KickStatus = status;
    UpdateKickActions();
    Refresh();
}

void TSharewickForm::ClearHistory()
{
    if (!UiHost().AskYesNo(Msg(QStringLiteral("Clear"))))
        return;
    // The history is emptied in memory without a poll, so only the former tree is refilled here.
    SharewickUnit::Former().Clear();
    fillTree(PageFormer);
    UpdateInfo();
    updateActions();
}

void TSharewickForm::Options()
{
    // Only on OK: the caption, kick mode and tree contents may all come from the options just
    // saved.
    if (SharewickDialogs::ShowWatcherOptions(this)) {
        setWindowTitle(SharewickOptionsUnit::WatcherCaption());
        UpdateKickActions();
        ShowTrees();
        UpdateInfo();
    }
}

void TSharewickForm::Report()
{
    const TConnection *c = SelectedConnection();
    if (!c)
        return;
    QString error;
    // MakeReport fills error when it fails, and that text is shown to the user.
    if (!SharewickReport::MakeReport(*c, error))
        UiHost().ShowError(error);
}

void TSharewickForm::OpenFile()
{
    // Only an absolute path: any other text could read as an option of the
    // opener (the history file can be edited by hand).
    const auto *f = dynamic_cast<const TFileInfo *>(SelectedItem());
    if (f && f->Path.startsWith(QLatin1Char('/')))
        TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{f->Path});
}

void TSharewickForm::OpenComputer()
{
    const TConnection *c = SelectedConnection();
    // Only a plain name can go into an address without changing what it names.
    if (c && IsPlainHostName(c->Computer))
        TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{QStringLiteral("smb://") + c->Computer + '/'});
}

void TSharewickForm::SelectOnMap()
{
    const TConnection *c = SelectedConnection();
    const auto select = SharewickDialogs::SelectOnMap.Function();
    if (c && select && !select(c->Computer))
        UiHost().ShowInfo(Msg(QStringLiteral("DeviceNotFound")));
}

void TSharewickForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The reject is queued so the dialog's exec ends after this state-change event has been
    // handled, and the main window is minimised along with it.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Minimising puts the watcher away with the program.
        QTimer::singleShot(0, this, &QDialog::reject);
        MinimizeMainUnit::MinimizeMain();
    }
}
