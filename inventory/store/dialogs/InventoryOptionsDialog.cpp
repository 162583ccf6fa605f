/*
 * The inventory options dialog: a tree on the left picks pages in a stacked notebook. The
 * constructor builds the pages in a fixed order that gives them indices 0 to 13, which the table
 * in buildTree repeats. fill loads the widgets from the configuration and makes private copies of
 * the definitions, journals and departments. Edits change only those copies and the widgets, until
 * StoreAll compares each value with the stored one, writes back what differs and saves only if
 * something changed. collect_ holds one flag per collection filter followed by one per device
 * class; UpdateCurrentState derives the radio buttons and the agent's command line from it.
 */
#include "InventoryOptionsDialog.h"
#include "DebugUnit.h"
#include "InventoryOptionsParts.h"

#include "AddressesFormUnit.h"
#include "AddressesUnit.h"
#include "CollectAgentUnit.h"
#include "Config.h"
#include "DNSUnit.h"
#include "DepartmentUnit.h"
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "HelpUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryFilterDialog.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "MyIniFileUnit.h"
#include "NotificationUnit.h"
#include "FormTextsUnit.h"
#include "ObjectDialogUnit.h"
#include "OptionsPagesUnit.h"
#include "ProductUnit.h"
#include "RegistryUnit.h"
#include "ResolveUnit.h"
#include "ServiceUnit.h"
#include "ShortcutUnit.h"
#include "UiHost.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using OptionsPages::Check;
using OptionsPages::Edit;
using OptionsPages::Spin;

