/*
 * Tests the trace-tag list kept by DebugUnit, the crash-report text built from it, and the error
 * list kept by ErrorsUnit. Trace records tag names given as string views, and TraceTags lists the
 * most recent 40 distinct ones. CrashReportText joins a one-line message with the system name read
 * from os-release under a given root, the kernel release, and the tags newest first. Both units
 * hold process-wide state, so each test first calls the Init of the units it uses. GuardedCall
 * turns an exception that escapes a slot into such a report in the error list.
 */
#include "ScriptedUiHost.h"
#include "CrashUnit.h"
#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "LaunchRecorder.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/utsname.h>
#include <thread>

namespace {

// Read straight from uname so the expected report text matches the machine running the test.
QString kernelRelease()
{
    struct utsname u {};
    ::uname(&u);
    return QString::fromUtf8(u.release);
}

// Tags must outlive the list: the names are kept in static storage.
std::string_view tagName(int i)
{
    // Built once and kept for the whole run, so each string_view handed to Trace stays valid;
    // there are 41 names, one more than the list holds.
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int k = 0; k < 41; ++k)
            v.push_back("T.N" + std::to_string(k));
        return v;
    }();
    return names[std::size_t(i)];
}

} // namespace

TEST(Trace, KeepsTheMostRecentDistinctTagsInOrder)
{
    // Tracing a tag again moves it to the newest end instead of adding a copy, and tags are
    // compared with case counted.
    const struct { std::vector<std::string_view> traced; QStringList expected; } cases[] = {
        {{"A", "B", "A"}, {"B", "A"}},
        {{"A", "A", "A"}, {"A"}},
        {{"A", "B", "C", "B"}, {"A", "C", "B"}},
        {{"a", "A"}, {"a", "A"}}, // case counts
    };
    for (const auto &c : cases) {
        DebugUnit::Init();
        for (std::string_view t : c.traced)
            Trace(t);
        EXPECT_EQ(TraceTags(), c.expected);
    }

    DebugUnit::Init();
    // The 41 distinct tags exceed the 40 kept, so the oldest, T.N0, is dropped and T.N1 becomes
    // first.
    for (int i = 0; i < 41; ++i)
        Trace(tagName(i));
    const QStringList tags = TraceTags();
    ASSERT_EQ(tags.size(), 40);
    EXPECT_EQ(tags.first(), "T.N1");
    EXPECT_EQ(tags.last(), "T.N40");
    Trace(tagName(1)); // moving the oldest to the front drops nothing
    EXPECT_EQ(TraceTags().size(), 40);
    // T.N1 has moved to the end, leaving T.N2 as the oldest.
    EXPECT_EQ(TraceTags().first(), "T.N2");
}

TEST(Trace, RecordsNothingOffTheMainThreadOrWhileSuspended)
{
    DebugUnit::Init();
    Trace("M.A");
    // All 1000 tags traced from another thread are discarded.
    std::thread worker([] {
        for (int i = 0; i < 1000; ++i)
            Trace("W.X");
    });
    worker.join();
    SetTraceSuspended(true);
    // Dropped because tracing is suspended; SetTraceSuspended(false) turns it back on for M.B.
    Trace("M.Suspended");
    SetTraceSuspended(false);
    Trace("M.B");
    EXPECT_EQ(TraceTags(), QStringList({"M.A", "M.B"}));
}

// A suspension in a suspension leaves tracing suspended until the outer one
// ends; a tag made at run time stays readable after its text is gone.
TEST(Trace, SuspensionsNestAndKeptTagsOutliveTheirText)
{
    DebugUnit::Init();
    {
        const TTraceSuspension outer;
        {
            const TTraceSuspension inner;
            Trace("S.Inner");
        }
        Trace("S.Outer");
    }
    // KeptTag keeps its own copy of the text, so the temporary string built here may be gone
    // before TraceTags reads the tag.
    Trace(KeptTag(QStringLiteral("S.") + QStringLiteral("Kept")));
    EXPECT_FALSE(TraceSuspended());
    EXPECT_EQ(TraceTags(), QStringList({"S.Kept"}));
}

TEST(CrashReport, PutsTheMessageOnOneLineWithSystemAndTagsNewestFirst)
{
    QTemporaryDir root;
    testutil::writeBytes(root.path() + "/etc/os-release",
                         "NAME=\"Test OS\"\nPRETTY_NAME=\"Test OS 7 (calm)\"\nID=test\n");
    DebugUnit::Init();
    Trace("MFU.TQMF.FormCreate");
    Trace("EU.AEAddError");
    // The expected tail holds the pretty name, the kernel release, and the tags newest first, each
    // followed by "; ".
    const QString system = ". System: Test OS 7 (calm) " + kernelRelease() + ". Stack: EU.AEAddError; MFU.TQMF.FormCreate; ";
    // CR LF and LF breaks each become one space.
    EXPECT_EQ(CrashReportText("Access violation\r\nat line 2\nend", root.path()),
              "Access violation at line 2 end" + system);
    const QString longMessage = QString(199, 'x') + "\r\n" + QString(50, 'y');
    // With a 199-character first line, everything after the line break is left out of the report.
    EXPECT_EQ(CrashReportText(longMessage, root.path()), QString(199, 'x') + system);
}

