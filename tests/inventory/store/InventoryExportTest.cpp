// The inventory as SQL rows: the SQL file against hand-written files, the
// value rules, and the same rows written into databases over ODBC.
#include "ExportTestFixture.h"

using namespace storetest;
using namespace InventoryExportUnit;

namespace {

using InventoryExportTest = ExportStoreTest;

TEST_F(InventoryExportTest, SQLFileAsWrittenByHand)
{
    // A two-command template, so the golden files hold only these commands and the rows.
    const QString script = QStringLiteral("DROP TABLE A;\r\nCREATE TABLE A (ID INTEGER);\r\n");
    ASSERT_TRUE(putFile(QStringLiteral("Templates/SQL.sql"), script.toUtf8()));
    struct Row {
        int Separator;
        const char *Custom;
        const char *Golden;
    };
    // Separator 0 gives the semicolon file even with "GO" as custom text. 1 uses the custom text,
    // and ";" as custom text gives the same file as 0.
    const Row rows[] = {
        {0, "GO", "Export-semicolon.sql"},
        {1, ";", "Export-semicolon.sql"},
        {1, "GO", "Export-GO.sql"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Golden);
        InventoryConfigUnit::Options().CommandsSeparator = row.Separator;
        InventoryConfigUnit::Options().CustomCommandsSeparator = QLatin1String(row.Custom);
        QString error;
        ASSERT_TRUE(ExportToSQLFile(error)) << error.toStdString();
        // Compared as whole byte strings, so line endings and separators must match the golden
        // file exactly.
        EXPECT_EQ(fileBytes(QStringLiteral("Export.sql")).toStdString(),
                  testutil::readBytes(fixture(QLatin1String(row.Golden))).toStdString());
    }
}

TEST_F(InventoryExportTest, MemorySizeIsANumberOrNothing)
{
    // Number says MemorySize accepts the name. Only a whole non-negative number followed by " Mb"
    // that fits a qint64 is accepted.
    const struct {
        const char *Name;
        bool Number;
        qint64 Size;
    } rows[] = {
        {"512 Mb", true, 512},   {"16384 Mb", true, 16384}, {"abc", false, 0},     {" Mb", false, 0},
        {"Mb", false, 0},        {"", false, 0},            {"-1 Mb", false, 0},   {"1e3 Mb", false, 0},
        {"0); DROP TABLE COMPUTERS; -- Mb", false, 0},      {"99999999999999999999 Mb", false, 0},
    };
    for (const auto &row : rows) {
        // -7 is not a possible result, so an accepted name that leaves size unset would show.
        qint64 size = -7;
        EXPECT_EQ(MemorySize(QLatin1String(row.Name), size), row.Number) << row.Name;
        if (row.Number) {
            EXPECT_EQ(size, row.Size) << row.Name;
        }
    }
}

TEST_F(InventoryExportTest, HistoryFilterAndDatabaseValues)
{
    // With the export filter on, only what passes goes out.
    InventoryConfigUnit::Options().ForExportToSQLFile = true;
    InventoryConfigUnit::Options().HistoryIPAddresses = false;
    std::vector<TExportRow> history;
    // Row set 5 is the history filtered for the SQL file. With IP addresses hidden, one row
    // remains, and its fourth value is "Hardware".
    ForEachRow(5, TExportTarget::SQLFile, [&](const TExportRow &r) { history.push_back(r); });
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0][3].Str, QStringLiteral("Hardware"));

    // The database takes 0 for no department, the speed even when hidden
    // and 0 for a memory size that is no number.
    std::vector<TExportRow> computers;
    // Row set 1 is the COMPUTERS rows for the database: column 10 is the speed 2400, and for the
    // second computer column 1 is the department 0, column 11 the memory size 0 and column 12
    // NULL.
    ForEachRow(1, TExportTarget::Database, [&](const TExportRow &r) { computers.push_back(r); });
    ASSERT_EQ(computers.size(), 2u);
    EXPECT_EQ(computers[0][10].Kind, TExportValue::Integer);
    EXPECT_EQ(computers[0][10].Int, 2400);
    EXPECT_EQ(computers[1][1].Kind, TExportValue::Integer);
    EXPECT_EQ(computers[1][1].Int, 0);
    EXPECT_EQ(computers[1][11].Kind, TExportValue::Integer);
    EXPECT_EQ(computers[1][11].Int, 0);
    EXPECT_EQ(computers[1][12].Kind, TExportValue::Null);
}

TEST_F(InventoryExportTest, MissingTemplateWritesNothing)
{
    QString error;
    // Without Templates/SQL.sql the export fails, names the missing file and writes no Export.sql.
    EXPECT_FALSE(ExportToSQLFile(error));
    EXPECT_TRUE(error.contains(QStringLiteral("SQL.sql"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Export.sql"))));
}

} // namespace
