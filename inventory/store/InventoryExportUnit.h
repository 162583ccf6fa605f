#pragma once
// The inventory as fifteen tables of rows, for the two exports that hand it
// to a relational database: a file of SQL statements, and rows written
// straight into a database over ODBC (InventoryDatabaseUnit.h). Both take
// the same rows from here, in the same order and with the same running IDs;
// they differ only in a few values (TExportTarget).
//
// Rows are built on the main thread, one table at a time, from the store
// and the inventory settings.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One field of a row.
struct TExportValue {
    enum TKind { Null, Integer, Text, DateTime };
    TKind Kind = Null;
    qint64 Int = 0;
    QString Str;
    QDateTime Time;

    static TExportValue Number(qint64 n) { return {Integer, n, {}, {}}; }
    static TExportValue Of(const QString &s) { return {Text, 0, s, {}}; }
    // NULL for an empty text.
    static TExportValue OrNull(const QString &s) { return s.isEmpty() ? TExportValue() : Of(s); }
    // NULL for a time not known.
    static TExportValue At(const QDateTime &t) { return t.isValid() ? TExportValue{DateTime, 0, {}, t} : TExportValue(); }
};

using TExportRow = std::vector<TExportValue>;

// A column of the schema.
struct TExportColumn {
    const char *Name;
    // Characters at most for a text column; 0 for an integer, -1 for a
    // date-time.
    int Size;
};

struct TExportTableDef {
    const char *Name;
    std::vector<TExportColumn> Columns;
    // How many values each line of an INSERT statement holds, in order.
    std::vector<int> ValueLines;
};

enum class TExportTarget {
    SQLFile,
    // Where the database takes 0 for a computer in no department, a
    // processor speed even when it is not shown, and 0 for a memory size
    // that is not a number.
    Database,
};

namespace InventoryExportUnit {

// The fifteen tables in the order they are filled: DEPARTMENTS, COMPUTERS,
// CLASSES, HARDWARE, SOFTWARE, HISTORY, ADDITIONAL_EDITORS,
// ADDITIONAL_VALUES, USER_EDITORS, USERS, USER_VALUES, JOURNALS,
// JOURNAL_EDITORS, JOURNAL_RECORDS, JOURNAL_VALUES.
const std::vector<TExportTableDef> &Tables();

// The rows of one table, handed out a few items (computers, departments,
// classes, definitions or journals) at a time so that a large store is
// never held twice in memory.
class TRowSource {
public:
    TRowSource(int table, TExportTarget target);
    // Appends the rows of whole items until at least atLeast rows were
    // added or the items ran out; false when there was nothing left.
    bool Next(std::vector<TExportRow> &rows, size_t atLeast);
    // Calls row for every row of the item.
    void Item(int index, const std::function<void(const TExportRow &)> &row);
    // Items done so far, of Count().
    int Done() const { return next_; }
    int Count() const { return count_; }

private:
    int table_;
    TExportTarget target_;
    int count_;
    int next_ = 0;
    // The table's running ID, and the running ID of the users or journal
    // records whose values the table holds.
    qint64 id_ = 1;
    qint64 ownerID_ = 1;
};

// Calls row for every row of the table (an index into Tables()) over the
// records in memory, with that table's running IDs counted from 1. Load
// every record first (InventoryDataUnit::LoadInventoryDatas).
void ForEachRow(int table, TExportTarget target, const std::function<void(const TExportRow &)> &row);
// The number of items of the list that drives the table's outer loop
// (computers, departments, classes, definitions or journals): the measure
// of progress.
int OuterCount(int table);

// "8192 Mb" → 8192: the first memory device's name without its unit (the
// last three characters); false when that is not a whole number.
bool MemorySize(const QString &deviceName, qint64 &size);

// One statement: "INSERT INTO T (A, B) VALUES (", then the value lines,
// each indented by two blanks and ending in "," but the last, which ends in
// ")" + separator. Texts through SQLQuote, times as the settings say.
QStringList InsertStatement(const TExportTableDef &table, const TExportRow &row, const QString &separator);

// The whole SQL file for the settings as they stand: the table-creation
// script (templateText, its ";" replaced by a custom separator), then every
// row of every table, each statement after an empty line.
QStringList SQLFileLines(const QString &templateText);

// "<program folder>/Templates/SQL.sql".
QString SQLTemplateFileName();
// Its text; false with the reason (a translated message) when it cannot be
// read.
bool LoadSQLTemplate(QString &text, QString &error);

// Loads every record and writes the SQL file the settings name, through a
// temporary file. False with the reason (a translated message) when the
// template cannot be read or the file cannot be written.
bool ExportToSQLFile(QString &error);

} // namespace InventoryExportUnit