TEST(ErrorList, KeepsTheTenMostRecentAndSkipsARepeat)
{
    // AddError runs with the closing flag cleared, whatever an earlier test left.
    SetClosing(false);
    ErrorsUnit::Init(nullptr);
    // Only a repeat of the immediately previous entry is skipped, so A, A, B, A lists A, B, A.
    for (const char *e : {"A", "A", "B", "A"})
        AddError(e);
    QStringList list = ErrorList();
    ASSERT_EQ(list.size(), 3);
    const char *expected[] = {"A", "B", "A"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(list[i].endsWith(QString(": ") + expected[i])) << list[i].toStdString();
        // Each entry begins with its date stamp, then ": " and the text.
        EXPECT_TRUE(list[i].at(0).isDigit()) << "starts with the date: " << list[i].toStdString();
    }
    EXPECT_EQ(LastError(), "A");

    ErrorsUnit::Init(nullptr);
    // Eleven entries exceed the ten kept, so E1 is dropped.
    for (int i = 1; i <= 11; ++i)
        AddError(QString("E%1").arg(i));
    list = ErrorList();
    ASSERT_EQ(list.size(), 10);
    EXPECT_TRUE(list.first().endsWith(": E2"));
    EXPECT_TRUE(list.last().endsWith(": E11"));
}

TEST(ErrorList, HeadlessRunsAlsoWriteEachEntryToStderr)
{
    SetClosing(false);
    ErrorsUnit::Init(nullptr);
    testing::internal::CaptureStderr();
    // Added before echoing is turned on, so it must not reach stderr.
    AddError("quiet");
    ErrorsUnit::SetEchoToStderr(true);
    AddError("Unable to write file");
    AddError("Unable to write file"); // a repeat is not listed, so not echoed
    ErrorsUnit::SetEchoToStderr(false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("quiet"), std::string::npos) << err;
    const auto first = err.find("Unable to write file");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("Unable to write file", first + 1), std::string::npos) << err;
}

// Catalogue texts end their lines in CR LF. The journal keeps each entry
// and each headless dialogue box on one line, a path after its text; no
// stray CR.
TEST(ErrorList, EchoedLinesEndThePlatformsWay)
{
    SetClosing(false);
    ErrorsUnit::Init(nullptr);
    testing::internal::CaptureStderr();
    ErrorsUnit::SetEchoToStderr(true);
    // On stderr each line break becomes ": ", or a single space when the text before it already
    // ends in punctuation. A trailing break and the blank before it are dropped.
    AddError("Unable to delete file\r\n/srv/x.ini");
    AddError("Unable to parse template file:\r\n\"Events.htm\".\r\nParameter \"X\" not found.");
    AddError("Unable to write file \r\n/srv/Quorvel.ini\r\n");
    ErrorsUnit::SetEchoToStderr(false);
    // Echoed even though entry echoing is off again; a lone CR is treated as a line break too.
    ShowError(QStringLiteral("First line\r\nsecond line\rthird"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
    EXPECT_NE(err.find(": Unable to delete file: /srv/x.ini\n"), std::string::npos) << err;
    EXPECT_NE(err.find(": Unable to parse template file: \"Events.htm\". Parameter \"X\" not found.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(": Unable to write file: /srv/Quorvel.ini\n"), std::string::npos) << err;
    EXPECT_NE(err.find("First line: second line: third\n"), std::string::npos) << err;
    // The list itself keeps the text as it was given.
    EXPECT_TRUE(ErrorList().join(QLatin1Char('|')).contains(QStringLiteral("file\r\n/srv/x.ini")));
}

TEST(ErrorList, ErrorsFromWorkersArriveOnTheMainThread)
{
    SetClosing(false);
    ErrorsUnit::Init(nullptr);
    // The entry is added off the main thread and reaches the list later, so the check waits for it
    // instead of reading at once.
    std::thread worker([] { AddError("from worker"); });
    worker.join();
    EXPECT_TRUE(launchtest::Recorder::waitUntil([] { return ErrorList().size() == 1; }));
    EXPECT_TRUE(ErrorList().value(0).endsWith(": from worker"));
}

namespace {

class Thrower : public QObject {
public:
    // The newline in the message shows that the report joins it into one line.
    void boom() { throw std::runtime_error("bad\nstate"); }
};

} // namespace

TEST(CrashReport, AnExceptionLeavingASlotBecomesAReport)
{
    TScriptedUiHost host; // no windows: the report goes to the error list
    SetUiHost(&host);
    SetClosing(false);
    ErrorsUnit::Init(nullptr);
    DebugUnit::Init();
    Trace("T.Before");
    Trace("T.Slot");
    Thrower t;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &t, &Thrower::boom);
    // The slot runs inside click() within the lambda; GuardedCall returns false when an exception
    // escapes and files one report.
    EXPECT_FALSE(GuardedCall(&button, [&] {
        button.click();
        return true;
    }));
    ASSERT_EQ(ErrorList().size(), 1);
    const QString report = LastError();
    EXPECT_TRUE(report.startsWith("bad state. System: ")) << report.toStdString();
    EXPECT_TRUE(report.endsWith(". Stack: T.Slot; T.Before; ")) << report.toStdString();

    // A thrown value that is not a std::exception gives the fixed text "Unknown error".
    EXPECT_FALSE(GuardedCall(&button, []() -> bool { throw 42; }));
    EXPECT_TRUE(LastError().startsWith("Unknown error. System: "));
    SetUiHost(nullptr);
}

