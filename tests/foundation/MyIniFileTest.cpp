#include "ScriptedUiHost.h"
#include "MyIniFileUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "TextCodecUnit.h"
#include "UiHost.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>

using testutil::fixture;
using testutil::readBytes;
using testutil::writeBytes;

namespace {

QStringList sectionNames(const TMyIniFile &ini)
{
    QStringList names;
    for (const auto &s : ini.Sections())
        names << s->Name;
    return names;
}

TMyIniFile fromText(const QString &text)
{
    TMyIniFile ini(QString{});
    ini.LoadFromText(text);
    return ini;
}

// Every writer once, sections added out of order, defaults left out.
void writeSample(TMyIniFile &ini)
{
    ini.AddSection("b");
    ini.WriteString("Key", "one");
    ini.WriteString("Key", "two");
    ini.WriteText("Notes", "first\r\nsecond");
    ini.WriteText("Single", "one line");
    ini.WriteText("Nothing", "");

    ini.AddSection("A");
    ini.WriteColor("Named", clRed);
    ini.WriteColor("System", clBtnFace);
    ini.WriteColor("Other", 0x00123456);
    ini.WriteColor("High", TColor(0x80000005u));
    FontSpec font;
    font.name = "Arial";
    font.size = 10;
    font.styles = fsBold | fsItalic;
    font.colour = clBlack;
    font.charset = 1;
    ini.WriteFont("Font", font);
    ini.WritePoint("Pos", QPoint(-5, 12));
    ini.WriteIntegerDef("Skipped", 3, 3);
    ini.WriteIntegerDef("Width", 7, 3);
    ini.WriteBoolDef("Off", false, false);
    ini.WriteBoolDef("On", true, false);
    ini.WriteStringDef("Same", "x", "x");
    ini.WriteStringDef("Case", "X", "x");

    ini.AddSection("c");
    ini.WriteInteger("N", -42);
    ini.WriteBool("B", false);
}

} // namespace

TEST(MyIniFile, WritersRenderTheGoldenFileAndItRoundTripsByteForByte)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.ini");
    const QString second = dir.filePath("second.ini");
    const QByteArray golden = readBytes(fixture("foundation/ini_writers.ini"));
    ASSERT_FALSE(golden.isEmpty());

    TMyIniFile out(first);
    writeSample(out);
    EXPECT_EQ(sectionNames(out), QStringList({"A", "b", "c"}));
    ASSERT_TRUE(out.Save());
    EXPECT_EQ(readBytes(first), golden);

    TMyIniFile in(first);
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.LoadState(), TMyIniFile::TLoadState::Loaded);
    in.FileName = second;
    ASSERT_TRUE(in.Save());
    EXPECT_EQ(readBytes(second), golden);

    // And the values come back as written.
    ASSERT_TRUE(in.OpenSection("B"));
    EXPECT_EQ(in.ReadString("key", "?"), "one");
    EXPECT_EQ(in.ReadText("Notes", "?"), "first\r\nsecond");
    EXPECT_EQ(in.ReadText("Single", "?"), "one line");
    EXPECT_EQ(in.ReadText("Nothing", "dflt"), "dflt");
    ASSERT_TRUE(in.OpenSection("a"));
    EXPECT_EQ(in.ReadColor("Named", clNone), clRed);
    EXPECT_EQ(in.ReadColor("System", clNone), clBtnFace);
    EXPECT_EQ(in.ReadColor("High", clNone), TColor(0x80000005u));
    FontSpec font;
    in.ReadFont("Font", font);
    EXPECT_EQ(FontToStr(font), "Arial,10,BI,0,clBlack,1");
    QPoint p;
    in.ReadPoint("Pos", p);
    EXPECT_EQ(p, QPoint(-5, 12));
    EXPECT_EQ(in.ReadInteger("Skipped", 3), 3);
    EXPECT_EQ(in.ReadInteger("Width", 3), 7);
    EXPECT_FALSE(in.ReadBool("Off", false));
    EXPECT_TRUE(in.ReadBool("On", false));
}

// The file's bytes are made without the whole text in UTF-16 first; they
// must be what encoding that text gives, whatever the characters: ASCII,
// accented and CJK letters, pairs of surrogates, and lone surrogates at
// either end of a key, a value or a name (which must not pair up with a
// neighbour across the "=" or a line end).
TEST(MyIniFile, SavedBytesAreTheTextInUtf8)
{
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    const QString pair = QString(high) + low;
    TMyIniFile ini(QStringLiteral("unused.ini"));
    ini.AddSection(QStringLiteral("plain"));
    ini.WriteString(QStringLiteral("k"), QStringLiteral("v"));
    ini.WriteInteger(QStringLiteral("n"), -12);
    ini.AddSection(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1") + pair);
    ini.WriteString(QString::fromUtf8("cl\xc3\xa9") + high, QString(low) + QStringLiteral("x") + pair);
    ini.WriteString(QStringLiteral("end") + high, QString(high));
    ini.WriteString(QStringLiteral("a"), QString(low));
    ini.AddSection(QString(low) + QStringLiteral("z"));
    ini.WriteString(QStringLiteral("k"), pair + pair + QStringLiteral(" "));
    const QString text = ini.SaveToText();
    ASSERT_TRUE(text.contains(pair));
    EXPECT_EQ(ini.SaveToUtf8(), text.toUtf8());

    TMyIniFile empty(QStringLiteral("unused.ini"));
    EXPECT_EQ(empty.SaveToUtf8(), QByteArray());
}

TEST(MyIniFile, MessyInputIsParsedByTheLineRules)
{
    // BOM, LF/CR/CR LF ends, an indented first header, a tab-indented
    // header, "k = v ", two "=", blank, short, empty-key and "[]" lines.
    TMyIniFile ini(fixture("foundation/ini_messy.ini"));
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.SaveToText().toUtf8(), readBytes(fixture("foundation/ini_messy_render.ini")));

    ASSERT_TRUE(ini.OpenSection("tabbed"));
    EXPECT_EQ(ini.ReadString("k", "?"), " v");
    EXPECT_EQ(ini.ReadString("a", "?"), "b=c");
    const TSubSection *sub = ini.Current->FindSubSection("SUB");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->ReadInteger("deep", 0), 1);
    EXPECT_EQ(sub->ReadString("after", "?"), "3");
}

TEST(MyIniFile, LegacyCodePageFileReadsAsText)
{
    TMyIniFile ini(fixture("foundation/ini_cp1252.ini"));
    ASSERT_TRUE(ini.Load());
    ASSERT_TRUE(ini.OpenSection(QString::fromUtf8("CAFÉ")));
    EXPECT_EQ(ini.ReadString("Street", "?"), QString::fromUtf8("Straße 5"));
    EXPECT_EQ(ini.ReadString("Price", "?"), QString::fromUtf8("€ 12"));
    EXPECT_EQ(ini.ReadString("Quote", "?"), QString::fromUtf8("“ok”"));
    // Written back as UTF-8 without a BOM.
    EXPECT_EQ(ini.SaveToText().toUtf8(),
              QByteArray("[Caf\xC3\xA9]\r\n Street=Stra\xC3\x9F" "e 5\r\n Price=\xE2\x82\xAC 12\r\n"
                         " Quote=\xE2\x80\x9Cok\xE2\x80\x9D\r\n"));
}

