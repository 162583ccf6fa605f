// The inventory written into real databases over ODBC: SQLite through its
// embedded driver and a private PostgreSQL server on 127.0.0.1, each
// holding what the SQL file holds; the table-creation script, Stop, refused
// rows, the connection strings and the daily schedule.
#include "ExportTestFixture.h"
#include "InventoryDatabaseUnit.h"
#include "PostgresPeer.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <map>

using namespace storetest;
using namespace InventoryDatabaseUnit;

namespace {

// Hostile, Injection and Quotes are the texts SetUp gives the extra SOFTWARE row of the record the
// queries reach as WS-2. Every database and the SQL file must hand them back character for
// character, so the quotes, backslashes and SQL words inside them stay data.
const QString Hostile = QStringLiteral("x'); DROP TABLE SOFTWARE; --");
const QString Injection = QStringLiteral("'; DROP TABLE x; --");
// Backslashes, both kinds of quote and a backslash-quote pair, ending on a backslash. A value
// passes only if neither quote doubling nor backslash escaping changes it.
const QString Quotes = QStringLiteral("back\\slash \"double\" 'single' \\' end\\");

// "nul", a NUL character, then "byte". Both exports drop the NUL, so the tests expect "nulbyte"
// back.
QString withNul()
{
    return QStringLiteral("nul") + QChar(0) + QStringLiteral("byte");
}

// A connection of the test's own, closed and removed when it goes.
class TCheck {
public:
    // Registers a QODBC connection under a name of this object's own and opens it at once. The
    // result and the driver's error text are kept, so a test can assert on Open() and print
    // Error() instead of ending inside the constructor.
    explicit TCheck(const QString &connectionString)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        db.setDatabaseName(connectionString);
        open_ = db.open();
        error_ = db.lastError().text();
    }
    // database(name_, false) fetches the connection without opening it again, and the handle it
    // returns is a temporary. No handle is left alive when removeDatabase drops the name.
    ~TCheck()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool Open() const { return open_; }
    const QString &Error() const { return error_; }
    // The first column of every row of a query, as texts; "<failed>" and
    // the reason when it fails.
    QStringList Column(const QString &sql) const
    {
        QStringList out;
        {
            // The query lives only in this block, on the early return too. It is released before
            // the caller's TCheck closes and removes the connection.
            QSqlQuery q(QSqlDatabase::database(name_, false));
            if (!q.exec(sql))
                return {QStringLiteral("<failed> ") + q.lastError().text()};
            // A SQL NULL becomes "<null>", so an expected list can tell it from an empty text.
            while (q.next())
                out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        }
        return out;
    }
    // -1 means the count could not be read: the query failed, for example on a table that was
    // never created, or it gave other than one row. Tests use -1 to say a table does not exist.
    int Count(const char *table) const
    {
        const QStringList v = Column(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
        return v.size() == 1 && !v.first().startsWith(QLatin1String("<failed>")) ? v.first().toInt() : -1;
    }

private:
    // The object's address makes the name unique among live TCheck objects, so two checks open at
    // once do not share a connection.
    QString name_ = QStringLiteral("check-%1").arg(quintptr(this));
    bool open_ = false;
    QString error_;
};

class InventoryDatabaseTest : public ExportStoreTest {
protected:
    // One PostgreSQL server serves the whole suite. When it will not start, postgres_ stays null
    // and postgresWhy_ holds the reason, which each PostgreSQL test passes to SKIP_OR_FAIL_IN_CI.
    static void SetUpTestSuite()
    {
        postgres_ = new PostgresPeer;
        if (!postgres_->Start(postgresWhy_)) {
            delete postgres_;
            postgres_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting null does nothing, so this also holds when the start failed.
        delete postgres_;
        postgres_ = nullptr;
    }

    // Each test gets the real table-creation script from the source tree as Templates/SQL.sql. The
    // second stored record (Get(1)) gets one more program, whose name, version, developer and home
    // page are Hostile, Injection, Quotes and the NUL text.
    void SetUp() override
    {
        ExportStoreTest::SetUp();
        ASSERT_TRUE(putFile(QStringLiteral("Templates/SQL.sql"),
                            testutil::readBytes(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/SQL.sql"))));
        TInventory &ws2 = *InventoryDataUnit::InventoryDatas().Get(1)->Inventory;
        ws2.Software.push_back({Hostile, Injection, Quotes, withNul()});
    }

    // An SQLite3 ODBC string for a file in the test's folder. Each file name is its own database,
    // so rows that need an empty database pass different names.
    QString sqlite(const char *file = "inv.db") const
    {
        return QStringLiteral("Driver=SQLite3;Database=") + path(QLatin1String(file));
    }
    // The script as SetUp stored it, decoded from UTF-8. Tests that add commands put them in front
    // of this text.
    QString script() const { return QString::fromUtf8(fileBytes(QStringLiteral("Templates/SQL.sql"))); }

    // One whole run; onProgress may stop it.
    bool exportTo(const QString &connection, QString &message, const QString &scriptText = {},
                  const std::function<void(TDatabaseExport &, int, int)> &onProgress = {})
    {
        // run and loop live in this frame, and every lambda captures them by reference. exportTo
        // returns only after Finished or the timeout, so the captures never outlive them.
        TDatabaseExport run;
        QEventLoop loop;
        bool ok = false;
        bool finished = false;
        // Finished is the only place the result and message are set. finished tells a real end
        // apart from the timeout.
        QObject::connect(&run, &TDatabaseExport::Finished, [&](bool result, const QString &text) {
            ok = result;
            message = text;
            finished = true;
            loop.quit();
        });
        // Progress reports the table index and the rows done. Passing run lets the callback call
        // Stop on this very export while it runs.
        if (onProgress)
            QObject::connect(&run, &TDatabaseExport::Progress,
                             [&](int table, int done) { onProgress(run, table, done); });
        // After 240 s the loop ends without Finished. finished then stays false and the
        // expectation below reports it.
        QTimer::singleShot(240000, &loop, &QEventLoop::quit);
        // A null scriptText means the stored template. A non-null one, even empty, is passed as it
        // is.
        EXPECT_TRUE(run.Start(connection, scriptText.isNull() ? script() : scriptText));
        loop.exec();
        EXPECT_TRUE(finished) << "the export did not end";
        // Once Finished has arrived the export must report that it no longer runs.
        EXPECT_FALSE(run.Running());
        return ok;
    }

    // INSERT statements per table in the SQL file the settings name.
    std::map<QString, int> sqlFileInserts()
    {
        // Writes Export.sql with the options as they are now. Tests change options before calling
        // this.
        QString error;
        EXPECT_TRUE(InventoryExportUnit::ExportToSQLFile(error)) << error.toStdString();
        std::map<QString, int> counts;
        // The file is split on CRLF. A line "INSERT INTO SOFTWARE (..." counts one for its third
        // space-separated word, SOFTWARE. A table with no INSERT lines gets no key at all.
        for (const QString &line : QString::fromUtf8(fileBytes(QStringLiteral("Export.sql"))).split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QLatin1String("INSERT INTO ")))
                ++counts[line.section(QLatin1Char(' '), 2, 2)];
        }
        return counts;
    }

    static PostgresPeer *postgres_;
    static QString postgresWhy_;
};

PostgresPeer *InventoryDatabaseTest::postgres_ = nullptr;
QString InventoryDatabaseTest::postgresWhy_;

TEST_F(InventoryDatabaseTest, DatabaseHoldsWhatTheSQLFileHolds)
{
    // Without the shared server, the test skips or fails in CI with the reason the server gave.
    if (!postgres_)
        SKIP_OR_FAIL_IN_CI(postgresWhy_.toStdString());
    // PostgreSQL refuses a text longer than its column, SQLite keeps it;
    // either way every other row goes in.
    const QString tooLong(200, QLatin1Char('L'));
    // The first record gets a program whose name is 200 'L's. It is the single row PostgreSQL
    // refuses.
    InventoryDataUnit::InventoryDatas().Get(0)->Inventory->Software.push_back({tooLong, {}, {}, {}});
    const std::map<QString, int> inserts = sqlFileInserts();
    // 15 keys means 15 tables each have at least one INSERT in the file, so every count below
    // compares real rows.
    ASSERT_EQ(inserts.size(), 15u) << "every table has rows";

    // Refused is how many SOFTWARE rows each database turns down: none for SQLite, the long name
    // for PostgreSQL.
    const struct {
        const char *Name;
        QString Connection;
        int Refused;
    } rows[] = {
        {"SQLite", sqlite(), 0},
        {"PostgreSQL", postgres_->ConnectionString(), 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        // The second run drops the tables the first one made.
        for (int run = 0; run < 2; ++run) {
            QString message;
            // A refused row does not make the run fail. The run still returns true and lists the
            // refusals in its message.
            ASSERT_TRUE(exportTo(row.Connection, message)) << message.toStdString();
            if (row.Refused) {
                EXPECT_TRUE(message.startsWith(QStringLiteral("The export ended, but the database refused some rows")))
                    << message.toStdString();
                // The message counts refusals per table, here one for SOFTWARE.
                EXPECT_TRUE(message.contains(QStringLiteral("SOFTWARE: 1 ("))) << message.toStdString();
            } else {
                EXPECT_EQ(message, QString());
            }
        }
        TCheck db(row.Connection);
        ASSERT_TRUE(db.Open()) << db.Error().toStdString();
        for (const TExportTableDef &t : InventoryExportUnit::Tables()) {
            const auto it = inserts.find(QLatin1String(t.Name));
            // Expected rows are the file's INSERT count minus the refusals, and refusals apply to
            // SOFTWARE only. With N SOFTWARE inserts in the file, PostgreSQL holds N-1 and SQLite
            // holds N. After two runs the counts match one run, because the second run dropped and
            // recreated the tables.
            const int expected = (it == inserts.end() ? 0 : it->second) -
                                 (QLatin1String(t.Name) == QLatin1String("SOFTWARE") ? row.Refused : 0);
            EXPECT_EQ(db.Count(t.Name), expected) << t.Name;
        }
        // Texts go in as they are: quotes, backslashes and SQL words are
        // data; a NUL is dropped, as the SQL file drops it.
        EXPECT_EQ(db.Column(QStringLiteral("SELECT SOFTWARE_NAME FROM SOFTWARE WHERE COMPUTER_NAME = 'WS-2'")),
                  QStringList{Hostile});
        EXPECT_EQ(db.Column(QStringLiteral("SELECT VERSION FROM SOFTWARE WHERE COMPUTER_NAME = 'WS-2'")),
                  QStringList{Injection});
        EXPECT_EQ(db.Column(QStringLiteral("SELECT DEVELOPER FROM SOFTWARE WHERE COMPUTER_NAME = 'WS-2'")),
                  QStringList{Quotes});
        EXPECT_EQ(db.Column(QStringLiteral("SELECT HOME_PAGE FROM SOFTWARE WHERE COMPUTER_NAME = 'WS-2'")),
                  QStringList{QStringLiteral("nulbyte")});
        // The lowest ID holds a name with a single quote, so quoting of ordinary rows is checked
        // as well.
        EXPECT_EQ(db.Column(QStringLiteral("SELECT SOFTWARE_NAME FROM SOFTWARE ORDER BY ID")).first(),
                  QStringLiteral("O'K tool"));
        // The database's own values: 0 for no department and for a memory
        // size that is no number; times as times.
        EXPECT_EQ(db.Column(QStringLiteral("SELECT DEPARTMENT_ID FROM COMPUTERS ORDER BY COMPUTER_NAME")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
        // By name order the first computer has 512 and the second 0, because the direct export
        // writes 0 where the memory text is no number.
        EXPECT_EQ(db.Column(QStringLiteral("SELECT MEMORY_SIZE FROM COMPUTERS ORDER BY COMPUTER_NAME")),
                  (QStringList{QStringLiteral("512"), QStringLiteral("0")}));
        const QStringList times = db.Column(QStringLiteral("SELECT COLLECT_TIME FROM COMPUTERS ORDER BY COMPUTER_NAME"));
        ASSERT_EQ(times.size(), 2);
        // startsWith allows a driver to add fractions of a second or a zone to the first
        // computer's time. The second computer has no time and comes back as NULL.
        EXPECT_TRUE(times[0].startsWith(QStringLiteral("2024-05-06T07:08:09"))) << times[0].toStdString();
        EXPECT_EQ(times[1], QStringLiteral("<null>"));
        // A tab inside a value goes through as it is.
        EXPECT_EQ(db.Column(QStringLiteral("SELECT CUR_VALUE FROM JOURNAL_VALUES")), QStringList{QStringLiteral("Tab\there")});
        EXPECT_EQ(db.Column(QStringLiteral("SELECT USER_ID FROM USER_VALUES")), QStringList{QStringLiteral("2")});
    }
}

TEST_F(InventoryDatabaseTest, SQLFileLoadsIntoPostgreSQL)
{
    if (!postgres_)
        SKIP_OR_FAIL_IN_CI(postgresWhy_.toStdString());
    // Set before sqlFileInserts, because that call writes Export.sql with the current options.
    InventoryConfigUnit::Options().CustomDateTimeFormat = QStringLiteral("'yyyy-mm-dd hh:mm:ss'");
    const std::map<QString, int> inserts = sqlFileInserts();
    QString why, out;
    // A separate database, "sqlfile", so the file loads into empty tables that the direct export
    // never touched.
    ASSERT_TRUE(postgres_->CreateDatabase(QStringLiteral("sqlfile"), why)) << why.toStdString();
    // Into an empty database, stopping at the first error.
    ASSERT_TRUE(postgres_->Psql(QStringLiteral("sqlfile"), path(QStringLiteral("Export.sql")), true, out))
        << out.toStdString();
    TCheck db(postgres_->ConnectionString(QStringLiteral("sqlfile")));
    ASSERT_TRUE(db.Open()) << db.Error().toStdString();
    // No row is refused here: the long name is added only by the first test. Every INSERT must
    // have produced a row.
    for (const TExportTableDef &t : InventoryExportUnit::Tables()) {
        const auto it = inserts.find(QLatin1String(t.Name));
        EXPECT_EQ(db.Count(t.Name), it == inserts.end() ? 0 : it->second) << t.Name;
    }
    // One concatenated row compares all four texts at once. The NUL is already gone from the file,
    // so the home page reads "nulbyte".
    EXPECT_EQ(db.Column(QStringLiteral("SELECT SOFTWARE_NAME || '|' || VERSION || '|' || DEVELOPER || '|' || HOME_PAGE "
                                       "FROM SOFTWARE WHERE COMPUTER_NAME = 'WS-2'")),
              QStringList{Hostile + QLatin1Char('|') + Injection + QLatin1Char('|') + Quotes + QStringLiteral("|nulbyte")});
    EXPECT_EQ(db.Column(QStringLiteral("SELECT CUR_VALUE FROM JOURNAL_VALUES")), QStringList{QStringLiteral("Tab\there")});
    EXPECT_EQ(db.Column(QStringLiteral("SELECT to_char(COLLECT_TIME, 'YYYY-MM-DD HH24:MI:SS') FROM COMPUTERS "
                                       "ORDER BY COMPUTER_NAME")),
              (QStringList{QStringLiteral("2024-05-06 07:08:09"), QStringLiteral("<null>")}));
    // Unlike the direct export, which writes 0, the file leaves a memory size that is no number as
    // NULL.
    EXPECT_EQ(db.Column(QStringLiteral("SELECT MEMORY_SIZE FROM COMPUTERS ORDER BY COMPUTER_NAME")),
              (QStringList{QStringLiteral("512"), QStringLiteral("<null>")}));
}

TEST_F(InventoryDatabaseTest, SQLFileLoadsIntoSQLite)
{
    // The test needs the sqlite3 command-line program on the PATH.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        SKIP_OR_FAIL_IN_CI("sqlite3 is not installed");
    // SQLite has no CHR(): the values hold no control characters here.
    TInventory &ws2 = *InventoryDataUnit::InventoryDatas().Get(1)->Inventory;
    // The control characters are replaced before the file is written, so neither the NUL nor the
    // tab needs escaping in the file.
    ws2.Software.back().HomePage = QStringLiteral("nulbyte");
    // The first record's first value is the one the other tests read back as "Tab\there" from
    // JOURNAL_VALUES. Here it loses its tab.
    InventoryDataUnit::InventoryDatas().Get(0)->Records.Get(0)->Get(0)->Value = QStringLiteral("Tab here");
    InventoryConfigUnit::Options().CustomDateTimeFormat = QStringLiteral("'yyyy-mm-dd hh:mm:ss'");
    const std::map<QString, int> inserts = sqlFileInserts();
    // The first run creates the tables. The second runs the same file over them, so its DROP
    // statements must succeed on tables that exist.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into an empty database" : "over the tables of the first load");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // -bail stops at the first failing statement. A zero exit code therefore means every
        // statement of the file ran.
        p.start(sqlite3, {QStringLiteral("-bail"), path(QStringLiteral("file.db")),
                          QStringLiteral(".read '") + path(QStringLiteral("Export.sql")) + QLatin1Char('\'')});
        // Waits at most 60 s for sqlite3 to end. The merged output is printed when the exit code
        // is not 0.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    TCheck db(sqlite("file.db"));
    ASSERT_TRUE(db.Open()) << db.Error().toStdString();
    for (const TExportTableDef &t : InventoryExportUnit::Tables()) {
        const auto it = inserts.find(QLatin1String(t.Name));
        EXPECT_EQ(db.Count(t.Name), it == inserts.end() ? 0 : it->second) << t.Name;
    }
    EXPECT_EQ(db.Column(QStringLiteral("SELECT SOFTWARE_NAME || '|' || VERSION || '|' || DEVELOPER "
                                       "FROM SOFTWARE WHERE COMPUTER_NAME = 'WS-2'")),
              QStringList{Hostile + QLatin1Char('|') + Injection + QLatin1Char('|') + Quotes});
    // Concatenating with '' gives the time as the stored text. A NULL time stays NULL and shows as
    // "<null>".
    EXPECT_EQ(db.Column(QStringLiteral("SELECT COLLECT_TIME || '' FROM COMPUTERS ORDER BY COMPUTER_NAME")),
              (QStringList{QStringLiteral("2024-05-06 07:08:09"), QStringLiteral("<null>")}));
}

TEST_F(InventoryDatabaseTest, ScriptIsSplitAtSemicolonsAndTrimmed)
{
    // Commands split at each ';', with blank text around them trimmed. Empty pieces are dropped,
    // so ";;" and a trailing ';' add nothing.
    EXPECT_EQ(ScriptCommands(QStringLiteral("DROP TABLE A;\r\n\r\nCREATE TABLE A (ID INTEGER);\r\n")),
              (QStringList{QStringLiteral("DROP TABLE A"), QStringLiteral("CREATE TABLE A (ID INTEGER)")}));
    EXPECT_EQ(ScriptCommands(QStringLiteral(";;\t \r\n;")), QStringList());
    // Control characters at either end are trimmed like white space.
    EXPECT_EQ(ScriptCommands(QStringLiteral("\x01 x \x02")), QStringList{QStringLiteral("x")});

    const struct {
        const char *Command;
        bool MayFail;
    } rows[] = {
        {"drop table x", true}, {"DROP TABLE x", true}, {"Drop x", true},
        {"drop\ttable x", false}, {"drop\r\ntable x", false}, {"dropped x", false},
        {"create table x", false}, {"drop", false},
        {"-- a note\r\n-- another\r\nDROP TABLE IF EXISTS x", true}, {"-- a note\ncreate table x", false},
        {"-- only a note", false},
    };
    // A command may fail only when, after any leading "--" lines, it starts with "drop" and a
    // single space, in any letter case. A tab or line break after "drop", a longer word, or "drop"
    // alone does not qualify, and neither does a command made only of notes.
    for (const auto &row : rows)
        EXPECT_EQ(MayFail(QLatin1String(row.Command)), row.MayFail) << row.Command;
}

TEST_F(InventoryDatabaseTest, OnlyAFailingDropIsPassedOver)
{
    // Each Prefix goes in front of the full script. Ok is the expected result of the run, and
    // Failing is the command the error message must name.
    const struct {
        const char *Prefix;
        bool Ok;
        const char *Failing;
    } rows[] = {
        {"drop table NOPE;\r\n", true, nullptr},
        {"   DROP TABLE NOPE;\r\n", true, nullptr},
        {"\r\n\tdrop table NOPE;", true, nullptr},
        {"drop\ttable NOPE;\r\n", false, "drop\ttable NOPE"},
        {"DROP\r\nTABLE NOPE;\r\n", false, "DROP\r\nTABLE NOPE"},
        {"CREATE TABLE (;\r\n", false, "CREATE TABLE ("},
    };
    // n makes a new database file per row, so each run starts with no tables and "DROP TABLE NOPE"
    // really fails.
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Prefix);
        QString message;
        const QString file = QStringLiteral("script%1.db").arg(n++);
        EXPECT_EQ(exportTo(sqlite(file.toUtf8().constData()), message, QLatin1String(row.Prefix) + script()), row.Ok)
            << message.toStdString();
        if (row.Failing) {
            // The message is fixed text around the failing command, as trimmed by ScriptCommands.
            // The database's own reason follows "Reason:", and the expectation copies that part
            // from the message itself, since the reason's wording comes from the driver.
            EXPECT_EQ(message, QStringLiteral("Unable to execute the following SQL command from template file:\r\n\r\n") +
                                   QLatin1String(row.Failing) + QStringLiteral("\r\n\r\n---\r\nReason:\r\n") +
                                   message.section(QStringLiteral("Reason:\r\n"), 1));
            TCheck db(sqlite(file.toUtf8().constData()));
            // -1 means COMPUTERS was never created: the run stopped at the failing command, and
            // the script's later CREATE statements never ran.
            EXPECT_EQ(db.Count("COMPUTERS"), -1) << "nothing after the failing command ran";
        } else {
            EXPECT_EQ(message, QString());
        }
    }
}

TEST_F(InventoryDatabaseTest, StopDuringHardwareLeavesItPartial)
{
    // Enough devices for several hand-overs of rows.
    constexpr int computers = 2500;
    for (int i = 0; i < computers; ++i) {
        TInventoryData *d = addComputer(QStringLiteral("PC-%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData());
        for (int k = 0; k < 4; ++k)
            device(*d->Inventory, "Net", QStringLiteral("Adapter %1").arg(k).toUtf8().constData());
    }
    // 2500 computers with four adapters each, plus two more rows: 10002 HARDWARE rows in a full
    // run.
    const int hardware = computers * 4 + 2;
    QString message;
    // The stop comes as Progress reports table 3, the first time that table reports progress. The
    // counts below show tables 0 to 2 (DEPARTMENTS, COMPUTERS, CLASSES) complete, HARDWARE partial
    // and SOFTWARE empty. A stopped run returns false.
    EXPECT_FALSE(exportTo(sqlite(), message, {}, [](TDatabaseExport &run, int table, int) {
        if (table == 3)
            run.Stop();
    }));
    EXPECT_EQ(message, QString()) << "a stop is no failure to report";
    TCheck db(sqlite());
    // COMPUTERS holds the added 2500 plus the two records that were already in the store.
    EXPECT_EQ(db.Count("DEPARTMENTS"), 1);
    EXPECT_EQ(db.Count("COMPUTERS"), computers + 2);
    EXPECT_EQ(db.Count("CLASSES"), 2);
    // Somewhere between none and all of HARDWARE's 10002 rows: the rows already handed over stay,
    // and the rest never go in.
    const int written = db.Count("HARDWARE");
    EXPECT_GT(written, 0);
    EXPECT_LT(written, hardware);
    EXPECT_EQ(db.Count("SOFTWARE"), 0);
}

TEST_F(InventoryDatabaseTest, RecordsLeavingDuringTheRunEndTheirTableEarly)
{
    // Rows are read from the store a few thousand at a time, between which
    // a computer may be united with another and leave the store.
    for (int i = 0; i < 2500; ++i) {
        TInventoryData *d = addComputer(QStringLiteral("PC-%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData());
        for (int k = 0; k < 4; ++k)
            device(*d->Inventory, "Net", QStringLiteral("Adapter %1").arg(k).toUtf8().constData());
    }
    QString message;
    bool removed = false;
    // The callback deletes records only once, at the first progress of table 3. A stop is not
    // called, so the run must still succeed.
    EXPECT_TRUE(exportTo(sqlite(), message, {}, [&removed](TDatabaseExport &, int table, int) {
        if (table == 3 && !removed) {
            removed = true;
            TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
            // Deletes from the end until 1000 records remain. The first records, which the store
            // held before the loop added its own, stay.
            while (datas.Count() > 1000)
                datas.Delete(datas.Count() - 1);
        }
    })) << message.toStdString();
    EXPECT_TRUE(removed);
    TCheck db(sqlite());
    // COMPUTERS was written before the deletion, so it holds all 2502 records.
    EXPECT_EQ(db.Count("COMPUTERS"), 2502);
    const int hardware = db.Count("HARDWARE");
    // HARDWARE gets at least 2000 rows, yet fewer than the 10000 adapter rows, because the deleted
    // records' adapters are never read.
    EXPECT_GE(hardware, 2000);
    EXPECT_LT(hardware, 2500 * 4);
    EXPECT_EQ(db.Count("SOFTWARE"), 2) << "later tables see the store as it is";
}

TEST_F(InventoryDatabaseTest, ConnectionsThatCannotOpenSayWhy)
{
    // An OLE DB provider without ODBC, a file in a folder that does not exist, and a PostgreSQL
    // string on a port where nothing listens. Each must fail at the open.
    const struct {
        QString Connection;
        const char *Says;
    } rows[] = {
        {QStringLiteral("Provider=SQLOLEDB;Data Source=x"), "SQLOLEDB"},
        {QStringLiteral("Driver=SQLite3;Database=") + path(QStringLiteral("no/such/folder/inv.db")), "Unable to open database"},
        {QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=inv;Uid=inv;Pwd=s3cret"),
         "Unable to open database"},
    };
    for (const auto &row : rows) {
        QString message;
        EXPECT_FALSE(exportTo(row.Connection, message));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to open database. Reason:\r\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(row.Says))) << message.toStdString();
        // The message names the reason but never the password the third string carries.
        EXPECT_FALSE(message.contains(QStringLiteral("s3cret"))) << message.toStdString();
    }
}

TEST(InventoryDatabaseStrings, ConnectionStringsAsODBCTakesThem)
{
    // Passed is what the ODBC driver gets. Values with a space gain braces, and a DSN= key is
    // reduced to the bare name at the front. OLE DB MSDASQL keys become ODBC keys: Data Source the
    // name, User ID UID, Password PWD, Initial Catalog DATABASE. Extended Properties is unwrapped
    // to its inner string.
    const struct {
        const char *Given;
        const char *Passed; // nullptr: refused
    } rows[] = {
        {"Driver=SQLite3;Database=/srv/inv.db", "Driver=SQLite3;Database=/srv/inv.db"},
        {"Driver={PostgreSQL Unicode};Server=db;Port=5432;Database=inv;Uid=a;Pwd={p;q}",
         "Driver={PostgreSQL Unicode};Server=db;Port=5432;Database=inv;Uid=a;Pwd={p;q}"},
        {"Driver={PostgreSQL Unicode};Server=db;Database=my inv", "Driver={PostgreSQL Unicode};Server=db;Database={my inv}"},
        {"Driver={PostgreSQL Unicode};Server=db;Pwd={a;b}}c}", "Driver={PostgreSQL Unicode};Server=db;Pwd={a;b}}c}"},
        {"Server=db;Uid=a", "Server=db;Uid=a"},
        {"DSN=invdsn;Timeout=1000", "invdsn;Timeout=1000"},
        {"invdsn;Timeout=1000", "invdsn;Timeout=1000"},
        {"Timeout=1000;DSN=invdsn", "invdsn;Timeout=1000"},
        {"DSN=my dsn", "{my dsn}"},
        {"Provider=MSDASQL.1;Persist Security Info=False;Data Source=invdsn;User ID=a;Password=p",
         "invdsn;UID=a;PWD=p"},
        {"Provider=MSDASQL;Extended Properties=\"DRIVER=SQLite3;Database=/srv/inv.db\"",
         "DRIVER=SQLite3;Database=/srv/inv.db"},
        {"Provider=MSDASQL.1;Initial Catalog=inv;Data Source=pg", "pg;DATABASE=inv"},
        {"FILEDSN=/etc/inv.dsn", "/etc/inv.dsn"},
        {"DSN=inv.dsn", nullptr},
        {"Driver=SQLite3;Database=/srv/a.dsn.db", nullptr},
        {"Driver=SQLite3;Database={/srv/a;b.db}", nullptr},
        {"Provider=SQLOLEDB;Data Source=x", nullptr},
        {"Driver={PostgreSQL Unicode", nullptr},
        {"", nullptr},
        {"Timeout=5", nullptr},
    };
    // A refused string gives an empty result and a non-empty error. An accepted one gives no
    // error.
    for (const auto &row : rows) {
        QString error;
        const QString passed = NormalizeConnectionString(QLatin1String(row.Given), error);
        if (row.Passed) {
            EXPECT_EQ(passed, QLatin1String(row.Passed)) << row.Given;
            EXPECT_EQ(error, QString()) << row.Given;
        } else {
            EXPECT_EQ(passed, QString()) << row.Given;
            EXPECT_FALSE(error.isEmpty()) << row.Given;
        }
    }
}

TEST(InventoryDatabaseStrings, PasswordIsTakenOutAndPutBack)
{
    // Without is the string with the password key and its separator removed, wherever it stands.
    // Password is the value with its braces removed and each "}}" turned back into "}", for
    // example "{a;b}}c}" gives "a;b}c". An empty Password means the string had none.
    const struct {
        const char *Given;
        const char *Without;
        const char *Password;
    } rows[] = {
        {"Driver=SQLite3;Database=/srv/inv.db", "Driver=SQLite3;Database=/srv/inv.db", ""},
        {"Driver={PostgreSQL Unicode};Server=db;Uid=inv;Pwd=s3cret;Port=5432",
         "Driver={PostgreSQL Unicode};Server=db;Uid=inv;Port=5432", "s3cret"},
        {"Server=db;PWD={a;b}}c};Uid=x", "Server=db;Uid=x", "a;b}c"},
        {"Provider=MSDASQL.1;Password=p w;Data Source=pg", "Provider=MSDASQL.1;Data Source=pg", "p w"},
        {"Provider=MSDASQL;Extended Properties=\"DSN=pg;PWD=x\"", "Provider=MSDASQL;Extended Properties=\"DSN=pg\"",
         "x"},
    };
    for (const auto &row : rows) {
        QString password;
        // The password is found under Pwd, PWD or Password, and inside a quoted Extended
        // Properties value too.
        const QString without = WithoutPassword(QLatin1String(row.Given), password);
        EXPECT_EQ(without, QLatin1String(row.Without)) << row.Given;
        EXPECT_EQ(password, QLatin1String(row.Password)) << row.Given;
        // Put back, the driver is given the same password.
        QString error;
        // WithPassword adds the password back, and Normalize turns the OLE DB form into ODBC.
        // Taking it out again must give the same password whatever form Normalize produced.
        const QString back = NormalizeConnectionString(WithPassword(without, password), error);
        QString again;
        WithoutPassword(back, again);
        EXPECT_EQ(again, QLatin1String(row.Password)) << row.Given;
    }
    // The password is appended as PWD in braces with '}' doubled. No second ';' is added when the
    // string already ends in one.
    EXPECT_EQ(WithPassword(QStringLiteral("Server=db;"), QStringLiteral("a}b")), QStringLiteral("Server=db;PWD={a}}b}"));
    // An empty password leaves the string as it is.
    EXPECT_EQ(WithPassword(QStringLiteral("Server=db"), QString()), QStringLiteral("Server=db"));
}

TEST_F(InventoryDatabaseTest, DailyExportOnlyAfterAManualOneAndOncePerDay)
{
    const QDate today(2024, 5, 6);
    // Due only when the daily export is on, a connection string is set, LastDate is not empty, and
    // LastDate differs from today. An earlier or a later LastDate both count, so a clock set back
    // cannot stop the export for good.
    const struct {
        bool On;
        const char *LastDate;
        const char *Connection;
        bool Due;
    } rows[] = {
        {true, "", "Driver=SQLite3;Database=/x.db", false},      // never exported by hand
        {true, "2024-05-06", "Driver=SQLite3;Database=/x.db", false},
        {true, "2024-05-05", "Driver=SQLite3;Database=/x.db", true},
        {true, "2024-05-07", "Driver=SQLite3;Database=/x.db", true}, // the clock went back
        {false, "2024-05-05", "Driver=SQLite3;Database=/x.db", false},
        {true, "2024-05-05", "", false},
    };
    TInventoryOptions o;
    for (const auto &row : rows) {
        o.bADODatabase = row.On;
        o.LastDate = QLatin1String(row.LastDate);
        o.ConnectionString = QLatin1String(row.Connection);
        EXPECT_EQ(DailyExportDue(o, today), row.Due) << row.LastDate << " " << row.Connection;
    }

    // Without a window the tick runs the export itself, and LastDate is in
    // the file before it runs.
    TInventoryOptions &options = InventoryConfigUnit::Options();
    options.bADODatabase = true;
    options.ConnectionString = sqlite();
    // LastDate is empty until a manual export has set it, so the tick does nothing.
    ASSERT_FALSE(ScheduledExportTick()) << "no manual export yet";
    options.LastDate = QStringLiteral("2024-05-05");
    // With the day before today as LastDate the tick starts the export. Today's date is written to
    // Inventory.ini before the export runs.
    ASSERT_TRUE(ScheduledExportTick());
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains("LastDate=2024-05-06"));
    // The export is still running, and LastDate already says today. Either would keep this tick
    // from starting another.
    EXPECT_FALSE(ScheduledExportTick()) << "running already, and done for today";
    QEventLoop loop;
    QTimer poll;
    // Polls every 20 ms until the automatic export ends. After 60 s the single shot ends the wait,
    // and the assertion below reports it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!AutomaticExportRunning())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(AutomaticExportRunning());
    {
        TCheck db(sqlite());
        // The fixture's two computers are now in the SQLite file.
        EXPECT_EQ(db.Count("COMPUTERS"), 2);
    }
    EXPECT_FALSE(ScheduledExportTick()) << "once per day";
    // Moving the test clock one day on makes the export due again.
    clock.Time = clock.Time.addDays(1);
    // Busy with an export of the dialog: not now.
    SetExportBusy(true);
    EXPECT_FALSE(ScheduledExportTick());
    SetExportBusy(false);
    bool handled = false;
    // An installed handler takes the place of the tick's own run. The tick still returns true and
    // moves LastDate to the new day.
    AutomaticExportHandler.Install([&handled] { handled = true; });
    EXPECT_TRUE(ScheduledExportTick());
    AutomaticExportHandler.Install({});
    EXPECT_TRUE(handled) << "the window runs it when there is one";
    EXPECT_EQ(options.LastDate, QStringLiteral("2024-05-07"));
    // Ends any automatic export, so nothing is left running after the test.
    StopAutomaticExport();
}

} // namespace
