// The round-trip tool on map files and "Status.dat": the built program run
// on the hand-written goldens, the bytes compared.
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using testutil::fixture;
using testutil::readBytes;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray errors;
};

ToolRun runTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-files"), args);
    ToolRun run;
    if (!p.waitForFinished(30000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = p.readAllStandardError();
    return run;
}

const QString kNow = QStringLiteral("2024-05-06 07:08:09");

TEST(MapToolTest, RoundTripsAgainstGoldens)
{
    struct Case {
        const char *kind;
        const char *input;
        const char *expected;
        bool netMapInFolder; // Maps/Net.map (the rich map) in the program folder
    };
    const Case cases[] = {
        {"map", "rich.map", "rich.map", false},
        {"map", "norm_in.map", "norm_out.map", false},
        {"map", "new.map", "new.map", false},
        // The open map rewrites its section (the key of a device it no
        // longer has goes); the others stay byte for byte.
        {"status", "status_in.dat", "status_rt.dat", true},
        {"status", "status_rt.dat", "status_rt.dat", true},
        // No map of it in the folder: nothing is opened, nothing changes.
        {"status", "status_in.dat", "status_in.dat", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.input);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        if (c.netMapInFolder) {
            ASSERT_TRUE(testutil::writeBytes(home.filePath("Maps/Net.map"), readBytes(fixture("map/rich.map"))));
        }
        const QString out = home.filePath("out");
        QStringList args{"roundtrip", c.kind, fixture(QStringLiteral("map/") + c.input), out, "--home", home.path()};
        if (QLatin1String(c.kind) == QLatin1String("map"))
            args << "--now" << kNow;
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors.constData();
        EXPECT_EQ(readBytes(out), readBytes(fixture(QStringLiteral("map/") + c.expected)));
        // A new last-state file may hold "ftp://" passwords in map names.
        if (QLatin1String(c.kind) == QLatin1String("status")) {
            EXPECT_EQ(QFile::permissions(out) & 0x0077, 0);
        }
        // A round trip reads the program folder and writes nothing there.
        EXPECT_FALSE(QFile::exists(home.filePath("Quorvel.ini")));
        EXPECT_FALSE(QFile::exists(home.filePath("Status.dat")));
    }
}

TEST(MapToolTest, RefusesWhatItCannotRoundTrip)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString out = home.filePath("out");
    const QString rich = fixture("map/rich.map");
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        // Loading a missing file gives an empty map or state list, never a copy.
        {{"roundtrip", "map", home.filePath("none.map"), out, "--home", home.path(), "--now", kNow}, 1},
        {{"roundtrip", "status", home.filePath("none.dat"), out, "--home", home.path()}, 1},
        // A folder is a file that exists but cannot be read.
        {{"roundtrip", "map", home.path(), out, "--home", home.path(), "--now", kNow}, 1},
        {{"roundtrip", "status", home.path(), out, "--home", home.path()}, 1},
        // The modification time written must not be today's.
        {{"roundtrip", "map", rich, out, "--home", home.path()}, 2},
        {{"roundtrip", "map", rich, out, "--home", home.path(), "--now", "yesterday"}, 2},
        {{"roundtrip", "map", rich, out, "--home", home.filePath("nowhere"), "--now", kNow}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(runTool(c.args).exitCode, c.exitCode);
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
