#include "LanguageUnit.h"

#include "ColorUnit.h"
#include "FmtUnit.h"
#include "MessagesUnit.h"
#include "TestUtil.h"
#include "ScriptedUiHost.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::fixture;
using testutil::readBytes;

namespace {

QByteArray joinCrLf(const QStringList &lines)
{
    QByteArray b;
    for (const QString &l : lines)
        b += l.toUtf8() + "\r\n";
    return b;
}

QStringList fixtureLines(const QString &name)
{
    QStringList lines;
    EXPECT_TRUE(LanguageUnit::ReadLines(fixture(QStringLiteral("foundation/") + name), lines)) << qPrintable(name);
    return lines;
}

} // namespace

TEST(LanguageTable, EveryBuiltInKeyHasTextInRegistrationOrder)
{
    TStrHolder table;
    const auto messages = MessagesUnit::BuiltInMessages();
    QStringList order = table.Order();
    // The standard colours' names follow the catalogue.
    const qsizetype colors = qsizetype(std::size(ColorNames));
    ASSERT_EQ(order.size(), qsizetype(messages.size()) + colors);
    EXPECT_EQ(table.Count(), order.size());   // no key registered twice
    for (qsizetype i = 0; i < colors; ++i) {
        const QString key = order.at(order.size() - colors + i);
        EXPECT_EQ(key, QLatin1String(ColorNames[i].Name));
        EXPECT_FALSE(table.GetItem(key).isEmpty()) << qPrintable(key);
    }
    EXPECT_EQ(table.GetItem(QStringLiteral("clMoneyGreen")), QStringLiteral("Money green"));
    order = order.mid(0, order.size() - colors);
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order.at(i), QString::fromUtf8(messages[size_t(i)].Key));
        EXPECT_FALSE(table.GetItem(order.at(i)).isEmpty()) << qPrintable(order.at(i));
    }
    EXPECT_EQ(order.first(), QStringLiteral("Help"));
    // The catalogue's list ends with "Report"; the program's own messages,
    // the error-list texts, follow it.
    EXPECT_EQ(order.indexOf(QStringLiteral("Report")) + 1, order.indexOf(QStringLiteral("AutoStartNotUpdated")));
    EXPECT_EQ(order.last(), QStringLiteral("InternalLanguageAfterRestart"));
    EXPECT_EQ(table.GetItem(QStringLiteral("HARDWARE NAME")), QStringLiteral("Hardware name"));
    EXPECT_EQ(table.GetItem(QStringLiteral("NoSuchKey")), QString());
}

TEST(LanguageTable, UpdateCompletePutsRemovedFirst)
{
    TStrHolder table;
    EXPECT_EQ(Fmt(table.GetItem(QStringLiteral("UpdateComplete")), 3, 5),
              QStringLiteral("Update complete. Old keys: 3, new: 5.\r\nThe new keys are added to the end of "
                             "file, old keys are deleted"));
}

TEST(LanguageTable, MessageBlockMatchesGoldenFile)
{
    TStrHolder table;
    QStringList lines;
    table.Fill(lines);
    EXPECT_EQ(joinCrLf(lines), readBytes(fixture(QStringLiteral("foundation/lng_messages.lng"))));
}

TEST(LanguageTable, LoadingEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lng"));
    // LF ends and a BOM are read as well as CR LF.
    ASSERT_TRUE(testutil::writeBytes(path, "\xEF\xBB\xBF# comment\n"
                                           "OK = two|words\n"
                                           "Cancel =\n"
                                           "  NewKey = grows the table  \n"
                                           "Help == a = b\n"
                                           "\tFont = tab is no blank\n"));
    TStrHolder table;
    const int before = table.Count();
    ASSERT_TRUE(table.LoadFile(path));
    EXPECT_EQ(table.GetItem(QStringLiteral("OK")), QStringLiteral("two\r\nwords"));
    EXPECT_EQ(table.GetItem(QStringLiteral("Cancel")), QStringLiteral("Cancel"));   // empty text: unchanged
    EXPECT_EQ(table.GetItem(QStringLiteral("newkey")), QStringLiteral("grows the table"));
    EXPECT_EQ(table.GetItem(QStringLiteral("Help")), QStringLiteral("= a = b"));
    EXPECT_EQ(table.GetItem(QStringLiteral("\tFont")), QStringLiteral("tab is no blank"));
    EXPECT_EQ(table.Count(), before + 2);
    EXPECT_EQ(table.Order().size(), before);   // loaded keys are not built-in ones

    // Writing it back gives the "|" again.
    QStringList lines;
    table.Fill(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("OK").leftJustified(30) + QStringLiteral(" = two|words")));

    EXPECT_FALSE(table.LoadFile(dir.filePath(QStringLiteral("missing.lng"))));
    EXPECT_EQ(table.GetItem(QStringLiteral("OK")), QStringLiteral("two\r\nwords"));
}

