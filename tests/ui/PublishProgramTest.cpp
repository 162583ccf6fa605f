// Publishing through the program itself: "/createsetup" builds the update
// kit without a window, and the headless monitor writes its pictures after
// every cycle, each one whole whenever it can be seen under its name.
#include "AboutUnit.h"
#include "LaunchRecorder.h"
#include "SysUnit.h"
#include "UiTestUtil.h"
#include "../publish/KitReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QImage>
#include <QSet>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;

namespace {

const QByteArray kStub = "#!/bin/sh\nexit 0\n";

void WriteProgramFolder(const Sandbox &box)
{
    box.write(QStringLiteral("Uninstal.exe"), kStub);
    box.write(QStringLiteral("quorvel"), "program");
    box.write(QStringLiteral("History.txt"), "history");
    box.write(QStringLiteral("quorvel-collect"), "agent");
    box.write(QStringLiteral("quorvel-msg"), "messenger");
    box.write(QStringLiteral("Maps/Default.map"), "[MapInfo]\r\n");
    box.write(QStringLiteral("Inventory/pc.ini"), "collected");
    box.write(QStringLiteral("Help/Quorvel.htm"), "<html></html>");
    // Never packed: the key (also under a second name in a subfolder) and
    // a file only its owner may read.
    box.write(QStringLiteral("Quorvel.key"), "key");
    ::chmod(QFile::encodeName(box.home() + QStringLiteral("/Quorvel.key")).constData(), 0600);
    ::link(QFile::encodeName(box.home() + QStringLiteral("/Quorvel.key")).constData(),
           QFile::encodeName(box.home() + QStringLiteral("/Maps/Quorvel.key.bak")).constData());
    box.write(QStringLiteral("Maps/own.txt"), "own");
    ::chmod(QFile::encodeName(box.home() + QStringLiteral("/Maps/own.txt")).constData(), 0600);
}

QProcessEnvironment KitEnv(const Sandbox &box)
{
    QProcessEnvironment env = box.env();
    // The program folder comes from the environment: "/createsetup" must be
    // the only parameter.
    env.insert(QStringLiteral("QUORVEL_HOME"), box.home());
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(v));
    return env;
}

TEST(CreateSetup, AloneItWritesTheUpdateKitAndEnds)
{
    Sandbox box;
    WriteProgramFolder(box);
    const QString kitName = box.home() + QStringLiteral("/Quorvel_5_0_1.exe");
    QByteArray first;
    for (const char *form : {"/createsetup", "/CreateSetup"}) {
        SCOPED_TRACE(form);
        QFile::remove(kitName);
        QProcess p;
        Start(p, KitEnv(box), {QLatin1String(form)});
        ASSERT_TRUE(WaitEnd(p));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains("Quorvel_5_0_1.exe\" successfully created!")) << err.toStdString();
        const QByteArray kit = testutil::readBytes(kitName);
        const kittest::TKit read = kittest::ReadKit(kit, kStub.size());
        EXPECT_EQ(read.Problem, QString());
        EXPECT_EQ(read.Stub, kStub);
        EXPECT_EQ(read.Records, (QList<kittest::TRecord>{{"quorvel", "program"},
                                                         {"History.txt", "history"},
                                                         {"quorvel-collect", "agent"},
                                                         {"quorvel-msg", "messenger"},
                                                         {"Help\\Quorvel.htm", "<html></html>"},
                                                         {"Maps\\Default.map", "[MapInfo]\r\n"}}));
        if (first.isEmpty())
            first = kit;
        else
            EXPECT_EQ(kit, first);
        // No window, no socket, no settings written.
        EXPECT_TRUE(box.sockets().isEmpty());
        EXPECT_FALSE(QFile::exists(box.home() + QStringLiteral("/Quorvel.ini")));
    }
}

TEST(CreateSetup, WithoutTheStubNoKitIsWritten)
{
    Sandbox box;
    WriteProgramFolder(box);
    QFile::remove(box.home() + QStringLiteral("/Uninstal.exe"));
    QProcess p;
    Start(p, KitEnv(box), {QStringLiteral("-createsetup")});
    ASSERT_TRUE(WaitEnd(p));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(err.contains("Unable to read file")) << err.toStdString();
    EXPECT_TRUE(err.contains("/Uninstal.exe")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(box.home() + QStringLiteral("/Quorvel_5_0_1.exe")));
}

// Runs a kit as its user would, installing into folder; gives the exit code.
int RunKit(const QString &kit, const QString &folder, QByteArray *err = nullptr)
{
    QFile::setPermissions(kit, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    p.start(kit, {folder});
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every file below folder, relative names with "/" and their bytes.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), testutil::readBytes(path));
    }
    return files;
}