namespace {

// The port the "Default" button puts back.
constexpr int kDefaultPort = InventoryTransferUnit::DefaultPort;

QLabel *note(QWidget *parent, QBoxLayout *layout, const char *name, const char *text)
{
    auto *l = new QLabel(QLatin1String(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    layout->addWidget(l);
    return l;
}

QListWidgetItem *addCheck(QListWidget *list, const QString &text, bool checked)
{
    auto *item = new QListWidgetItem(text, list);
    // User-checkable, so the list itself toggles the check without extra code.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

bool isChecked(const QListWidget *list, int row)
{
    // The row must exist; the item is used without a null check.
    return list->item(row)->checkState() == Qt::Checked;
}

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The ";"-separated text as a list: blanks around entries dropped, empty
// entries and repeats (letter case ignored) left out.
QStringList splitList(const QString &text)
{
    TAddresses parsed;
    parsed.SetAddressesFromStr(text);
    QStringList out;
    // One entry per parsed address, in the order TAddresses keeps them.
    for (const TAddress *a : parsed)
        out << a->Address;
    return out;
}

// The list editor on a ";"-separated text: the text changes on OK.
void editList(QLineEdit *edit)
{
    TAddresses list;
    list.SetAddressesFromStr(edit->text());
    // The text is replaced only when the list editor ends with OK.
    if (AddressesUnit::ChangeData(list))
        edit->setText(list.GetAddressesAsStr());
}

// A text edit with its list-editor button at its right.
QHBoxLayout *withListButton(QLineEdit *edit, QPushButton *button)
{
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    // The button is as wide as its text plus 24 pixels of padding.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    row->addWidget(button);
    // The connection's context is the edit, so it ends when the edit is destroyed.
    QObject::connect(button, &QPushButton::clicked, edit, [edit] { editList(edit); });
    return row;
}

// The caption of an inventory-window action, as a tree entry shows it.
QString actionCaption(const char *action, const char *fallback)
{
    // The message key is "InventoryForm.<action>.Caption"; the fallback is used when no message
    // exists. For example, "&Departments..." becomes "Departments".
    QString text = Msg(QStringLiteral("InventoryForm.") + QLatin1String(action) + QStringLiteral(".Caption"));
    if (text.isEmpty())
        text = QLatin1String(fallback);
    text.remove(QLatin1Char('&'));
    text.remove(QStringLiteral("..."));
    return text.trimmed();
}

// Definitions and departments as they are written, for telling whether an
// edit changed them.
QString definitionsText(const TICPEditors &computer, const TICPEditors &user,
                        const std::vector<const TICPEditors *> &journals)
{
    TMyIniFile ini(QString{});
    ini.AddSection(QStringLiteral("Groups"));
    ini.WriteString(QStringLiteral("Computer"), computer.Name);
    ini.WriteString(QStringLiteral("User"), user.Name);
    computer.SaveFields(ini, QStringLiteral("ICPComputers"));
    user.SaveFields(ini, QStringLiteral("ICPUsers"));
    // Each journal is written with its position, so reordering journals alone also counts as a
    // change.
    for (size_t j = 0; j < journals.size(); ++j)
        journals[j]->Save(ini, int(j));
    return ini.SaveToText();
}

QString departmentsText(const std::vector<const TDepartment *> &departments)
{
    TMyIniFile ini(QString{});
    TDepartments copies;
    for (const TDepartment *d : departments)
        copies.Add(d->NewCopy());
    copies.Save(ini);
    return ini.SaveToText();
}

template <class T>
bool assign(T &target, const T &value)
{
    // Returns false when nothing changes, so "changed |= assign(...)" turns true only on a real
    // difference.
    if (target == value)
        return false;
    target = value;
    return true;
}

// Moves the selected row of a list and of its parallel vector one place.
template <class T>
void moveRow(QListWidget *list, std::vector<T> &items, int delta)
{
    const int row = list->currentRow();
    const int to = row + delta;
    // Moves past either end are ignored: row 0 with delta -1 gives to = -1 and nothing happens.
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // The vector and the list are swapped together, so the row still indexes the same element.
    std::swap(items[size_t(row)], items[size_t(to)]);
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(to, item);
    list->setCurrentRow(to);
}

} // namespace

// ---------------------------------------------------------- options dialog

TInventoryConfigForm::TInventoryConfigForm(QWidget *parent) : QDialog(parent)
{
    Trace("IOD.TICF.FormCreate");
    setObjectName(QStringLiteral("InventoryConfigForm"));
    setWindowTitle(QStringLiteral("Inventory Options"));
    // New definitions take IDs from the program-wide counter; Cancel puts it
    // back so that a cancelled session leaves no gap.
    savedNextID_ = ICPValuesUnit::NextID();
    ICPValuesUnit::ResetIDs();
    ICPValuesUnit::KeepIDsAbove(savedNextID_ - 1);

    const OptionsPages::TFrame frame = OptionsPages::BuildFrame(*this, 190);
    QVBoxLayout *top = frame.Top;
    edMenu = frame.Menu;
    lbHeader = frame.Header;
    Notebook = frame.Notebook;

    // The build order fixes the notebook indices: Collect 0, Domain 1, Server 2, Mail 3,
    // definitions 4 to 6, names 7 and 8, history 9, report 10, language 11, service 12, other 13.
    // buildTree's table depends on this.
    buildCollect();
    buildDomain();
    buildServer();
    buildMail();
    buildDefinitions();
    buildNames();
    buildHistoryFilters();
    buildComputerReport();
    buildLanguage();
    buildService();
    buildOther();

    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, top, QStringLiteral("InventoryCfg"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    ObjectDialog::Translate(this);
    // fill must run before buildTree, because the tree lists the journal copies that fill makes.
    fill();
    buildTree();
    connect(edMenu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        // UserRole+1 holds the notebook index; UserRole+2 holds the journal row plus one, and
        // reads as 0 for entries without it.
        Notebook->setCurrentIndex(item->data(0, Qt::UserRole + 1).toInt());
        lbHeader->setText(item->text(0));
        const int journal = item->data(0, Qt::UserRole + 2).toInt();
        if (journal > 0)
            Journals.List->setCurrentRow(journal - 1);
    });
    resize(760, 540);
}

TInventoryConfigForm::~TInventoryConfigForm()
{
    // Any close other than OK restores the ID counter, so IDs handed out to edits that were thrown
    // away are given out again.
    if (result() != QDialog::Accepted) {
        ICPValuesUnit::ResetIDs();
        ICPValuesUnit::KeepIDsAbove(savedNextID_ - 1);
    }
}

QWidget *TInventoryConfigForm::newPage(const char *name)
{
    return OptionsPages::NewPage(Notebook, name);
}

void TInventoryConfigForm::buildCollect()
{
    QWidget *p = newPage("Collect");
    auto *l = new QVBoxLayout(p);
    note(p, l, "lbCollectNote",
         "Run the collection agent on each computer (by log-in script or by hand). It collects the computer's "
         "hardware and software and sends them to the monitors listed here.");
    auto *form = new QFormLayout;
    edPathToCollectExe = Edit(p, "edPathToCollectExe");
    form->addRow(ObjectDialog::Label(p, "lbPathToCollectExe", "&Collection agent", edPathToCollectExe),
                 edPathToCollectExe);
    edSendTo = Edit(p, "edSendTo");
    btSendTo = InventoryOptionsParts::button(p, "btSendTo", "...");
    form->addRow(ObjectDialog::Label(p, "lbSendTo", "Send &to", edSendTo), withListButton(edSendTo, btSendTo));
    l->addLayout(form);
    rbCollectAll = new QRadioButton(QStringLiteral("Collect &all information (it takes a lot of time)"), p);
    rbCollectAll->setObjectName(QStringLiteral("rbCollectAll"));
    rbCollectSelected = new QRadioButton(QStringLiteral("Collect &only selected information (click to select)"), p);
    rbCollectSelected->setObjectName(QStringLiteral("rbCollectSelected"));
    l->addWidget(rbCollectAll);
    l->addWidget(rbCollectSelected);
    edCommandLine = Edit(p, "edCommandLine");
    edCommandLine->setReadOnly(true);
    l->addWidget(ObjectDialog::Label(p, "lbCommandLine", "Co&mmand line", edCommandLine));
    l->addWidget(edCommandLine);
    l->addStretch(1);

    menuSelect = new QMenu(this);
    menuSelect->setObjectName(QStringLiteral("menuSelect"));
    connect(rbCollectAll, &QRadioButton::clicked, this, [this] {
        // "Collect all" turns on every filter and every class.
        std::fill(collect_.begin(), collect_.end(), true);
        UpdateCurrentState();
    });
    connect(rbCollectSelected, &QRadioButton::clicked, this, [this] {
        // The choices open as a menu just below the radio button.
        menuSelect->popup(rbCollectSelected->mapToGlobal(QPoint(0, rbCollectSelected->height())));
    });
    // The menu is rebuilt from the choices every time it opens.
    connect(menuSelect, &QMenu::aboutToShow, this, [this] {
        menuSelect->clear();
        const auto &items = InventoryFilterDialog::FilterItems();
        for (size_t i = 0; i < collect_.size(); ++i) {
            // Indices below items.size() are filters and the rest are classes: with 12 filters, i
            // = 12 is device class 0.
            const QString text = i < items.size()
                                     ? QLatin1String(items[i].Text)
                                     : DeviceClassUnit::DeviceClassAt(int(i - items.size()))->Caption;
            // The menu's clear() deletes these actions, so their connections go with them at the
            // next opening.
            QAction *a = menuSelect->addAction(text);
            a->setCheckable(true);
            a->setChecked(collect_[i]);
            connect(a, &QAction::toggled, this, [this, i](bool on) {
                collect_[i] = on;
                UpdateCurrentState();
            });
            // A separator goes after the last filter, before the classes.
            if (i + 1 == items.size())
                menuSelect->addSeparator();
        }
        menuSelect->addSeparator();
        connect(menuSelect->addAction(QStringLiteral("&Select All")), &QAction::triggered, this, [this] {
            std::fill(collect_.begin(), collect_.end(), true);
            UpdateCurrentState();
        });
        connect(menuSelect->addAction(QStringLiteral("&Unselect All")), &QAction::triggered, this, [this] {
            std::fill(collect_.begin(), collect_.end(), false);
            UpdateCurrentState();
        });
        // The same choices in the collection filter dialog, which saves them
        // on OK; the page then shows what was saved.
        menuSelect->addSeparator();
        QAction *filters = menuSelect->addAction(QStringLiteral("Inventory &Filters..."));
        filters->setObjectName(QStringLiteral("miInventoryFilters"));
        connect(filters, &QAction::triggered, this, [this] {
            // Deferred to the event loop, so the filter dialog opens after the menu has closed.
            QTimer::singleShot(0, this, [this] {
                if (!InventoryFilterDialog::ChangeData(this))
                    return;
                const TInventoryOptions &o = InventoryConfigUnit::Options();
                const auto &items = InventoryFilterDialog::FilterItems();
                // Both sizes bound the loops, in case the counts of filters or classes differ from
                // when collect_ was filled.
                for (size_t i = 0; i < items.size() && i < collect_.size(); ++i)
                    collect_[i] = o.Filters.*items[i].Flag;
                for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
                    if (items.size() + size_t(i) < collect_.size())
                        collect_[items.size() + size_t(i)] = DeviceClassUnit::DeviceClassAt(i)->Collect;
                UpdateCurrentState();
            });
        });
    });
    // After the menu closes, the radios follow collect_ again: choosing "only selected" and then
    // changing nothing while all are on puts the check back on "Collect all".
    connect(menuSelect, &QMenu::aboutToHide, this, [this] { UpdateCurrentState(); });
    for (QLineEdit *e : {edPathToCollectExe, edSendTo})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateCurrentState(); });
}

void TInventoryConfigForm::buildDomain()
{
    QWidget *p = newPage("Domain");
    auto *l = new QVBoxLayout(p);
    cbSend = Check(p, l, "cbSend", "&Send my inventory to administrators on startup");
    note(p, l, "lbDomainNote",
         "Computers that run this program send their own inventory when it starts. Other computers run the "
         "collection agent with the command line of the Collection page, for example from a log-in script or "
         "over a remote shell; the agent sends what it collects to the monitors named there.");
    l->addStretch(1);
}

void TInventoryConfigForm::buildServer()
{
    QWidget *p = newPage("Server");
    auto *l = new QVBoxLayout(p);
    cbAccept = Check(p, l, "cbAccept", "&Receive hardware and software information from other computers");
    auto *form = new QFormLayout;
    auto *portRow = new QHBoxLayout;
    // The port's range is 1 to 65535.
    edPort = Spin(p, "edPort", 1, 65535);
    btDefaultPort = InventoryOptionsParts::button(p, "btDefaultPort", "&Default");
    portRow->addWidget(edPort);
    portRow->addWidget(btDefaultPort);
    portRow->addStretch(1);
    form->addRow(ObjectDialog::Label(p, "lbPort", "&Port", edPort), portRow);
    edNumberOfEvents = Spin(p, "edNumberOfEvents", 1, 1000);
    form->addRow(ObjectDialog::Label(p, "lbNumberOfEvents", "&Number of changes for each computer to remember",
                                     edNumberOfEvents),
                 edNumberOfEvents);
    l->addLayout(form);
    note(p, l, "lbServerNote",
         "The monitor listens on this TCP port for inventories sent by the collection agent and by other "
         "copies of the program, and merges them into its store.");
    l->addStretch(1);
    connect(btDefaultPort, &QPushButton::clicked, this, [this] { edPort->setValue(kDefaultPort); });
    connect(cbAccept, &QCheckBox::toggled, this, [this] { UpdateCurrentState(); });
}

void TInventoryConfigForm::buildMail()
{
    QWidget *p = newPage("EMail");
    auto *l = new QVBoxLayout(p);
    cbSendEMail = Check(p, l, "cbSendEMail", "&Send e-mail about changes of inventory data");
    auto *form = new QFormLayout;
    edEmails = Edit(p, "edEmails");
    btEmails = InventoryOptionsParts::button(p, "btEmails", "...");
    form->addRow(ObjectDialog::Label(p, "lbEmails", "Send &to", edEmails), withListButton(edEmails, btEmails));
    l->addLayout(form);
    auto *server = new QGroupBox(QStringLiteral("Mail server"), p);
    server->setObjectName(QStringLiteral("gbMailServer"));
    MailServer = new TMailServerPage(server);
    l->addWidget(server);
    l->addStretch(1);
    connect(cbSendEMail, &QCheckBox::toggled, this, [this] { UpdateCurrentState(); });
}

void TInventoryConfigForm::buildDefinitions()
{
    QWidget *pc = newPage("APForComputers");
    auto *lc = new QVBoxLayout(pc);
    APForComputers = InventoryOptionsParts::listPanel(pc, lc, "edAPForComputers", {"Add", "Delete", "Edit", "Up", "Down"});
    InventoryOptionsParts::wireFields(this, APForComputers, [this] { return computer_.get(); });

    QWidget *pu = newPage("APForUsers");
    auto *lu = new QVBoxLayout(pu);
    APForUsers = InventoryOptionsParts::listPanel(pu, lu, "edAPForUsers", {"Add", "Delete", "Edit", "Up", "Down"});
    InventoryOptionsParts::wireFields(this, APForUsers, [this] { return user_.get(); });

    QWidget *pj = newPage("Journals");
    auto *lj = new QVBoxLayout(pj);
    Journals = InventoryOptionsParts::listPanel(pj, lj, "edJournals", {"Add", "Delete", "Edit", "Up", "Down"});
    QListWidget *list = Journals.List;
    // The panel's buttons follow the selection.
    connect(list, &QListWidget::currentRowChanged, this, [this] { InventoryOptionsParts::updatePanel(Journals); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { editJournal(Journals.List->currentRow()); });
    connect(Journals.btAdd, &QPushButton::clicked, this, [this] {
        auto journal = std::make_unique<TICPEditors>();
        // A new journal is added only when its dialog ends with OK.
        if (!InventoryOptionsDialog::ConfigureJournal(*journal, this))
            return;
        journals_.push_back(std::move(journal));
        // The new journal is the last one and becomes the selected row.
        fillJournals(int(journals_.size()) - 1);
    });
    connect(Journals.btEdit, &QPushButton::clicked, this, [this] { editJournal(Journals.List->currentRow()); });
    connect(Journals.btDelete, &QPushButton::clicked, this, [this] {
        const int row = Journals.List->currentRow();
        // Nothing happens with no valid selection or when the question is answered No.
        if (row < 0 || size_t(row) >= journals_.size() || !AskYesNo(Msg(QStringLiteral("DeleteSelectedRecord"))))
            return;
        journals_.erase(journals_.begin() + row);
        fillJournals(row);
    });
    connect(Journals.btUp, &QPushButton::clicked, this, [this] {
        moveRow(Journals.List, journals_, -1);
        // After the move, the current row is the moved journal's new place, which fillJournals
        // selects again.
        fillJournals(Journals.List->currentRow());
    });
    connect(Journals.btDown, &QPushButton::clicked, this, [this] {
        moveRow(Journals.List, journals_, 1);
        fillJournals(Journals.List->currentRow());
    });
}

void TInventoryConfigForm::editJournal(int row)
{
    if (row < 0 || size_t(row) >= journals_.size())
        return;
    if (InventoryOptionsDialog::ConfigureJournal(*journals_[size_t(row)], this))
        fillJournals(row);
}

void TInventoryConfigForm::fillJournals(int select)
{
    Journals.List->clear();
    for (const auto &j : journals_)
        new QListWidgetItem(j->Name, Journals.List);
    if (Journals.List->count() > 0)
        Journals.List->setCurrentRow(std::clamp(select, 0, Journals.List->count() - 1));
    InventoryOptionsParts::updatePanel(Journals);
    // The tree lists the journals below the definitions.
    if (!entries_.empty())
        buildTree();
}

void TInventoryConfigForm::AddName(QListWidget *list, const QString &promptKey)
{
    QString text;
    if (!UiHost().InputQuery(Product::Name, Msg(promptKey), text))
        return;
    text = text.trimmed();
    if (text.isEmpty())
        return;
    // An exact, case-sensitive match selects the existing entry instead of adding a second one.
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    if (!found.isEmpty()) {
        list->setCurrentItem(found.first());
        return;
    }
    list->setCurrentItem(new QListWidgetItem(text, list));
}

void TInventoryConfigForm::buildNames()
{
    QWidget *pd = newPage("Departments");
    auto *ld = new QVBoxLayout(pd);
    Departments = InventoryOptionsParts::listPanel(pd, ld, "edDepartments", {"Add", "Delete", "Edit", "Clear"});
    QWidget *pu = newPage("U_SW");
    auto *lu = new QVBoxLayout(pu);
    BadSoftware = InventoryOptionsParts::listPanel(pu, lu, "edBadSoftware", {"Add", "Delete", "Edit", "Clear"});

    wireNames(Departments, "Department");
    wireNames(BadSoftware, "BadSoftware");
}

void TInventoryConfigForm::wireNames(TListButtons &panel, const char *promptKey)
{
    // The panel is copied into the lambdas by value, so they do not depend on the reference passed
    // in.
    const TListButtons p = panel;
    const QString prompt = QLatin1String(promptKey);
    // Departments keep their hosts: the rows stay parallel to the copies.
    const bool departments = &panel == &Departments;
    connect(p.List, &QListWidget::currentRowChanged, this, [p] { InventoryOptionsParts::updatePanel(p); });
    connect(p.btAdd, &QPushButton::clicked, this, [this, p, prompt, departments] {
        const int before = p.List->count();
        AddName(p.List, prompt);
        // The count grows only if a name was added, and then the new item is the appended row
        // 'before'.
        if (departments && p.List->count() > before) {
            auto d = std::make_unique<TDepartment>();
            d->Name = p.List->item(before)->text();
            departments_.push_back(std::move(d));
        }
        InventoryOptionsParts::updatePanel(p);
    });
    connect(p.btDelete, &QPushButton::clicked, this, [this, p, departments] {
        const int row = p.List->currentRow();
        if (row < 0)
            return;
        // takeItem only removes the item from the list, so it is deleted here.
        delete p.List->takeItem(row);
        if (departments)
            departments_.erase(departments_.begin() + row);
        // Deleting row 2 of 3 selects row 1; deleting the only row selects -1, that is, no row.
        p.List->setCurrentRow(std::min(row, p.List->count() - 1));
        InventoryOptionsParts::updatePanel(p);
    });
    connect(p.btEdit, &QPushButton::clicked, this, [this, p, prompt, departments] {
        QListWidgetItem *item = p.List->currentItem();
        if (!item)
            return;
        QString text = item->text();
        if (!UiHost().InputQuery(Product::Name, Msg(prompt), text))
            return;
        text = text.trimmed();
        // A name the list holds already would make two entries of one.
        if (text.isEmpty() || !p.List->findItems(text, Qt::MatchExactly).isEmpty())
            return;
        item->setText(text);
        if (departments)
            departments_[size_t(p.List->row(item))]->Name = text;
    });
    connect(p.btClear, &QPushButton::clicked, this, [this, p, departments] {
        if (departments && !AskYesNo(Msg(QStringLiteral("ClearDepartmentsList"))))
            return;
        p.List->clear();
        if (departments)
            departments_.clear();
        InventoryOptionsParts::updatePanel(p);
    });
}

void TInventoryConfigForm::buildHistoryFilters()
{
    QWidget *p = newPage("HistoryFilters");
    auto *l = new QVBoxLayout(p);
    edUseFilters = new QListWidget(p);
    edUseFilters->setObjectName(QStringLiteral("edUseFilters"));
    for (const char *text : {"Storing", "Displaying", "E-mail notification", "Export to SQL file",
                             "Export to text file", "Export to text files"})
        addCheck(edUseFilters, QLatin1String(text), false);
    // Tall enough for six rows plus 8 pixels.
    edUseFilters->setMaximumHeight(edUseFilters->sizeHintForRow(0) * 6 + 8);
    l->addWidget(ObjectDialog::Label(p, "lbUseFilters", "&Use filters for", edUseFilters));
    l->addWidget(edUseFilters);
    pcHistoryFilters = new QTabWidget(p);
    pcHistoryFilters->setObjectName(QStringLiteral("pcHistoryFilters"));
    l->addWidget(pcHistoryFilters, 1);

    auto *general = new QWidget(pcHistoryFilters);
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto *gl = new QVBoxLayout(general);
    edGeneral = new QListWidget(general);
    edGeneral->setObjectName(QStringLiteral("edGeneral"));
    // The general values come first, ahead of the device classes.
    for (const char *text : {"User name", "Windows", "IP addresses", "MAC addresses", "Total space"})
        addCheck(edGeneral, QLatin1String(text), false);
    // The device classes follow, in the words of their messages.
    SetDataItems(edGeneral, edGeneral->count());
    gl->addWidget(edGeneral);
    pcHistoryFilters->addTab(general, QStringLiteral("&General"));

    auto *software = new QWidget(pcHistoryFilters);
    software->setObjectName(QStringLiteral("tsSoftware"));
    auto *sl = new QVBoxLayout(software);
    cbSoftware = Check(software, sl, "cbSoftware", "Inform &about software changes");
    cbInstallations = Check(software, sl, "cbInstallations", "&Installations");
    cbUninstallations = Check(software, sl, "cbUninstallations", "&Uninstallations");
    cbUndesirableOnly = Check(software, sl, "cbUndesirableOnly", "&About undesirable software only ");
    for (QCheckBox *c : {cbInstallations, cbUninstallations, cbUndesirableOnly})
        c->setContentsMargins(20, 0, 0, 0);
    sl->addStretch(1);
    pcHistoryFilters->addTab(software, QStringLiteral("So&ftware"));
    connect(cbSoftware, &QCheckBox::toggled, this, [this] { UpdateCurrentState(); });

    auto *hardware = new QWidget(pcHistoryFilters);
    hardware->setObjectName(QStringLiteral("tsHardware"));
    auto *hl = new QVBoxLayout(hardware);
    note(hardware, hl, "lbHWExceptions", "Don't inform about changes of hardware with the following names");
    HWExceptions = InventoryOptionsParts::listPanel(hardware, hl, "edHWExceptions", {"Add", "Delete", "Edit", "Clear"});
    pcHistoryFilters->addTab(hardware, QStringLiteral("&Hardware names"));
    wireNames(HWExceptions, "Hardware name");
}

void TInventoryConfigForm::buildComputerReport()
{
    QWidget *p = newPage("ComputerReport");
    auto *l = new QVBoxLayout(p);
    edReportClasses = new QListWidget(p);
    edReportClasses->setObjectName(QStringLiteral("edReportClasses"));
    SetDataItems(edReportClasses);
    l->addWidget(ObjectDialog::Label(p, "lbReportClasses", "List of devices for report", edReportClasses));
    l->addWidget(edReportClasses, 1);
    cbUndesirableSWOnly = Check(p, l, "cbUndesirableSWOnly", "&Display undesirable software only ");
}

void TInventoryConfigForm::buildLanguage()
{
    LanguagePage = new TLanguageCfg(newPage("Language"));
}

void TInventoryConfigForm::buildService()
{
    QWidget *p = newPage("Service");
    auto *l = new QVBoxLayout(p);
    note(p, l, "lbService",
         "The program can run as a system service that receives inventories and monitors the maps without a "
         "desktop session.");
    btInstallService = InventoryOptionsParts::button(p, "btInstallService", "Install as service");
    btUninstallService = InventoryOptionsParts::button(p, "btUninstallService", "Uninstall from services");
    l->addWidget(btInstallService);
    l->addWidget(btUninstallService);
    l->addStretch(1);
    // Done as "-INSTALL" and "-UNINSTALL" do it, with the outcome shown; once
    // one of them is done the other is the one that makes sense.
    connect(btInstallService, &QPushButton::clicked, this, [this] {
        if (!ServiceUnit::SetUpService(true))
            return;
        btInstallService->setEnabled(false);
        btUninstallService->setEnabled(true);
    });
    connect(btUninstallService, &QPushButton::clicked, this, [this] {
        if (!ServiceUnit::SetUpService(false))
            return;
        btInstallService->setEnabled(true);
        btUninstallService->setEnabled(false);
    });
}

void TInventoryConfigForm::buildOther()
{
    OtherPage = new TOtherPage(newPage("Other"));
}

void TInventoryConfigForm::buildTree()
{
    // Before the first build there is no page to keep; after that, the current page is restored
    // once the tree is rebuilt.
    const int current = entries_.empty() ? 0 : CurrentPage();
    const int journalRow = Journals.List->currentRow();
    // Signals are blocked so that clearing and refilling the tree do not switch notebook pages on
    // the way.
    edMenu->blockSignals(true);
    edMenu->clear();
    // One slot for each entry id up to pgOther; the slots are filled as the items are made.
    entries_.assign(pgOther + 1, nullptr);
    struct TEntryInfo {
        int Entry;
        QString Text;
        int Page;
    };
    const std::vector<TEntryInfo> top = {
        {pgCollection, Msg(QStringLiteral("Collection")), 0},
        {pgWithoutDomain, Msg(QStringLiteral("WithoutDomain")), 1},
        {pgServer, Msg(QStringLiteral("Server")), 2},
        {pgEMail, Msg(QStringLiteral("EMail")), 3},
        {pgAdditionalParameters, Msg(QStringLiteral("AdditionalParameters")), 4},
        {pgDepartments, actionCaption("actDepartments", "&Departments..."), 7},
        {pgBadSoftware, actionCaption("actBadSoftware", "&Undesirable Software..."), 8},
        {pgHistoryFilters, actionCaption("actHistoryFilters", "&History Filters..."), 9},
        {pgComputerReport, actionCaption("actCfgComputerReport", "&Computer Report..."), 10},
        {pgLanguage, Msg(QStringLiteral("Language")), 11},
        {pgService, Msg(QStringLiteral("Service")), 12},
        {pgOther, Msg(QStringLiteral("Other")), 13},
    };
    // UserRole holds the entry id that CurrentPage returns, and UserRole+1 holds the notebook
    // index.
    const auto make = [this](QTreeWidgetItem *item, int entry, const QString &text, int page) {
        item->setText(0, text);
        item->setData(0, Qt::UserRole, entry);
        item->setData(0, Qt::UserRole + 1, page);
        entries_[size_t(entry)] = item;
    };
    for (const TEntryInfo &e : top) {
        auto *item = new QTreeWidgetItem(edMenu);
        make(item, e.Entry, e.Text, e.Page);
        if (e.Entry != pgAdditionalParameters)
            continue;
        make(new QTreeWidgetItem(item), pgForComputers, Msg(QStringLiteral("ForComputers")), 4);
        make(new QTreeWidgetItem(item), pgForUsers, Msg(QStringLiteral("ForUsers")), 5);
        auto *journals = new QTreeWidgetItem(item);
        make(journals, pgJournals, Msg(QStringLiteral("TXTJournals")), 6);
        for (size_t j = 0; j < journals_.size(); ++j) {
            auto *child = new QTreeWidgetItem(journals, {journals_[j]->Name});
            // Journal children carry pgJournals, so selecting one reports the journals page and
            // shows the journal list on it.
            child->setData(0, Qt::UserRole, int(pgJournals));
            child->setData(0, Qt::UserRole + 1, 6);
            child->setData(0, Qt::UserRole + 2, int(j) + 1);
        }
    }
    edMenu->expandAll();
    edMenu->blockSignals(false);
    if (current > 0) {
        SetPage(current);
        if (current == pgJournals && journalRow >= 0)
            Journals.List->setCurrentRow(journalRow);
    }
}

void TInventoryConfigForm::SetPage(int entry)
{
    // An out-of-range id, such as a bad LastInvPage, falls back to the Collection entry.
    if (entry < pgCollection || entry > pgOther)
        entry = pgCollection;
    edMenu->setCurrentItem(entries_[size_t(entry)]);
    Notebook->setCurrentIndex(entries_[size_t(entry)]->data(0, Qt::UserRole + 1).toInt());
    lbHeader->setText(entries_[size_t(entry)]->text(0));
}

int TInventoryConfigForm::CurrentPage() const
{
    const QTreeWidgetItem *item = edMenu->currentItem();
    // With no selection, the Collection entry is reported.
    return item ? item->data(0, Qt::UserRole).toInt() : int(pgCollection);
}

void TInventoryConfigForm::fill()
{
    // The widgets' change signals fire while they are being set; updating_ makes
    // UpdateCurrentState ignore them until the single call at the end.
    updating_ = true;
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    edPathToCollectExe->setText(o.PathToCollectExe);
    edSendTo->setText(o.Addresses.join(QLatin1Char(';')));
    collect_.clear();
    // collect_ holds the filters first and then the classes; CommandLine and StoreAll find class i
    // at items.size() + i.
    for (const auto &f : InventoryFilterDialog::FilterItems())
        collect_.push_back(o.Filters.*f.Flag);
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
        collect_.push_back(DeviceClassUnit::DeviceClassAt(i)->Collect);

    cbSend->setChecked(o.Send);
    cbAccept->setChecked(o.Accept);
    edPort->setValue(o.Port);
    edNumberOfEvents->setValue(o.NumberOfEventsToRemember);

    cbSendEMail->setChecked(o.SendEMail);
    edEmails->setText(o.Emails.join(QLatin1Char(';')));
    MailServer->Load(NotificationUnit::EMailCfg());

    computer_ = InventoryConfigUnit::ComputerParameters().NewCopy();
    user_ = InventoryConfigUnit::UserParameters().NewCopy();
    InventoryOptionsParts::fillGroup(APForComputers.List, *computer_, 0);
    InventoryOptionsParts::fillGroup(APForUsers.List, *user_, 0);
    InventoryOptionsParts::updatePanel(APForComputers);
    InventoryOptionsParts::updatePanel(APForUsers);
    journals_.clear();
    for (const TICPEditors *j : InventoryConfigUnit::Journals())
        journals_.push_back(j->NewCopy());
    // entries_ is still empty during construction, so the tree is not rebuilt from here.
    fillJournals(0);
    departments_.clear();
    for (const TDepartment *d : InventoryConfigUnit::Departments()) {
        departments_.push_back(d->NewCopy());
        new QListWidgetItem(d->Name, Departments.List);
    }
    for (const QString &s : o.BadSoftware)
        new QListWidgetItem(s, BadSoftware.List);
    for (QListWidget *list : {Departments.List, BadSoftware.List})
        if (list->count() > 0)
            list->setCurrentRow(0);
    InventoryOptionsParts::updatePanel(Departments);
    InventoryOptionsParts::updatePanel(BadSoftware);

    const bool use[] = {o.ForHistoryStoring,  o.ForHistoryDisplaying, o.ForEmailNotification,
                        o.ForExportToSQLFile, o.ForExportToTextFile,  o.ForExportToTextFiles};
    // Six flags for the six entries made in buildHistoryFilters, in the same order.
    for (int i = 0; i < 6; ++i)
        edUseFilters->item(i)->setCheckState(use[i] ? Qt::Checked : Qt::Unchecked);
    const bool general[] = {o.HistoryUserName, o.HistoryWindows, o.HistoryIPAddresses, o.HistoryMACAddresses,
                            o.HistoryTotalSpace};
    for (int i = 0; i < 5; ++i)
        edGeneral->item(i)->setCheckState(general[i] ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        const TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        addCheck(edGeneral, c->Caption, c->InHistory);
        addCheck(edReportClasses, c->Caption, c->InComputerReport);
    }
    cbSoftware->setChecked(o.HistorySoftware);
    cbInstallations->setChecked(o.HistoryInstallations);
    cbUninstallations->setChecked(o.HistoryUninstallations);
    cbUndesirableOnly->setChecked(o.OnlyUndesirableSoftware);
    for (const QString &s : o.HWExceptions)
        new QListWidgetItem(s, HWExceptions.List);
    if (HWExceptions.List->count() > 0)
        HWExceptions.List->setCurrentRow(0);
    InventoryOptionsParts::updatePanel(HWExceptions);
    // The tab index is clamped to the three tabs, 0 to 2.
    pcHistoryFilters->setCurrentIndex(std::clamp(o.HistoryFiltersTabIndex, 0, 2));
    cbUndesirableSWOnly->setChecked(o.UndesirableSWOnly);

    LanguagePage->Fill();
    // Both buttons start enabled; after one succeeds, the other is the one left enabled.
    btUninstallService->setEnabled(true);
    btInstallService->setEnabled(true);

    OtherPage->Load(Config::Values(), o.HotKey);
    updating_ = false;
    UpdateCurrentState();
}

bool TInventoryConfigForm::AllCollected() const
{
    return std::all_of(collect_.begin(), collect_.end(), [](bool on) { return on; });
}

QString TInventoryConfigForm::CommandLine() const
{
    // For example, agent "agent", Send to "a;b" and an unchecked class with key K give "agent
    // -s:a;b", then the filter switches, then " -K".
    QString line = edPathToCollectExe->text() + QStringLiteral(" -s:");
    const QStringList to = splitList(edSendTo->text());
    // With no addresses, the agent sends to this computer's IP.
    line += to.isEmpty() ? DNSUnit::LocalIP() : to.join(QLatin1Char(';'));
    TInventoryFilters f;
    const auto &items = InventoryFilterDialog::FilterItems();
    for (size_t i = 0; i < items.size(); ++i)
        f.*items[i].Flag = collect_[i];
    line += CollectAgentUnit::FilterSwitchesFor(f);
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
        if (!collect_[items.size() + size_t(i)])
            line += QStringLiteral(" -") + DeviceClassUnit::DeviceClassAt(i)->Key;
    return line;
}

void TInventoryConfigForm::UpdateCurrentState()
{
    // Guards against re-entry from the signals of the widgets set here, and stays silent while
    // fill is running.
    if (updating_)
        return;
    updating_ = true;
    const bool all = AllCollected();
    rbCollectAll->setChecked(all);
    rbCollectSelected->setChecked(!all);
    edCommandLine->setText(CommandLine());
    edEmails->setEnabled(cbSendEMail->isChecked());
    btEmails->setEnabled(cbSendEMail->isChecked());
    for (QCheckBox *c : {cbInstallations, cbUninstallations, cbUndesirableOnly})
        c->setEnabled(cbSoftware->isChecked());
    updating_ = false;
}

void TInventoryConfigForm::accept()
{
    // Such an address would send nothing, where the agent given the same
    // list refuses to start: said now, while it can be put right.
    for (const QString &address : splitList(edSendTo->text())) {
        // Every address is checked; the first one with a bad port keeps the dialog open on the
        // Collection page.
        if (PortOutOfRange(address)) {
            SetPage(pgCollection);
            ShowError(Fmt(Msg(QStringLiteral("PortOutOfRange")), address));
            edSendTo->setFocus();
            return;
        }
    }
    QDialog::accept();
}

bool TInventoryConfigForm::StoreAll()
{
    Trace("IOD.TICF.StoreAll");
    TInventoryOptions &o = InventoryConfigUnit::Options();
    bool changed = false;
    // changed collects whether the inventory ini must be saved.
    changed |= assign(o.LastInvPage, CurrentPage());
    changed |= assign(o.Send, cbSend->isChecked());
    changed |= assign(o.Addresses, splitList(edSendTo->text()));
    changed |= assign(o.Emails, splitList(edEmails->text()));
    changed |= assign(o.PathToCollectExe, edPathToCollectExe->text());
    changed |= assign(o.Accept, cbAccept->isChecked());
    changed |= assign(o.Port, edPort->value());
    changed |= assign(o.NumberOfEventsToRemember, edNumberOfEvents->value());
    changed |= assign(o.SendEMail, cbSendEMail->isChecked());

    const auto &items = InventoryFilterDialog::FilterItems();
    for (size_t i = 0; i < items.size(); ++i)
        changed |= assign(o.Filters.*items[i].Flag, bool(collect_[i]));
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        changed |= assign(c->Collect, bool(collect_[items.size() + size_t(i)]));
        // Rows 0 to 4 of edGeneral are the general values, so class i is at row 5 + i.
        changed |= assign(c->InHistory, isChecked(edGeneral, 5 + i));
        changed |= assign(c->InComputerReport, isChecked(edReportClasses, i));
    }

    // Definitions, journals and departments: compared as written.
    std::vector<const TICPEditors *> oldJournals;
    for (const TICPEditors *j : InventoryConfigUnit::Journals())
        oldJournals.push_back(j);
    std::vector<const TDepartment *> oldDepartments;
    for (const TDepartment *d : InventoryConfigUnit::Departments())
        oldDepartments.push_back(d);
    std::vector<const TICPEditors *> newJournals;
    for (const auto &j : journals_)
        newJournals.push_back(j.get());
    std::vector<const TDepartment *> newDepartments;
    for (const auto &d : departments_)
        newDepartments.push_back(d.get());
    // Stored and edited definitions are compared in their written form, so opening editors without
    // changing anything neither rewrites nor resynchronizes them.
    const bool definitionsChanged =
        definitionsText(InventoryConfigUnit::ComputerParameters(), InventoryConfigUnit::UserParameters(),
                        oldJournals) != definitionsText(*computer_, *user_, newJournals);
    const bool departmentsChanged = departmentsText(oldDepartments) != departmentsText(newDepartments);
    if (definitionsChanged) {
        InventoryConfigUnit::ComputerParameters().Assign(*computer_);
        InventoryConfigUnit::ComputerParameters().ID = computer_->ID;
        InventoryConfigUnit::UserParameters().Assign(*user_);
        InventoryConfigUnit::UserParameters().ID = user_->ID;
        TJournals &journals = InventoryConfigUnit::Journals();
        journals.Clear();
        // The copies move into the configuration's lists; journals_ is cleared because its
        // pointers are now empty.
        for (auto &j : journals_)
            journals.Add(std::move(j));
        journals_.clear();
        changed = true;
    }
    if (departmentsChanged) {
        TDepartments &departments = InventoryConfigUnit::Departments();
        departments.Clear();
        for (auto &d : departments_)
            departments.Add(std::move(d));
        departments_.clear();
        changed = true;
    }
    changed |= assign(o.BadSoftware, texts(BadSoftware.List));

    bool *const use[] = {&o.ForHistoryStoring,  &o.ForHistoryDisplaying, &o.ForEmailNotification,
                         &o.ForExportToSQLFile, &o.ForExportToTextFile,  &o.ForExportToTextFiles};
    for (int i = 0; i < 6; ++i)
        changed |= assign(*use[i], isChecked(edUseFilters, i));
    bool *const general[] = {&o.HistoryUserName, &o.HistoryWindows, &o.HistoryIPAddresses, &o.HistoryMACAddresses,
                             &o.HistoryTotalSpace};
    for (int i = 0; i < 5; ++i)
        changed |= assign(*general[i], isChecked(edGeneral, i));
    changed |= assign(o.HistorySoftware, cbSoftware->isChecked());
    changed |= assign(o.HistoryInstallations, cbInstallations->isChecked());
    changed |= assign(o.HistoryUninstallations, cbUninstallations->isChecked());
    changed |= assign(o.OnlyUndesirableSoftware, cbUndesirableOnly->isChecked());
    // Kept sorted ignoring case: the history filter looks names up so.
    QStringList exceptions = texts(HWExceptions.List);
    // stable_sort keeps the list order of names that are equal when case is ignored.
    std::stable_sort(exceptions.begin(), exceptions.end(),
                     [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    changed |= assign(o.HWExceptions, exceptions);
    changed |= assign(o.HistoryFiltersTabIndex, pcHistoryFilters->currentIndex());
    changed |= assign(o.UndesirableSWOnly, cbUndesirableSWOnly->isChecked());

    // The inventory data is resynchronized only when the definitions have changed.
    if (definitionsChanged)
        for (TInventoryData *d : InventoryDataUnit::InventoryDatas())
            d->SynchronizeICP();

    TConfigValues &v = Config::Values();
    // Read before Store overwrites v, so the comparison uses the old value.
    const bool autoStartChanged = v.LaunchOnStartup != OtherPage->cbLaunchOnStartup->isChecked();
    const bool configChanged = OtherPage->Store(v);
    const TShortCut hotKey = OtherPage->HotKey();
    changed |= assign(o.HotKey, hotKey);

    // The inventory ini is written only when one of its values changed.
    if (changed)
        InventoryConfigUnit::SaveInventoryConfig();
    const bool mailChanged = MailServer->Store();
    if (configChanged) {
        Config::SaveConfig();
        // Auto-start is touched only when its check changed; a failure goes to the error list
        // instead of a message box.
        if (autoStartChanged && !SetAutoStart(v.LaunchOnStartup))
            AddError(Fmt(Msg(QStringLiteral("AutoStartNotUpdated")), AutoStartFileName()));
    }
    // True if any of the three stores changed something.
    return changed || mailChanged || configChanged;
}

namespace InventoryOptionsDialog {

bool ChangeData(QWidget *parent)
{
    Trace("IOD.CDChangeData");
    TInventoryConfigForm form(parent);
    // Opens the dialog on the page that was last current when the options were stored.
    form.SetPage(InventoryConfigUnit::Options().LastInvPage);
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // True is returned on OK even when StoreAll found nothing to change.
    form.StoreAll();
    return true;
}

bool ConfigureEditor(TICPEditor &editor, QWidget *parent)
{
    TICPEditorForm form(parent);
    form.Load(editor);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The editor is changed in place, and only on OK.
    form.Store(editor);
    return true;
}

bool ConfigureJournal(TICPEditors &journal, QWidget *parent)
{
    TICPEditorsForm form(parent);
    form.Load(journal);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(journal);
    return true;
}

} // namespace InventoryOptionsDialog
