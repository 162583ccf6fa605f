/*
 * Builds two dialogs: a small editor for one kick-list entry and the paged options dialog. The
 * options dialog copies the kick list and the application titles into its own members when it
 * opens, and every Add, Edit, Delete and Clear changes only those copies. The shared options and
 * the kick list are written only in accept(), which saves the configuration, so Cancel discards
 * every change. A tree of page names on the left and a stacked widget on the right keep the same
 * index for each page. The Help button and the remembered page both rely on that shared index.
 */
#include "SharewickOptionsDialog.h"
#include "DebugUnit.h"

#include "ControlsUnit.h"
#include "ExecuteUnit.h"
#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "SharewickDialogs.h"
#include "SharewickReport.h"
#include "SharewickAPIUnit.h"
#include "SharewickUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Auto-default is turned off for every button built here. Enter then triggers only the button
// marked with setDefault (OK) and not whichever button has focus.
QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <class T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QCheckBox *check(QWidget *parent, const char *name, const char *text)
{
    return named(new QCheckBox(QString::fromLatin1(text), parent), name);
}

QRadioButton *radio(QWidget *parent, const char *name, const char *text)
{
    return named(new QRadioButton(QString::fromLatin1(text), parent), name);
}

// The name of a field, its key under its own name.
QLabel *fieldLabel(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    // The buddy links the label's & mnemonic to the field, so Alt plus that letter moves focus to
    // the field.
    auto *l = named(new QLabel(QString::fromLatin1(text), parent), name);
    l->setBuddy(buddy);
    return l;
}

// A column of buttons beside a list.
QVBoxLayout *buttonColumn(std::initializer_list<QPushButton *> buttons)
{
    auto *column = new QVBoxLayout;
    for (QPushButton *b : buttons)
        column->addWidget(b);
    // The stretch after the buttons keeps them packed at the top beside a list that is taller than
    // the column.
    column->addStretch(1);
    return column;
}

// Shows the text for "any" (for example "All") when the entry matches everything, otherwise the
// mask the user typed.
QString kickText(bool any, const QString &mask, const QString &anyText) { return any ? anyText : mask; }

// Help topic suffixes, one for each page index. The order must match the order of the addPage
// calls in the options dialog constructor: General, Notification, Kicklist, Applications, Remote,
// Report, HotKey.
const char *const kPageKeys[] = {"General", "Notification", "Kicklist", "Applications", "Remote", "Report", "HotKey"};

} // namespace

// --- one kick-list entry ---------------------------------------------------

