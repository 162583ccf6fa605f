/*
 * Edits one database connection string in three kinds: an SQLite file, PostgreSQL server fields,
 * or a free ODBC string. Load strips the password into password_, parses the rest, fills every
 * field with parsed values or defaults and checks the radio of the parsed kind; ConnectionString
 * builds a string back from whichever radio is checked and reinserts the password. updateState
 * enables only the widgets of the checked kind and runs on every toggle. EditConnection runs Load,
 * then the modal exec, then ConnectionString, and writes the result back only on OK.
 */
#include "ConnectionFormUnit.h"
#include "DebugUnit.h"

#include "InventoryDatabaseUnit.h"
#include "FormTextsUnit.h"
#include "ObjectDialogUnit.h"
#include "OdbcSourcesUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace InventoryDatabaseUnit;

TConnectionForm::TConnectionForm(QWidget *parent) : QDialog(parent)
{
    Trace("CFU.TCF.FormCreate");
    setObjectName(QStringLiteral("ConnectionForm"));
    setWindowTitle(QStringLiteral("Database Connection"));
    // Generic, so it hands back the widget with its own type and creation plus naming fit in one
    // assignment.
    const auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    rbSQLite = named(new QRadioButton(QStringLiteral("&Embedded database file (SQLite)"), this), "rbSQLite");
    edFile = named(new QLineEdit(this), "edFile");
    btFile = named(new QPushButton(QStringLiteral("..."), this), "btFile");
    btFile->setAutoDefault(false);
    btFile->setFixedWidth(32);
    rbServer = named(new QRadioButton(QStringLiteral("&PostgreSQL server"), this), "rbServer");
    edServer = named(new QLineEdit(this), "edServer");
    edPort = named(new QSpinBox(this), "edPort");
    edPort->setRange(1, 65535);
    edDatabase = named(new QLineEdit(this), "edDatabase");
    edUser = named(new QLineEdit(this), "edUser");
    edPassword = named(new QLineEdit(this), "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    rbOther = named(new QRadioButton(QStringLiteral("Other &connection string (ODBC)"), this), "rbOther");
    // The drivers and data sources of this computer.
    cbDriver = named(new QComboBox(this), "cbDriver");
    cbDriver->addItems(OdbcSourcesUnit::Drivers());
    SetDataItems(cbDriver);
    cbDataSource = named(new QComboBox(this), "cbDataSource");
    cbDataSource->addItems(OdbcSourcesUnit::DataSources());
    SetDataItems(cbDataSource);
    // Index -1 leaves the box without a choice so the placeholder shows, and the placeholder tells
    // whether the driver manager listed any entries at all.
    for (QComboBox *c : {cbDriver, cbDataSource}) {
        c->setCurrentIndex(-1);
        c->setPlaceholderText(c->count() ? QStringLiteral("(choose)") : QStringLiteral("(none installed)"));
    }
    edConnectionString = named(new QLineEdit(this), "edConnectionString");
    // Keeps the three radios exclusive although they sit directly in the grid rather than in a
    // group box.
    auto *kinds = new QButtonGroup(this);
    for (QRadioButton *r : {rbSQLite, rbServer, rbOther})
        kinds->addButton(r);

    auto *grid = new QGridLayout;
    // The empty first column indents the fields beneath the radios, which span all four columns.
    grid->setColumnMinimumWidth(0, 16);
    grid->addWidget(rbSQLite, 0, 0, 1, 4);
    grid->addWidget(ObjectDialog::Label(this, "lbFile", "&File:", edFile), 1, 1);
    grid->addWidget(edFile, 1, 2);
    grid->addWidget(btFile, 1, 3);
    grid->addWidget(rbServer, 2, 0, 1, 4);
    grid->addWidget(ObjectDialog::Label(this, "lbServer", "&Server:", edServer), 3, 1);
    grid->addWidget(edServer, 3, 2, 1, 2);
    grid->addWidget(ObjectDialog::Label(this, "lbPort", "P&ort:", edPort), 4, 1);
    grid->addWidget(edPort, 4, 2, 1, 2, Qt::AlignLeft);
    grid->addWidget(ObjectDialog::Label(this, "lbDatabase", "&Database:", edDatabase), 5, 1);
    grid->addWidget(edDatabase, 5, 2, 1, 2);
    grid->addWidget(ObjectDialog::Label(this, "lbUserName", "&User:", edUser), 6, 1);
    grid->addWidget(edUser, 6, 2, 1, 2);
    grid->addWidget(ObjectDialog::Label(this, "lbPassword", "Pass&word:", edPassword), 7, 1);
    grid->addWidget(edPassword, 7, 2, 1, 2);
    grid->addWidget(rbOther, 8, 0, 1, 4);
    grid->addWidget(ObjectDialog::Label(this, "lbDriver", "D&river:", cbDriver), 9, 1);
    grid->addWidget(cbDriver, 9, 2, 1, 2);
    grid->addWidget(ObjectDialog::Label(this, "lbDataSource", "Dat&a source:", cbDataSource), 10, 1);
    grid->addWidget(cbDataSource, 10, 2, 1, 2);
    grid->addWidget(ObjectDialog::Label(this, "lbConnectionString", "Connection s&tring:", edConnectionString), 11, 1);
    grid->addWidget(edConnectionString, 11, 2, 1, 2);
    auto *all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addStretch(1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventoryADO"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    // Height 0 lets the layout settle on its minimum height.
    resize(460, 0);

    // toggled fires for the radio turned off as well as the one turned on; updateState reads all
    // three, so either call gives the same result.
    for (QRadioButton *r : {rbSQLite, rbServer, rbOther})
        connect(r, &QRadioButton::toggled, this, &TConnectionForm::updateState);
    // activated fires only on a user choice, not on setCurrentIndex in Load, so loading a stored
    // choice never overwrites the connection string.
    connect(cbDriver, &QComboBox::activated, this, [this](int index) {
        edConnectionString->setText(OdbcSourcesUnit::DriverConnectionString(cbDriver->itemText(index)));
        rbOther->setChecked(true);
        edConnectionString->setFocus();
    });
    connect(cbDataSource, &QComboBox::activated, this, [this](int index) {
        edConnectionString->setText(OdbcSourcesUnit::DataSourceConnectionString(cbDataSource->itemText(index)));
        rbOther->setChecked(true);
        edConnectionString->setFocus();
    });
    // A save-file picker, so a database file that does not exist yet can be named; the field
    // changes only when the picker returns true.
    connect(btFile, &QPushButton::clicked, this, [this] {
        QString name = edFile->text();
        if (UiHost().PickSaveFile(windowTitle(), QFileInfo(name).absolutePath(),
                                  QStringLiteral("SQLite databases (*.db *.sqlite);;All files (*)"), name))
            edFile->setText(name);
    });
    ObjectDialog::Translate(this);
}

void TConnectionForm::Load(const QString &connectionString)
{
    // The password stays here; the form shows only whether there is one.
    const QString bare = WithoutPassword(connectionString, password_);
    const TConnectionFields f = ConnectionFields(bare);
    // Fields of the kinds not stored get defaults, so a server string still shows the program
    // folder's Inventory.db for the file, and a port of 0 becomes 5432.
    edFile->setText(f.Kind == TConnectionFields::SQLite ? f.File : ProgramFolder() + QStringLiteral("Inventory.db"));
    edServer->setText(f.Kind == TConnectionFields::PostgreSQL ? f.Server : QStringLiteral("localhost"));
    edPort->setValue(f.Port > 0 ? f.Port : 5432);
    edDatabase->setText(f.Kind == TConnectionFields::PostgreSQL ? f.Database : QStringLiteral("inventory"));
    edUser->setText(f.User);
    // The password field itself stays empty; the placeholder only signals that a stored password
    // exists.
    edPassword->setPlaceholderText(password_.isEmpty() ? QString() : QStringLiteral("(unchanged)"));
    // Only the Other kind shows its string, without the password.
    edConnectionString->setText(f.Kind == TConnectionFields::Other ? bare : QString());
    // The stored choice shown again; one the driver manager no longer knows
    // leaves the box at its prompt. ODBC names ignore case.
    const auto choose = [](QComboBox *box, const QString &name) {
        // An empty name and a name not found both give index -1, the prompt.
        box->setCurrentIndex(name.isEmpty() ? -1 : box->findText(name, Qt::MatchFixedString));
    };
    // A driver is preselected only for the Other kind; the data source whenever the parsed string
    // named one.
    choose(cbDriver, f.Kind == TConnectionFields::Other ? f.Driver : QString());
    choose(cbDataSource, f.DataSource);
    (connectionString.isEmpty() || f.Kind == TConnectionFields::SQLite ? rbSQLite
     : f.Kind == TConnectionFields::PostgreSQL                              ? rbServer
                                                                        : rbOther)
        ->setChecked(true);
    // Also called directly, since setChecked on a radio that is already checked emits no toggled.
    updateState();
}

QString TConnectionForm::ConnectionString() const
{
    // An empty password field keeps the stored password; any typed text replaces it for every
    // kind.
    const QString password = edPassword->text().isEmpty() ? password_ : edPassword->text();
    // Entries are trimmed, so stray spaces around a file name, host, database or user never reach
    // the string.
    if (rbSQLite->isChecked())
        return SQLiteConnectionString(edFile->text().trimmed());
    if (rbServer->isChecked())
        return ServerConnectionString(edServer->text().trimmed(), edPort->value(), edDatabase->text().trimmed(),
                                      edUser->text().trimmed(), password);
    // The Other kind: the typed string with the password put back.
    return WithPassword(edConnectionString->text().trimmed(), password);
}

void TConnectionForm::updateState()
{
    for (QWidget *w : {static_cast<QWidget *>(edFile), static_cast<QWidget *>(btFile)})
        w->setEnabled(rbSQLite->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(edServer), static_cast<QWidget *>(edPort),
                       static_cast<QWidget *>(edDatabase), static_cast<QWidget *>(edUser)})
        w->setEnabled(rbServer->isChecked());
    // The password applies to the server and Other kinds, so only SQLite disables it.
    edPassword->setEnabled(!rbSQLite->isChecked());
    edConnectionString->setEnabled(rbOther->isChecked());
}

namespace ConnectionFormUnit {

// Returns true whenever the dialog is accepted, even if nothing was edited; on cancel the caller's
// string is left untouched.
bool EditConnection(QWidget *parent, QString &connectionString)
{
    TConnectionForm form(parent);
    form.Load(connectionString);
    if (form.exec() != QDialog::Accepted)
        return false;
    connectionString = form.ConnectionString();
    return true;
}

} // namespace ConnectionFormUnit
