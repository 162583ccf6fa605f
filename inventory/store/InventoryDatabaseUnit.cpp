/*
 * Exports the inventory store into a database through Qt's ODBC driver, and handles the connection
 * strings kept in the settings. The free functions turn provider-style strings into plain ODBC
 * ones, take passwords out and put them back, and read fields back for display. A TDatabaseExport
 * run shares its work between two threads. On the main thread, feed turns each export table's rows
 * into chunks of up to 2000 and keeps at most two waiting in chunks_. A writer thread opens the
 * connection, runs the script's commands, then inserts those chunks; progress and the end come
 * back as queued calls, and finish joins the thread and releases the records held since Start.
 */
#include "InventoryDatabaseUnit.h"

#include "ClockUnit.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "LanguageUnit.h"
#include "MyStrUnit.h"
#include "SysUnit.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

namespace {

struct TAttribute {
    QString Key;
    QString Value;
};

// "k=v;k={a;b};k=\"x\"": keys and values trimmed, braces and quotes
// taken off; a piece without "=" is a data-source name.
bool parseAttributes(const QString &text, std::vector<TAttribute> &out, QString &error)
{
    // Scans piece by piece. Example: "MyDsn;UID=sa;PWD={a;b}}c}" gives DSN=MyDsn, UID=sa,
    // PWD=a;b}c. Pieces with an empty key are dropped.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype keyEnd = i;
        while (keyEnd < n && text[keyEnd] != QLatin1Char('=') && text[keyEnd] != QLatin1Char(';'))
            ++keyEnd;
        const QString key = text.mid(i, keyEnd - i).trimmed();
        // No "=" before the next ";" or the end: the trimmed piece is taken as a data-source name.
        if (keyEnd >= n || text[keyEnd] == QLatin1Char(';')) {
            if (!key.isEmpty())
                out.push_back({QStringLiteral("DSN"), key});
            i = keyEnd + 1;
            continue;
        }
        i = keyEnd + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        // A braced or quoted value runs to its unpaired closer, so ";" and "=" inside it are kept;
        // a doubled closer stands for one.
        if (i < n && (text[i] == QLatin1Char('{') || text[i] == QLatin1Char('"'))) {
            const QChar close = text[i] == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char('"');
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                error = QStringLiteral("the value of %1 is not closed").arg(key);
                return false;
            }
            // Anything between the closer and the next ";" is skipped.
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
        } else {
            // A plain value runs to the next ";" and is trimmed; "UID=" at the end gives an empty
            // value.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end;
        }
        // Steps over the ";", or past the end.
        ++i;
        if (!key.isEmpty())
            out.push_back({key, value});
    }
    return true;
}

// Wraps the value in braces, doubling each "}", only when it holds ";", a brace or a blank: "My
// Server" becomes "{My Server}", "inv" stays as it is.
QString braced(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(' ')) {
            QString v = value;
            v.replace(QLatin1Char('}'), QStringLiteral("}}"));
            return QLatin1Char('{') + v + QLatin1Char('}');
        }
    }
    return value;
}