// The kit "/createsetup" builds with the program's own installer stub
// installs into an empty folder byte for byte; a kit with one byte changed,
// or one naming a file outside the folder, installs nothing.
TEST(CreateSetup, TheKitInstallsWithTheStubAndDamagedKitsAreRefused)
{
    const QString stub = QStringLiteral(QUORVEL_BIN_DIR "/Uninstal.exe");
    ASSERT_TRUE(QFileInfo(stub).isExecutable()) << "the build puts the stub into the program folder";
    Sandbox box;
    ASSERT_TRUE(QFile::copy(stub, box.home() + QStringLiteral("/Uninstal.exe")));
    box.write(QStringLiteral("quorvel"), "#!/bin/sh\necho program\n");
    box.write(QStringLiteral("History.txt"), testutil::readBytes(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/History.txt")));
    box.write(QStringLiteral("quorvel-collect"), QByteArray("agent\0\x01\xff", 8));
    box.write(QStringLiteral("quorvel-msg"), "#!/bin/sh\necho messenger\n");
    box.write(QStringLiteral("Maps/Default.map"), "[MapInfo]\r\n");
    box.write(QStringLiteral("Images/Devices/Router.gif"), QByteArray(3000, '\x5a'));
    box.write(QStringLiteral("Help/empty.txt"), "");
    QProcess p;
    Start(p, KitEnv(box), {QStringLiteral("/createsetup")});
    ASSERT_TRUE(WaitEnd(p));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray kit = testutil::readBytes(box.home() + QStringLiteral("/Quorvel_5_0_1.exe"));
    ASSERT_FALSE(kit.isEmpty());

    QTemporaryDir work;
    const QString kitFile = work.filePath(QStringLiteral("kit.exe"));
    ASSERT_TRUE(testutil::writeBytes(kitFile, kit));
    const QString target = work.filePath(QStringLiteral("installed"));
    QByteArray err;
    ASSERT_EQ(RunKit(kitFile, target, &err), 0) << err.toStdString();
    QMap<QString, QByteArray> expected;
    // The stub installs itself beside the programs.
    for (const char *name : {"Uninstal.exe", "quorvel", "History.txt", "quorvel-collect", "quorvel-msg",
                             "Maps/Default.map", "Images/Devices/Router.gif", "Help/empty.txt"})
        expected.insert(QLatin1String(name), testutil::readBytes(box.home() + QLatin1Char('/') + QLatin1String(name)));
    EXPECT_EQ(FilesBelow(target), expected);
    for (const char *program : {"Uninstal.exe", "quorvel", "quorvel-collect", "quorvel-msg"})
        EXPECT_TRUE(QFileInfo(target + QLatin1Char('/') + QLatin1String(program)).isExecutable()) << program;
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/History.txt")).isExecutable());

    // One byte changed in a packed file: the checksum no longer matches.
    QByteArray flipped = kit;
    const qsizetype at = flipped.indexOf("[MapInfo]");
    ASSERT_GT(at, 0);
    flipped[at] = char(flipped[at] ^ 0x01);
    ASSERT_TRUE(testutil::writeBytes(kitFile, flipped));
    const QString second = work.filePath(QStringLiteral("second"));
    EXPECT_EQ(RunKit(kitFile, second, &err), 2);
    EXPECT_TRUE(err.contains("checksum")) << err.toStdString();
    EXPECT_TRUE(FilesBelow(second).isEmpty());

    // A kit whose sum is right but that names a file above the folder.
    const qsizetype stubSize = testutil::readBytes(stub).size();
    const kittest::TKit read = kittest::ReadKit(kit, stubSize);
    ASSERT_EQ(read.Problem, QString());
    for (const char *bad : {"..\\escaped.txt", "Maps\\..\\..\\escaped.txt", "/tmp/escaped.txt"}) {
        SCOPED_TRACE(bad);
        QByteArray evil = kit.left(kit.size() - 4);
        const QByteArray name(bad);
        evil += kittest::Le32(quint32(name.size())) + kittest::Le32(4) + name + "evil";
        evil += kittest::Le32(kittest::Sum(evil, evil.size()));
        ASSERT_TRUE(testutil::writeBytes(kitFile, evil));
        const QString third = work.filePath(QStringLiteral("third/inner"));
        EXPECT_EQ(RunKit(kitFile, third, &err), 2);
        EXPECT_TRUE(err.contains("outside the folder")) << err.toStdString();
        EXPECT_TRUE(FilesBelow(work.filePath(QStringLiteral("third"))).isEmpty());
    }
}

// A program folder installed from a kit is whole: the real programs packed
// by "/createsetup" and installed by the real stub into an empty folder;
// from there Help > "Our Products..." shows the maker's page of programs,
// and "/createsetup" builds the very same kit again.
TEST(CreateSetup, AFolderInstalledFromAKitShowsTheProductsAndBuildsTheSameKit)
{
    Sandbox box;
    for (const char *program : {"Uninstal.exe", "quorvel", "quorvel-collect", "quorvel-msg"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_BIN_DIR "/") + QLatin1String(program),
                                box.home() + QLatin1Char('/') + QLatin1String(program)))
            << program;
    box.write(QStringLiteral("History.txt"), testutil::readBytes(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/History.txt")));
    box.write(QStringLiteral("Maps/Default.map"), "[MapInfo]\r\n");
    QProcess build;
    Start(build, KitEnv(box), {QStringLiteral("/createsetup")});
    ASSERT_TRUE(WaitEnd(build));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
    const QByteArray kit = testutil::readBytes(box.home() + QStringLiteral("/Quorvel_5_0_1.exe"));

    QTemporaryDir work;
    const QString kitFile = work.filePath(QStringLiteral("kit.exe"));
    ASSERT_TRUE(testutil::writeBytes(kitFile, kit));
    const QString target = work.filePath(QStringLiteral("installed"));
    QByteArray err;
    ASSERT_EQ(RunKit(kitFile, target, &err), 0) << err.toStdString();
    for (const char *program : {"Uninstal.exe", "quorvel", "quorvel-collect", "quorvel-msg"}) {
        const QString path = target + QLatin1Char('/') + QLatin1String(program);
        EXPECT_TRUE(QFileInfo(path).isExecutable()) << program;
        EXPECT_EQ(testutil::readBytes(path), testutil::readBytes(box.home() + QLatin1Char('/') + QLatin1String(program)))
            << program;
    }

    // "/createsetup" of the installed copy, its folder being its own.
    QProcessEnvironment env = KitEnv(box);
    env.remove(QStringLiteral("QUORVEL_HOME"));
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(target + QStringLiteral("/quorvel"), {QStringLiteral("/createsetup")});
    ASSERT_TRUE(again.waitForStarted(10000));
    ASSERT_TRUE(WaitEnd(again));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    EXPECT_TRUE(testutil::readBytes(target + QStringLiteral("/Quorvel_5_0_1.exe")) == kit)
        << "the installed copy builds another kit";

    // Help > "Our Products..." of the installed copy.
    launchtest::Recorder rec;
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(target);
    AboutUnit::DisplayOurProducts();
    const QList<launchtest::Call> calls = rec.waitCalls(1);
    SetProgramFolder(oldFolder);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("http://www.quorvel.example/products.htm")});
}

// What a reader of the picture finds under its name: nothing yet, or a
// whole picture. Every export puts a new file in place, so the number of
// files seen counts the exports.
struct TSeen {
    QSet<quint64> files;
    QByteArray good;
    QString problem;
    void Look(const QString &name, const char *format)
    {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return;
        struct stat st {};
        if (::fstat(f.handle(), &st) != 0)
            return;
        const QByteArray bytes = f.readAll();
        files.insert(quint64(st.st_ino));
        if (bytes == good)
            return;
        QImage image;
        if (!image.loadFromData(bytes, format) || image.width() < 40) {
            problem = QStringLiteral("%1: a picture that does not decode (%2 bytes)").arg(name).arg(bytes.size());
            return;
        }
        // The BMP says how long it is; a GIF ends in its trailer.
        if ((qstrcmp(format, "BMP") == 0 && kittest::U32(bytes, 2) != quint32(bytes.size())) ||
            (qstrcmp(format, "GIF") == 0 && !bytes.endsWith(';')))
            problem = QStringLiteral("%1: cut at %2 bytes").arg(name).arg(bytes.size());
        good = bytes;
    }
};

// Help > "Our Products..." runs the stub with "/p": it puts the maker's page
// of programs before the user through the desktop's opener (here a recorder
// of its own), and says so when the opener could not show it, with the
// opener's status as its own, so the program tells why in its language.
TEST(SetupStub, ProductsOptionShowsTheProductsPage)
{
    const QString stub = QStringLiteral(QUORVEL_BIN_DIR "/Uninstal.exe");
    launchtest::Recorder rec;
    const struct {
        const char *arg;
        QByteArray status;
        int exitCode;
    } cases[] = {{"/p", "0", 0}, {"/P", "0", 0}, {"/p", "3", 3}, {"/p", "4", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.arg) + " " + c.status.toStdString());
        QDir(rec.records()).removeRecursively();
        QDir().mkpath(rec.records());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_TEST_EXIT_STATUS"), QString::fromLatin1(c.status));
        p.setProcessEnvironment(env);
        p.start(stub, {QString::fromLatin1(c.arg)});
        ASSERT_TRUE(WaitEnd(p));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QList<launchtest::Call> calls = rec.calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("http://www.quorvel.example/products.htm")});
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(err.contains("Unable to show http://www.quorvel.example/products.htm"), c.exitCode != 0)
            << err.toStdString();
    }
}