TEST(TextCodec, OneDecoderForEveryInput)
{
    struct Case {
        QByteArray bytes;
        QByteArray page;
        QString text;
    } cases[] = {
        {"\xEF\xBB\xBF" "abc", "windows-1252", "abc"},
        {"\xEF\xBB\xBF", "windows-1252", ""},
        {"\xC3\xA9t\xC3\xA9", "windows-1252", QString::fromUtf8("été")},
        {"\xE9t\xE9", "windows-1252", QString::fromUtf8("été")},
        {"caf\xE9", "windows-1252", QString::fromUtf8("café")},
        {"\xC0\xC1", "windows-1251", QString::fromUtf8("АБ")},
        // A BOM in front of legacy bytes goes too.
        {"\xEF\xBB\xBF\x80", "windows-1252", QString::fromUtf8("€")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextCodecUnit::DecodeText(c.bytes, c.page), c.text) << c.bytes.toHex().constData();

    EXPECT_EQ(TextCodecUnit::LegacyCodePage(), "windows-1252");
    EXPECT_FALSE(TextCodecUnit::SetLegacyCodePage("no-such-page"));
    ASSERT_TRUE(TextCodecUnit::SetLegacyCodePage("KOI8-R"));
    EXPECT_EQ(TextCodecUnit::DecodeText("\xE1"), QString::fromUtf8("А"));
    ASSERT_TRUE(TextCodecUnit::SetLegacyCodePage("windows-1252"));
}

TEST(MyIniFile, SectionsStaySortedIgnoringCaseWithTiesInOrder)
{
    TMyIniFile ini(QString{});
    for (const char *name : {"Zeta", "Ébc", "DeviceA", "Device_1", "x", "X"})
        ini.AddSection(QString::fromUtf8(name))->Entries.push_back({"from", QString::fromUtf8(name)});
    EXPECT_EQ(sectionNames(ini), QStringList({"Device_1", "DeviceA", "x", "X", "Zeta", QString::fromUtf8("Ébc")}));

    // Lookups ignore case; of two equal names the first is found.
    ASSERT_TRUE(ini.OpenSection("DEVICEA"));
    EXPECT_EQ(ini.Current->Name, "DeviceA");
    EXPECT_EQ(ini.FindSection("X")->Name, "x");
    EXPECT_EQ(ini.FindSection("nope"), nullptr);
    EXPECT_FALSE(ini.OpenSection("nope"));
    EXPECT_EQ(ini.Current, nullptr);

    // Parsed sections merge into the held ones in the same order.
    ini.LoadFromText("[a]\r\n[y]\r\n[X]\r\n");
    EXPECT_EQ(sectionNames(ini),
              QStringList({"a", "Device_1", "DeviceA", "x", "X", "X", "y", "Zeta", QString::fromUtf8("Ébc")}));

    // Erasing leaves Current alone unless Current was the one freed.
    ini.OpenSection("zeta");
    EXPECT_TRUE(ini.EraseSection("devicea"));
    EXPECT_EQ(ini.Current->Name, "Zeta");
    EXPECT_TRUE(ini.EraseSection("Zeta"));
    EXPECT_EQ(ini.Current, nullptr);
    EXPECT_FALSE(ini.EraseSection("Zeta"));
    // A replaced section is re-added and current.
    ini.EraseSection("a");
    TSection *a = ini.AddSection("a");
    EXPECT_EQ(ini.Current, a);
}

// A renamed section takes its place in the order, so that every lookup,
// erasing included, still finds every section; equal names keep the order
// they had, as reading the saved text back would give them.
TEST(MyIniFile, RenamedSectionsKeepTheOrderValid)
{
    TMyIniFile ini = fromText("[Maps/a.map]\r\n k=1\r\n[Maps0.map]\r\n k=2\r\n[b]\r\n k=3\r\n[c]\r\n k=4\r\n"
                              "[B]\r\n k=5\r\n");
    ASSERT_EQ(sectionNames(ini), QStringList({"b", "B", "c", "Maps/a.map", "Maps0.map"}));
    // "\\" sorts after "0" where "/" sorts before it.
    ini.RenameSection(ini.FindSection("Maps/a.map"), "Maps\\a.map");
    ini.RenameSection(ini.FindSection("c"), "b");
    EXPECT_EQ(sectionNames(ini), QStringList({"b", "B", "b", "Maps0.map", "Maps\\a.map"}));
    EXPECT_EQ(ini.SaveToText(), "[b]\r\n k=3\r\n[B]\r\n k=5\r\n[b]\r\n k=4\r\n[Maps0.map]\r\n k=2\r\n"
                                "[Maps\\a.map]\r\n k=1\r\n");
    for (const char *name : {"Maps\\a.map", "maps0.MAP", "b"}) {
        ASSERT_NE(ini.FindSection(name), nullptr) << name;
        EXPECT_EQ(ini.FindSection(name)->Name.compare(QString::fromLatin1(name), Qt::CaseInsensitive), 0);
    }
    // Current stays on the renamed section; line breaks never enter a name.
    ASSERT_TRUE(ini.OpenSection("Maps0.map"));
    TSection *current = ini.Current;
    ini.RenameSection(current, "A\r\n[Lock]");
    EXPECT_EQ(ini.Current, current);
    EXPECT_EQ(current->Name, "A  [Lock]");
    // Erasing by the front name empties the file.
    while (!ini.Sections().empty())
        ASSERT_TRUE(ini.EraseSection(ini.Sections().front()->Name));
}

// Reading every key of a list by position falls back to an index for the
// keys not found in their place, with the answers of the plain search: the
// first key equal ignoring case.
TEST(MyIniFile, KeyReaderAnswersAsTheSearchDoes)
{
    TMyIniFile ini = fromText("[S]\r\n a=1\r\n B=2\r\n b=3\r\n A=4\r\n \xC3\x9F=5\r\n ss=6\r\n "
                              "\xC3\x84=7\r\n");
    ASSERT_TRUE(ini.OpenSection("S"));
    const TKeyReader reader(*ini.Current);
    const struct {
        const char *key;
        int position;
    } cases[] = {{"a", 0}, {"A", 0}, {"A", 3}, {"a", 3}, {"b", 1}, {"b", 2}, {"B", 2}, {"\xC3\x9F", 4},
                 {"SS", 4}, {"ss", 4}, {"\xC3\xA4", 6}, {"\xC3\x84", -1}, {"none", 0}, {"a", 99}, {"b", -5}};
    for (const auto &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        SCOPED_TRACE(c.key + std::to_string(c.position));
        EXPECT_EQ(reader.ReadStringAt(key, c.position), ini.Current->ReadStringAt(key, c.position));
    }
    EXPECT_EQ(reader.ReadStringAt("A", 0), "1");
    EXPECT_EQ(reader.ReadStringAt("A", 3), "4");
    EXPECT_EQ(reader.ReadStringAt("b", 2), "3");
    EXPECT_EQ(reader.ReadStringAt("b", 1), "2"); // another case there: the first equal
    EXPECT_EQ(reader.ReadStringAt("SS", 4), "6");

    // Lists written in another order, with keys in other letter cases and
    // repeated: each item is the first of its key.
    TMyIniFile lists = fromText("[D]\r\n [Hint]\r\n  Count=4\r\n  Item3=d\r\n  ITEM1=b\r\n  Item0=a\r\n"
                                "  item1=x\r\n  Item2=c\r\n  Item3=y\r\n");
    ASSERT_TRUE(lists.OpenSection("D"));
    QStringList items;
    ASSERT_TRUE(lists.ReadStrings("Hint", items));
    EXPECT_EQ(items, QStringList({"a", "b", "c", "d"}));
}

// File names keep "ftp://" passwords enciphered in the text; older files
// with passwords in the clear read the same.
TEST(MyIniFile, FileNamesStoreFtpPasswordsEnciphered)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(home.path());
    TMyIniFile ini(QString{});
    ini.AddSection("S");
    ini.WriteFileName("Remote", "ftp://u:s3cret@h/x.map");
    ini.WriteFileName("Local", "Maps\\x.map");
    const QString text = ini.SaveToText();
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_TRUE(text.contains(" Remote=ftp://u:{enc}")) << text.toStdString();
    EXPECT_TRUE(text.contains(" Local=Maps\\x.map\r\n"));

    TMyIniFile back = fromText(text + " Old=ftp://u:s3cret@h/y.map\r\n");
    ASSERT_TRUE(back.OpenSection("S"));
    EXPECT_EQ(back.ReadFileName("Remote", "?"), "ftp://u:s3cret@h/x.map");
    EXPECT_EQ(back.ReadFileName("Local", "?"), "Maps\\x.map");
    EXPECT_EQ(back.ReadFileName("Old", "?"), "ftp://u:s3cret@h/y.map");
    EXPECT_EQ(back.ReadFileName("Missing", "ftp://d:ef@h"), "ftp://d:ef@h");
    SetProgramFolder(oldFolder);
}

