// The collection agent: its command line, and the program itself run on
// this computer, printing and sending to a receiver on loopback.
#include "CollectAgentUnit.h"
#include "DeviceClassUnit.h"
#include "InventoryTextUnit.h"
#include "LoopbackReceiver.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace CollectAgentUnit;
using namespace loopbacktest;

namespace {

// Tests the collection agent in two ways: its command-line parser, called directly with a filter
// set it fills in, and the built program, started as a child process whose exit code, standard
// output and standard error are checked. The parser writes its results into TInventoryFilters and
// also changes the Collect flags in the shared device class table. Every parser test therefore
// sets all those flags on again before it starts, and again after each check that switches classes
// off. The runs that send use TReceiver listeners on loopback, which capture exactly what the
// agent sent.
bool collects(const char *key)
{
    return DeviceClassUnit::FindDeviceClass(QLatin1String(key))->Collect;
}

void collectEverything()
{
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
        DeviceClassUnit::DeviceClassAt(i)->Collect = true;
}

TEST(CollectAgentCommandLine, SwitchesAsTheOptionsComposeThem)
{
    // Collect flags are process-wide and outlive a test, so every class is set on here before the
    // switches below clear some of them.
    collectEverything();
    TInventoryFilters f;
    // As the options dialog writes it: addresses, then the switches.
    TAgentCommand c = ParseCommandLine(
        {QStringLiteral("-s:10.0.0.5; collector:10000 ;;"), QStringLiteral("-UserName"), QStringLiteral("-Windows"),
         QStringLiteral("-IP"), QStringLiteral("-MAC"), QStringLiteral("-Drives"), QStringLiteral("-Software"),
         QStringLiteral("-Desktop"), QStringLiteral("-StartMenu"), QStringLiteral("-HDSerials"),
         QStringLiteral("-DisplaySettings"), QStringLiteral("-VideoMemory"), QStringLiteral("-HDWithoutSerials"),
         QStringLiteral("-Memory"), QStringLiteral("-HIDClass")},
        f);
    EXPECT_TRUE(c.Send);
    EXPECT_EQ(c.Addresses, (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("collector:10000")}));
    EXPECT_TRUE(c.Unknown.isEmpty()) << c.Unknown.toStdString();
    EXPECT_FALSE(c.Help);
    for (bool v : {f.UserName, f.WindowsVersion, f.IPAddresses, f.MACAddresses, f.LocalDiskDrives, f.Software,
                   f.HDSerials, f.DisplaySettings, f.VideoMemory, f.HDWithoutSerials})
        EXPECT_FALSE(v);
    EXPECT_TRUE(f.ScanDesktop);
    EXPECT_TRUE(f.ScanStartMenu);
    EXPECT_FALSE(collects("Memory"));
    EXPECT_FALSE(collects("HIDClass"));
    EXPECT_TRUE(collects("Processor"));
    // Restored at once, so the case that follows is not run with Memory and HIDClass still
    // switched off.
    collectEverything();

    // "/" as well as "-", any letter case; without "-s:" nothing is sent.
    f = TInventoryFilters();
    // "/netprinter" shows that a class key is matched regardless of letter case and with either
    // prefix.
    c = ParseCommandLine({QStringLiteral("/software"), QStringLiteral("-DESKTOP"), QStringLiteral("/netprinter")}, f);
    EXPECT_FALSE(c.Send);
    EXPECT_TRUE(c.Unknown.isEmpty());
    EXPECT_FALSE(f.Software);
    EXPECT_TRUE(f.ScanDesktop);
    EXPECT_FALSE(collects("NetPrinter"));
    collectEverything();

