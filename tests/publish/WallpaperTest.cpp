// The exported bitmap as the desktop wallpaper: which desktop is which, the
// argument lists each one is given, and fake desktop tools first on PATH
// that record what they were asked, fail or hang.
#include "Config.h"
#include "ErrorsUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "WallpaperUnit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using Wallpaper::TDesktop;

namespace {

// Checks how the current-desktop and session strings map to a desktop: a colon-separated current
// value counts as GNOME when GNOME is one of its entries ("ubuntu:GNOME"), the session is
// consulted for the shown cases only when the current value is empty, and anything unmatched gives
// Unknown.
TEST(Wallpaper, DesktopFromTheEnvironment)
{
    const struct {
        const char *Current;
        const char *Session;
        TDesktop Desktop;
    } cases[] = {
        {"GNOME", "", TDesktop::Gnome},
        {"ubuntu:GNOME", "", TDesktop::Gnome},
        {"GNOME-Flashback:GNOME", "", TDesktop::Gnome},
        {"X-Cinnamon", "", TDesktop::Cinnamon},
        {"MATE", "", TDesktop::Mate},
        {"XFCE", "", TDesktop::Xfce},
        {"KDE", "", TDesktop::Plasma},
        {"", "plasma", TDesktop::Plasma},
        {"", "xfce", TDesktop::Xfce},
        {"Hyprland", "", TDesktop::Unknown},
        {"LXQt", "gnome", TDesktop::Unknown}, // the current desktop wins
        {"", "", TDesktop::Unknown},
    };
    for (const auto &c : cases) {
        // Both inputs, joined by a bar, name the failing pair, since either may be empty.
        SCOPED_TRACE(std::string(c.Current) + "|" + c.Session);
        EXPECT_EQ(Wallpaper::DesktopOf(QLatin1String(c.Current), QLatin1String(c.Session)), c.Desktop);
    }
}

// Renders each command as one line: "? " when it is optional, then the program, a blank and the
// arguments joined by bars, so an argument that contains a blank stays visibly one argument; an
// optional gsettings with args set and k becomes "? gsettings set|k".
QStringList Flat(const std::vector<Wallpaper::TCommand> &commands)
{
    QStringList lines;
    for (const auto &c : commands)
        lines << (c.Optional ? QStringLiteral("? ") : QString()) + c.Program + QLatin1Char(' ') +
                     c.Args.join(QLatin1Char('|'));
    return lines;
}

TEST(Wallpaper, ArgumentListsOfEachDesktop)
{
    // A name with a blank and a quote stays one argument; in a URI it is encoded.
    const QString file = QStringLiteral("/srv/net maps/it's.bmp");
    // In the URI only the blank is percent-encoded as %20; the apostrophe stays as it is.
    const QString uri = QStringLiteral("file:///srv/net%20maps/it's.bmp");
    // GNOME gets the light and the dark picture key; only the dark one is optional, so its failure
    // is tolerated.
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Gnome, file)),
              (QStringList{QStringLiteral("gsettings set|org.gnome.desktop.background|picture-uri|") + uri,
                           QStringLiteral("? gsettings set|org.gnome.desktop.background|picture-uri-dark|") + uri}));
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Cinnamon, file)),
              QStringList{QStringLiteral("gsettings set|org.cinnamon.desktop.background|picture-uri|") + uri});
    // MATE takes the plain path, not the URI.
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Mate, file)),
              QStringList{QStringLiteral("gsettings set|org.mate.background|picture-filename|") + file});
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Plasma, file)),
              QStringList{QStringLiteral("plasma-apply-wallpaperimage ") + file});
    // An unknown desktop yields no command at all, so nothing is run for it.
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Unknown, file)), QStringList());
    // Xfce: every monitor's and workspace's picture, or the first monitor's.
    const QStringList listed{QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"),
                             QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/image-style"),
                             QStringLiteral("/backdrop/screen0/monitoreDP-1/workspace1/last-image"),
                             QStringLiteral("/last-settings-migration-version")};
    // Only the listed properties ending in last-image get a set command, one per monitor and
    // workspace; image-style and the migration version are skipped.
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Xfce, file, listed)),
              (QStringList{QStringLiteral("xfconf-query -c|xfce4-desktop|-p|/backdrop/screen0/monitorHDMI-1/workspace0/"
                                          "last-image|-s|") + file,
                           QStringLiteral("xfconf-query -c|xfce4-desktop|-p|/backdrop/screen0/monitoreDP-1/workspace1/"
                                          "last-image|-s|") + file}));
    // With nothing listed the first monitor's property is created with -n and typed as a string
    // before it is set.
    EXPECT_EQ(Flat(Wallpaper::Commands(TDesktop::Xfce, file, {})),
              QStringList{QStringLiteral("xfconf-query -c|xfce4-desktop|-p|/backdrop/screen0/monitor0/workspace0/"
                                         "last-image|-n|-t|string|-s|") + file});
}

