#include "LanguageUnit.h"

#include "HelpUnit.h"
#include "SysUnit.h"
#include "LanguageFilesFixture.h"
#include "TestUtil.h"
#include "ScriptedUiHost.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>


TEST_F(LanguageFiles, UpdateEveryLanguageFileWithoutAWindow)
{
    ASSERT_TRUE(testutil::writeBytes(lng(QStringLiteral("a")), "# mine\r\nOK = Gut\r\nOldKey = weg\r\n"));
    QStringList fresh;
    Strings->Fill(fresh);
    ASSERT_TRUE(testutil::writeBytes(lng(QStringLiteral("b")), ""));
    ASSERT_TRUE(LanguageUnit::WriteLines(lng(QStringLiteral("c")), fresh));

    EXPECT_TRUE(LanguageUnit::UpdateAllLanguageFiles([&] { return fresh; }));

    // Every box went through the host as information, one per file, and
    // names the file it is about.
    ASSERT_EQ(Host.Calls.size(), 3);
    const int n = int(Strings->Order().size());
    EXPECT_EQ(Host.Calls.at(0), QStringLiteral("Info: %1\r\nUpdate complete. Old keys: 1, new: %2.\r\n"
                                               "The new keys are added to the end of file, old keys are deleted")
                                    .arg(lng(QStringLiteral("a"))).arg(n - 1));
    EXPECT_TRUE(Host.Calls.at(1).startsWith(QStringLiteral("Info: ") + lng(QStringLiteral("b")) + QStringLiteral("\r\n")));
    EXPECT_TRUE(Host.Calls.at(1).contains(QStringLiteral("Old keys: 0, new: %1.").arg(n)));
    EXPECT_TRUE(Host.Calls.at(2).startsWith(QStringLiteral("Info: ") + lng(QStringLiteral("c")) + QStringLiteral("\r\n")));
    EXPECT_TRUE(Host.Calls.at(2).contains(QStringLiteral("Old keys: 0, new: 0.")));

    QStringList a;
    ASSERT_TRUE(LanguageUnit::ReadLines(lng(QStringLiteral("a")), a));
    EXPECT_EQ(a.mid(0, 5), QStringList({QStringLiteral("# mine"), QStringLiteral("OK = Gut"), QString(),
                                        QStringLiteral("# 5.0.1"), QString()}));
    EXPECT_EQ(a.size(), 5 + n - 1);
    QStringList c;
    ASSERT_TRUE(LanguageUnit::ReadLines(lng(QStringLiteral("c")), c));
    EXPECT_EQ(c, fresh);
    // The empty file was made to start a language: it has the fresh file's
    // layout, its message block first with the locale at the top, as
    // "Create new" writes it, and no version line.
    QStringList b;
    ASSERT_TRUE(LanguageUnit::ReadLines(lng(QStringLiteral("b")), b));
    EXPECT_EQ(b, fresh);
    ASSERT_GE(b.size(), 2);
    EXPECT_EQ(b.at(0), QStringLiteral("# Messages"));
    EXPECT_EQ(LanguageUnit::LineKey(b.at(1)), QStringLiteral("Locale"));
}

// A file that holds only a translator's opening comment has no entry yet:
// the fresh layout follows the comment, which stays; a second update finds
// nothing to do.
TEST_F(LanguageFiles, AFileWithoutEntriesTakesTheFreshLayout)
{
    QStringList fresh;
    Strings->Fill(fresh);
    const QStringList own{QStringLiteral("# Deutsch, by A. Translator"), QString(), QString()};
    ASSERT_TRUE(LanguageUnit::WriteLines(lng(QStringLiteral("d")), own));
    int removed = -1, added = -1;
    ASSERT_TRUE(LanguageUnit::UpdateLanguageFile(lng(QStringLiteral("d")), fresh, removed, added));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(added, int(Strings->Order().size()));
    QStringList d;
    ASSERT_TRUE(LanguageUnit::ReadLines(lng(QStringLiteral("d")), d));
    EXPECT_EQ(d, QStringList({own.at(0), QString()}) + fresh);
    ASSERT_TRUE(LanguageUnit::UpdateLanguageFile(lng(QStringLiteral("d")), fresh, removed, added));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(added, 0);
    QStringList again;
    ASSERT_TRUE(LanguageUnit::ReadLines(lng(QStringLiteral("d")), again));
    EXPECT_EQ(again, d);
}

TEST_F(LanguageFiles, NewLanguageNameMustBeAPlainFileName)
{
    QStringList fresh;
    Strings->Fill(fresh);
    EXPECT_FALSE(LanguageUnit::CreateLanguageFile(QStringLiteral("../evil"), fresh));
    EXPECT_EQ(Host.Calls, QStringList({QStringLiteral("Error: Unable to save '../evil.lng'")}));
    EXPECT_FALSE(QFileInfo::exists(Home.filePath(QStringLiteral("evil.lng"))));

    EXPECT_TRUE(LanguageUnit::CreateLanguageFile(QStringLiteral("Mine"), fresh));
    QStringList back;
    ASSERT_TRUE(LanguageUnit::ReadLines(lng(QStringLiteral("Mine")), back));
    EXPECT_EQ(back, fresh);
}

#ifdef QT_NO_DEBUG
// Debug builds assert on a lookup off the main thread; release builds must
// still answer without crashing while the main thread loads a language.
TEST_F(LanguageFiles, LookupFromAWorkerNeverCrashes)
{
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop)
            (void)Msg(QStringLiteral("OK")).size();
    });
    for (int i = 0; i < 200; ++i)
        Strings->Add(QStringLiteral("Key%1").arg(i), QStringLiteral("text"));
    stop = true;
    worker.join();
    EXPECT_EQ(Msg(QStringLiteral("Key199")), QStringLiteral("text"));
}
#endif

// A text a worker puts together comes from the language chosen when the main
// thread handed the work over; before any hand-over, and once the table is
// gone, from the built-in English.
TEST_F(LanguageFiles, WorkersReadTheTextsKeptForThem)
{
    const auto onWorker = [] {
        QString text;
        std::thread worker([&text] { text = WorkerMsg("TraceRouteComplete"); });
        worker.join();
        return text;
    };
    ASSERT_TRUE(testutil::writeBytes(lng(QStringLiteral("Deutsch")), "TraceRouteComplete = Fertig.\r\n"));
    ASSERT_TRUE(SetLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(WorkerMsg("TraceRouteComplete"), QStringLiteral("Fertig."));
    EXPECT_EQ(onWorker(), QStringLiteral("Trace complete."));
    KeepForWorkers({"TraceRouteComplete"});
    EXPECT_EQ(onWorker(), QStringLiteral("Fertig."));
    LanguageUnit::Destroy();
    EXPECT_EQ(onWorker(), QStringLiteral("Trace complete."));
}
