/*
 * Turns the loaded records and the inventory settings into the rows of the fifteen export tables,
 * and those rows into INSERT statements for the SQL file. TRowSource walks the outer list of one
 * table (departments, device classes, definitions, journals, or the computers of the store) item
 * by item, and Item expands one item into its rows while counting the running IDs in id_ and
 * ownerID_. Items must therefore be visited from index 0 upward, as ForEachRow does in one pass
 * and Next does in chunks, and always on the main thread. SQLFileLines puts the table-creation
 * script first and then every table's statements; ExportToSQLFile loads every record before
 * building them.
 */
#include "InventoryExportUnit.h"
#include "DebugUnit.h"

#include "DeviceClassUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyStrUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"

#include <QFile>

#include <algorithm>

namespace {

using V = TExportValue;

// Table numbers as used by TRowSource and OuterCount; the order must stay the same as the entries
// of Tables(), since both are indexed with the same int.
enum TTable {
    tDepartments,
    tComputers,
    tClasses,
    tHardware,
    tSoftware,
    tHistory,
    tAdditionalEditors,
    tAdditionalValues,
    tUserEditors,
    tUsers,
    tUserValues,
    tJournals,
    tJournalEditors,
    tJournalRecords,
    tJournalValues,
};

// Size codes for TExportColumn::Size in the schema below: 0 marks an integer column, -1 a
// date-time column, any positive number the length of a text column.
constexpr int Int = 0;
constexpr int Time = -1;

TInventoryDatas &datas()
{
    return InventoryDataUnit::InventoryDatas();
}

// Each line of each value, in order.
void forEachValueLine(const TICPValues &values, const std::function<void(const TICPValue &, const QString &)> &line)
{
    for (const TICPValue *v : values) {
        QStringList lines;
        v->FillList(lines);
        for (const QString &l : lines)
            line(*v, l);
    }
}

// One COMPUTERS row, its values in the column order of Tables(). Memory is read from the first
// device of the first non-empty "Memory" class, and the loop stops there. For the SQL file a name
// that is not a number leaves NULL; for the database size keeps its 0, because MemorySize returns
// false without setting it. A department ID of 0 likewise gives NULL in the file and 0 in the
// database. Disk values are divided by 1024 twice, so 10737418240 becomes 10240.
void computerRow(const TInventoryData &d, TExportTarget target, const std::function<void(const TExportRow &)> &row)
{
    const TInventory &inv = *d.Inventory;
    const bool db = target == TExportTarget::Database;
    const int department = InventoryConfigUnit::Departments().GetSQL_ID(inv.HostName);
    V memory;
    const TDeviceClass *memoryClass = DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"));
    for (const auto &c : inv.DeviceClasses) {
        if (c->DeviceClass != memoryClass || c->Devices.isEmpty())
            continue;
        qint64 size = 0;
        if (InventoryExportUnit::MemorySize(c->Devices.first(), size) || db)
            memory = V::Number(size);
        break;
    }
    row({V::Of(inv.HostName), department || db ? V::Number(department) : V(), V::Of(inv.UserName),
         V::Of(inv.IPAddresses), V::Of(inv.MACAddresses), V::Of(inv.WindowsName), V::Of(inv.WindowsSP),
         V::Number(qint64(inv.GetDiskTotal() / 1024 / 1024)), V::Number(qint64(inv.GetDiskFree() / 1024 / 1024)),
         inv.HasProcessor ? V::Number(inv.Count) : V(),
         inv.HasProcessor && (inv.ShowSpeed || db) ? V::Number(inv.Speed) : V(), memory, V::At(d.CollectionTime)});
}

// Rows of HISTORY for one computer; id is shared with the other computers so that IDs keep running
// across the whole table. With ForExportToSQLFile set, the CanDisplay marks are refreshed first
// (hence the const_cast) and hidden collections and events are skipped.
void historyRows(const TInventoryData &d, qint64 &id, const std::function<void(const TExportRow &)> &row)
{
    TInvHistory &history = const_cast<TInvHistory &>(d.History);
    const bool filtered = InventoryConfigUnit::Options().ForExportToSQLFile;
    if (filtered)
        history.UpdateCanDisplay();
    for (const TInvEvents *collection : history) {
        if (filtered && !collection->CanDisplay)
            continue;
        for (const TInvEvent *e : *collection) {
            if (filtered && !e->CanDisplay)
                continue;
            V classKey;
            // CLASS_NAME is filled only for hardware events whose class is still known; every
            // other event gets NULL there.
            if (e->SourceType == istHardware) {
                if (const TDeviceClass *c = DeviceClassUnit::FindDeviceClass(e->HardwareClass))
                    classKey = V::Of(c->Key);
            }
            row({V::Number(id++), V::Of(d.HostName()), V::At(collection->Time), V::Of(SourceTypeToStr(e->SourceType)),
                 classKey, V::OrNull(e->OldValue), V::OrNull(e->NewValue)});
        }
    }
}

// An integer is written bare and a text through SQLQuote. A time is formatted with the custom
// format when DateTimeFormat is 1. Null and any other kind give NULL.
QString sqlValue(const V &v)
{
    switch (v.Kind) {
    case V::Integer:
        return QString::number(v.Int);
    case V::Text:
        return SQLQuote(v.Str);
    case V::DateTime: {
        const TInventoryOptions &o = InventoryConfigUnit::Options();
        return FormatDateTimeQuoted(o.DateTimeFormat == 1, o.CustomDateTimeFormat, v.Time);
    }
    default:
        return QStringLiteral("NULL");
    }
}

} // namespace