// Blanks around a key and its text are dropped however many there are, and
// only blanks: a tab stays.
TEST(LanguageTable, BlanksOfAnyRunAroundKeyAndText)
{
    for (int n = 0; n <= 9; ++n) {
        const QString pad(n, QLatin1Char(' '));
        TStrHolder table;
        table.LoadLines({pad + QStringLiteral("Key") + pad + QLatin1Char('=') + pad + QStringLiteral("a b") + pad,
                         pad + QStringLiteral("Tab=\t") + pad + QStringLiteral("x\t") + pad});
        EXPECT_EQ(table.GetItem(QStringLiteral("Key")), QStringLiteral("a b")) << n;
        EXPECT_EQ(table.GetItem(QStringLiteral("Tab")), QStringLiteral("\t") + pad + QStringLiteral("x\t")) << n;
    }
}

// A copy starts with the same keys, texts and message block; loading into
// either leaves the other as it was.
TEST(LanguageTable, ACopyIsATableOfItsOwn)
{
    TStrHolder original;
    original.LoadLines({QStringLiteral("OK = Gut"), QStringLiteral("Own = mine")});
    TStrHolder copy(original);
    QStringList before, copied;
    original.Fill(before);
    copy.Fill(copied);
    EXPECT_EQ(copied, before);
    EXPECT_EQ(copy.Order(), original.Order());
    EXPECT_EQ(copy.GetItem(QStringLiteral("own")), QStringLiteral("mine"));

    copy.LoadLines({QStringLiteral("ok = Bien"), QStringLiteral("Help = Aide|!"), QStringLiteral("New = neu")});
    EXPECT_EQ(copy.GetItem(QStringLiteral("OK")), QStringLiteral("Bien"));
    EXPECT_EQ(copy.GetItem(QStringLiteral("Help")), QStringLiteral("Aide\r\n!"));
    EXPECT_EQ(copy.Count(), original.Count() + 1);
    EXPECT_EQ(original.GetItem(QStringLiteral("OK")), QStringLiteral("Gut"));
    EXPECT_FALSE(original.Contains(QStringLiteral("New")));
    QStringList after;
    original.Fill(after);
    EXPECT_EQ(after, before);
    QStringList changed;
    copy.Fill(changed);
    EXPECT_TRUE(changed.contains(QStringLiteral("Help").leftJustified(30) + QStringLiteral(" = Aide|!")));
}

TEST(LanguageTable, UpgradeAddsAndRemovesByKey)
{
    QStringList old = fixtureLines(QStringLiteral("lng_upgrade_old.lng"));
    const QStringList fresh = fixtureLines(QStringLiteral("lng_upgrade_fresh.lng"));
    int removed = -1, added = -1;
    Upgrage(old, fresh, removed, added);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(joinCrLf(old), readBytes(fixture(QStringLiteral("foundation/lng_upgrade_expected.lng"))));

    // Up to date: nothing removed, nothing added, no version block.
    const QStringList upToDate = old;
    Upgrage(old, fresh, removed, added);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(old, upToDate);

    // A block of a window the fresh file does not write is a translator's
    // own and stays; an obsolete key of a written window goes.
    QStringList own = {QStringLiteral("# OwnForm"), QStringLiteral("OwnForm.Caption = Mine"),
                       QStringLiteral("TestForm.btGone.Caption = Alt")};
    Upgrage(own, fresh, removed, added);
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(own.contains(QStringLiteral("OwnForm.Caption = Mine")));
    EXPECT_FALSE(own.join(QLatin1Char('\n')).contains(QStringLiteral("btGone")));
}