TEST(MyIniFile, SectionOrderIsQtsCaseInsensitiveOrderForAnyName)
{
    // ASCII letters next to the characters between the two cases, names that
    // are prefixes of others, and characters whose folding leaves ASCII:
    // long s and the Kelvin sign fold to "s" and "k", a surrogate pair, a
    // lone surrogate, a NUL inside a name.
    QStringList names;
    for (char16_t c = 1; c < 0x80; ++c) {
        if (c == '\r' || c == '\n') // a name keeps no line break
            continue;
        // nor blanks and controls at its ends: those stand inside a name
        const QString one{QChar(c)};
        names << (TrimCtl(one).isEmpty() ? "_" + one + "_" : one);
    }
    names << "Device" << "device" << "DEVICE1" << "Device10" << "Device2" << "Device_1" << "DeviceA"
          << QString::fromUtf8("ſa") << QString::fromUtf8("Sa") << QString::fromUtf8("\u212Ab") << "kb"
          << "KB" << QString::fromUtf8("é") << QString::fromUtf8("É") << "E" << QString::fromUtf8("ß")
          << QString::fromUtf8("x\U0001D538") << (QStringLiteral("x") + QChar(0xD835)) << "xz"
          << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "a";
    // Added in a scrambled order, half before a lookup and half after it,
    // so sections already in order and sections added later merge.
    QStringList scrambled = names;
    for (qsizetype i = 0; i < scrambled.size(); ++i)
        scrambled.swapItemsAt(i, (i * 7919) % scrambled.size());

    TMyIniFile ini(QString{});
    const qsizetype half = scrambled.size() / 2;
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        ini.AddSection(scrambled[i])->Entries.push_back({"added", QString::number(i)});
        if (i == half) {
            EXPECT_NE(ini.FindSection(scrambled[0]), nullptr);
        }
    }

    QStringList expected = scrambled;
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(sectionNames(ini), expected);
    // Each name finds the first section that is equal to it ignoring case.
    for (const QString &name : names) {
        const auto first = std::find_if(expected.begin(), expected.end(), [&](const QString &e) {
            return QString::compare(e, name, Qt::CaseInsensitive) == 0;
        });
        const TSection *found = ini.FindSection(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        EXPECT_EQ(found->Name, *first);
    }
}

TEST(MyIniFile, ManySectionsAddedOutOfOrderAreFoundWhileBuilding)
{
    // The way a map is written: thousands of numbered sections whose names
    // do not come in order, and lookups between additions.
    TMyIniFile ini(QString{});
    for (int i = 0; i < 3000; ++i) {
        ini.AddSection(QStringLiteral("Device") + QString::number(i));
        ini.WriteInteger("ID", i);
        if (i % 500 == 499) {
            ASSERT_TRUE(ini.OpenSection(QStringLiteral("device") + QString::number(i / 2)));
            EXPECT_EQ(ini.ReadInteger("ID", -1), i / 2);
            ini.AddSection(QStringLiteral("Device") + QString::number(i / 2));
            ini.WriteInteger("Again", i / 2);
        }
    }
    ini.AddSection("Appearance");
    const auto &sections = ini.Sections();
    ASSERT_EQ(sections.size(), 3007u);
    EXPECT_EQ(sections.front()->Name, "Appearance");
    EXPECT_EQ(sections[1]->Name, "Device0");
    EXPECT_EQ(sections[2]->Name, "Device1");
    EXPECT_EQ(sections[3]->Name, "Device10");
    EXPECT_EQ(sections.back()->Name, "Device999");
    // Of two equal names the one added first is found, the later one follows it.
    ASSERT_TRUE(ini.OpenSection("Device1249"));
    EXPECT_EQ(ini.ReadInteger("ID", -1), 1249);
    const auto at = std::find_if(sections.begin(), sections.end(),
                                 [&ini](const auto &s) { return s.get() == ini.Current; });
    ASSERT_NE(at + 1, sections.end());
    EXPECT_EQ((*(at + 1))->Name, "Device1249");
    EXPECT_EQ((*(at + 1))->ReadInteger("Again", -1), 1249);
}

