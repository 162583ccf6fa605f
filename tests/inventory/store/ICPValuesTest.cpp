/*
 * Tests for the user-defined field types. They cover list items stored as "[id]text" lines, how a
 * value is shown for each field type, and lining values up with their definitions. They also cover
 * file filters, texts that can be opened, saving and loading a definition through TMyIniFile,
 * range clamping, and deep copies. The editor helper builds a bare definition of a given ID and
 * type.
 */
#include "ICPValuesUnit.h"
#include "MyIniFileUnit.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TICPEditor> editor(int id, quint8 type)
{
    auto e = std::make_unique<TICPEditor>();
    e->ID = id;
    e->Type = type;
    return e;
}

TEST(ICPValuesTest, ListLinesReadBack)
{
    TListRecords list;
    // A line is kept only if it starts with "[", holds a nonzero integer id and then "]". Negative
    // ids are allowed, the text may be empty or contain "]", and anything before the "[" rejects
    // the line. That keeps 4 of the 10 lines, and ToStringList writes them back unchanged.
    list.FromStringList({QStringLiteral("[12]"), QStringLiteral("[7]Office 2"), QStringLiteral("[0]zero"),
                         QStringLiteral("[abc]x"), QStringLiteral("x[1]y"), QStringLiteral("[]5]z"),
                         QStringLiteral("[3"), QStringLiteral(""), QStringLiteral("[-4]minus"),
                         QStringLiteral("[8]a]b")});
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("[12]"), QStringLiteral("[7]Office 2"),
                                                QStringLiteral("[-4]minus"), QStringLiteral("[8]a]b")}));
    EXPECT_EQ(list.Get(0)->Text, QString());
    // GetItemIndexByID gives the item's position in the list, or -1 when no item has that id.
    EXPECT_EQ(list.GetItemIndexByID(7), 1);
    EXPECT_EQ(list.GetItemIndexByID(9), -1);

    // Reading replaces what was there.
    list.FromStringList({QStringLiteral("[1]one")});
    EXPECT_EQ(list.Count(), 1);
}