namespace InventoryExportUnit {

const std::vector<TExportTableDef> &Tables()
{
    // Built once on first call. The numbers in ValueLines add up to the column count of each
    // table: DEPARTMENTS puts both values on one line, COMPUTERS each of its 13 values on its own
    // line, SOFTWARE {2, 1, 1, 1, 1} its 6 values on five lines.
    static const std::vector<TExportTableDef> tables = {
        {"DEPARTMENTS", {{"ID", Int}, {"DEPARTMENT_NAME", 64}}, {2}},
        {"COMPUTERS",
         {{"COMPUTER_NAME", 64},
          {"DEPARTMENT_ID", Int},
          {"USER_NAME", 128},
          {"IP_ADDRESSES", 128},
          {"MAC_ADDRESSES", 128},
          {"WINDOWS_NAME", 128},
          {"WINDOWS_SP", 64},
          {"DISK_TOTAL", Int},
          {"DISK_FREE", Int},
          {"PROCESSOR_COUNT", Int},
          {"PROCESSOR_SPEED", Int},
          {"MEMORY_SIZE", Int},
          {"COLLECT_TIME", Time}},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"CLASSES", {{"CLASS_NAME", 16}, {"CLASS_COMMENT", 128}}, {2}},
        {"HARDWARE", {{"ID", Int}, {"COMPUTER_NAME", 64}, {"CLASS_NAME", 16}, {"HARDWARE_NAME", 128}}, {4}},
        {"SOFTWARE",
         {{"ID", Int}, {"COMPUTER_NAME", 64}, {"SOFTWARE_NAME", 128}, {"VERSION", 128}, {"DEVELOPER", 128},
          {"HOME_PAGE", 128}},
         {2, 1, 1, 1, 1}},
        {"HISTORY",
         {{"ID", Int}, {"COMPUTER_NAME", 64}, {"EVENT_TIME", Time}, {"SOURCE_TYPE", 8}, {"CLASS_NAME", 16},
          {"OLD_VALUE", 128}, {"NEW_VALUE", 128}},
         {2, 1, 1, 1, 1, 1}},
        {"ADDITIONAL_EDITORS", {{"ID", Int}, {"EDITOR_NAME", 128}}, {1, 1}},
        {"ADDITIONAL_VALUES", {{"ID", Int}, {"COMPUTER_NAME", 64}, {"EDITOR_ID", Int}, {"CUR_VALUE", 128}}, {3, 1}},
        {"USER_EDITORS", {{"ID", Int}, {"EDITOR_NAME", 128}}, {1, 1}},
        {"USERS", {{"ID", Int}, {"COMPUTER_NAME", 64}, {"USER_NAME", 128}}, {2, 1}},
        {"USER_VALUES",
         {{"ID", Int}, {"COMPUTER_NAME", 64}, {"EDITOR_ID", Int}, {"USER_ID", Int}, {"CUR_VALUE", 128}},
         {4, 1}},
        {"JOURNALS", {{"ID", Int}, {"JOURNAL_NAME", 128}}, {1, 1}},
        {"JOURNAL_EDITORS", {{"ID", Int}, {"JOURNAL_ID", Int}, {"EDITOR_NAME", 128}}, {2, 1}},
        {"JOURNAL_RECORDS", {{"ID", Int}, {"COMPUTER_NAME", 64}, {"JOURNAL_ID", Int}, {"RECORD_NAME", 128}}, {3, 1}},
        {"JOURNAL_VALUES",
         {{"ID", Int}, {"COMPUTER_NAME", 64}, {"JOURNAL_ID", Int}, {"RECORD_ID", Int}, {"EDITOR_ID", Int},
          {"CUR_VALUE", 128}},
         {5, 1}},
    };
    return tables;
}

// count_ is fixed here from the store as it is now; Next compares it again with the current count
// on every call.
TRowSource::TRowSource(int table, TExportTarget target) : table_(table), target_(target), count_(OuterCount(table)) {}

bool TRowSource::Next(std::vector<TExportRow> &rows, size_t atLeast)
{
    // Once next_ has reached count_, further calls add nothing and report that the table is done.
    if (next_ >= count_)
        return false;
    // Between two calls the store may have lost a record (a computer
    // united with another): what is no longer there ends the table.
    const int present = std::min(count_, OuterCount(table_));
    // Only whole items are added, so the result can go past the wanted number: with no rows yet,
    // atLeast 100 and items of 60 rows each, two items are taken and 120 rows come back.
    const size_t wanted = rows.size() + atLeast;
    while (next_ < present && rows.size() < wanted)
        Item(next_++, [&rows](const TExportRow &r) { rows.push_back(r); });
    // When the store has shrunk, next_ jumps to count_, so Done() shows the table complete and the
    // next call returns false.
    if (next_ >= present)
        next_ = count_;
    return true;
}

void TRowSource::Item(int index, const std::function<void(const TExportRow &)> &row)
{
    AssertMainThread();
    // The tables whose outer list is a settings list or the device classes get no record; for them
    // d stays null and is not used.
    const TInventoryData *d = table_ == tDepartments || table_ == tClasses || table_ == tAdditionalEditors ||
                                      table_ == tUserEditors || table_ == tJournals || table_ == tJournalEditors
                                  ? nullptr
                                  : datas().Get(index);
    qint64 &id = id_;
    switch (table_) {
    case tDepartments:
        // A department's ID is its position in the list, counted from 1.
        row({V::Number(index + 1), V::Of(InventoryConfigUnit::Departments().Get(index)->Name)});
        break;
    case tComputers:
        computerRow(*d, target_, row);
        break;
    case tClasses: {
        const TDeviceClass *c = DeviceClassUnit::DeviceClassAt(index);
        row({V::Of(c->Key), V::Of(c->Caption)});
        break;
    }
    case tHardware:
        // One HARDWARE row for each device line of each class that InventoryDataUnit reports for
        // the computer.
        for (const auto &c : InventoryDataUnit::ReportedDevices(*d->Inventory)) {
            for (const QString &device : c.Devices)
                row({V::Number(id++), V::Of(d->HostName()), V::Of(c.DeviceClass->Key), V::Of(device)});
        }
        break;
    case tSoftware:
        for (const TSoftwareRecord &s : d->Inventory->Software)
            row({V::Number(id++), V::Of(d->HostName()), V::Of(s.Name), V::Of(s.Version), V::Of(s.Developer),
                 V::Of(s.HomePage)});
        break;
    case tHistory:
        historyRows(*d, id, row);
        break;
    case tAdditionalEditors:
    case tUserEditors: {
        const TICPEditors &editors = table_ == tAdditionalEditors ? InventoryConfigUnit::ComputerParameters()
                                                                   : InventoryConfigUnit::UserParameters();
        const TICPEditor *e = editors.Get(index);
        row({V::Number(e->ID), V::Of(e->Caption)});
        break;
    }
    case tAdditionalValues:
        forEachValueLine(d->ComputerValues, [&](const TICPValue &v, const QString &line) {
            row({V::Number(id++), V::Of(d->HostName()), V::Number(v.EditorID), V::Of(line)});
        });
        break;
    case tUsers:
        // Each user takes the next USERS ID. USER_VALUES advances ownerID_ once per user in the
        // same order, so both agree as long as the store is unchanged in between.
        for (const TICPValues *user : d->Users)
            row({V::Number(id++), V::Of(d->HostName()), V::Of(user->Name)});
        break;
    case tUserValues:
        // USER_ID: the user's ID as USERS numbers them.
        for (const TICPValues *user : d->Users) {
            forEachValueLine(*user, [&](const TICPValue &v, const QString &line) {
                row({V::Number(id++), V::Of(d->HostName()), V::Number(v.EditorID), V::Number(ownerID_), V::Of(line)});
            });
            // Advanced for a user even when that user has no values, so the count stays in step
            // with the USERS IDs.
            ++ownerID_;
        }
        break;
    case tJournals: {
        const TICPEditors *journal = InventoryConfigUnit::Journals().Get(index);
        row({V::Number(journal->ID), V::Of(journal->Name)});
        break;
    }
    case tJournalEditors: {
        const TICPEditors *journal = InventoryConfigUnit::Journals().Get(index);
        // The editor's own ID is written here, not id_, so JOURNAL_EDITORS has no running ID of
        // its own.
        for (const TICPEditor *e : *journal)
            row({V::Number(e->ID), V::Number(journal->ID), V::Of(e->Caption)});
        break;
    }
    case tJournalRecords:
        // Each record takes the next JOURNAL_RECORDS ID, which JOURNAL_VALUES repeats through
        // ownerID_.
        for (const TICPValues *record : d->Records)
            row({V::Number(id++), V::Of(d->HostName()), V::Number(record->JournalID), V::Of(record->Name)});
        break;
    case tJournalValues:
        // RECORD_ID: the record's ID as JOURNAL_RECORDS numbers them.
        for (const TICPValues *record : d->Records) {
            forEachValueLine(*record, [&](const TICPValue &v, const QString &line) {
                row({V::Number(id++), V::Of(d->HostName()), V::Number(record->JournalID), V::Number(ownerID_),
                     V::Number(v.EditorID), V::Of(line)});
            });
            ++ownerID_;
        }
        break;
    default:
        break;
    }
}

// A fresh source for each call, so the running IDs of the table start again at 1.
void ForEachRow(int table, TExportTarget target, const std::function<void(const TExportRow &)> &row)
{
    TRowSource source(table, target);
    for (int i = 0; i < source.Count(); ++i)
        source.Item(i, row);
}

// Both journal tables are counted by the journals. Every table without its own case, COMPUTERS and
// all the per-computer tables, is counted by the records in the store.
int OuterCount(int table)
{
    switch (table) {
    case tDepartments:
        return InventoryConfigUnit::Departments().Count();
    case tClasses:
        return DeviceClassUnit::DeviceClassCount();
    case tAdditionalEditors:
        return InventoryConfigUnit::ComputerParameters().Count();
    case tUserEditors:
        return InventoryConfigUnit::UserParameters().Count();
    case tJournals:
    case tJournalEditors:
        return InventoryConfigUnit::Journals().Count();
    default:
        return datas().Count();
    }
}

// The last three characters are dropped as the unit, so "8192 Mb" gives "8192". At most 18 digits
// are accepted, which always fits in a qint64; a name of exactly three characters leaves nothing
// and gives false.
bool MemorySize(const QString &deviceName, qint64 &size)
{
    // Only digits: the text is written into SQL unquoted.
    const QString number = deviceName.left(deviceName.size() - 3);
    if (number.isEmpty() || number.size() > 18)
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    size = number.toLongLong();
    return true;
}

// Values are taken from the row in order, ValueLines[l] of them per line; the at < row.size() test
// keeps a short row from being read past its end. The names line always lists every column, so a
// COMPUTERS row gives 13 value lines, the first twelve ending in ",".
QStringList InsertStatement(const TExportTableDef &table, const TExportRow &row, const QString &separator)
{
    QStringList names;
    for (const TExportColumn &c : table.Columns)
        names << QLatin1String(c.Name);
    QStringList lines{QStringLiteral("INSERT INTO ") + QLatin1String(table.Name) + QStringLiteral(" (") +
                      names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")};
    size_t at = 0;
    for (size_t l = 0; l < table.ValueLines.size(); ++l) {
        QStringList values;
        for (int k = 0; k < table.ValueLines[l] && at < row.size(); ++k)
            values << sqlValue(row[at++]);
        const bool last = l + 1 == table.ValueLines.size();
        lines << QStringLiteral("  ") + values.join(QStringLiteral(", ")) +
                     (last ? QStringLiteral(")") + separator : QStringLiteral(","));
    }
    return lines;
}

// The custom separator is used only when CommandsSeparator is 1 and it differs from ";". It is
// prefixed with a line break, so after SplitLines it stands on a line of its own, both in the
// script, where every ";" is replaced, and after each INSERT.
QStringList SQLFileLines(const QString &templateText)
{
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    QString separator = QStringLiteral(";");
    QString script = templateText;
    if (o.CommandsSeparator == 1 && o.CustomCommandsSeparator != separator) {
        separator = QStringLiteral("\r\n") + o.CustomCommandsSeparator;
        script.replace(QLatin1Char(';'), separator);
    }
    QStringList lines = SplitLines(script);
    // Tables are written in the order of Tables(), each through ForEachRow, so every statement
    // goes after an empty line and its running IDs start at 1.
    for (int t = 0; t < int(Tables().size()); ++t) {
        ForEachRow(t, TExportTarget::SQLFile, [&](const TExportRow &row) {
            lines << QString();
            lines << InsertStatement(Tables()[size_t(t)], row, separator);
        });
    }
    return lines;
}

QString SQLTemplateFileName()
{
    return ExpandProgramPath(QStringLiteral("Templates\\SQL.sql"));
}

bool LoadSQLTemplate(QString &text, QString &error)
{
    // The path is built by ExpandProgramPath from the program folder and the relative name
    // "Templates\SQL.sql".
    QFile templateFile(SQLTemplateFileName());
    if (!templateFile.open(QIODevice::ReadOnly)) {
        error = Fmt(Msg(QStringLiteral("UnableToOpenTemplate")), SQLTemplateFileName());
        return false;
    }
    // The bytes are turned into text by TextCodecUnit::DecodeText before use.
    text = TextCodecUnit::DecodeText(templateFile.readAll());
    return true;
}

bool ExportToSQLFile(QString &error)
{
    Trace("IEU.ETSFExportToSQLFile");
    QString templateText;
    // The template is read first, so a missing template ends the export before any record is
    // loaded.
    if (!LoadSQLTemplate(templateText, error))
        return false;
    InventoryDataUnit::LoadInventoryDatas();
    const QString target = InventoryConfigUnit::Options().SQLFileName;
    const QStringList lines = SQLFileLines(templateText);
    // Lines are joined with CRLF, a final CRLF added, and the text saved as UTF-8 through
    // SaveBytesAtomically.
    if (!SaveBytesAtomically(target, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8())) {
        error = Fmt(Msg(QStringLiteral("UnableToSave")), target);
        return false;
    }
    return true;
}

} // namespace InventoryExportUnit
