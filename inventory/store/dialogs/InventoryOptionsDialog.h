#pragma once
// The inventory's options dialog: a tree of pages on the left, one page per
// entry on the right. It works on copies of the parameter definitions, the
// journals, the departments and every list; OK takes them over and rewrites
// "Inventory.ini" (and the main and notification settings) only when
// something changed, Cancel leaves everything, the ID counter included, as
// it was. Also the two definition dialogs: one field, and one journal.
#include "ICPValuesUnit.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDepartment;
class TLanguageCfg;
class TMailServerPage;
class TOtherPage;

// "Editor Properties": one field definition.
class TICPEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TICPEditorForm(QWidget *parent = nullptr);

    void Load(const TICPEditor &editor);
    // The list keeps its entries' IDs, in the dialog's order.
    void Store(TICPEditor &editor) const;

    QLineEdit *edCaption;
    std::vector<QRadioButton *> rbTypes;
    QStackedWidget *pcTypes;
    QListWidget *edList;
    QLineEdit *edListItem;
    QPushButton *btAdd;
    QPushButton *btRemove;
    QPushButton *btEdit;
    QSpinBox *edHeight;
    QSpinBox *edPrecision;
    QPlainTextEdit *edFilter;
    QPushButton *btOK;
    QPushButton *btCancel;

private:
    int type() const;
    void updateButtons();
};

// A panel of a list with its buttons, as the definition pages and the
// journal dialog show a group of fields.
struct TListButtons {
    QListWidget *List = nullptr;
    QPushButton *btAdd = nullptr;
    QPushButton *btDelete = nullptr;
    QPushButton *btEdit = nullptr;
    QPushButton *btUp = nullptr;
    QPushButton *btDown = nullptr;
    QPushButton *btClear = nullptr;
};

// "Journal": a journal's name, image and fields.
class TICPEditorsForm : public QDialog {
    Q_OBJECT
public:
    explicit TICPEditorsForm(QWidget *parent = nullptr);
    ~TICPEditorsForm() override;

    void Load(const TICPEditors &journal);
    void Store(TICPEditors &journal) const;

    QLineEdit *edName;
    QSpinBox *edIcon;
    TListButtons Fields;
    QPushButton *btOK;
    QPushButton *btCancel;

private:
    std::unique_ptr<TICPEditors> copy_;
};

class TInventoryConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TInventoryConfigForm(QWidget *parent = nullptr);
    ~TInventoryConfigForm() override;

    // The tree entries, numbered as "LastInvPage" keeps them.
    enum TEntry {
        pgCollection = 1,
        pgWithoutDomain,
        pgServer,
        pgEMail,
        pgAdditionalParameters,
        pgForComputers,
        pgForUsers,
        pgJournals,
        pgDepartments,
        pgBadSoftware,
        pgHistoryFilters,
        pgComputerReport,
        pgLanguage,
        pgService,
        pgOther,
    };
    void SetPage(int entry);
    int CurrentPage() const;

    // Takes every page over; true when anything differs from before.
    bool StoreAll();
    // Refuses a send list with a port out of range, on its page.
    void accept() override;

    // The agent's command line as the page shows it.
    QString CommandLine() const;
    // Every collection filter and every class's collect flag is on.
    bool AllCollected() const;
    // Input box of the list pages: appends the trimmed text, or selects it
    // when the list holds it already; an empty text is ignored.
    void AddName(QListWidget *list, const QString &promptKey);

    QTreeWidget *edMenu;
    QLabel *lbHeader;
    QStackedWidget *Notebook;
    // Collect
    QLineEdit *edPathToCollectExe;
    QLineEdit *edSendTo;
    // The list editors of the two ";"-separated texts.
    QPushButton *btSendTo;
    QRadioButton *rbCollectAll;
    QRadioButton *rbCollectSelected;
    QMenu *menuSelect;
    QLineEdit *edCommandLine;
    // Domain
    QCheckBox *cbSend;
    // Server
    QCheckBox *cbAccept;
    QSpinBox *edPort;
    QPushButton *btDefaultPort;
    QSpinBox *edNumberOfEvents;
    // EMail
    QCheckBox *cbSendEMail;
    QLineEdit *edEmails;
    QPushButton *btEmails;
    TMailServerPage *MailServer;
    // Definitions, journals, departments, undesirable software
    TListButtons APForComputers;
    TListButtons APForUsers;
    TListButtons Journals;
    TListButtons Departments;
    TListButtons BadSoftware;
    // History filters
    QListWidget *edUseFilters;
    QTabWidget *pcHistoryFilters;
    QListWidget *edGeneral;
    QCheckBox *cbSoftware;
    QCheckBox *cbInstallations;
    QCheckBox *cbUninstallations;
    QCheckBox *cbUndesirableOnly;
    TListButtons HWExceptions;
    // Computer report
    QListWidget *edReportClasses;
    QCheckBox *cbUndesirableSWOnly;
    TLanguageCfg *LanguagePage;
    // Service
    QPushButton *btInstallService;
    QPushButton *btUninstallService;
    TOtherPage *OtherPage;

    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void UpdateCurrentState();

private:
    QWidget *newPage(const char *name);
    void buildCollect();
    void buildDomain();
    void buildServer();
    void buildMail();
    void buildDefinitions();
    void buildNames();
    // Add, Delete, Edit and Clear of a list of names.
    void wireNames(TListButtons &panel, const char *promptKey);
    void buildHistoryFilters();
    void buildComputerReport();
    void buildLanguage();
    void buildService();
    void buildOther();
    void buildTree();
    void fill();
    void fillJournals(int select);
    void editJournal(int row);

    std::unique_ptr<TICPEditors> computer_;
    std::unique_ptr<TICPEditors> user_;
    std::vector<std::unique_ptr<TICPEditors>> journals_;
    std::vector<std::unique_ptr<TDepartment>> departments_;
    // The collection choices being edited: the twelve filters, then the
    // classes in table order.
    std::vector<bool> collect_;
    std::vector<QTreeWidgetItem *> entries_;
    int savedNextID_ = 0;
    bool updating_ = false;
};

namespace InventoryOptionsDialog {

// Runs the dialog on the page last used; true on OK. What OK stored is
// announced through SettingsNotice.
bool ChangeData(QWidget *parent);
// The definition dialog on one field; true on OK with the field changed.
bool ConfigureEditor(TICPEditor &editor, QWidget *parent);
// The journal dialog; true on OK with the journal changed.
bool ConfigureJournal(TICPEditors &journal, QWidget *parent);

} // namespace InventoryOptionsDialog
