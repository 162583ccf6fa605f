#pragma once
// The inventory written straight into a database over ODBC: the
// table-creation script run first, then the fifteen tables filled with the
// rows of InventoryExportUnit. The rows are built on the main thread a few
// computers at a time and written by one thread of the export's own, which
// owns the connection, so that the program stays responsive and a received
// inventory never meets a half-read store. Also the daily automatic export
// and the connection strings as ODBC takes them.
#include "Join.h"
#include "InventoryDataUnit.h"
#include "InventoryExportUnit.h"
#include "WorkQueue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QDate;
struct TInventoryOptions;

namespace InventoryDatabaseUnit {

// The connection string as the ODBC driver manager is given it: older
// provider strings translated, a data-source name first, values that need
// them in braces. Empty, with the reason, when it cannot be used.
QString NormalizeConnectionString(const QString &text, QString &error);
// The connection string without its password (PWD or Password, also
// inside Extended Properties), which is handed back: the settings file
// keeps the password apart and enciphered.
QString WithoutPassword(const QString &connectionString, QString &password);
// The password put back as PWD; the string as it is when there is none.
QString WithPassword(const QString &connectionString, const QString &password);

// The embedded default: a SQLite file in the program folder.
QString DefaultConnectionString();
// Connection strings made from the fields of the connection editor, each
// value braced where it needs it. A SQLite file is written fast (one
// journal, no wait for the disk after every row).
QString SQLiteConnectionString(const QString &file);
QString ServerConnectionString(const QString &server, int port, const QString &database, const QString &user,
                               const QString &password);
// The editor's fields back from a connection string; the password is not
// among them.
struct TConnectionFields {
    enum TKind { SQLite, PostgreSQL, Other };
    TKind Kind = Other;
    QString File;
    QString Server;
    int Port = 5432;
    QString Database;
    QString User;
    // The ODBC driver and data source the string names, for the editor's
    // choice boxes.
    QString Driver;
    QString DataSource;
};
TConnectionFields ConnectionFields(const QString &connectionString);

// The commands of a table-creation script: split at ";", trimmed of blanks
// and control characters, empty ones dropped.
QStringList ScriptCommands(const QString &script);
// A failing command that may be passed over: one that begins with "drop ".
bool MayFail(const QString &command);

// The daily export is due: switched on, started by hand once (LastDate),
// a connection given, and not yet started today.
bool DailyExportDue(const TInventoryOptions &options, const QDate &today);

// The scheduler's tick. When the daily export is due (by the clock), and no
// export runs, LastDate becomes today and the settings are saved at once,
// so that a restart does not repeat it; then the export runs through the
// handler the window installs (the export dialog in automatic mode), or,
// without one, on its own, failures going to the error list. True when an
// export was started.
bool ScheduledExportTick();
// The window's way of running the daily export, which the desktop's wiring
// installs; none: the export runs without a window.
extern TJoin<void()> AutomaticExportHandler;
// Another export (the dialog's) runs: no daily export starts meanwhile.
void SetExportBusy(bool busy);
// The headless daily export runs.
bool AutomaticExportRunning();
// Ends a headless daily export (at close).
void StopAutomaticExport();

} // namespace InventoryDatabaseUnit

// One export run. Start it on the main thread with every record loaded;
// it reports by signals on the main thread and ends with Finished.
class TDatabaseExport : public QObject {
    Q_OBJECT

public:
    explicit TDatabaseExport(QObject *parent = nullptr);
    // Stops the run and waits for its thread.
    ~TDatabaseExport() override;

    // False when a run is going on already.
    bool Start(const QString &connectionString, const QString &scriptText);
    // Ends the run before its next row; rows written stay written.
    void Stop();
    bool Running() const { return running_; }

signals:
    // A table began (index into InventoryExportUnit::Tables()), with the
    // number of items that measure its progress.
    void TableStarted(int table, int count);
    void Progress(int table, int done);
    // ok: every table was written. message: why not, or, when rows were
    // refused, which tables and how many; empty after a clean run.
    void Finished(bool ok, const QString &message);

private:
    struct TChunk {
        int Table = 0;
        bool First = false;
        bool Last = false;
        int Done = 0;
        int Count = 0;
        std::vector<TExportRow> Rows;
    };

    void feed();
    void write(QString connectionString, QString scriptText);
    bool take(TChunk &chunk);
    void finish(bool ok, const QString &message);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    // Main thread: where the rows come from.
    int table_ = -1;
    std::unique_ptr<InventoryExportUnit::TRowSource> source_;
    // The rows are taken from the records by their places in the list
    // while the event loop runs: none goes meanwhile.
    std::unique_ptr<InventoryDataUnit::TKeepAllRecords> keep_;
    bool fed_ = false;
    // Between the two threads; closed by Stop.
    TWorkQueue<TChunk> chunks_;
};