    // Unknown holds the first argument that was not recognised. For "-Software -Nothing -Else"
    // that is "-Nothing", not "-Else".
    const struct {
        QStringList Args;
        const char *Unknown;
        bool Help;
    } cases[] = {
        {{QStringLiteral("-h")}, "", true},
        {{QStringLiteral("--help")}, "", true},
        {{QStringLiteral("/?")}, "", true},
        // A class is named by its key, not by an alias.
        {{QStringLiteral("-hid")}, "-hid", false},
        {{QStringLiteral("collector")}, "collector", false},
        {{QStringLiteral("-Software"), QStringLiteral("-Nothing"), QStringLiteral("-Else")}, "-Nothing", false},
    };
    for (const auto &t : cases) {
        f = TInventoryFilters();
        c = ParseCommandLine(t.Args, f);
        EXPECT_EQ(c.Unknown, QLatin1String(t.Unknown)) << t.Args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(c.Help, t.Help);
    }
    f = TInventoryFilters();
    // A bare "-s:" still asks for sending, but with no address; the agent run below rejects this
    // with exit code 2.
    c = ParseCommandLine({QStringLiteral("-s:")}, f);
    EXPECT_TRUE(c.Send);
    EXPECT_TRUE(c.Addresses.isEmpty());
}

// Each filter the options dialog names on the command line is read back by
// the agent as the filter it was: off for the parts collected by default, on
// for the two shortcut scans.
TEST(CollectAgentCommandLine, EverySwitchWrittenIsReadBack)
{
    collectEverything();
    const TInventoryFilters defaults;
    // Default filters produce no switches at all, so the options dialog writes nothing for an
    // untouched set.
    EXPECT_EQ(FilterSwitchesFor(defaults), QString());
    for (const TInventoryFilterDef &s : InventoryFilterDefs) {
        SCOPED_TRACE(s.Switch);
        TInventoryFilters wanted;
        // Moves one filter through its pointer-to-member to the value its switch stands for,
        // leaving every other filter at its default.
        wanted.*s.Flag = s.SwitchValue;
        const QString line = FilterSwitchesFor(wanted);
        // Exactly one switch comes back, with a leading space, so it can be appended after the
        // addresses.
        EXPECT_EQ(line, QStringLiteral(" -") + QLatin1String(s.Switch));
        TInventoryFilters read;
        // The leading space leaves an empty first piece, which SkipEmptyParts drops before
        // parsing.
        const TAgentCommand c = ParseCommandLine(line.split(QLatin1Char(' '), Qt::SkipEmptyParts), read);
        EXPECT_TRUE(c.Unknown.isEmpty());
        EXPECT_EQ(read.*s.Flag, s.SwitchValue);
    }
}

// BadPort holds the trimmed address whose port is a number outside 1 to 65535. That includes 0,
// negative numbers and values too large for any integer type. Sending is still requested, and the
// argument is not counted as unknown.
TEST(CollectAgentCommandLine, APortOutOfRangeIsRefusedOneThatIsNoNumberIsNot)
{
    const struct {
        const char *Arg;
        const char *BadPort;
    } cases[] = {
        {"-s:127.0.0.1:99999", "127.0.0.1:99999"},
        {"-s:127.0.0.1:65536", "127.0.0.1:65536"},
        {"-s:127.0.0.1:-5", "127.0.0.1:-5"},
        {"-s:127.0.0.1:0", "127.0.0.1:0"},
        {"-s:127.0.0.1:99999999999999999999", "127.0.0.1:99999999999999999999"},
        {"-s:10.0.0.5;collector: 70000 ;10.0.0.6:1", "collector: 70000"},
        {"-s:127.0.0.1:65535", ""},
        {"-s:127.0.0.1: 1 ", ""},
        {"-s:127.0.0.1:+80", ""},
        // No number: the sender takes the default port.
        {"-s:127.0.0.1:abc", ""},
        {"-s:127.0.0.1:", ""},
        {"-s:127.0.0.1:12ab", ""},
        {"-s:127.0.0.1", ""},
    };
    // The cases show that surrounding spaces and a '+' sign are accepted, as in " 1 " and "+80". A
    // port that does not parse fully as a number, such as "12ab", is not reported at all.
    for (const auto &t : cases) {
        SCOPED_TRACE(t.Arg);
        TInventoryFilters f;
        const TAgentCommand c = ParseCommandLine({QLatin1String(t.Arg)}, f);
        EXPECT_TRUE(c.Send);
        EXPECT_TRUE(c.Unknown.isEmpty());
        EXPECT_EQ(c.BadPort, QLatin1String(t.BadPort));
    }
}

struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Starts the built quorvel-collect binary from the directory the build passes in and waits up to
// two minutes for it. On a timeout or a crash the result keeps ExitCode -1 and empty output, so
// any check for code 0 fails.
TRun runAgent(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"), args);
    TRun r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.ExitCode = p.exitCode();
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

TEST(CollectAgent, PrintsTheTextOfThisComputer)
{
    // With no arguments nothing is sent, and the text of this computer goes to standard output
    // without any "TextVersion" line.
    const TRun r = runAgent({});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith("[General]\r\n UserName=")) << r.Out.left(200).toStdString();
    const auto parsed = InventoryTextUnit::ParseInventoryText(r.Out);
    ASSERT_TRUE(parsed.Inventory);
    EXPECT_FALSE(parsed.Inventory->HostName.isEmpty());
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
}

TEST(CollectAgent, SendsToEachCollector)
{
    TReceiver first, second;
    ASSERT_TRUE(first.Listening() && second.Listening());
    // Both addresses go in one "-s:" argument, separated by ';'. "-Software" and "-UserName" make
    // the sent text predictable: no software sections, and the user name marked Skipped.
    const TRun r = runAgent({QStringLiteral("-s:%1;%2").arg(first.Address(), second.Address()),
                             QStringLiteral("-Software"), QStringLiteral("-UserName")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // When sending, nothing is printed.
    EXPECT_TRUE(r.Out.isEmpty());
    const QByteArray text = first.Received();
    // Marked as sent, so that a collector can tell a text cut short.
    EXPECT_TRUE(text.startsWith("[General]\r\n TextVersion=2\r\n UserName=Skipped\r\n")) << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith("\r\n[End]\r\n")) << text.right(200).toStdString();
    EXPECT_FALSE(text.contains("\r\n[SW"));
    EXPECT_TRUE(InventoryTextUnit::ParseInventoryText(text).Inventory);
    // Every collector receives the same bytes.
    EXPECT_EQ(second.Received(), text);
}

TEST(CollectAgent, TellsWhatFailedByItsExitCode)
{
    quint16 closedPort = 0;
    // Opens a listener on a free port and closes it again, so the port is known and nothing
    // accepts connections there.
    close(listenOn(0, 1, &closedPort));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    TRun r = runAgent({QStringLiteral("-s:") + address});
    // Exit code 1 means the text could not be delivered. Exit code 2, used below, means the
    // command line was rejected.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, (QStringLiteral("Unable to connect to %1\n"
                                     "Please, make sure, that Quorvel starter on %1,\n"
                                     "and the following box is checked on it:\n"
                                     "\"Inventory Options | Collection | Server | Receive information...\"\n")
                          .arg(address)
                          .toUtf8()));

    r = runAgent({QStringLiteral("-Bogus")});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.startsWith("quorvel-collect: unknown switch -Bogus\n")) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.isEmpty());
    // An empty address list is a usage error, not a run that sends nowhere.
    r = runAgent({QStringLiteral("-s:")});
    EXPECT_EQ(r.ExitCode, 2);
    for (const char *port : {"99999", "65536", "-5"}) {
        SCOPED_TRACE(port);
        // The usage text follows the port error after a blank line, and nothing reaches standard
        // output.
        r = runAgent({QStringLiteral("-s:127.0.0.1:") + QLatin1String(port), QStringLiteral("-Software")});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Err.startsWith("quorvel-collect: port out of range (1 to 65535) in 127.0.0.1:"
                                     + QByteArray(port) + "\n\nUsage: quorvel-collect"))
            << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty());
    }
    // Help is not an error: it exits with 0 and prints the usage text to standard output, not to
    // standard error.
    r = runAgent({QStringLiteral("--help")});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.startsWith("Usage: quorvel-collect"));
    EXPECT_TRUE(r.Out.contains("collecting computer (port 9997 unless\n")) << r.Out.toStdString();
}

} // namespace