TKickCfgForm::TKickCfgForm(QWidget *parent) : QDialog(parent)
{
    Trace("SOD.TKCF.FormCreate");
    setObjectName(QStringLiteral("KickCfgForm"));
    setWindowTitle(QStringLiteral("Item Properties"));
    cbUse = check(this, "cbUse", "&Use");
    auto *computerBox = named(new QGroupBox(QStringLiteral("Computer name"), this), "gbComputer");
    rbAnyComputer = radio(computerBox, "rbAnyComputer", "&All");
    rbComputer = radio(computerBox, "rbComputer", "&Specified");
    edComputer = named(new QLineEdit(computerBox), "edComputer");
    auto *cl = new QGridLayout(computerBox);
    cl->addWidget(rbAnyComputer, 0, 0);
    cl->addWidget(rbComputer, 1, 0);
    cl->addWidget(edComputer, 1, 1);
    auto *userBox = named(new QGroupBox(QStringLiteral("User name"), this), "gbUser");
    rbAnyUser = radio(userBox, "rbAnyUser", "A&ll");
    rbUser = radio(userBox, "rbUser", "Spe&cified");
    edUser = named(new QLineEdit(userBox), "edUser");
    auto *ul = new QGridLayout(userBox);
    ul->addWidget(rbAnyUser, 0, 0);
    ul->addWidget(rbUser, 1, 0);
    ul->addWidget(edUser, 1, 1);
    auto *hint = named(new QLabel(QStringLiteral("Mask: * - any chars; ? - any char; | - exclude"), this), "lbMask");
    btOK = button(this, "btOK", "OK");
    btOK->setDefault(true);
    btCancel = button(this, "btCancel", "Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(cbUse);
    all->addWidget(computerBox);
    all->addWidget(userBox);
    all->addWidget(hint);
    all->addLayout(buttons);
    // Runs after every control has been created and named, so ProcessForm is given the finished
    // form. It is skipped when Strings is null.
    if (Strings)
        ProcessForm(*Strings, this);
    // Any change to Use or to either pair of radio buttons re-runs UpdateEnabled, so the edit
    // fields follow the choices as the user clicks.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbUse, rbAnyComputer, rbComputer, rbAnyUser, rbUser})
        connect(b, &QAbstractButton::toggled, this, &TKickCfgForm::UpdateEnabled);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TKickCfgForm::Load(const TKick &kick)
{
    // Exactly one radio button of each pair is checked, chosen by the Any flag. UpdateEnabled is
    // then called directly, because setChecked only emits toggled when the state actually changes.
    cbUse->setChecked(kick.Use);
    (kick.AnyComputer ? rbAnyComputer : rbComputer)->setChecked(true);
    edComputer->setText(kick.Computer);
    (kick.AnyUser ? rbAnyUser : rbUser)->setChecked(true);
    edUser->setText(kick.User);
    UpdateEnabled();
}

void TKickCfgForm::Store(TKick &kick) const
{
    Trace("SOD.TKCF.Store");
    kick.Use = cbUse->isChecked();
    kick.AnyComputer = rbAnyComputer->isChecked();
    // The computer mask is overwritten only when "Specified" is chosen. With "All", the entry
    // keeps its old text, and the same applies to the user mask below.
    if (!kick.AnyComputer)
        kick.Computer = edComputer->text().trimmed();
    kick.AnyUser = rbAnyUser->isChecked();
    if (!kick.AnyUser)
        kick.User = edUser->text().trimmed();
}

void TKickCfgForm::UpdateEnabled()
{
    const bool use = cbUse->isChecked();
    // Each edit box is enabled only when Use is checked and its "Specified" button is on. Its
    // background switches to the window's Button colour when disabled, so an unused field also
    // looks inactive.
    for (auto [edit, on] : {std::pair{edComputer, rbComputer->isChecked()}, std::pair{edUser, rbUser->isChecked()}}) {
        edit->setEnabled(use && on);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, palette().color(use && on ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{rbAnyComputer, rbComputer, rbAnyUser, rbUser})
        w->setEnabled(use);
}

// Edits kick in a modal form. kick is written only when OK is pressed; on Cancel it is left
// exactly as it was and the function returns false.
bool ConfigureKick(TKick &kick, QWidget *parent)
{
    TKickCfgForm form(parent);
    form.Load(kick);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(kick);
    return true;
}

// --- the options dialog ----------------------------------------------------

TSharewickOptionsDialog::TSharewickOptionsDialog(QWidget *parent) : QDialog(parent)
{
    Trace("SOD.TSOD.FormCreate");
    setObjectName(QStringLiteral("SharewickOptionsDialog"));
    setWindowTitle(QStringLiteral("Sharewick Options"));
    const TSharewickOptions &o = SharewickOptionsUnit::Options();
    // Working copies: kicks_ holds copies of the configured entries and apps_ a copy of the title
    // list. The dialog edits only these until accept() writes them back.
    for (const TKick *k : SharewickOptionsUnit::Kicks())
        kicks_.push_back(*k);
    apps_ = o.AppList;

    tvPages = named(new QTreeWidget(this), "tvPages");
    tvPages->setHeaderHidden(true);
    tvPages->setRootIsDecorated(false);
    tvPages->setFixedWidth(150);
    Stack = named(new QStackedWidget(this), "Stack");
    // Each call adds one stacked page and one top-level tree item, so page n in Stack and item n
    // in tvPages always refer to the same page.
    const auto addPage = [this](const char *name, const QString &caption) {
        auto *page = named(new QWidget, name);
        Stack->addWidget(page);
        new QTreeWidgetItem(tvPages, {caption});
        return page;
    };

    // General.
    QWidget *general = addPage("tsGeneral", Msg(QStringLiteral("General")));
    edRefreshRate = named(new QDoubleSpinBox(general), "edRefreshRate");
    edRefreshRate->setDecimals(1);
    edRefreshRate->setSingleStep(0.1);
    edRefreshRate->setRange(SharewickOptionsUnit::MinRefreshRate / 1000.0, 86400.0);
    edRefreshRate->setSuffix(QStringLiteral(" s"));
    // RefreshRate is kept in milliseconds and shown in tenths of a second. The integer division by
    // 100 drops the remainder first, so 1250 becomes 12 and then 1.2 s. The range's lower bound
    // converts MinRefreshRate from milliseconds in the same way.
    edRefreshRate->setValue(o.RefreshRate / 100 / 10.0);
    edConnectionsToRemember = named(new QSpinBox(general), "edConnectionsToRemember");
    edConnectionsToRemember->setRange(0, 100000);
    edConnectionsToRemember->setValue(o.ConnectionsToRemember);
    edFilesToRemember = named(new QSpinBox(general), "edFilesToRemember");
    edFilesToRemember->setRange(0, 100000);
    edFilesToRemember->setValue(o.FilesToRemember);
    cbRememberWithFilesOnly = check(general, "cbRememberWithFilesOnly", "Remember only connections with opened files");
    cbRememberWithFilesOnly->setChecked(o.RememberWithFilesOnly);
    auto *gl = new QFormLayout(general);
    gl->addRow(fieldLabel(general, "lbRefreshRate", "&Refresh rate:", edRefreshRate), edRefreshRate);
    gl->addRow(fieldLabel(general, "lbConnectionsToRemember", "&Connections to remember:", edConnectionsToRemember),
               edConnectionsToRemember);
    gl->addRow(fieldLabel(general, "lbFilesToRemember", "&Files to remember per share:", edFilesToRemember),
               edFilesToRemember);
    gl->addRow(cbRememberWithFilesOnly);

    // Notification.
    QWidget *notification = addPage("tsNotification", Msg(QStringLiteral("Notification")));
    auto *atBox = named(new QGroupBox(QStringLiteral("Notify at"), notification), "gbNotifyAt");
    cbSoundOnConnection = check(atBox, "cbSoundOnConnection", "&Connection");
    cbSoundOnFirstShareOpened = check(atBox, "cbSoundOnFirstShareOpened", "First s&hare opened");
    cbSoundOnAnyShareOpened = check(atBox, "cbSoundOnAnyShareOpened", "&Any share opened");
    cbSoundOnFirstFileOpened = check(atBox, "cbSoundOnFirstFileOpened", "First &file opened");
    cbSoundOnAnyFileOpened = check(atBox, "cbSoundOnAnyFileOpened", "A&ny file opened");
    cbAccordingToKicklick = check(atBox, "cbAccordingToKicklick", "Only according to kicklist");
    auto *al = new QVBoxLayout(atBox);
    for (QCheckBox *c : {cbSoundOnConnection, cbSoundOnFirstShareOpened, cbSoundOnAnyShareOpened,
                         cbSoundOnFirstFileOpened, cbSoundOnAnyFileOpened, cbAccordingToKicklick})
        al->addWidget(c);
    auto *actionBox = named(new QGroupBox(QStringLiteral("Action"), notification), "gbAction");
    cbPlaySound = check(actionBox, "cbPlaySound", "Play &sound file");
    edSoundFileName = named(new TFileEdit(actionBox), "edSoundFileName");
    edSoundFileName->InitialDir = ExpandProgramPath(QStringLiteral("Sounds"));
    edSoundFileName->DefaultExt = QStringLiteral("wav");
    edSoundFileName->Filter = QStringLiteral("Sounds (*.wav)|*.wav");
    edSoundFileName->SetFileName(o.SoundFileName);
    cbPopup = check(actionBox, "cbPopup", "&Popup");
    cbBalloon = check(actionBox, "cbBalloon", "&Tray balloon hint");
    auto *acl = new QGridLayout(actionBox);
    acl->addWidget(cbPlaySound, 0, 0);
    acl->addWidget(edSoundFileName, 0, 1);
    acl->addWidget(cbPopup, 1, 0);
    acl->addWidget(cbBalloon, 2, 0);
    auto *nl = new QVBoxLayout(notification);
    nl->addWidget(atBox);
    nl->addWidget(actionBox);
    nl->addStretch(1);
    cbSoundOnConnection->setChecked(o.SoundOnConnection);
    cbSoundOnFirstShareOpened->setChecked(o.SoundOnFirstShareOpened);
    cbSoundOnAnyShareOpened->setChecked(o.SoundOnAnyShareOpened);
    cbSoundOnFirstFileOpened->setChecked(o.SoundOnFirstFileOpened);
    cbSoundOnAnyFileOpened->setChecked(o.SoundOnAnyFileOpened);
    cbAccordingToKicklick->setChecked(o.AccordingToKicklick);
    cbPlaySound->setChecked(o.PlaySound);
    cbPopup->setChecked(o.Popup);
    cbBalloon->setChecked(o.Balloon);

    // Kick list.
    QWidget *kick = addPage("tsKicklist", Msg(QStringLiteral("Kicklist")));
    auto *typeBox = named(new QGroupBox(QStringLiteral("List type"), kick), "gbListType");
    rbWhiteList = radio(typeBox, "rbWhiteList", "&White list: kick everybody else");
    rbBlackList = radio(typeBox, "rbBlackList", "&Black list: kick those listed");
    (o.IsWhiteList ? rbWhiteList : rbBlackList)->setChecked(true);
    auto *tl = new QVBoxLayout(typeBox);
    tl->addWidget(rbWhiteList);
    tl->addWidget(rbBlackList);
    btKickNobody = button(kick, "btKickNobody", "Kick &Nobody");
    btKickAccordingToKicklist = button(kick, "btKickAccordingToKicklist", "Kick According to &Kicklist");
    btKickEverybody = button(kick, "btKickEverybody", "Kick &Everybody");
    // The three kick-status buttons act as an exclusive group with ids 0 (nobody), 1 (according to
    // the kick list) and 2 (everybody). These ids are the values stored in KickStatus.
    kickStatus_ = new QButtonGroup(this);
    kickStatus_->setExclusive(true);
    int id = 0;
    for (QPushButton *b : {btKickNobody, btKickAccordingToKicklist, btKickEverybody}) {
        b->setCheckable(true);
        kickStatus_->addButton(b, id++);
    }
    // Clamps the stored status to 0..2 before looking up the button. An out-of-range value such as
    // 5 checks "Kick Everybody" instead of calling button() with an id that has no button.
    kickStatus_->button(qBound(0, o.KickStatus, 2))->setChecked(true);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(btKickNobody);
    statusRow->addWidget(btKickAccordingToKicklist);
    statusRow->addWidget(btKickEverybody);
    statusRow->addStretch(1);
    edKickList = named(new QTreeWidget(kick), "edKickList");
    edKickList->setHeaderLabels({Msg(QStringLiteral("Computer")), Msg(QStringLiteral("User"))});
    edKickList->setRootIsDecorated(false);
    edKickList->header()->resizeSection(0, 180);
    btKickAdd = button(kick, "btKickAdd", "&Add");
    btKickEdit = button(kick, "btKickEdit", "&Edit");
    btKickDelete = button(kick, "btKickDelete", "&Delete");
    btKickClear = button(kick, "btKickClear", "&Clear");
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(edKickList, 1);
    listRow->addLayout(buttonColumn({btKickAdd, btKickEdit, btKickDelete, btKickClear}));
    auto *kl = new QVBoxLayout(kick);
    kl->addWidget(typeBox);
    kl->addLayout(statusRow);
    kl->addLayout(listRow, 1);

    // Applications.
    QWidget *apps = addPage("tsApplications", Msg(QStringLiteral("Applications")));
    cbKickAllWhileExecutedApp =
        check(apps, "cbKickAllWhileExecutedApp", "Kick all when executed application bellow");
    cbKickAllWhileExecutedApp->setChecked(o.KickAllWhileExecutedApp);
    edAppList = named(new QListWidget(apps), "edAppList");
    btAppAdd = button(apps, "btAppAdd", "&Add");
    btAppEdit = button(apps, "btAppEdit", "&Edit");
    btAppDelete = button(apps, "btAppDelete", "&Delete");
    btAppClear = button(apps, "btAppClear", "&Clear");
    auto *appRow = new QHBoxLayout;
    appRow->addWidget(edAppList, 1);
    appRow->addLayout(buttonColumn({btAppAdd, btAppEdit, btAppDelete, btAppClear}));
    auto *apl = new QVBoxLayout(apps);
    apl->addWidget(cbKickAllWhileExecutedApp);
    apl->addLayout(appRow, 1);

    // Remote.
    QWidget *remote = addPage("tsRemote", Msg(QStringLiteral("Remote")));
    cbRemote = check(remote, "cbRemote", "&View connections of another computer");
    cbRemote->setChecked(o.Remote);
    edRemoteComputer = named(new QLineEdit(o.RemoteComputer, remote), "edRemoteComputer");
    auto *rl = new QFormLayout(remote);
    rl->addRow(cbRemote);
    rl->addRow(fieldLabel(remote, "lbRemoteComputer", "Computer &name:", edRemoteComputer), edRemoteComputer);
    // The RPC route logs on with the user's Kerberos ticket, else with this
    // file, which only its owner may read.
    auto *authFile = new QLabel(remote);
    authFile->setObjectName(QStringLiteral("lbAuthFile"));
    // Fills the %s in the text with the name of the RPC authentication file.
    SetFilledText(authFile,
                  QStringLiteral("Without a Kerberos ticket the server is asked with the user name and password "
                                 "in %s (mode 0600)."),
                  SharewickAPIUnit::RpcAuthFileName());
    authFile->setWordWrap(true);
    authFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rl->addRow(authFile);

    // Report.
    QWidget *report = addPage("tsReport", Msg(QStringLiteral("Report")));
    btEditTemplate = button(report, "btEditTemplate", "Edit &template");
    rbOpenInWord = radio(report, "rbOpenInWord", "Open reports in the &word processor");
    rbOpenInBrowser = radio(report, "rbOpenInBrowser", "Open reports in the &browser");
    (o.OpenReportsInWord ? rbOpenInWord : rbOpenInBrowser)->setChecked(true);
    auto *rpl = new QVBoxLayout(report);
    rpl->addWidget(btEditTemplate, 0, Qt::AlignLeft);
    rpl->addWidget(rbOpenInBrowser);
    rpl->addWidget(rbOpenInWord);
    rpl->addStretch(1);

    // Hot key.
    QWidget *hotKey = addPage("tsHotKey", Msg(QStringLiteral("HotKey")));
    edHotKey = named(new QKeySequenceEdit(hotKey), "edHotKey");
    edHotKey->setKeySequence(QKeySequence::fromString(ShortCutToText(o.HotKey), QKeySequence::PortableText));
    auto *hl = new QFormLayout(hotKey);
    hl->addRow(fieldLabel(hotKey, "lbHotKey", "Hot &key:", edHotKey), edHotKey);

    btHelp = button(this, "btHelp", "&Help");
    btOK = button(this, "btOK", "OK");
    btOK->setDefault(true);
    btCancel = button(this, "btCancel", "Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *body = new QHBoxLayout;
    body->addWidget(tvPages);
    body->addWidget(Stack, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(body, 1);
    all->addLayout(buttons);
    resize(620, 420);

    if (Strings)
        ProcessForm(*Strings, this);
    // Fills both lists with nothing selected. Each fill also sets the Edit, Delete and Clear
    // buttons. The page last used is then shown.
    fillKicks(0);
    fillApps(0);
    ShowPage(SharewickOptionsUnit::CfgPage());

    connect(tvPages, &QTreeWidget::currentItemChanged, this,
            [this] { Stack->setCurrentIndex(qMax(0, tvPages->indexOfTopLevelItem(tvPages->currentItem()))); });
    connect(btKickAdd, &QPushButton::clicked, this, &TSharewickOptionsDialog::AddKick);
    connect(btKickEdit, &QPushButton::clicked, this, &TSharewickOptionsDialog::EditKick);
    connect(btKickDelete, &QPushButton::clicked, this, &TSharewickOptionsDialog::DeleteKick);
    connect(btKickClear, &QPushButton::clicked, this, &TSharewickOptionsDialog::ClearKicks);
    connect(edKickList, &QTreeWidget::itemDoubleClicked, this, &TSharewickOptionsDialog::EditKick);
    connect(edKickList, &QTreeWidget::currentItemChanged, this, &TSharewickOptionsDialog::updateButtons);
    // Writes a row's check box straight back to the Use flag of the matching entry in kicks_. It
    // relies on rows and kicks_ having the same order, which fillKicks sets up; the bounds check
    // ignores rows outside the list.
    connect(edKickList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        const int row = edKickList->indexOfTopLevelItem(item);
        if (row >= 0 && size_t(row) < kicks_.size())
            kicks_[size_t(row)].Use = item->checkState(0) == Qt::Checked;
    });
    connect(btAppAdd, &QPushButton::clicked, this, &TSharewickOptionsDialog::AddApp);
    connect(btAppEdit, &QPushButton::clicked, this, &TSharewickOptionsDialog::EditApp);
    connect(btAppDelete, &QPushButton::clicked, this, &TSharewickOptionsDialog::DeleteApp);
    connect(btAppClear, &QPushButton::clicked, this, &TSharewickOptionsDialog::ClearApps);
    connect(edAppList, &QListWidget::itemDoubleClicked, this, &TSharewickOptionsDialog::EditApp);
    connect(edAppList, &QListWidget::currentRowChanged, this, &TSharewickOptionsDialog::updateButtons);
    connect(btEditTemplate, &QPushButton::clicked, this,
            [] { TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{SharewickReport::TemplateFileName()}); });
    connect(cbRemote, &QCheckBox::toggled, edRemoteComputer, &QWidget::setEnabled);
    connect(cbPlaySound, &QCheckBox::toggled, edSoundFileName, &QWidget::setEnabled);
    // toggled fires only on changes, so the starting enabled state of both fields is set here from
    // the loaded options.
    edRemoteComputer->setEnabled(o.Remote);
    edSoundFileName->setEnabled(o.PlaySound);
    connect(btOK, &QPushButton::clicked, this, &TSharewickOptionsDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [this] {
        // The topic name is "SharewickOptions" followed by the key of the page shown, for example
        // "SharewickOptionsKicklist" for page 2.
        HelpUnit::ShowHelpTopic(QStringLiteral("SharewickOptions") + QString::fromLatin1(kPageKeys[Page()]));
    });
}

void TSharewickOptionsDialog::ShowPage(int page)
{
    // Clamps a stored page number into the valid range, so a saved value of 9 shows the last page
    // (6) and a negative value shows page 0.
    page = qBound(0, page, Stack->count() - 1);
    tvPages->setCurrentItem(tvPages->topLevelItem(page));
    Stack->setCurrentIndex(page);
}

int TSharewickOptionsDialog::Page() const { return Stack->currentIndex(); }

void TSharewickOptionsDialog::fillKicks(int select)
{
    // Signals are blocked while the rows are rebuilt. Otherwise setCheckState would fire
    // itemChanged for each row and changing the current item would fire currentItemChanged.
    // updateButtons is therefore called directly at the end.
    const QSignalBlocker block(edKickList);
    edKickList->clear();
    for (const TKick &k : kicks_) {
        auto *row = new QTreeWidgetItem(edKickList, {kickText(k.AnyComputer, k.Computer, QStringLiteral("All")),
                                                     kickText(k.AnyUser, k.User, Msg(QStringLiteral("Everybody")))});
        // The check box in the first column shows the entry's Use flag and can be toggled in
        // place, without opening the entry editor.
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, k.Use ? Qt::Checked : Qt::Unchecked);
    }
    // Selects row select when it exists. -1, or any index past the end, leaves no row selected.
    if (select >= 0 && select < edKickList->topLevelItemCount())
        edKickList->setCurrentItem(edKickList->topLevelItem(select));
    updateButtons();
}

void TSharewickOptionsDialog::fillApps(int select)
{
    // Signals are blocked for the same reason as in fillKicks, and buttons are updated explicitly
    // at the end.
    const QSignalBlocker block(edAppList);
    edAppList->clear();
    edAppList->addItems(apps_);
    if (select >= 0 && select < edAppList->count())
        edAppList->setCurrentRow(select);
    updateButtons();
}

void TSharewickOptionsDialog::updateButtons()
{
    // Edit and Delete need a selected row; Clear only needs a non-empty list. Each list is handled
    // the same way.
    const bool kick = edKickList->currentItem() != nullptr;
    btKickEdit->setEnabled(kick);
    btKickDelete->setEnabled(kick);
    btKickClear->setEnabled(!kicks_.empty());
    const bool app = edAppList->currentRow() >= 0;
    btAppEdit->setEnabled(app);
    btAppDelete->setEnabled(app);
    btAppClear->setEnabled(!apps_.isEmpty());
}

void TSharewickOptionsDialog::AddKick()
{
    Trace("SOD.TSOD.AddKick");
    // The new entry starts from TKick's default values. It is added to the end of the list and
    // selected only if the editor is accepted.
    TKick k;
    if (!ConfigureKick(k, this))
        return;
    kicks_.push_back(k);
    fillKicks(int(kicks_.size()) - 1);
}

void TSharewickOptionsDialog::EditKick()
{
    Trace("SOD.TSOD.EditKick");
    // Finds the entry by the selected row's index, which matches its position in kicks_. With no
    // selection the index is -1 and nothing happens.
    const int row = edKickList->indexOfTopLevelItem(edKickList->currentItem());
    if (row < 0 || size_t(row) >= kicks_.size())
        return;
    // ConfigureKick edits the entry in place and writes to it only on OK. The list is redrawn only
    // then, keeping the same row selected.
    if (ConfigureKick(kicks_[size_t(row)], this))
        fillKicks(row);
}

void TSharewickOptionsDialog::DeleteKick()
{
    Trace("SOD.TSOD.DeleteKick");
    const int row = edKickList->indexOfTopLevelItem(edKickList->currentItem());
    if (row < 0 || size_t(row) >= kicks_.size())
        return;
    kicks_.erase(kicks_.begin() + row);
    // Keeps the selection at the same position, or on the new last row. Deleting row 2 of 3
    // selects row 1. Deleting the only entry gives -1, which leaves nothing selected.
    fillKicks(qMin(row, int(kicks_.size()) - 1));
}

void TSharewickOptionsDialog::ClearKicks()
{
    Trace("SOD.TSOD.ClearKicks");
    // Does nothing when the list is already empty. Otherwise the user must confirm, and answering
    // no keeps the list.
    if (kicks_.empty() || !UiHost().AskYesNo(Msg(QStringLiteral("ClearKickList"))))
        return;
    kicks_.clear();
    fillKicks(-1);
}

bool TSharewickOptionsDialog::pickTitle(QString &title)
{
    // Uses the title picker registered in SharewickDialogs when there is one, otherwise a plain
    // text prompt. The result is trimmed either way, and a title that is empty or only spaces
    // counts as not chosen.
    const auto pick = SharewickDialogs::PickAppTitle.Function();
    const bool chosen = pick ? pick(title, this)
                             : UiHost().InputQuery(Msg(QStringLiteral("Applications")), Msg(QStringLiteral("InputTitle")), title);
    title = title.trimmed();
    return chosen && !title.isEmpty();
}

void TSharewickOptionsDialog::AddApp()
{
    Trace("SOD.TSOD.AddApp");
    QString title;
    if (!pickTitle(title))
        return;
    apps_ << title;
    fillApps(int(apps_.size()) - 1);
}

void TSharewickOptionsDialog::EditApp()
{
    Trace("SOD.TSOD.EditApp");
    const int row = edAppList->currentRow();
    if (row < 0 || row >= apps_.size())
        return;
    // The prompt starts with the current title. apps_ is changed only when a non-empty title is
    // confirmed.
    QString title = apps_[row];
    if (!pickTitle(title))
        return;
    apps_[row] = title;
    fillApps(row);
}

void TSharewickOptionsDialog::DeleteApp()
{
    Trace("SOD.TSOD.DeleteApp");
    const int row = edAppList->currentRow();
    if (row < 0 || row >= apps_.size())
        return;
    apps_.removeAt(row);
    // Same selection rule as DeleteKick: the same position or the new last row, and -1 when the
    // list becomes empty.
    fillApps(qMin(row, int(apps_.size()) - 1));
}

void TSharewickOptionsDialog::ClearApps()
{
    Trace("SOD.TSOD.ClearApps");
    if (apps_.isEmpty() || !UiHost().AskYesNo(Msg(QStringLiteral("ClearAppTitlesList"))))
        return;
    apps_.clear();
    fillApps(-1);
}

void TSharewickOptionsDialog::accept()
{
    Trace("SOD.TSOD.btOKClick");
    // A registered CanChange check can refuse the change. In that case nothing is written and the
    // dialog stays open.
    const auto canChange = SharewickDialogs::CanChange.Function();
    if (canChange && !canChange())
        return;
    TSharewickOptions &o = SharewickOptionsUnit::Options();
    // Converts back to milliseconds in steps of 100: 1.2 s gives qRound(12.0) = 12 and then 1200.
    // The result is never below MinRefreshRate.
    o.RefreshRate = qMax(SharewickOptionsUnit::MinRefreshRate, int(qRound(edRefreshRate->value() * 10)) * 100);
    o.ConnectionsToRemember = edConnectionsToRemember->value();
    o.FilesToRemember = edFilesToRemember->value();
    o.RememberWithFilesOnly = cbRememberWithFilesOnly->isChecked();
    o.SoundOnConnection = cbSoundOnConnection->isChecked();
    o.SoundOnFirstShareOpened = cbSoundOnFirstShareOpened->isChecked();
    o.SoundOnAnyShareOpened = cbSoundOnAnyShareOpened->isChecked();
    o.SoundOnFirstFileOpened = cbSoundOnFirstFileOpened->isChecked();
    o.SoundOnAnyFileOpened = cbSoundOnAnyFileOpened->isChecked();
    o.AccordingToKicklick = cbAccordingToKicklick->isChecked();
    o.PlaySound = cbPlaySound->isChecked();
    o.SoundFileName = edSoundFileName->FileName();
    o.Popup = cbPopup->isChecked();
    o.Balloon = cbBalloon->isChecked();
    o.IsWhiteList = rbWhiteList->isChecked();
    // checkedId is -1 when no button is checked, and qMax stores 0 (kick nobody) in that case.
    o.KickStatus = qMax(0, kickStatus_->checkedId());
    o.KickAllWhileExecutedApp = cbKickAllWhileExecutedApp->isChecked();
    o.AppList = apps_;
    o.Remote = cbRemote->isChecked();
    o.RemoteComputer = edRemoteComputer->text().trimmed();
    o.OpenReportsInWord = rbOpenInWord->isChecked();
    // The key sequence and the stored shortcut are exchanged through their portable text form, the
    // same form used when the dialog loaded it.
    o.HotKey = TextToShortCut(edHotKey->keySequence().toString(QKeySequence::PortableText));
    TOwnedList<TKick> &kicks = SharewickOptionsUnit::Kicks();
    // Replaces the configured entries with new copies of the working list, so later edits in
    // another dialog do not share objects with this one.
    kicks.Clear();
    for (const TKick &k : kicks_)
        kicks.Add(std::make_unique<TKick>(k));
    SharewickOptionsUnit::SetRemoteComputer(o.Remote, o.RemoteComputer);
    SharewickOptionsUnit::CfgPage() = Page();
    // Everything is saved before the dialog closes, including the page to show next time.
    SharewickOptionsUnit::SaveSharewickConfig();
    QDialog::accept();
}