// Reading takes one byte order mark off the front of a file. A text whose
// first line itself begins with U+FEFF (a file that began with two marks)
// keeps it across saves, rather than losing one more at each.
TEST(LanguageTable, ALeadingMarkInTheTextSurvivesASave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Twice.lng"));
    const QByteArray bom("\xEF\xBB\xBF");
    const QStringList fresh{QStringLiteral("Help = &Help")};
    // What a file begins with, and what it begins with once saved: a single
    // mark is no text and is not written again.
    const std::pair<QByteArray, QByteArray> starts[] = {{bom + bom, bom + bom}, {bom, {}}, {{}, {}}};
    for (const auto &[start, saved] : starts) {
        ASSERT_TRUE(testutil::writeBytes(path, start + "Messages\r\nHelp = &Aide\r\n"));
        QStringList first;
        ASSERT_TRUE(LanguageUnit::ReadLines(path, first));
        int removed = 0, added = 0;
        ASSERT_TRUE(LanguageUnit::UpdateLanguageFile(path, fresh, removed, added));
        const QByteArray once = readBytes(path);
        EXPECT_EQ(once, saved + "Messages\r\nHelp = &Aide\r\n") << start.size();
        QStringList back;
        ASSERT_TRUE(LanguageUnit::ReadLines(path, back));
        EXPECT_EQ(back, first) << start.size();
        ASSERT_TRUE(LanguageUnit::UpdateLanguageFile(path, fresh, removed, added));
        EXPECT_EQ(readBytes(path), once) << start.size();
    }
}

// Any mix of line ends reads as the same lines, whether from a file or from
// bytes in memory; a line end at the very end is no empty line of its own.
TEST(LanguageTable, EveryKindOfLineEndReadsAlike)
{
    const std::pair<QByteArray, QStringList> cases[] = {
        {"", {}},
        {"\r\n", {QString()}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {"\n\r\r\n\n", {"", "", "", ""}},
        {"a\r", {"a"}},
        {"\xEF\xBB\xBFx = y\r\n\r\n", {"x = y", ""}},
        {"caf\xE9\rna\xEFve", {QStringLiteral(u"caf\u00E9"), QStringLiteral(u"na\u00EFve")}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ends.lng"));
    for (const auto &[bytes, expected] : cases) {
        ASSERT_TRUE(testutil::writeBytes(path, bytes));
        QStringList lines;
        ASSERT_TRUE(LanguageUnit::ReadLines(path, lines));
        EXPECT_EQ(lines, expected) << bytes.toPercentEncoding().constData();
    }
}

TEST(LanguageTable, QtFilterFromStoredForm)
{
    const struct {
        const char *stored, *qt;
    } cases[] = {
        // A description that shows its masks has them once, as Qt matches.
        {"Text files (*.txt)|*.txt|All files (*.*)|*.*", "Text files (*.txt);;All files (*)"},
        {"Bitmaps (*.bmp)|*.bmp|Pictures (*.png, *.gif)|*.png;*.gif", "Bitmaps (*.bmp);;Pictures (*.png *.gif)"},
        // A description whose brackets say something else keeps them.
        {"Maps (old)|*.map", "Maps (old) (*.map)"},
        {"Texts (*.txt)|*.txt;*.text", "Texts (*.txt) (*.txt *.text)"},
        {"Pictures|*.bmp;*.gif", "Pictures (*.bmp *.gif)"},
        // As read from a language file, where "|" is a line break.
        {"Bitmaps\r\n*.bmp\r\nAll files\r\n*", "Bitmaps (*.bmp);;All files (*)"},
        // A filter in Qt's form already is left as it is.
        {"SQL files (*.sql);;All files (*)", "SQL files (*.sql);;All files (*)"},
        {"*.map", "*.map"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LanguageUnit::ToQtFilter(QString::fromUtf8(c.stored)), QString::fromUtf8(c.qt)) << c.stored;
}

TEST(LanguageTable, PlainLanguageNames)
{
    for (const char *good : {"Deutsch", "my language", "pt-BR"})
        EXPECT_TRUE(LanguageUnit::IsPlainLanguageName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", "../x", "a/b", "a\\b", ".hidden", "a..b", "tab\there"})
        EXPECT_FALSE(LanguageUnit::IsPlainLanguageName(QString::fromUtf8(bad))) << bad;
}