// Runs the real refresh against fake tools: bin is put first on PATH, home is the program folder,
// and the relative bitmap name "Out/net.bmp" is expected back as its full name under home.
class WallpaperRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin.isValid() && home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        oldPath = qgetenv("PATH");
        oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        // Prepending makes a fake tool in bin win over an installed tool of the same name.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
        ErrorsUnit::Init();
        Config::Init();
        Config::Values().BitmapFileName = QStringLiteral("Out/net.bmp");
        // Clears which failures were already reported, so the once-only reports of earlier tests
        // cannot hide this test's.
        Wallpaper::ResetReported();
        Wallpaper::SetTimeoutMs(10000);
    }
    void TearDown() override
    {
        // Waiting for idle comes first, so no tool still running sees the environment or config
        // restored under it.
        EXPECT_TRUE(Wallpaper::WaitIdle(30000));
        Wallpaper::SetTimeoutMs(10000);
        Wallpaper::ResetReported();
        Config::Values() = TConfigValues();
        ErrorsUnit::Destroy();
        qputenv("PATH", oldPath);
        // qgetenv gives a null array for an unset variable, which keeps unset apart from
        // set-to-empty.
        if (oldDesktop.isNull())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
        SetProgramFolder(oldFolder);
    }
    // A fake tool that writes its arguments, one per line, then runs body.
    void tool(const char *name, const QByteArray &body = {})
    {
        const QString path = bin.filePath(QLatin1String(name));
        // Each argument is appended to the log on its own line, then a "--" line ends the call, so
        // calls() of two calls reads args, --, args, --.
        const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                  QFile::encodeName(log()) + "'\necho -- >> '" + QFile::encodeName(log()) + "'\n" +
                                  body + "\n";
        ASSERT_TRUE(testutil::writeBytes(path, script));
        // The owner's execute bit lets the shebang script run as a program found on PATH.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString log() const { return bin.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const
    {
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(testutil::readBytes(log())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Refreshes and serves the events that carry errors to the main thread.
    void refresh()
    {
        Wallpaper::DesktopWallpaper().Refresh();
        ASSERT_TRUE(Wallpaper::WaitIdle(30000));
        // The errors travel as events to the main thread, so they only reach ErrorList once served
        // after the run is idle.
        QCoreApplication::processEvents();
    }
    QStringList errors() const { return ErrorList(); }
    QString bitmap() const { return home.path() + QStringLiteral("/Out/net.bmp"); }

    QTemporaryDir bin;
    QTemporaryDir home;
    QString oldFolder;
    QByteArray oldPath;
    QByteArray oldDesktop;
};

TEST_F(WallpaperRun, EachDesktopGetsItsCommandsWithTheBitmapsFullName)
{
    tool("gsettings");
    qputenv("XDG_CURRENT_DESKTOP", "MATE");
    refresh();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("set"), QStringLiteral("org.mate.background"),
                                    QStringLiteral("picture-filename"), bitmap(), QStringLiteral("--")}));

    // Xfce: the channel's properties are listed first.
    QFile::remove(log());
    // The fake answers the list query, whose third argument is -l, with a single property, so the
    // set call must target monitor1 rather than the monitor0 fallback.
    tool("xfconf-query", "[ \"$3\" = -l ] && echo /backdrop/screen0/monitor1/workspace0/last-image; exit 0");
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    refresh();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l"),
                                    QStringLiteral("--"), QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                                    QStringLiteral("-p"),
                                    QStringLiteral("/backdrop/screen0/monitor1/workspace0/last-image"),
                                    QStringLiteral("-s"), bitmap(), QStringLiteral("--")}));
    EXPECT_EQ(errors(), QStringList());
}

TEST_F(WallpaperRun, FailuresAndTimeOutsAreReportedOnceEach)
{
    // GNOME before 42 has no dark picture: not an error.
    tool("gsettings", "[ \"$3\" = picture-uri-dark ] && { echo 'No such key' >&2; exit 1; }; exit 0");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    refresh();
    EXPECT_EQ(calls().count(QStringLiteral("--")), 2);
    EXPECT_EQ(errors(), QStringList());

    // exec makes sleep the tool's own process, and its 20 s far exceed the 500 ms timeout set
    // below.
    tool("plasma-apply-wallpaperimage", "exec sleep 20");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    Wallpaper::SetTimeoutMs(500);
    refresh();
    // The second time-out of the same tool adds no line: it is reported once.
    refresh();
    ASSERT_EQ(errors().size(), 1) << errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors().first().contains(QStringLiteral("plasma-apply-wallpaperimage did not finish within 0.5 s")))
        << errors().first().toStdString();

    // An unknown desktop: one line for the whole run, and no tool is asked.
    QFile::remove(log());
    qputenv("XDG_CURRENT_DESKTOP", "Hyprland");
    refresh();
    refresh();
    // Two refreshes on an unknown desktop add just one line to the earlier time-out.
    ASSERT_EQ(errors().size(), 2);
    EXPECT_TRUE(errors().last().contains(QStringLiteral("cannot be set on this desktop (XDG_CURRENT_DESKTOP=\"Hyprland\")")))
        << errors().last().toStdString();
    // The log was removed beforehand, so its absence shows no tool ran.
    EXPECT_FALSE(QFile::exists(log()));
}

} // namespace