bool is(const QString &key, const char *name)
{
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Turns one export value into a query binding; integers that fit 32 bits bind as int, so
// 5000000000 binds as qlonglong.
QVariant boundValue(const TExportValue &v, const TExportColumn &column)
{
    switch (v.Kind) {
    case TExportValue::Integer:
        return v.Int >= INT_MIN && v.Int <= INT_MAX ? QVariant(int(v.Int)) : QVariant(qlonglong(v.Int));
    case TExportValue::Text:
        // As in the SQL file: a NUL cannot be stored in a text column.
        return v.Str.contains(QChar(0)) ? QString(v.Str).remove(QChar(0)) : v.Str;
    case TExportValue::DateTime:
        return v.Time;
    default:
        // Any other kind binds as a null of the column's type: a positive Size means text, 0 means
        // integer, a negative one a date and time.
        return QVariant(QMetaType(column.Size > 0 ? QMetaType::QString
                                  : column.Size == 0 ? QMetaType::Int
                                                     : QMetaType::QDateTime));
    }
}

// The pieces of a connection string as written, split at the ";" that are
// not inside braces or quotes, each with its key.
struct TRawPiece {
    QString Key;
    QString Text;
};

// Unlike parseAttributes, it keeps each piece's text exactly as written (braces, quotes and
// doubled closers included), so pieces that are not changed can be joined back unchanged.
std::vector<TRawPiece> rawPieces(const QString &text)
{
    std::vector<TRawPiece> pieces;
    QString piece;
    QChar close;
    bool inValue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!close.isNull()) {
            // Inside a braced or quoted value, a doubled closer is copied as both characters and
            // does not end the value.
            if (c == close && i + 1 < text.size() && text[i + 1] == close) {
                piece += c;
                piece += text[++i];
                continue;
            }
            if (c == close)
                close = QChar();
        } else if (c == QLatin1Char(';')) {
            pieces.push_back({piece.section(QLatin1Char('='), 0, 0).trimmed(), piece});
            piece.clear();
            inValue = false;
            continue;
        } else if (c == QLatin1Char('=') && !inValue) {
            inValue = true;
            piece += c;
            // A value may open with a brace or a quote after blanks.
            qsizetype j = i + 1;
            while (j < text.size() && text[j] == QLatin1Char(' '))
                piece += text[j++];
            if (j < text.size() && (text[j] == QLatin1Char('{') || text[j] == QLatin1Char('"'))) {
                close = text[j] == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char('"');
                piece += text[j++];
            }
            i = j - 1;
            continue;
        }
        piece += c;
    }
    // A trailing blank piece is not kept, so "a=b;" gives one piece.
    if (!piece.trimmed().isEmpty())
        pieces.push_back({piece.section(QLatin1Char('='), 0, 0).trimmed(), piece});
    return pieces;
}

// Set through SetExportBusy; while it is true, ScheduledExportTick starts nothing.
bool g_exportBusy = false;
// The daily export run without a window; kept for the next day.
std::unique_ptr<TDatabaseExport> g_automatic;

// Rows per hand-over and per transaction.
constexpr size_t kChunkRows = 2000;

} // namespace

namespace InventoryDatabaseUnit {

// Example: "Provider=MSDASQL.1;Persist Security Info=False;Data Source=Inv;User ID=sa" becomes
// "Inv;UID=sa". An empty result always comes with an error.
QString NormalizeConnectionString(const QString &text, QString &error)
{
    std::vector<TAttribute> raw;
    if (!parseAttributes(text, raw, error))
        return {};
    std::vector<TAttribute> attrs;
    for (TAttribute &a : raw) {
        // Only the ODBC provider is accepted; the Provider key itself is dropped.
        if (is(a.Key, "Provider")) {
            if (!a.Value.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)) {
                error = QStringLiteral("the provider \"%1\" is not ODBC").arg(a.Value);
                return {};
            }
            continue;
        }
        if (is(a.Key, "Persist Security Info"))
            continue;
        // Its inner attributes are added in this attribute's place, in order.
        if (is(a.Key, "Extended Properties")) {
            if (!parseAttributes(a.Value, attrs, error))
                return {};
            continue;
        }
        static const std::pair<const char *, const char *> renamed[] = {
            {"Data Source", "DSN"}, {"User ID", "UID"}, {"Password", "PWD"}, {"Initial Catalog", "DATABASE"}};
        for (const auto &[from, to] : renamed) {
            if (is(a.Key, from))
                a.Key = QLatin1String(to);
        }
        attrs.push_back(a);
    }
    const auto find = [&attrs](const char *key) -> TAttribute * {
        for (TAttribute &a : attrs) {
            if (is(a.Key, key))
                return &a;
        }
        return nullptr;
    };
    const TAttribute *driver = find("DRIVER");
    // Any driver name containing "sqlite", in any letter case, counts.
    const bool sqlite = driver && driver->Value.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
    QStringList parts;
    QString first;
    if (driver || find("SERVER")) {
        // Passed as is, but SQLite's driver ends a path at ";" and takes no
        // braces, so such a path cannot be given to it at all.
        for (const TAttribute &a : attrs) {
            if (sqlite && is(a.Key, "Database")) {
                if (a.Value.contains(QLatin1Char(';')) || a.Value.contains(QLatin1Char('{')) ||
                    a.Value.contains(QLatin1Char('}'))) {
                    error = QStringLiteral("a SQLite database path cannot hold \";\" or braces");
                    return {};
                }
                parts << a.Key + QLatin1Char('=') + a.Value;
            } else {
                parts << a.Key + QLatin1Char('=') + braced(a.Value);
            }
        }
    } else if (TAttribute *name = find("FILEDSN") ? find("FILEDSN") : find("DSN")) {
        // The driver manager's layer puts "DSN=" or "FILEDSN=" back itself.
        first = braced(name->Value);
        for (const TAttribute &a : attrs) {
            if (&a != name)
                parts << a.Key + QLatin1Char('=') + braced(a.Value);
        }
        // The data-source name goes first and has no key.
        parts.prepend(first);
        // A FILEDSN name may hold ".dsn"; a DSN name may not.
        if (is(name->Key, "DSN") && first.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
            error = QStringLiteral("a data-source name ending in \".dsn\" would be read as a file");
            return {};
        }
    } else {
        error = QStringLiteral("the connection names no driver, server or data source");
        return {};
    }
    const QString result = parts.join(QLatin1Char(';'));
    // Qt's ODBC driver takes any connection text holding ".dsn" as a file data source, so outside
    // FILEDSN such text is refused.
    if (!find("FILEDSN") && result.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
        error = QStringLiteral("\".dsn\" in the connection would make it a file data source");
        return {};
    }
    return result;
}

