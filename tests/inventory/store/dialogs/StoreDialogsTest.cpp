// The export and scheduler dialogs as a person uses them: OK takes the
// settings over and saves them, Cancel keeps them; the database export runs
// from its dialog by hand and by the schedule; the connection editor never
// shows a password. With QUORVEL_SHOTS_DIR set, pictures of the export
// dialog during and after a run are kept there (under an X server taken
// from the screen: QT_QPA_PLATFORM=xcb under xvfb-run -a).
#include "../ExportTestFixture.h"

#include "ConnectionFormUnit.h"
#include "ExportToSQLFormUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryFilterDialog.h"
#include "InventoryFindDialog.h"
#include "InventoryOptionsDialog.h"
#include "InventorySchedulerFormUnit.h"
#include "FormTextsCheck.h"
#include "LanguageUnit.h"
#include "MyStrUnit.h"
#include "ScriptedUiHost.h"
#include "UiHost.h"
#include "WindowTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace storetest;
using testutil::Child;
using testutil::OnNextModal;

namespace {

// Fixture for the dialog tests: every message box the code under test raises goes to the scripted
// host and is recorded in host.Calls, so tests compare exact texts such as "Info: Export completed
// successfully" instead of a box waiting for a click.
class StoreDialogsTest : public ExportStoreTest {
protected:
    void SetUp() override
    {
        ExportStoreTest::SetUp();
        // host is a member, so it lives exactly as long as the fixture; it is installed only after
        // the base set-up has succeeded.
        SetUiHost(&host);
        // The SQL export reads its template from Templates/SQL.sql under the test folder, so the
        // copy from the source tree must exist before any export test runs; a failed write stops
        // the test at set-up.
        ASSERT_TRUE(putFile(QStringLiteral("Templates/SQL.sql"),
                            testutil::readBytes(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/SQL.sql"))));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the global host is cleared before the fixture and its host member go
        // away, so nothing later is left pointing at a destroyed host.
        SetUiHost(nullptr);
        ExportStoreTest::TearDown();
    }
    // One SQLite file, inv.db in the test folder, serves both as the export target and as what
    // computersIn() counts afterwards.
    QString sqlite() const { return QStringLiteral("Driver=SQLite3;Database=") + path(QStringLiteral("inv.db")); }
    // The connection editor made while the user's data sources are "inv test"
    // and "Lab;DB"; null when they could not be written.
    std::unique_ptr<TConnectionForm> connectionFormOverTwoDataSources()
    {
        // The second name holds a semicolon, so the tests can check that a data source named
        // "Lab;DB" is wrapped in braces when it is written as DSN={Lab;DB}.
        if (!putFile(QStringLiteral("odbc.ini"), "[inv test]\nDriver=SQLite3\nDatabase=/tmp/inv.db\n\n"
                                                 "[Lab;DB]\nDriver=PostgreSQL Unicode\nServer=127.0.0.1\n"))
            return {};
        // qgetenv gives a null array when the variable is unset and an empty one when it is set to
        // nothing; the isNull() check below restores exactly whichever of the two held before.
        const QByteArray oldIni = qgetenv("ODBCINI");
        qputenv("ODBCINI", path(QStringLiteral("odbc.ini")).toLocal8Bit());
        // The form lists the data sources as it is built, so only this constructor needs to see
        // the test odbc.ini; the caller's environment is put back right after.
        auto form = std::make_unique<TConnectionForm>();
        if (oldIni.isNull())
            qunsetenv("ODBCINI");
        else
            qputenv("ODBCINI", oldIni);
        return form;
    }
    // Counts the rows of COMPUTERS through ODBC under the connection name "count"; it gives -1
    // when the database cannot be opened, the query fails or no row comes back.
    int computersIn(const QString &connection) const
    {
        int n = -1;
        {
            // The inner block ends the lifetimes of db and q before removeDatabase, since Qt warns
            // and keeps the connection while a handle to it is still alive.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("count"));
            db.setDatabaseName(connection);
            if (db.open()) {
                QSqlQuery q(db);
                // next() moves onto the single result row; without it value(0) would read from
                // before the first row.
                if (q.exec(QStringLiteral("SELECT COUNT(*) FROM COMPUTERS")) && q.next())
                    n = q.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        return n;
    }
    // The window as it stands, kept when QUORVEL_SHOTS_DIR names a folder.
    static void shoot(QWidget &window, const char *name)
    {
        // Pictures are taken only when QUORVEL_SHOTS_DIR names a folder; otherwise shoot does
        // nothing.
        if (!testutil::ShotsDir().isEmpty())
            testutil::KeepShot(testutil::GrabWindow(window), name);
    }
    // Waits, the events running, until done() holds.
    static bool waitFor(const std::function<bool()> &done) { return testutil::WaitFor(done, 60000); }

    // Records each UI call as a string; tests clear host.Calls between passes so they see only
    // their own calls.
    TScriptedUiHost host;
};

// Each pass first resets the options and saves them, so the Cancel pass starts from the same state
// as the OK pass and not from what OK stored.
TEST_F(StoreDialogsTest, SQLFileOptionsTakenOnOKKeptOnCancel)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TInventoryOptions &o = InventoryConfigUnit::Options();
        o.SQLFileName = path(QStringLiteral("Export.sql"));
        o.DateTimeFormat = 0;
        o.CustomDateTimeFormat = QStringLiteral("'yyyy-mm-dd hh:mm:ss'");
        o.CommandsSeparator = 0;
        o.CustomCommandsSeparator = QStringLiteral("/");
        // Saving first and keeping the ini bytes lets the Cancel pass prove that nothing was
        // written at all.
        ASSERT_TRUE(InventoryConfigUnit::SaveInventoryConfig());
        const QByteArray before = fileBytes(QStringLiteral("Inventory.ini"));
        // The handler runs once, when ChangeData below opens its modal dialog, and it must close
        // the dialog itself or ChangeData never returns.
        OnNextModal([ok](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Export to SQL File"));
            auto *custom = Child<QRadioButton>(form, "rbCustomDateTime");
            auto *format = Child<QLineEdit>(form, "edCustomDateTimeFormat");
            auto *example = Child<QLabel>(form, "lbDateTimeExample");
            // DateTimeFormat 0 selects the standard format, so the custom format field starts
            // disabled while the example already shows the current time.
            EXPECT_FALSE(format->isEnabled());
            EXPECT_EQ(example->text(), FormatDateTimeQuoted(false, format->text(), Now()));
            QTest::mouseClick(custom, Qt::LeftButton);
            EXPECT_TRUE(format->isEnabled());
            // Choosing custom applies the stored custom format to the clock these tests use:
            // 'yyyy-mm-dd hh:mm:ss' gives '2024-05-06 07:08:09'.
            EXPECT_EQ(example->text(), QStringLiteral("'2024-05-06 07:08:09'"));
            format->setText(QStringLiteral("'dd.mm.yyyy'"));
            // The example follows each edit: 'dd.mm.yyyy' gives '06.05.2024', so here mm stands
            // for the month.
            EXPECT_EQ(example->text(), QStringLiteral("'06.05.2024'"));
            auto *separator = Child<QLineEdit>(form, "edSeparator");
            EXPECT_FALSE(separator->isEnabled());
            QTest::mouseClick(Child<QRadioButton>(form, "rbCustomSeparator"), Qt::LeftButton);
            EXPECT_TRUE(separator->isEnabled());
            separator->setText(QStringLiteral("GO"));
            Child<QLineEdit>(form, "edSQLFile")->setText(QStringLiteral("/srv/out.sql"));
            QTest::mouseClick(Child<QPushButton>(form, ok ? "btOK" : "btCancel"), Qt::LeftButton);
        });
        // ChangeData returns true only when OK closed the dialog; Cancel gives false and leaves
        // the options as they were.
        EXPECT_EQ(ExportToSQLFormUnit::ChangeData(nullptr), ok);
        EXPECT_EQ(o.SQLFileName, ok ? QStringLiteral("/srv/out.sql") : path(QStringLiteral("Export.sql")));
        // Index 1 is the custom choice for both the date format and the separator, which the
        // clicks above selected.
        EXPECT_EQ(o.DateTimeFormat, ok ? 1 : 0);
        EXPECT_EQ(o.CustomDateTimeFormat, ok ? QStringLiteral("'dd.mm.yyyy'") : QStringLiteral("'yyyy-mm-dd hh:mm:ss'"));
        EXPECT_EQ(o.CommandsSeparator, ok ? 1 : 0);
        EXPECT_EQ(o.CustomCommandsSeparator, ok ? QStringLiteral("GO") : QStringLiteral("/"));
        const QByteArray after = fileBytes(QStringLiteral("Inventory.ini"));
        if (ok) {
            // Only the file name key is checked; the full text is printed if it is missing.
            EXPECT_TRUE(after.contains("FileName=/srv/out.sql")) << after.toStdString();
        } else {
            // Cancel must leave the ini byte for byte as it was saved before the dialog opened.
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(StoreDialogsTest, SQLFileWrittenAfterOK)
{
    InventoryConfigUnit::Options().SQLFileName = path(QStringLiteral("Export.sql"));
    OnNextModal([](QDialog &form) { QTest::mouseClick(Child<QPushButton>(form, "btOK"), Qt::LeftButton); });
    ExportToSQLFormUnit::ExportToSQLFile(nullptr);
    // A successful export gives exactly one information box and nothing else.
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("Info: Export completed successfully")});
    // The rows come from the computers the base fixture put in the store.
    EXPECT_TRUE(fileBytes(QStringLiteral("Export.sql")).contains("INSERT INTO COMPUTERS"));

    // Cancel writes nothing.
    QFile::remove(path(QStringLiteral("Export.sql")));
    // Cleared so the Cancel run below is judged on its own calls.
    host.Calls.clear();
    OnNextModal([](QDialog &form) { QTest::mouseClick(Child<QPushButton>(form, "btCancel"), Qt::LeftButton); });
    ExportToSQLFormUnit::ExportToSQLFile(nullptr);
    // Cancel neither exports nor reports; the removed file must not come back.
    EXPECT_EQ(host.Calls, QStringList());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Export.sql"))));
}

TEST_F(StoreDialogsTest, SchedulerTakenOnOKKeptOnCancel)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TInventoryOptions &o = InventoryConfigUnit::Options();
        // The starting state is database off and website on, so one click on each box flips both.
        o.bADODatabase = false;
        o.bWebSite = true;
        o.LastDate = QStringLiteral("2024-05-05");
        o.ConnectionString = sqlite();
        OnNextModal([ok](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Scheduler"));
            // No daily export starts while the dialog is open.
            EXPECT_FALSE(InventoryDatabaseUnit::ScheduledExportTick());
            auto *database = Child<QCheckBox>(form, "cbADODatabase");
            auto *web = Child<QCheckBox>(form, "cbWebSite");
            EXPECT_FALSE(database->isChecked());
            EXPECT_TRUE(web->isChecked());
            QTest::mouseClick(database, Qt::LeftButton);
            QTest::mouseClick(web, Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(form, ok ? "btOK" : "btCancel"), Qt::LeftButton);
        });
        // As with the SQL dialog, only OK returns true and takes over the flipped boxes.
        EXPECT_EQ(InventorySchedulerFormUnit::ChangeData(nullptr), ok);
        EXPECT_EQ(o.bADODatabase, ok);
        EXPECT_EQ(o.bWebSite, !ok);
        // LastDate is the same after either button: the scheduler dialog never changes it.
        EXPECT_EQ(o.LastDate, QStringLiteral("2024-05-05"));
        if (ok) {
            // After OK the flag is saved to the ini as 1.
            EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains("bADODatabase=1"));
        }
    }
}

TEST_F(StoreDialogsTest, ExportByHandFromTheDialog)
{
    // Enough computers for the progress to be seen.
    for (int i = 0; i < 3000; ++i) {
        // Names run from PC-0000 to PC-2999, four digits zero-padded, each with 20 Net adapters,
        // so the export lasts long enough for the progress to be caught.
        TInventoryData *d = addComputer(QStringLiteral("PC-%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData());
        for (int k = 0; k < 20; ++k)
            device(*d->Inventory, "Net", QStringLiteral("Adapter %1").arg(k).toUtf8().constData());
    }
    TInventoryOptions &o = InventoryConfigUnit::Options();
    o.ConnectionString = sqlite();
    bool sawProgress = false;
    // The whole check runs inside the modal loop BeginADOExport starts; the waits below keep
    // events running so the export can move on meanwhile.
    OnNextModal([&](QDialog &dialog) {
        auto &form = static_cast<TInventoryADOForm &>(dialog);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Export to ADO Database"));
        // Before a run only Next is offered; starting it hides Next, shows Stop and locks the
        // connection button until the run ends.
        EXPECT_TRUE(form.btNext->isEnabled());
        EXPECT_FALSE(form.btStop->isVisible());
        QTest::mouseClick(form.btNext, Qt::LeftButton);
        EXPECT_TRUE(form.btStop->isVisible());
        EXPECT_FALSE(form.btNext->isVisible());
        EXPECT_FALSE(form.btCfgADO->isEnabled());
        // The current table in bold, the bar beside it.
        EXPECT_TRUE(waitFor([&] {
            // The wait also ends if the export finishes before progress is seen, so it cannot
            // hang; sawProgress then stays false and the check after the dialog fails.
            return (form.TableLabel(3)->font().bold() && form.ProgressBar1->value() > 0) || !form.Exporting();
        }));
        if (form.Exporting()) {
            // Forces a paint and lets it land before the bar's geometry is read and the picture is
            // taken.
            form.repaint();
            QTest::qWait(20);
            sawProgress = true;
            EXPECT_TRUE(form.ProgressBar1->isVisible());
            // The bar sits on the same row as the table label it reports, their centres level.
            EXPECT_EQ(form.ProgressBar1->geometry().center().y(), form.TableLabel(3)->geometry().center().y());
            shoot(form, "InventoryADOForm-exporting");
        }
        // Waits for both the end of the run and its result message, which may arrive after
        // Exporting() turns false.
        EXPECT_TRUE(waitFor([&] { return !form.Exporting() && !host.Calls.isEmpty(); }));
        EXPECT_TRUE(form.Succeeded());
        EXPECT_TRUE(form.btNext->isVisible());
        EXPECT_FALSE(form.btStop->isVisible());
        EXPECT_TRUE(form.btCfgADO->isEnabled());
        // Once done, the controls return to their first state and no table stays bold.
        EXPECT_FALSE(form.TableLabel(3)->font().bold());
        shoot(form, "InventoryADOForm-done");
        QTest::mouseClick(form.btClose, Qt::LeftButton);
    });
    InventoryADOFormUnit::BeginADOExport(false);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("Info: Export completed successfully")});
    // 3000 computers added here plus the 2 the base fixture holds give 3002 rows.
    EXPECT_EQ(computersIn(sqlite()), 3002);
    // LastDate is saved as the dialog opens.
    EXPECT_EQ(o.LastDate, QStringLiteral("2024-05-06"));
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains("LastDate=2024-05-06"));
}

TEST_F(StoreDialogsTest, ExportDialogWithoutAConnection)
{
    InventoryConfigUnit::Options().ConnectionString.clear();
    OnNextModal([](QDialog &dialog) {
        auto &form = static_cast<TInventoryADOForm &>(dialog);
        // With an empty connection string the export cannot start.
        EXPECT_FALSE(form.btNext->isEnabled());
        // The editor proposes the embedded database; OK makes the export possible.
        OnNextModal([](QDialog &editor) {
            auto &f = static_cast<TConnectionForm &>(editor);
            EXPECT_TRUE(f.rbSQLite->isChecked());
            // The file is never created; OK only takes over the connection string built from this
            // path.
            f.edFile->setText(QDir::tempPath() + QStringLiteral("/never-written.db"));
            QTest::mouseClick(f.btOK, Qt::LeftButton);
        });
        QTest::mouseClick(form.btCfgADO, Qt::LeftButton);
        EXPECT_TRUE(form.btNext->isEnabled());
        QTest::mouseClick(form.btClose, Qt::LeftButton);
    });
    InventoryADOFormUnit::BeginADOExport(false);
    // The stored string is the one SQLiteConnectionString makes from the chosen path, and it is
    // saved to the ini as well.
    EXPECT_EQ(InventoryConfigUnit::Options().ConnectionString,
              InventoryDatabaseUnit::SQLiteConnectionString(QDir::tempPath() + QStringLiteral("/never-written.db")));
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains("never-written.db"));
}

