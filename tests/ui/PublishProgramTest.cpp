// Publishing through the program itself: "/createsetup" builds the update
// kit without a window, and the headless monitor writes its pictures after
// every cycle, each one whole whenever it can be seen under its name.
#include "UiTestUtil.h"
#include "../publish/KitReader.h"

#include <gtest/gtest.h>

#include <QFileInfo>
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

} // namespace