TEST(HeadlessMonitor, ExportsPicturesAfterEveryCycleAlwaysWhole)
{
    Sandbox box;
    box.write(QStringLiteral("Quorvel.ini"),
              "[Config]\r\n PingPeriod=1\r\n PingTimeOut=1\r\n EcomonyPingMode=0\r\n"
              "[Export]\r\n ExportToBitmap=1\r\n BitmapFileName=Out\\Net.bmp\r\n ExportToGif=1\r\n"
              " GifFileName=Out/Net.gif\r\n");
    // Whether the device answers does not matter: the pictures are written
    // after every cycle either way.
    box.write(QStringLiteral("Maps/Net.map"),
              "[Device0]\r\n Name=Host\r\n Left=40\r\n Top=40\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n"
              "[Label0]\r\n Text=Net\r\n Left=10\r\n Top=120\r\n");
    ASSERT_TRUE(QDir().mkpath(box.home() + QStringLiteral("/Out")));
    QProcess p;
    Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Net")});
    const QString bmp = box.home() + QStringLiteral("/Out/Net.bmp");
    const QString gif = box.home() + QStringLiteral("/Out/Net.gif");
    TSeen seenBmp;
    TSeen seenGif;
    // Three cycles' exports of each kind, read as often as can be.
    const bool enough = PumpUntil(
        [&] {
            for (int i = 0; i < 20; ++i) {
                seenBmp.Look(bmp, "BMP");
                seenGif.Look(gif, "GIF");
            }
            return (seenBmp.files.size() >= 3 && seenGif.files.size() >= 3) || !seenBmp.problem.isEmpty() ||
                   !seenGif.problem.isEmpty() || p.state() != QProcess::Running;
        },
        30000);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(p));
    EXPECT_TRUE(enough) << p.readAllStandardError().toStdString();
    EXPECT_EQ(seenBmp.problem, QString());
    EXPECT_EQ(seenGif.problem, QString());
    EXPECT_GE(seenBmp.files.size(), 3);
    EXPECT_GE(seenGif.files.size(), 3);
    // Both pictures show the same map.
    const QImage a(bmp, "BMP");
    const QImage b(gif, "GIF");
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
    // Nothing but the two pictures is left in the folder.
    EXPECT_EQ(QDir(box.home() + QStringLiteral("/Out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Net.bmp"), QStringLiteral("Net.gif")}));
}