TEST_F(StoreDialogsTest, AutomaticModeRunsAndClosesByItself)
{
    const struct {
        const char *Name;
        bool Good;
    } rows[] = {{"reachable", true}, {"unreachable", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        // The error list is rebuilt for each pass, so the failing pass finds exactly one entry.
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        host.Calls.clear();
        // The failing pass points into a folder that does not exist, so the database cannot be
        // opened.
        InventoryConfigUnit::Options().ConnectionString =
            row.Good ? sqlite() : QStringLiteral("Driver=SQLite3;Database=") + path(QStringLiteral("no/such/inv.db"));
        // The automatic run waits for the program to have started.
        SetStarted(false);
        // After 600 ms the dialog must already be shown and idle, waiting; marking the program
        // started then lets the automatic run go on.
        QTimer::singleShot(600, [] {
            auto *form = qobject_cast<TInventoryADOForm *>(QApplication::activeModalWidget());
            EXPECT_TRUE(form && form->isVisible() && !form->Exporting());
            SetStarted(true);
        });
        // No handler closes this dialog: in automatic mode it runs the export and closes by
        // itself, which is how this call returns.
        InventoryADOFormUnit::BeginADOExport(true);
        // The started flag is reset so the next pass waits again.
        SetStarted(false);
        // No box either way; a failure goes to the error list.
        EXPECT_EQ(host.Calls, QStringList());
        if (row.Good) {
            EXPECT_EQ(ErrorList(), QStringList());
            // Only the 2 computers of the base fixture were exported.
            EXPECT_EQ(computersIn(sqlite()), 2);
        } else {
            ASSERT_EQ(ErrorList().size(), 1);
            // An automatic failure is logged once and shown in no box.
            EXPECT_TRUE(LastError().contains(QStringLiteral("Unable to open database")));
        }
    }
}

TEST_F(StoreDialogsTest, ConnectionEditorNeverShowsThePassword)
{
    const QString stored =
        QStringLiteral("Driver={PostgreSQL Unicode};Server=db.example;Port=5433;Database=inv;Uid=kim;Pwd=s3cret");
    // Loading a server string selects server mode and fills host, port and user from their keys.
    TConnectionForm form;
    form.Load(stored);
    EXPECT_TRUE(form.rbServer->isChecked());
    EXPECT_EQ(form.edServer->text(), QStringLiteral("db.example"));
    EXPECT_EQ(form.edPort->value(), 5433);
    EXPECT_EQ(form.edUser->text(), QStringLiteral("kim"));
    // Every line edit, the password field included, is checked; none may hold the stored password.
    for (const QLineEdit *e : form.findChildren<QLineEdit *>()) {
        EXPECT_FALSE(e->text().contains(QStringLiteral("s3cret"))) << qPrintable(e->objectName());
    }
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    // Left empty, the password stays; typed, it replaces the old one.
    EXPECT_EQ(form.ConnectionString(), QStringLiteral("Driver={PostgreSQL Unicode};Server=db.example;Port=5433;"
                                                      "Database=inv;Uid=kim;PWD={s3cret}"));
    // A semicolon in the password and a space in the database name make both values be wrapped in
    // braces, as the expected string shows.
    form.edPassword->setText(QStringLiteral("n;w"));
    form.edDatabase->setText(QStringLiteral("my inventory"));
    EXPECT_EQ(form.ConnectionString(), QStringLiteral("Driver={PostgreSQL Unicode};Server=db.example;Port=5433;"
                                                      "Database={my inventory};Uid=kim;PWD={n;w}"));
    // In other mode the raw string is kept as typed and the password is appended as PWD={...}.
    QTest::mouseClick(form.rbOther, Qt::LeftButton);
    form.edConnectionString->setText(QStringLiteral("invdsn"));
    EXPECT_EQ(form.ConnectionString(), QStringLiteral("invdsn;PWD={n;w}"));
}

TEST_F(StoreDialogsTest, TheConnectionEditorOffersTheODBCDriversAndDataSources)
{
    // The user's data sources; the drivers are those the packages register.
    const std::unique_ptr<TConnectionForm> made = connectionFormOverTwoDataSources();
    ASSERT_TRUE(made);
    TConnectionForm &form = *made;
    // Collects a combo box's item texts in order, for comparing with expected lists.
    const auto items = [](const QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    EXPECT_TRUE(items(form.cbDriver).contains(QStringLiteral("SQLite3"))) << items(form.cbDriver).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items(form.cbDriver).contains(QStringLiteral("PostgreSQL Unicode")));
    EXPECT_EQ(items(form.cbDataSource), (QStringList{QStringLiteral("inv test"), QStringLiteral("Lab;DB")}));

    // An empty string selects the SQLite choice.
    form.Load(QString());
    EXPECT_TRUE(form.rbSQLite->isChecked());
    // Choosing a data source switches to other mode; "Lab;DB" is braced because of its semicolon,
    // while "inv test" is written as is, space and all.
    emit form.cbDataSource->activated(1);
    EXPECT_TRUE(form.rbOther->isChecked());
    EXPECT_EQ(form.ConnectionString(), QStringLiteral("DSN={Lab;DB};"));
    emit form.cbDataSource->activated(0);
    EXPECT_EQ(form.ConnectionString(), QStringLiteral("DSN=inv test;"));
    QString error;
    // NormalizeConnectionString returns an empty string on failure and fills error with the
    // reason, printed if the check fails.
    EXPECT_FALSE(InventoryDatabaseUnit::NormalizeConnectionString(form.ConnectionString(), error).isEmpty())
        << error.toStdString();
    // Choosing a driver replaces the data source: the string then names only the driver.
    emit form.cbDriver->activated(int(items(form.cbDriver).indexOf(QStringLiteral("SQLite3"))));
    EXPECT_EQ(form.ConnectionString(), QStringLiteral("Driver={SQLite3};"));
}

TEST_F(StoreDialogsTest, TheConnectionEditorShowsTheStoredDataSourceAfterARestart)
{
    const std::unique_ptr<TConnectionForm> made = connectionFormOverTwoDataSources();
    ASSERT_TRUE(made);
    TConnectionForm &form = *made;
    ASSERT_EQ(form.cbDataSource->count(), 2);
    // One row below expects this driver in the list; without it the test stops here with the
    // reason printed.
    ASSERT_GE(form.cbDriver->findText(QStringLiteral("PostgreSQL ANSI")), 0) << "the ODBC drivers scripts/setup installs";

    // The connection chosen from the box, saved, and read again by a new start.
    InventoryConfigUnit::Options().ConnectionString = QStringLiteral("DSN=inv test;PWD={s3cret}");
    ASSERT_TRUE(InventoryConfigUnit::SaveInventoryConfig());
    // Destroying the configuration and reading it again from the ini stands for a new start of the
    // program.
    InventoryConfigUnit::Destroy();
    ASSERT_TRUE(initConfig());
    form.Load(InventoryConfigUnit::Options().ConnectionString);
    EXPECT_TRUE(form.rbOther->isChecked());
    EXPECT_EQ(form.cbDataSource->currentText(), QStringLiteral("inv test"));
    // The reloaded string, password included, comes back unchanged from the editor.
    EXPECT_EQ(form.ConnectionString(), InventoryConfigUnit::Options().ConnectionString);

    // Each load shows what its string names and clears what it does not.
    const struct {
        const char *Stored;
        const char *Driver;
        const char *DataSource;
    } rows[] = {
        {"DSN={Lab;DB};UID=kim", "", "Lab;DB"},
        {"Driver={SQLite3};Database=/tmp/a.db", "", ""},
        {"dsn=INV TEST", "", "inv test"},
        {"Driver={PostgreSQL ANSI};Server=127.0.0.1;Database=inv", "PostgreSQL ANSI", ""},
        {"Provider=MSDASQL.1;Persist Security Info=False;Data Source=inv test", "", "inv test"},
        {"Driver={PostgreSQL Unicode};Server=db.example;Database=inv", "", ""},
        {"Provider=MSDASQL.1;Extended Properties=\"DSN={Lab;DB};UID=kim\"", "", "Lab;DB"},
        {"DSN=gone;", "", ""},
        {"", "", ""},
    };
    // Each row loads over the one before, so a choice left from an earlier row shows up as a wrong
    // current text.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Stored);
        form.Load(QLatin1String(row.Stored));
        EXPECT_EQ(form.cbDriver->currentText(), QLatin1String(row.Driver));
        EXPECT_EQ(form.cbDataSource->currentText(), QLatin1String(row.DataSource));
    }
}