// Drops every PWD or Password piece, its value going into `password` (the last one wins; left
// untouched when there is none). All other pieces are kept as written.
QString WithoutPassword(const QString &connectionString, QString &password)
{
    QStringList kept;
    for (const TRawPiece &p : rawPieces(connectionString)) {
        if (is(p.Key, "PWD") || is(p.Key, "Password")) {
            std::vector<TAttribute> a;
            QString error;
            if (parseAttributes(p.Text, a, error) && !a.empty())
                password = a.front().Value;
            continue;
        }
        // A password inside Extended Properties is taken out too, and the rest is quoted again
        // with doubled quotes. It is kept unchanged when nothing was taken out.
        if (is(p.Key, "Extended Properties")) {
            std::vector<TAttribute> a;
            QString error;
            if (parseAttributes(p.Text, a, error) && !a.empty()) {
                const QString inner = WithoutPassword(a.front().Value, password);
                if (inner != a.front().Value) {
                    QString quoted = inner;
                    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                    kept << p.Key + QStringLiteral("=\"") + quoted + QLatin1Char('"');
                    continue;
                }
            }
        }
        kept << p.Text;
    }
    return kept.join(QLatin1Char(';'));
}

// Example: "Driver=X" with "p}w" gives "Driver=X;PWD={p}}w}", which WithoutPassword reads back as
// "p}w".
QString WithPassword(const QString &connectionString, const QString &password)
{
    if (password.isEmpty())
        return connectionString;
    QString v = password;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    QString s = connectionString;
    if (!s.isEmpty() && !s.endsWith(QLatin1Char(';')))
        s += QLatin1Char(';');
    return s + QStringLiteral("PWD={") + v + QLatin1Char('}');
}

QString DefaultConnectionString()
{
    return SQLiteConnectionString(ProgramFolder() + QStringLiteral("Inventory.db"));
}

QString SQLiteConnectionString(const QString &file)
{
    // The driver takes the path as it stands (no braces); a path it cannot
    // take is refused when the connection opens.
    return QStringLiteral("Driver=SQLite3;Database=") + file + QStringLiteral(";SyncPragma=NORMAL;JournalMode=WAL");
}

QString ServerConnectionString(const QString &server, int port, const QString &database, const QString &user,
                               const QString &password)
{
    // The driver name holds a blank, so it is written braced.
    QStringList parts{QStringLiteral("Driver={PostgreSQL Unicode}"), QStringLiteral("Server=") + braced(server),
                      QStringLiteral("Port=") + QString::number(port), QStringLiteral("Database=") + braced(database),
                      QStringLiteral("Uid=") + braced(user)};
    return WithPassword(parts.join(QLatin1Char(';')), password);
}