TEST(MyIniFile, NormalizeGivesWhatReadingTheTextBackGives)
{
    struct Case {
        const char *what;
        std::function<void(TMyIniFile &)> build;
        QString text; // SaveToText() after Normalize()
    };
    const auto entry = [](TMyIniFile &ini, const QString &key, const QString &value) {
        ini.Current->Entries.push_back({key, value});
    };
    const Case cases[] = {
        {"clean data stays",
         [](TMyIniFile &ini) {
             ini.AddSection("S");
             ini.WriteString("k", " v");
             ini.WriteString("e", "");
             ini.WriteString("t", QStringLiteral("x") + QChar(31));
             ini.WriteText("L", "one\r\ntwo");
         },
         QStringLiteral("[S]\r\n k= v\r\n e=\r\n t=x\x1f\r\n [L]\r\n  Count=2\r\n  Item0=one\r\n  Item1=two\r\n")},
        {"blanks and controls at a value's end go",
         [](TMyIniFile &ini) {
             ini.AddSection("S");
             ini.WriteString("Name", "Router \t");
             ini.WriteString("Blank", "   ");
             ini.WriteText("Hint", "first  \r\nsecond\x01");
         },
         "[S]\r\n Name=Router\r\n Blank=\r\n [Hint]\r\n  Count=2\r\n  Item0=first\r\n  Item1=second\r\n"},
        {"a padded key loses its padding, an empty key its line",
         [&entry](TMyIniFile &ini) {
             ini.AddSection("S");
             entry(ini, " k\t", "1");
             entry(ini, "", "2");
             entry(ini, " ", "3");
             ini.WriteString("z", "4 ");
         },
         "[S]\r\n k=1\r\n z=4\r\n"},
        {"an \"=\" in a key moves into the value",
         [](TMyIniFile &ini) {
             ini.AddSection("S");
             ini.WriteString("a=b", "c ");
         },
         "[S]\r\n a=b=c\r\n"},
        {"a key line that reads as a section header",
         [](TMyIniFile &ini) {
             ini.AddSection("S");
             ini.WriteString("[a", "b]");
             ini.WriteString("after", "1");
             ini.AddSection("B");
             ini.WriteString("k", "v");
         },
         "[B]\r\n k=v\r\n[S]\r\n [a=b]\r\n  after=1\r\n"},
        {"padded and empty section names",
         [](TMyIniFile &ini) {
             ini.AddSection("b");
             ini.WriteString("k", "1");
             ini.AddSection(" c");
             ini.WriteString("k", "2");
             ini.AddSection("");
             ini.WriteString("k", "3");
             ini.AddSection("a");
             ini.WriteStrings("", {"x"});
             ini.WriteString("k", "4");
         },
         // "[ c]" sorts before "[a]" but reads back as "c". "[]" comes first
         // and its key has no section to go to; the nameless list's lines
         // join the section.
         "[a]\r\n k=4\r\n Count=1\r\n Item0=x\r\n[b]\r\n k=1\r\n[c]\r\n k=2\r\n"},
        {"a line break put straight into an entry",
         [&entry](TMyIniFile &ini) {
             ini.AddSection("S");
             entry(ini, "k", "one\r\n[T]\r\n x=1 ");
         },
         "[S]\r\n k=one\r\n[T]\r\n x=1\r\n"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMyIniFile ini(QString{});
        c.build(ini);
        const QString written = ini.SaveToText();
        ini.Normalize();
        EXPECT_EQ(ini.SaveToText(), c.text);
        EXPECT_EQ(fromText(written).SaveToText(), c.text);
        // Reading the result back changes nothing more.
        EXPECT_EQ(fromText(c.text).SaveToText(), c.text);
        // Streamed to its file section by section: the same bytes.
        TMyIniFile streamed(dir.filePath("streamed.ini"));
        streamed.BeginStream();
        c.build(streamed);
        streamed.Normalize();
        ASSERT_TRUE(streamed.Save());
        EXPECT_EQ(readBytes(dir.filePath("streamed.ini")), c.text.toUtf8());
    }
}

TEST(MyIniFile, StreamedFileHoldsWhatTheSameCallsWithoutStreamingWrite)
{
    // Each build ends in a save; the plain object is the reference.
    struct Case {
        const char *what;
        std::function<void(TMyIniFile &)> build;
    };
    const auto many = [](TMyIniFile &ini, int from, int to) {
        for (int i = from; i < to; ++i) {
            ini.AddSection(QStringLiteral("Device%1").arg(i, 3, 10, QLatin1Char('0')));
            ini.WriteInteger("Left", i);
            ini.WriteString("Name", QStringLiteral("H\u00f6st %1 ").arg(i));
            if (i % 3 == 0)
                ini.WriteText("Hint", "one\r\ntwo ");
        }
    };
    const Case cases[] = {
        {"sections in order, lists among them", [&](TMyIniFile &ini) { many(ini, 0, 40); ini.Save(); }},
        {"a section out of order halfway",
         [&](TMyIniFile &ini) {
             many(ini, 10, 30);
             many(ini, 0, 5);
             many(ini, 30, 35);
             ini.Save();
         }},
        {"a lookup and a change of an earlier section halfway",
         [&](TMyIniFile &ini) {
             many(ini, 0, 20);
             ASSERT_TRUE(ini.OpenSection("device005"));
             ini.WriteString("Late", "1");
             ini.DeleteKey("Left");
             many(ini, 20, 25);
             ini.Save();
         }},
        {"a key deleted from the section being written",
         [&](TMyIniFile &ini) {
             many(ini, 0, 3);
             ini.DeleteKey("Name");
             many(ini, 3, 6);
             ini.Save();
         }},
        {"saved, then more added and saved again",
         [&](TMyIniFile &ini) {
             many(ini, 10, 20);
             ini.Save();
             many(ini, 0, 3);
             many(ini, 20, 22);
             ini.Save();
         }},
        {"a renamed section",
         [&](TMyIniFile &ini) {
             many(ini, 0, 10);
             ini.RenameSection(ini.Current, "A");
             many(ini, 10, 12);
             ini.Save();
         }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMyIniFile plain(dir.filePath("plain.ini"));
        TMyIniFile streamed(dir.filePath("streamed.ini"));
        streamed.BeginStream();
        for (TMyIniFile *ini : {&plain, &streamed}) {
            c.build(*ini);
            ini->Normalize();
            ASSERT_TRUE(ini->Save());
        }
        const QByteArray expected = readBytes(dir.filePath("plain.ini"));
        EXPECT_TRUE(expected.startsWith("[")) << expected.left(40).constData();
        EXPECT_EQ(readBytes(dir.filePath("streamed.ini")), expected);
    }
}

TEST(MyIniFile, ReadingOnDemandGivesWhatLoadGives)
{
    // Keys before any section, sections out of order and twice, lists, an
    // indented header (by a blank; a tab does not count), every kind of line
    // end, a name beyond ASCII, an empty section.
    const QByteArray text = "k=lost\r\n"
                            "[Zeta]\r\n z=26\r\n [List]\r\n  Count=1\r\n  Item0=a\r\n"
                            "[alpha]\n a=1\n  [Sub]\n   s=x \n"
                            "[\xc3\x84rger]\r x=\xe2\x82\xac\r"
                            "[Zeta]\r\n z=second\r\n"
                            "\t[Beta]\r\n b=2\r\n"
                            "[gamma]\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("map.ini");
    ASSERT_TRUE(writeBytes(path, text));
    TMyIniFile whole(path);
    ASSERT_TRUE(whole.Load());
    TMyIniFile onDemand(path);
    ASSERT_TRUE(onDemand.LoadOnDemand());
    EXPECT_EQ(onDemand.LoadState(), TMyIniFile::TLoadState::Loaded);

    const auto &sections = whole.Sections();
    ASSERT_EQ(onDemand.SectionCount(), qsizetype(sections.size()));
    const auto same = [](const TKeyList &a, const TKeyList &b) {
        EXPECT_EQ(a.Name, b.Name);
        ASSERT_EQ(a.Entries.size(), b.Entries.size());
        for (size_t e = 0; e < a.Entries.size(); ++e) {
            EXPECT_EQ(a.Entries[e].Key, b.Entries[e].Key);
            EXPECT_EQ(a.Entries[e].Value, b.Entries[e].Value);
        }
    };
    const auto sameSection = [&same](const TSection &a, const TSection &b) {
        same(a, b);
        ASSERT_EQ(a.SubSections.size(), b.SubSections.size());
        for (size_t s = 0; s < a.SubSections.size(); ++s)
            same(*a.SubSections[s], *b.SubSections[s]);
    };
    // By place, last to first, and by name, each twice.
    for (qsizetype i = qsizetype(sections.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(sections[size_t(i)]->Name.toStdString());
        EXPECT_EQ(onDemand.SectionName(i), sections[size_t(i)]->Name);
        ASSERT_TRUE(onDemand.OpenSectionAt(i));
        sameSection(*onDemand.Current, *sections[size_t(i)]);
        ASSERT_TRUE(onDemand.OpenSection(sections[size_t(i)]->Name.toUpper()));
        ASSERT_TRUE(whole.OpenSection(sections[size_t(i)]->Name.toUpper()));
        sameSection(*onDemand.Current, *whole.Current);
    }
    // An empty section after a full one holds nothing of it.
    ASSERT_TRUE(onDemand.OpenSection("alpha"));
    ASSERT_TRUE(onDemand.OpenSection("gamma"));
    EXPECT_EQ(onDemand.ReadString("a", "none"), "none");
    EXPECT_TRUE(onDemand.Current->SubSections.empty());
    ASSERT_TRUE(onDemand.OpenSection("zeta"));
    EXPECT_EQ(onDemand.ReadString("z", {}), "26");
    QStringList list;
    EXPECT_TRUE(onDemand.ReadStrings("List", list));
    EXPECT_EQ(list, QStringList({"a"}));
    EXPECT_FALSE(onDemand.OpenSection("Delta"));
    EXPECT_EQ(onDemand.Current, nullptr);
    EXPECT_FALSE(onDemand.OpenSectionAt(onDemand.SectionCount()));

    // Anything else first reads the whole text; the section open stays so.
    ASSERT_TRUE(onDemand.OpenSection("alpha"));
    ASSERT_EQ(onDemand.Sections().size(), sections.size());
    ASSERT_NE(onDemand.Current, nullptr);
    EXPECT_EQ(onDemand.Current, onDemand.FindSection("ALPHA"));
    EXPECT_EQ(onDemand.ReadString("a", {}), "1");
    EXPECT_EQ(onDemand.SaveToText(), whole.SaveToText());
}

TEST(MyIniFile, ReadingOnDemandDecodesAndFailsAsLoad)
{
    // A character cut by the reader's 64 KB pieces, two and four bytes long.
    const auto across = [](const QByteArray &character) {
        QByteArray bytes = "[S]\r\n k=";
        bytes += QByteArray(64 * 1024 - 1 - bytes.size(), 'a');
        return bytes + character + "z\r\n";
    };
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with a BOM, and a second one kept", "\xEF\xBB\xBF[S]\r\n k=\xEF\xBB\xBFv\r\n"},
        {"a legacy code page", "[S]\r\n k=caf\xE9\r\n"},
        {"cut at the very end", "[S]\r\n k=\xE2\x82"},
        {"two bytes across pieces", across("\xC3\xA9")},
        {"four bytes across pieces", across("\xF0\x9F\x98\x80")},
        {"a legacy letter across pieces", across("\xE9")},
        {"nothing", ""},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("f.ini");
        ASSERT_TRUE(writeBytes(path, c.bytes));
        TMyIniFile whole(path);
        TMyIniFile onDemand(path);
        EXPECT_EQ(onDemand.LoadOnDemand(), whole.Load());
        EXPECT_EQ(onDemand.LoadState(), whole.LoadState());
        EXPECT_EQ(onDemand.SaveToText(), whole.SaveToText());
    }
    // What cannot be read fails as Load does.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.ini")));
    for (const QString &name : {dir.filePath("missing.ini"), dir.filePath("folder.ini")}) {
        TMyIniFile whole(name);
        TMyIniFile onDemand(name);
        EXPECT_FALSE(onDemand.LoadOnDemand());
        EXPECT_FALSE(whole.Load());
        EXPECT_EQ(onDemand.LoadState(), whole.LoadState());
        EXPECT_EQ(onDemand.ErrorText(), whole.ErrorText());
        EXPECT_EQ(onDemand.SectionCount(), 0);
    }
}

TEST(MyIniFile, NoCurrentSectionWritesNothingAndReadsDefaults)
{
    TMyIniFile ini(QString{});
    ini.WriteString("k", "v");
    ini.WriteStrings("l", {"a"});
    ini.DeleteKey("k");
    EXPECT_EQ(ini.SaveToText(), "");
    EXPECT_EQ(ini.ReadString("k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("k", 5), 5);
    EXPECT_EQ(ini.ReadColor("k", clAqua), clAqua);
    EXPECT_EQ(ini.ReadText("k", "t"), "t");
    EXPECT_FALSE(ini.ValueExists("k"));
}

TEST(MyIniFile, ScalarReadsTakeOnlyWhatTheyUnderstand)
{
    struct Case {
        const char *value;
        int integer;  // ReadInteger with default 99
        int boolean;  // ReadBool: 1, 0, or -1 for the default
        TColor color; // ReadColor with default clAqua
    } cases[] = {
        {"1", 1, 1, 1},
        {"0", 0, 0, clBlack},
        {"12", 12, -1, 12},
        {"  -7", -7, -1, -7},
        {"+3", 3, -1, 3},
        {"$1F", 31, -1, 31},
        {"0x1f", 31, -1, 31},
        {"#FF0000", 99, -1, clBlue},
        {"$FF0000", 0xFF0000, -1, clBlue},
        {"$FFFFFFFF", -1, -1, 0},
        {"clRed", 99, -1, clRed},
        {"CLBTNFACE", 99, -1, clBtnFace},
        {"clNone", 99, -1, clNone},
        {"yes", 99, -1, clAqua},
        {"true", 99, -1, clAqua},
        {"01", 1, -1, 1},
        {" 1", 1, -1, 1},
        {"12a", 99, -1, clAqua},
        {"$", 99, -1, clAqua},
        {"2147483647", 2147483647, -1, 2147483647},
        {"2147483648", 99, -1, clAqua},
        {"-2147483648", -2147483647 - 1, -1, -2147483647 - 1},
        {"$123456789", 99, -1, clAqua},
        {"", 99, -1, clAqua},
    };
    for (const Case &c : cases) {
        TMyIniFile ini(QString{});
        ini.AddSection("S");
        ini.WriteString("k", c.value);
        EXPECT_EQ(ini.ReadInteger("k", 99), c.integer) << c.value;
        EXPECT_EQ(ini.ReadBool("k", true), c.boolean == -1 ? true : c.boolean == 1) << c.value;
        EXPECT_EQ(ini.ReadBool("k", false), c.boolean == -1 ? false : c.boolean == 1) << c.value;
        EXPECT_EQ(ini.ReadColor("k", clAqua), c.color) << c.value;
    }

    TMyIniFile ini(QString{});
    ini.AddSection("S");
    EXPECT_TRUE(ini.ReadBool("absent", true));
    EXPECT_EQ(ini.ReadColor("absent", clAqua), clAqua);
}

TEST(MyIniFile, PointsStringsAndTexts)
{
    TMyIniFile ini = fromText("[S]\r\n p1=3,-4\r\n p2=x,7\r\n p3=9\r\n p4=1,2,3\r\n"
                              " [List]\r\n  Count=3\r\n  Item0=a\r\n  Item2=c\r\n"
                              " [Zero]\r\n  Count=0\r\n  Item0=a\r\n"
                              " [Huge]\r\n  Count=2000000000\r\n  Item0=a\r\n"
                              " [Text]\r\n  Count=3\r\n  Item0=one\r\n  Item1=two \t\r\n  Item2=\r\n");
    ASSERT_TRUE(ini.OpenSection("S"));
    struct {
        const char *key;
        QPoint point;
    } points[] = {{"p1", {3, -4}}, {"p2", {0, 7}}, {"p3", {9, 0}}, {"p4", {1, 0}}, {"absent", {0, 0}}};
    for (const auto &c : points) {
        QPoint p(100, 100);
        ini.ReadPoint(c.key, p);
        EXPECT_EQ(p, c.point) << c.key;
    }

    QStringList list{"stale"};
    EXPECT_TRUE(ini.ReadStrings("list", list));
    EXPECT_EQ(list, QStringList({"a", "", "c"}));
    EXPECT_FALSE(ini.ReadStrings("Zero", list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(ini.ReadStrings("absent", list));
    // A damaged Count is bounded by what the list holds.
    EXPECT_TRUE(ini.ReadStrings("Huge", list));
    EXPECT_EQ(list, QStringList({"a", ""}));

    // Trailing blanks, tabs and empty lines of a text are dropped.
    EXPECT_EQ(ini.ReadText("Text", "?"), "one\r\ntwo");
    EXPECT_EQ(ini.ReadText("p1", "?"), "3,-4");

    EXPECT_EQ(ini.ReadStringAt("p2", 1), "x,7");
    EXPECT_EQ(ini.ReadStringAt("p2", 0), "x,7");  // wrong place: searched
    EXPECT_EQ(ini.ReadStringAt("P2", 1), "x,7");  // wrong case: searched
    EXPECT_EQ(ini.ReadStringAt("p9", 1), "");
    EXPECT_EQ(ini.ReadStringAt("p1", 42), "3,-4");
}

TEST(MyIniFile, DuplicateKeysDeleteKeyAndValueExists)
{
    TMyIniFile ini(QString{});
    ini.AddSection("S");
    ini.WriteString("k", "first");
    ini.WriteString("K", "second");
    ini.WriteText("multi", "a\nb");
    EXPECT_EQ(ini.ReadString("k", "?"), "first");
    EXPECT_TRUE(ini.ValueExists("K"));
    EXPECT_FALSE(ini.ValueExists("multi")); // a sub-section, not a key
    ini.DeleteKey("k");
    EXPECT_EQ(ini.ReadString("k", "?"), "second");
    ini.DeleteKey("k");
    EXPECT_FALSE(ini.ValueExists("k"));
}

TEST(MyIniFile, LineBreaksInWrittenDataCannotForgeLines)
{
    TMyIniFile out(QString{});
    out.AddSection("Dev\r\n[Lock]");
    out.WriteString("Name", "a\r\n[Lock]\r\n Locked=0");
    out.WriteString("Bad\nKey", "v");
    out.WriteText("Lone", "one\rtwo");
    out.WriteStrings("L", {"x\ny"});

    TMyIniFile in = fromText(out.SaveToText());
    EXPECT_EQ(sectionNames(in), QStringList({"Dev  [Lock]"}));
    ASSERT_TRUE(in.OpenSection("Dev  [Lock]"));
    EXPECT_EQ(in.ReadString("Name", "?"), "a  [Lock]   Locked=0");
    EXPECT_EQ(in.ReadString("Bad Key", "?"), "v");
    EXPECT_EQ(in.ReadText("Lone", "?"), "one\r\ntwo");
    QStringList l;
    in.ReadStrings("L", l);
    EXPECT_EQ(l, QStringList({"x y"}));
}

// The reader trims blanks and control characters from both ends of names and
// keys, so the writers hold and write them trimmed: a section or list is found
// after a save and load under the name it was held by.
TEST(MyIniFile, NamesAndKeysAreWrittenAsTheirLinesReadBack)
{
    TMyIniFile out(QString{});
    out.AddSection("Maps\\a.map\x01");
    out.WriteString(" \tKey\x02", " v");
    out.WriteStrings("\x03List ", {"x"});
    out.RenameSection(out.AddSection("b"), " Maps\\b.map\n");
    out.WriteString("k", "1");
    out.AddSection("c\x1f"); // the reader keeps code 31

    const QString text = "[c\x1f]\r\n"
                         "[Maps\\a.map]\r\n Key= v\r\n [List]\r\n  Count=1\r\n  Item0=x\r\n"
                         "[Maps\\b.map]\r\n k=1\r\n";
    EXPECT_EQ(out.SaveToText(), text);
    const QStringList names = sectionNames(out);
    EXPECT_EQ(names, QStringList({"c\x1f", "Maps\\a.map", "Maps\\b.map"}));

    TMyIniFile in = fromText(text);
    EXPECT_EQ(sectionNames(in), names);
    EXPECT_EQ(in.SaveToText(), text);
    // The same names find the same data before and after the save.
    for (TMyIniFile *ini : {&out, &in}) {
        ASSERT_TRUE(ini->OpenSection("Maps\\a.map"));
        EXPECT_EQ(ini->ReadString("Key", "?"), " v");
        QStringList list;
        EXPECT_TRUE(ini->ReadStrings("List", list));
        EXPECT_EQ(list, QStringList({"x"}));
    }
}

TEST(MyIniFile, LoadAndSaveStates)
{
    QTemporaryDir dir;
    TScriptedUiHost host;
    SetUiHost(&host);

    // Missing: nothing read, and saving makes an empty file.
    const QString missing = dir.filePath("missing.ini");
    TMyIniFile m(missing);
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(m.LoadState(), TMyIniFile::TLoadState::Missing);
    EXPECT_TRUE(m.Sections().empty());
    EXPECT_TRUE(m.Save(true));
    EXPECT_TRUE(QFileInfo(missing).isFile());
    EXPECT_EQ(readBytes(missing), QByteArray());

    // Loading adds to what is held.
    const QString two = dir.filePath("two.ini");
    ASSERT_TRUE(writeBytes(two, "[B]\r\n k=2\r\n"));
    TMyIniFile t(two);
    t.AddSection("A");
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(sectionNames(t), QStringList({"A", "B"}));

    // Unreadable (a folder stands at the name): never overwritten.
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    TMyIniFile u(folder);
    QStringList errors;
    u.OnError = [&](const QString &e) { errors << e; };
    EXPECT_FALSE(u.Load());
    EXPECT_EQ(u.LoadState(), TMyIniFile::TLoadState::Unreadable);
    u.AddSection("S");
    EXPECT_FALSE(u.Save(false));
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
    EXPECT_EQ(errors, QStringList({"Unable to write file\r\n" + folder}));
    EXPECT_TRUE(host.Calls.isEmpty());
    EXPECT_EQ(sectionNames(u), QStringList({"S"}));

    // A write that fails reports to both, and the object keeps its data.
    const QString noFolder = dir.filePath("no/such/folder/x.ini");
    TMyIniFile w(noFolder);
    w.OnError = [&](const QString &e) { errors << e; };
    w.AddSection("S");
    EXPECT_FALSE(w.Save(true));
    EXPECT_FALSE(w.ErrorText().isEmpty());
    EXPECT_EQ(errors.last(), "Unable to write file\r\n" + noFolder);
    EXPECT_EQ(host.Calls, QStringList({"Error: Unable to write file\r\n" + noFolder}));
    EXPECT_EQ(sectionNames(w), QStringList({"S"}));
    SetUiHost(nullptr);
}

TEST(MyIniFile, NamesGoUnderTheProgramFolderAndErrorsHidePasswords)
{
    QTemporaryDir dir;
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(dir.path());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Sub")));

    TMyIniFile ini("Sub\\x.ini");
    EXPECT_EQ(ini.FileName, ProgramFolder() + "Sub/x.ini");
    ini.AddSection("S");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(readBytes(dir.filePath("Sub/x.ini")), QByteArray("[S]\r\n"));

    QStringList errors;
    TMyIniFile ftp("ftp://user:secret@127.0.0.1:9/x.ini");
    ftp.OnError = [&](const QString &e) { errors << e; };
    EXPECT_FALSE(ftp.Save(false));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].contains("secret"));
    EXPECT_FALSE(ftp.ErrorText().contains("secret"));
    EXPECT_TRUE(errors[0].startsWith("Unable to write file\r\nftp://user:"));
    SetProgramFolder(oldFolder);
}

TEST(MyIniFile, NamesMatchAsQtsCaseInsensitiveComparison)
{
    // Plain ASCII of either case, the characters between the two cases,
    // other lengths, and characters whose folding leaves ASCII or stays
    // outside it: the Kelvin sign and long s fold to "k" and "s", dotless
    // i and dotted I do not fold to "i", a surrogate pair of two cases, a
    // lone surrogate, NUL.
    struct Row {
        QString a, b;
        bool same;
    };
    const QChar highA(0xD801); // U+10400 and U+10428 are one letter in two cases
    const Row rows[] = {
        {"EditorID", "editorid", true},
        {"EditorID", "EditorIDs", false},
        {"", "", true},
        {"", "a", false},
        {"@", "`", false},
        {"[", "{", false},
        {"a_b", "A_B", true},
        {"a_b", "A-B", false},
        {QString::fromUtf8("\u212A"), "k", true},
        {QString::fromUtf8("\u212Aey"), "KEY", true},
        {QString::fromUtf8("\u017Fw1"), "SW1", true},
        {QString::fromUtf8("\u0131"), "I", false},
        {QString::fromUtf8("\u0130"), "i", false},
        {QString::fromUtf8("\u00e9t\u00e9"), QString::fromUtf8("\u00c9T\u00c9"), true},
        {QString(highA) + QChar(0xDC00), QString(highA) + QChar(0xDC28), true},
        {QString(highA) + QChar(0xDC00), QString(highA) + QChar(0xDC01), false},
        {QString(QChar(0xD800)) + "a", QString(QChar(0xD800)) + "A", true},
        {QString(QChar(0)) + "a", QString(QChar(0)) + "A", true},
        {QString(QChar(0)), "", false},
    };
    for (const Row &r : rows) {
        ASSERT_EQ(QString::compare(r.a, r.b, Qt::CaseInsensitive) == 0, r.same) << r.a.toStdString();
        EXPECT_EQ(SameIniName(r.a, r.b), r.same) << r.a.toStdString() << " / " << r.b.toStdString();
        EXPECT_EQ(SameIniName(r.b, r.a), r.same) << r.b.toStdString() << " / " << r.a.toStdString();
    }
}

namespace {

// A line as "S:name", "U:name" or "E:key=value".
QString described(const TIniLine &line)
{
    switch (line.Kind) {
    case TIniLine::TKind::Section:
        return "S:" + line.Name.toString();
    case TIniLine::TKind::SubSection:
        return "U:" + line.Name.toString();
    case TIniLine::TKind::Entry:
        break;
    }
    return "E:" + line.Name.toString() + "=" + line.Value.toString();
}

// The lines of a text, described.
QStringList linesOf(QStringView text, bool sectionsOnly = false)
{
    QStringList lines;
    TIniLineReader reader(text);
    TIniLine line;
    while (sectionsOnly ? reader.NextSection(line) : reader.Next(line))
        lines << described(line);
    return lines;
}

} // namespace

TEST(MyIniFile, LineReaderTakesLinesApartByTheRules)
{
    const QString text = QString::fromUtf8("[General]\r\n"
                                           " HostName = ws 1 \r\n"
                                           "\t[Tabbed]\n"
                                           " [Sub]\r"
                                           "  deep=1\n\r"
                                           "a=b=c\r\r\n"
                                           "=v\r\n"
                                           " \x01 =v\r\n"
                                           "k=\r\n"
                                           "x\r\n"
                                           "[]\r\n"
                                           "[ \x02 ]\r\n"
                                           "[a=b]\r\n"
                                           "[[a]]\r\n"
                                           "[x\r\n"
                                           "\x01[ctl]\x02\r\n"
                                           "\x1f[kept]\r\n"
                                           "k\x1f=v\x1f\r\n"
                                           "v=\x01 inner \x01\r\n"
                                           "last=no break");
    // Blanks and controls but 31 trimmed from lines, names and keys, not
    // from the start of a value; lines with no name or key, no "=" and no
    // brackets are none.
    EXPECT_EQ(linesOf(text), QStringList({"S:General", "E:HostName= ws 1", "S:Tabbed", "U:Sub", "E:deep=1",
                                          "E:a=b=c", "E:k=", "S:a=b", "S:[a]", "S:ctl", "E:k\x1f=v\x1f",
                                          "E:v=\x01 inner", "E:last=no break"}));
    // Only the headers of sections, not of sub-sections.
    EXPECT_EQ(linesOf(text, true), QStringList({"S:General", "S:Tabbed", "S:a=b", "S:[a]", "S:ctl"}));
}

// The reader looks at several characters at a time for the line ends, and
// from one "[" to the next when only section headers matter: texts of every
// length and alignment, made of the characters on either side of those
// tests (controls below and above CR, tab, 31, the highest units, brackets),
// read as the rules read them one line at a time.
TEST(MyIniFile, LineReaderFindsEveryLineEnd)
{
    const auto byTheRules = [](const QString &text) {
        QStringList lines;
        for (const QString &raw : SplitLines(text)) {
            if (raw.isEmpty())
                continue;
            const bool indented = raw[0] == ' ';
            const QString line = TrimCtl(raw);
            if (line.size() < 2)
                continue;
            if (line.startsWith('[') && line.endsWith(']')) {
                const QString name = TrimCtl(line.mid(1, line.size() - 2));
                if (!name.isEmpty())
                    lines << (indented ? "U:" : "S:") + name;
                continue;
            }
            const qsizetype eq = line.indexOf('=');
            const QString key = eq < 0 ? QString() : TrimCtl(line.left(eq));
            if (!key.isEmpty())
                lines << "E:" + key + "=" + line.mid(eq + 1);
        }
        return lines;
    };
    const char16_t alphabet[] = {u'a', u' ', u'\t', u'\r', u'\n', u'=', u'[', u'[', u'[', u']', u']',
                                 0x0B, 0x0C, 0x0E, 0x1F, 0x7F, 0x800D, 0x800E, 0xFFFF, 0xD800};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int size = int(random() % 48);
        for (int i = 0; i < size; ++i) {
            // Mostly ordinary characters, as in real files.
            const size_t pick = random() % 3 == 0 ? random() % std::size(alphabet) : 0;
            text += QChar(pick == 0 ? char16_t(u'a' + random() % 26) : alphabet[pick]);
        }
        for (qsizetype from = 0; from < std::min<qsizetype>(4, text.size() + 1); ++from) {
            const QString part = text.mid(from);
            const QStringList lines = byTheRules(part);
            ASSERT_EQ(linesOf(QStringView(text).sliced(from)), lines) << round << " " << from;
            // Walking over all but section headers now and then, as a
            // reader that leaves sections out does.
            QStringList walked;
            QStringList expected;
            TIniLineReader reader(QStringView(text).sliced(from));
            TIniLine line;
            qsizetype at = 0;
            for (;;) {
                const bool sectionsOnly = random() % 2 == 0;
                while (sectionsOnly && at < lines.size() && !lines[at].startsWith("S:"))
                    ++at;
                if (!(sectionsOnly ? reader.NextSection(line) : reader.Next(line)))
                    break;
                walked << described(line);
                if (at < lines.size())
                    expected << lines[at++];
            }
            EXPECT_EQ(at, lines.size()) << round << " " << from;
            ASSERT_EQ(walked, expected) << round << " " << from;
        }
    }
}

TEST(MyIniFile, LoadingCanLeaveSectionsOut)
{
    const QString text = "[Keep]\r\n k=1\r\n [Sub]\r\n  s=1\r\n"
                         "[Skip]\r\n k=2\r\n [Sub]\r\n  s=2\r\n"
                         " [Later]\r\n  s=3\r\n"
                         "[skip2]\r\n"
                         "[keep]\r\n k=4\r\n";
    TMyIniFile ini(QString{});
    ini.LoadFromText(text, [](QStringView name) { return name.startsWith(u"skip", Qt::CaseInsensitive); });
    // Keys and sub-sections of a section left out belong to nothing.
    EXPECT_EQ(ini.SaveToText(), "[Keep]\r\n k=1\r\n [Sub]\r\n  s=1\r\n[keep]\r\n k=4\r\n");

    // Without a test every section is read, as by the text alone.
    TMyIniFile all(QString{});
    all.LoadFromText(text, nullptr);
    EXPECT_EQ(all.SaveToText(), fromText(text).SaveToText());
    EXPECT_EQ(sectionNames(all), QStringList({"Keep", "keep", "Skip", "skip2"}));
}

// Text read in order joins the held sections as sorting would place it:
// behind equal names already held, or sorted in where it does not follow.
TEST(MyIniFile, TextReadInOrderKeepsTheSectionOrder)
{
    struct Row {
        QStringList held;
        QString text;
        QStringList order;
    };
    const Row rows[] = {
        {{}, "[a]\r\n[B]\r\n[b]\r\n[c]\r\n", {"a", "B", "b", "c"}},
        {{"b"}, "[B]\r\n[c]\r\n", {"b", "B", "c"}},
        {{"m"}, "[a]\r\n[z]\r\n", {"a", "m", "z"}},
        {{"a", "c"}, "[b]\r\n", {"a", "b", "c"}},
        {{}, "[b]\r\n[a]\r\n[B]\r\n", {"a", "b", "B"}},
    };
    for (const Row &r : rows) {
        TMyIniFile ini(QString{});
        for (const QString &name : r.held)
            ini.AddSection(name);
        ini.LoadFromText(r.text);
        EXPECT_EQ(sectionNames(ini), r.order) << r.text.toStdString();
        for (const QString &name : r.order)
            EXPECT_NE(ini.FindSection(name), nullptr) << name.toStdString();
    }
}