TEST_F(StoreDialogsTest, EveryDialogIsTranslatedByTheNamesOfItsControls)
{
    struct Row {
        std::function<QDialog *()> make;
        QStringList keys; // in the written block, and translated from the table
    };
    const QList<Row> rows = {
        {[] { return new TExportToSQLForm; },
         {"ExportToSQLForm.rbSemicolon.Caption", "ExportToSQLForm.gbDateTimeFormat.Caption",
          "ExportToSQLForm.btEditTemplateFile.Caption"}},
        {[] { return new TInventoryADOForm; },
         {"InventoryADOForm.btCfgADO.Caption", "InventoryADOForm.btNext.Caption", "InventoryADOForm.Label1.Caption"}},
        {[] { return new TInventorySchedulerForm; },
         {"InventorySchedulerForm.cbADODatabase.Caption", "InventorySchedulerForm.Label1.Caption"}},
        {[] { return new TConnectionForm; }, {"ConnectionForm.rbServer.Caption", "ConnectionForm.lbPassword.Caption"}},
        {[] { return new TInventoryConfigForm; },
         {"InventoryConfigForm.rbCollectAll.Caption", "InventoryConfigForm.cbAccept.Caption",
          "InventoryConfigForm.lbHWExceptions.Caption", "InventoryConfigForm.cbUndesirableSWOnly.Caption"}},
        {[] { return new TInventoryFilterForm; }, {"InventoryFilterForm.Label1.Caption", "InventoryFilterForm.Label3.Caption"}},
        {[] { return new TInventoryFindForm; },
         {"InventoryFindForm.cbCaseSensitive.Caption", "InventoryFindForm.cbEntireScope.Caption"}},
        {[] { return new TICPEditorForm; }, {"ICPEditorForm.lbHeight.Caption", "ICPEditorForm.rbType5.Caption"}},
    };
    for (const Row &r : rows) {
        // The block of texts written for the dialog made by r.make; it is then checked against the
        // listed keys and the translation table.
        const QString block = testutil::WrittenBlock(r.make);
        // The table names are data, not texts.
        EXPECT_FALSE(block.contains(QStringLiteral("= HARDWARE"))) << block.toStdString();
        testutil::ExpectTranslatedByNames(r.make, block, r.keys);
    }
}

} // namespace