// Fields that are not found stay at their defaults; a string that does not parse gives default
// fields only.
TConnectionFields ConnectionFields(const QString &connectionString)
{
    TConnectionFields f;
    std::vector<TAttribute> attrs;
    QString error;
    if (!parseAttributes(connectionString, attrs, error))
        return f;
    // Older provider strings keep the ODBC part inside Extended Properties.
    std::vector<TAttribute> inner;
    // The inner attributes are appended last, so they win over outer ones of the same key.
    for (const TAttribute &a : attrs) {
        if (is(a.Key, "Extended Properties"))
            parseAttributes(a.Value, inner, error);
    }
    attrs.insert(attrs.end(), inner.begin(), inner.end());
    QString driver;
    for (const TAttribute &a : attrs) {
        if (is(a.Key, "Driver"))
            driver = a.Value;
        else if (is(a.Key, "DSN") || is(a.Key, "Data Source"))
            f.DataSource = a.Value;
        else if (is(a.Key, "Database"))
            f.Database = a.Value;
        else if (is(a.Key, "Server"))
            f.Server = a.Value;
        else if (is(a.Key, "Port"))
            f.Port = a.Value.toInt();
        else if (is(a.Key, "Uid"))
            f.User = a.Value;
    }
    // Only the SQLite3 and PostgreSQL Unicode drivers set Kind; for SQLite, Database holds the
    // file path and moves to File.
    if (driver.compare(QLatin1String("SQLite3"), Qt::CaseInsensitive) == 0) {
        f.Kind = TConnectionFields::SQLite;
        f.File = f.Database;
        f.Database.clear();
    } else if (driver.compare(QLatin1String("PostgreSQL Unicode"), Qt::CaseInsensitive) == 0) {
        f.Kind = TConnectionFields::PostgreSQL;
    }
    f.Driver = driver;
    return f;
}

// Each ";" ends a command, wherever it stands; pieces that are empty after TrimCtl are dropped.
QStringList ScriptCommands(const QString &script)
{
    QStringList pieces;
    SplitStr(script, QLatin1Char(';'), pieces);
    QStringList commands;
    for (const QString &p : pieces) {
        const QString c = TrimCtl(p);
        if (!c.isEmpty())
            commands << c;
    }
    return commands;
}

// True for a command that starts with "drop " in any letter case, once its leading "--" lines are
// skipped; write ignores such a command when it fails. A "--" line with no line end after it gives
// false.
bool MayFail(const QString &command)
{
    // Comment lines the administrator put before a drop do not make it
    // another command.
    QStringView rest(command);
    while (rest.startsWith(QLatin1String("--"))) {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        if (end < 0)
            return false;
        rest = rest.mid(end + 1);
    }
    return rest.left(5).toString().toLower() == QLatin1String("drop ");
}

// Due once per calendar day: the export must be on, a connection set and LastDate not empty;
// LastDate is compared in the DateToStrYMD form.
bool DailyExportDue(const TInventoryOptions &options, const QDate &today)
{
    return options.bADODatabase && !options.LastDate.isEmpty() && !options.ConnectionString.isEmpty() &&
           DateToStrYMD(today) != options.LastDate;
}

// True when today's export was taken on, even if it failed at once.
bool ScheduledExportTick()
{
    TInventoryOptions &o = InventoryConfigUnit::Options();
    const QDate today = Now().date();
    if (IsClosing() || g_exportBusy || AutomaticExportRunning() || !DailyExportDue(o, today))
        return false;
    // The day is recorded and saved before anything starts, so a failed export is not tried again
    // that day.
    o.LastDate = DateToStrYMD(today);
    InventoryConfigUnit::SaveInventoryConfig();
    // When the window has joined the handler, it runs the export; otherwise a windowless run is
    // used.
    if (InventoryDatabaseUnit::AutomaticExportHandler) {
        InventoryDatabaseUnit::AutomaticExportHandler();
        return true;
    }
    QString script, error;
    if (!InventoryExportUnit::LoadSQLTemplate(script, error)) {
        AddError(error);
        return true;
    }
    // Every stored record is loaded first, so the export sees the whole store.
    InventoryDataUnit::LoadInventoryDatas();
    // The run object is made and connected once, then kept for later days.
    if (!g_automatic) {
        g_automatic = std::make_unique<TDatabaseExport>();
        QObject::connect(g_automatic.get(), &TDatabaseExport::Finished, [](bool, const QString &message) {
            if (!message.isEmpty())
                AddError(message);
        });
    }
    g_automatic->Start(o.ConnectionString, script);
    return true;
}

TJoin<void()> AutomaticExportHandler{"InventoryDatabaseUnit::AutomaticExportHandler", TJoinBy::Window};

void SetExportBusy(bool busy)
{
    g_exportBusy = busy;
}

bool AutomaticExportRunning()
{
    return g_automatic && g_automatic->Running();
}

// Destroying the run stops its writer and waits for its thread.
void StopAutomaticExport()
{
    g_automatic.reset();
}

} // namespace InventoryDatabaseUnit

// ------------------------------------------------------------------ the run

TDatabaseExport::TDatabaseExport(QObject *parent) : QObject(parent) {}

// The writer uses this object, so it is stopped and its thread joined before the object goes.
TDatabaseExport::~TDatabaseExport()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