// GetAsStr shows a list value as the text of the item with that id. Integer text that does not
// fully parse shows as 0. A real takes a comma as the decimal mark and shows two decimals, or
// Precision decimals, with thousands separators. A date shows as short month/day/year. Text, file
// and the unknown type 9 show the stored text as is.
TEST(ICPValuesTest, ValuesAsShown)
{
    TICPEditors group;
    TICPEditor *list = group.Add(editor(1, icpList));
    list->List.FromStringList({QStringLiteral("[5]Director"), QStringLiteral("[6]Manager")});
    group.Add(editor(2, icpInteger));
    group.Add(editor(3, icpReal));
    TICPEditor *real3 = group.Add(editor(4, icpReal));
    real3->Precision = 3;
    group.Add(editor(5, icpDate));
    group.Add(editor(6, icpText));
    group.Add(editor(7, icpFile));
    group.Add(editor(8, 9));

    struct Row {
        int editorID;
        const char *value;
        const char *shown;
    };
    const Row rows[] = {
        {1, "6", "Manager"},
        // An entry removed from the definition shows as nothing.
        {1, "7", ""},
        {1, "x", ""},
        {2, "42", "42"},
        {2, "4x", "0"},
        {3, "abc", "0.00"},
        {3, "12.5", "12.50"},
        {3, "1,5", "1.50"},
        {3, "-3.25", "-3.25"},
        {3, "1234.5", "1,234.50"},
        {4, "2", "2.000"},
        {5, "", ""},
        {5, "2021-06-30", "6/30/21"},
        {6, "two\r\nlines", "two\r\nlines"},
        {7, "/srv/manual.pdf", "/srv/manual.pdf"},
        {8, "kept", "kept"},
    };
    for (const Row &r : rows) {
        TICPValue v;
        v.Editor = group.FindByID(r.editorID);
        v.Value = QString::fromUtf8(r.value);
        EXPECT_EQ(v.GetAsStr(), QString::fromUtf8(r.shown)) << r.editorID << " " << r.value;
    }

    TICPValue text;
    text.Editor = group.FindByID(6);
    text.Value = QStringLiteral("a\r\nb\nc");
    // GetAsLine joins the lines with single spaces, whether they end in CRLF or LF; FillList gives
    // the same lines one per entry.
    EXPECT_EQ(text.GetAsLine(), QStringLiteral("a b c"));
    QStringList lines;
    text.FillList(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// Synchronize leaves one value per definition, in definition order, each with its Editor pointer
// set. The value for ID 99, which has no definition, is dropped, and ID 3 gets a new empty value.
TEST(ICPValuesTest, SynchronizeAlignsValuesWithDefinitions)
{
    TICPEditors group;
    group.Add(editor(1, icpString));
    group.Add(editor(2, icpString));
    group.Add(editor(3, icpString));

    TICPValues values;
    const auto add = [&values](int id, const char *value) {
        auto v = std::make_unique<TICPValue>();
        v->EditorID = id;
        v->Value = QLatin1String(value);
        values.Add(std::move(v));
    };
    add(99, "gone");
    add(2, "two");
    add(1, "one");
    values.Synchronize(group);

    ASSERT_EQ(values.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values.Get(i)->EditorID, i + 1);
        EXPECT_EQ(values.Get(i)->Editor, group.Get(i));
    }
    EXPECT_EQ(values.Get(0)->Value, QStringLiteral("one"));
    EXPECT_EQ(values.Get(2)->Value, QString());
}

// Field 1 gets three values in the order first, second, third, and field 2 gets "other". For
// example, "", "", "z" keeps "z", while "a", "b", "" keeps "a".
TEST(ICPValuesTest, TwoValuesOfOneFieldBecomeOne)
{
    // The first value that says something is kept.
    struct Row {
        const char *first, *second, *third, *kept;
    };
    for (const Row &r : {Row{"", "x", "", "x"}, Row{"a", "b", "", "a"}, Row{"a", "", "", "a"},
                         Row{"", "", "", ""}, Row{"", "", "z", "z"}}) {
        TICPEditors group;
        group.Add(editor(1, icpString));
        group.Add(editor(2, icpString));
        TICPValues values;
        for (const char *text : {r.first, "other", r.second, r.third}) {
            auto v = std::make_unique<TICPValue>();
            // The text "other" goes to field 2 and every other text to field 1.
            v->EditorID = QLatin1String(text) == QLatin1String("other") ? 2 : 1;
            v->Value = QLatin1String(text);
            values.Add(std::move(v));
        }
        values.Synchronize(group);
        ASSERT_EQ(values.Count(), 2);
        EXPECT_EQ(values.Get(0)->Value, QLatin1String(r.kept)) << r.first << "|" << r.second << "|" << r.third;
        EXPECT_EQ(values.Get(1)->Value, QStringLiteral("other"));
    }
}

// Each line "Description (patterns)" turns into "Description (patterns)|patterns|". Lines are
// joined in order. A line with no description, blank patterns or an unmatched bracket yields an
// empty filter.
TEST(ICPValuesTest, FileDialogFilter)
{
    struct Row {
        const char *text, *filter;
    };
    const Row rows[] = {
        {"Text Files (*.txt)", "Text Files (*.txt)|*.txt|"},
        {"Web Page (*.htm; *.html)\r\nAll Files (*.*)", "Web Page (*.htm; *.html)|*.htm; *.html|All Files (*.*)|*.*|"},
        {"No brackets", ""},
        {"(*.txt)", ""},
        {"Empty ( )", ""},
        {"Open (*.txt", ""},
        {"Closed *.txt)", ""},
        {"", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ICPValuesUnit::MyStrToFilter(QLatin1String(r.text)), QLatin1String(r.filter)) << r.text;
}

TEST(ICPValuesTest, OpenableTexts)
{
    struct Row {
        const char *text;
        bool open;
    };
    for (const Row &r : {Row{"http://example.org", true}, Row{"www.example.org", true}, Row{"kim@example.org", true},
                         Row{"/srv/file.pdf", false}, Row{"plain", false}})
        EXPECT_EQ(ICPValuesUnit::CanOpen(QLatin1String(r.text)), r.open) << r.text;
}

// Every definition writes the section name plus its index, then ID, Caption and Type. Only the key
// its type uses is added, even though all of List, Height, Precision and Filter are set here.
TEST(ICPValuesTest, DefinitionWritesOnlyTheKeyOfItsType)
{
    struct Row {
        quint8 type;
        const char *extra;
    };
    const Row rows[] = {
        {icpString, ""},
        {icpList, " [List]\r\n  Count=1\r\n  Item0=[9]Office\r\n"},
        {icpText, " Height=4\r\n"},
        {icpInteger, ""},
        {icpReal, " Precision=3\r\n"},
        {icpDate, ""},
        {icpFile, " Filter=PDF (*.pdf)\r\n"},
        {icpPicture, ""},
    };
    for (const Row &r : rows) {
        auto e = editor(8, r.type);
        e->Caption = QStringLiteral("Field");
        e->List.FromStringList({QStringLiteral("[9]Office")});
        e->Height = 4;
        e->Precision = 3;
        e->Filter = QStringLiteral("PDF (*.pdf)");
        TMyIniFile ini(QStringLiteral("unused.ini"));
        e->Save(ini, QStringLiteral("ICPUsers"), 2);
        const QString expected = QStringLiteral("[ICPUsers2]\r\n ID=8\r\n Caption=Field\r\n Type=") +
                                 QString::number(r.type) + QStringLiteral("\r\n") + QLatin1String(r.extra);
        EXPECT_EQ(ini.SaveToText(), expected) << int(r.type);

        // Read back into a definition with other values, only the written
        // keys change.
        TICPEditor back;
        ASSERT_TRUE(ini.OpenSection(QStringLiteral("ICPUsers2")));
        back.Load(ini);
        EXPECT_EQ(back.ID, 8);
        EXPECT_EQ(back.Type, r.type);
        // A fresh definition is loaded here. Height comes back 4 only where a Height key was
        // written, and otherwise holds the 3 a fresh definition starts with.
        EXPECT_EQ(back.Height, r.type == icpText ? 4 : 3);
        EXPECT_EQ(back.List.Count(), r.type == icpList ? 1 : 0);
    }
}

// A file field whose filter the user cleared keeps it cleared: with no key
// at all the next start would read the six default filters.
TEST(ICPValuesTest, ClearedFilterStaysClearedAcrossASave)
{
    // The two-line filter with CRLF also comes back unchanged after SaveToText and LoadFromText.
    for (const QString &filter : {QString(), QStringLiteral("PDF (*.pdf)\r\nText (*.txt)")}) {
        auto e = editor(8, icpFile);
        e->Filter = filter;
        TMyIniFile ini(QStringLiteral("unused.ini"));
        e->Save(ini, QStringLiteral("ICPComputers"), 0);
        TMyIniFile back(QStringLiteral("unused.ini"));
        back.LoadFromText(ini.SaveToText());
        ASSERT_TRUE(back.OpenSection(QStringLiteral("ICPComputers0")));
        TICPEditor read;
        read.Load(back);
        EXPECT_EQ(read.Filter, filter);
    }
}

TEST(ICPValuesTest, StoredSizesAreKeptInTheDialogsRanges)
{
    struct Row {
        const char *stored;
        int height, precision;
    };
    // Height is clamped to 1..100 and Precision to 1..10, so 0 and -3 become 1, and 101 and
    // 1000000000 become the upper bound.
    for (const Row &r : {Row{"5", 5, 5}, Row{"0", 1, 1}, Row{"-3", 1, 1}, Row{"101", 100, 10},
                         Row{"1000000000", 100, 10}}) {
        TMyIniFile ini(QStringLiteral("unused.ini"));
        ini.LoadFromText(QStringLiteral("[E]\n Height=%1\n Precision=%1\n").arg(QLatin1String(r.stored)));
        ASSERT_TRUE(ini.OpenSection(QStringLiteral("E")));
        TICPEditor e;
        e.Load(ini);
        EXPECT_EQ(e.Height, r.height) << r.stored;
        EXPECT_EQ(e.Precision, r.precision) << r.stored;
    }
}

TEST(ICPValuesTest, CopiesAreDeep)
{
    TICPEditors journal;
    journal.Name = QStringLiteral("Repair");
    TICPEditor *field = journal.Add(editor(4, icpList));
    field->List.FromStringList({QStringLiteral("[5]a")});
    // NewCopy copies ID and Name and builds new editors with their own list items. Changing the
    // copy's item text leaves the original's "a" as it was, and FindByID on the copy returns the
    // copy's own editor.
    const std::unique_ptr<TICPEditors> copy = journal.NewCopy();
    EXPECT_EQ(copy->ID, journal.ID);
    EXPECT_EQ(copy->Name, journal.Name);
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_NE(copy->Get(0), field);
    copy->Get(0)->List.Get(0)->Text = QStringLiteral("changed");
    EXPECT_EQ(field->List.Get(0)->Text, QStringLiteral("a"));
    EXPECT_EQ(copy->FindByID(4), copy->Get(0));
}

} // namespace