// The headless program with "UpdateDesktop" on a GNOME desktop sets the
// exported bitmap as the wallpaper through the desktop's settings keys; on a
// desktop it does not know it says so once in its error list.
TEST(HeadlessMonitor, ExportedBitmapBecomesTheWallpaper)
{
    Sandbox box;
    box.write(QStringLiteral("Quorvel.ini"),
              "[Config]\r\n PingPeriod=1\r\n PingTimeOut=1\r\n EcomonyPingMode=0\r\n"
              "[Export]\r\n ExportToBitmap=1\r\n BitmapFileName=Out\\Net.bmp\r\n UpdateDesktop=1\r\n");
    box.write(QStringLiteral("Maps/Net.map"), "[Device0]\r\n Name=Host\r\n Left=40\r\n Top=40\r\n Group=1\r\n ID=1\r\n"
                                              " Address=127.0.0.1\r\n");
    ASSERT_TRUE(QDir().mkpath(box.home() + QStringLiteral("/Out")));
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("gsettings.log"));
    const QString tool = bin.filePath(QStringLiteral("gsettings"));
    ASSERT_TRUE(testutil::writeBytes(tool, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log) + "'\n"));
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = box.env();
    env.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
    QProcess p;
    Start(p, env, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Net")});
    const QString uri = QUrl::fromLocalFile(box.home() + QStringLiteral("/Out/Net.bmp")).toString(QUrl::FullyEncoded);
    const bool set = PumpUntil(
        [&] { return testutil::readBytes(log).contains("picture-uri-dark") || p.state() != QProcess::Running; },
        30000);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(p));
    EXPECT_TRUE(set) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(testutil::readBytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("set org.gnome.desktop.background picture-uri ") + uri);
    EXPECT_EQ(lines.at(1), QStringLiteral("set org.gnome.desktop.background picture-uri-dark ") + uri);

    // A desktop without a documented way: one line in the error list, for
    // all the cycles of the run.
    QFile::remove(log);
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Hyprland"));
    Start(p, env, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Net")});
    QByteArray err;
    PumpUntil(
        [&] {
            err += p.readAllStandardError();
            return err.count("wallpaper") >= 2 || p.state() != QProcess::Running;
        },
        6000);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(p));
    err += p.readAllStandardError();
    EXPECT_EQ(err.count("The desktop wallpaper cannot be set on this desktop"), 1) << err.toStdString();
    EXPECT_FALSE(QFile::exists(log));
}

} // namespace