// False, and nothing changes, while a run is under way.
bool TDatabaseExport::Start(const QString &connectionString, const QString &scriptText)
{
    if (running_)
        return false;
    // The thread of a run that has finished is joined before a new one starts.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    // Kept until finish, so no record goes from memory while the row sources count on it.
    keep_ = std::make_unique<InventoryDataUnit::TKeepAllRecords>();
    stop_ = false;
    fed_ = false;
    table_ = -1;
    source_.reset();
    // Emptied and opened again, since Stop closes the queue.
    chunks_.TakeAll();
    chunks_.Reopen();
    // The writer opens the connection and runs the script while feed fills the first chunks here.
    thread_ = std::thread(&TDatabaseExport::write, this, connectionString, scriptText);
    feed();
    return true;
}

// After this, the writer's take returns false, whatever the queue gives.
void TDatabaseExport::Stop()
{
    stop_ = true;
    chunks_.Close();
}

// Keeps two chunks waiting for the writer.
void TDatabaseExport::feed()
{
    // Runs on the main thread, where the row sources read the store.
    const int tables = int(InventoryExportUnit::Tables().size());
    for (;;) {
        if (chunks_.Size() >= 2 || fed_ || stop_ || !running_)
            return;
        TChunk chunk;
        // With no row source, the next table starts, and its first chunk is marked First.
        if (!source_) {
            if (++table_ >= tables) {
                fed_ = true;
                return;
            }
            source_ = std::make_unique<InventoryExportUnit::TRowSource>(table_, TExportTarget::Database);
            chunk.First = true;
        }
        chunk.Table = table_;
        chunk.Count = source_->Count();
        // Done is the count of this table's rows handed over so far. Example: with 4500 rows,
        // chunks end at 2000, 4000 and 4500, the last being Last.
        source_->Next(chunk.Rows, kChunkRows);
        chunk.Done = source_->Done();
        // A table with no rows gives one empty chunk that is both First and Last, so the writer
        // still checks its table.
        chunk.Last = chunk.Done >= chunk.Count;
        if (chunk.Last)
            source_.reset();
        chunks_.Push(std::move(chunk));
    }
}

// Writer thread. Each chunk taken asks the main thread's event loop to feed again.
bool TDatabaseExport::take(TChunk &chunk)
{
    if (!chunks_.Take(chunk) || stop_)
        return false;
    QMetaObject::invokeMethod(this, [this] { feed(); }, Qt::QueuedConnection);
    return true;
}

// Runs on its own thread; ok is set only when every table has been written whole.
void TDatabaseExport::write(QString connectionString, QString scriptText)
{
    using namespace InventoryDatabaseUnit;
    // A connection name from the object's address keeps two runs from sharing one Qt connection.
    const QString name = QStringLiteral("quorvel-export-%1").arg(quintptr(this));
    bool ok = false;
    QString message;
    // Rows the database refused, per table, with the first reason.
    std::map<int, std::pair<int, QString>> refused;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        QString error;
        const QString normalized = NormalizeConnectionString(connectionString, error);
        if (normalized.isEmpty()) {
            message = Fmt(Msg(QStringLiteral("UnableToOpenDatabase")), error);
        } else {
            db.setDatabaseName(normalized);
            // A server that does not answer must not hold the export for ever.
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=120"));
            if (!db.open())
                message = Fmt(Msg(QStringLiteral("UnableToOpenDatabase")), db.lastError().text());
        }
        // Runs the script, then writes every chunk. It ends false when stopped or failing, with
        // message empty when only stopped.
        const auto run = [&]() -> bool {
            for (const QString &command : ScriptCommands(scriptText)) {
                if (stop_)
                    return false;
                QSqlQuery q(db);
                // A failing drop does not end the run; any other failing command does.
                if (!q.exec(command) && !MayFail(command)) {
                    message = Fmt(Msg(QStringLiteral("UnableToExecuteSQLCommand")), command, q.lastError().text());
                    return false;
                }
            }
            const auto &tables = InventoryExportUnit::Tables();
            std::unique_ptr<QSqlQuery> insert;
            TChunk chunk;
            while (take(chunk)) {
                const TExportTableDef &def = tables[size_t(chunk.Table)];
                const QString tableName = QLatin1String(def.Name);
                if (chunk.First) {
                    // The query that matches no row fetches the table's columns without reading
                    // data; every export column must be among them.
                    QSqlQuery probe(db);
                    QString reason;
                    if (!probe.exec(QStringLiteral("SELECT * FROM ") + tableName + QStringLiteral(" WHERE 1=0")))
                        reason = probe.lastError().text();
                    QStringList columns, marks;
                    for (const TExportColumn &c : def.Columns) {
                        if (reason.isEmpty() && probe.record().indexOf(QLatin1String(c.Name)) < 0)
                            reason = QStringLiteral("the table has no column ") + QLatin1String(c.Name);
                        columns << QLatin1String(c.Name);
                        marks << QStringLiteral("?");
                    }
                    // One prepared INSERT per table, binding by position in the order of
                    // def.Columns.
                    insert = std::make_unique<QSqlQuery>(db);
                    if (reason.isEmpty() &&
                        !insert->prepare(QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") +
                                         columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                         marks.join(QStringLiteral(", ")) + QLatin1Char(')')))
                        reason = insert->lastError().text();
                    if (!reason.isEmpty()) {
                        message = Fmt(Msg(QStringLiteral("UnableToOpenTable")), tableName, reason);
                        return false;
                    }
                    // The table's row count goes to the main thread as TableStarted.
                    const int table = chunk.Table, count = chunk.Count;
                    QMetaObject::invokeMethod(this, [this, table, count] { emit TableStarted(table, count); },
                                              Qt::QueuedConnection);
                }
                const auto post = [&](const TExportRow &row) {
                    for (size_t k = 0; k < row.size(); ++k)
                        insert->bindValue(int(k), boundValue(row[k], def.Columns[k]));
                    return insert->exec();
                };
                // A chunk goes in one transaction; when a row of it is
                // refused, the chunk is written again row by row so that
                // only the refused rows are lost.
                const bool inTransaction = db.transaction();
                // Without a transaction, each refused row is counted as it comes; within one, the
                // first refusal stops the batch.
                size_t written = 0;
                bool failed = false;
                for (; written < chunk.Rows.size(); ++written) {
                    if (stop_)
                        break;
                    if (!post(chunk.Rows[written])) {
                        if (inTransaction) {
                            failed = true;
                            break;
                        }
                        // Per table, the count of refused rows and the first reason given.
                        auto &entry = refused[chunk.Table];
                        if (entry.first++ == 0)
                            entry.second = insert->lastError().text();
                    }
                }
                // A batch the database will not commit is written row by
                // row as well, so that its rows are not lost unseen.
                if (inTransaction && !failed && !db.commit())
                    failed = !stop_;
                // The batch is undone and written again row by row, each row on its own, so only
                // the rows refused are lost.
                if (failed && inTransaction) {
                    db.rollback();
                    for (const TExportRow &row : chunk.Rows) {
                        if (stop_)
                            return false;
                        if (!post(row)) {
                            auto &entry = refused[chunk.Table];
                            if (entry.first++ == 0)
                                entry.second = insert->lastError().text();
                        }
                    }
                }
                if (stop_)
                    return false;
                const int table = chunk.Table, done = chunk.Done;
                QMetaObject::invokeMethod(this, [this, table, done] { emit Progress(table, done); },
                                          Qt::QueuedConnection);
                // The last chunk of the last table ends the run successfully.
                if (chunk.Last) {
                    insert.reset();
                    if (chunk.Table + 1 == int(tables.size()))
                        return true;
                }
            }
            // The queue gave nothing more or the run was stopped before the last table was done.
            return false;
        };
        if (db.isOpen()) {
            ok = run();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Refused rows are reported only when the run got to its end, one "<table>: <count> (<first
    // reason>)" line per table.
    if (ok && !refused.empty()) {
        QStringList lines;
        for (const auto &[table, entry] : refused)
            lines << QStringLiteral("%1: %2 (%3)")
                         .arg(QLatin1String(InventoryExportUnit::Tables()[size_t(table)].Name))
                         .arg(entry.first)
                         .arg(entry.second);
        message = Fmt(Msg(QStringLiteral("ExportRowsRejected")), lines.join(QStringLiteral("\r\n")));
    }
    // The end is handed to the main thread; this thread then returns.
    QMetaObject::invokeMethod(this, [this, ok, message] { finish(ok, message); }, Qt::QueuedConnection);
}

// Main thread. The join waits only for write to return after it queued this call.
void TDatabaseExport::finish(bool ok, const QString &message)
{
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    // Records may again leave memory.
    keep_.reset();
    emit Finished(ok, message);
}
