/*
 * Sets the desktop wallpaper to the exported bitmap by running the current desktop's own settings
 * commands. Refresh, on the main thread, finds the desktop from the environment and hands
 * refreshOn to a one-thread pool. refreshOn builds the command list through Commands and runs each
 * through run, which bounds every wait by g_timeoutMs. Failures go through report, which adds an
 * error only when the reason differs from the last one, and a success clears that memory. The
 * timeout, the unknown-desktop flag and the last reason are shared between the main thread and the
 * pool thread, hence the atomics and the mutex.
 */
#include "WallpaperUnit.h"

#include "Config.h"
#include "ErrorsUnit.h"
#include "MainThread.h"
#include "SysUnit.h"

#include <QProcess>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace {

// Milliseconds for each of run's waits; atomic because SetTimeoutMs may change it while the pool
// thread reads it.
std::atomic_int g_timeoutMs{10000};
// Set on the first unknown-desktop error so that error is added once until ResetReported.
std::atomic_bool g_unknownReported{false};
std::mutex g_lock;
QString g_lastFailure; // under g_lock

QThreadPool &pool()
{
    static QThreadPool threads;
    // Function-local statics are initialised once and thread-safely, so the limit is set before
    // the pool's first use.
    static const bool once = [] {
        // One refresh at a time: a desktop that is slow to answer must not
        // pile up commands cycle after cycle.
        threads.setMaxThreadCount(1);
        return true;
    }();
    (void)once;
    return threads;
}

const QString kXfconf = QStringLiteral("xfconf-query");
const QString kXfceChannel = QStringLiteral("xfce4-desktop");

// Runs one command; empty when it ended with exit code 0, else why not.
QString run(const Wallpaper::TCommand &command, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // A command that tries to read input sees end of file instead of waiting for it.
    p.setStandardInputFile(QProcess::nullDevice());
    const int timeout = g_timeoutMs.load();
    p.start(command.Program, command.Args);
    // The timeout applies to starting and to finishing separately, so one command can take up to
    // twice it.
    if (!p.waitForStarted(timeout))
        return command.Program + QStringLiteral(" could not be started: ") + p.errorString();
    if (!p.waitForFinished(timeout)) {
        // After the kill, up to a second of waiting lets the process be reaped. Example: 10000 ms
        // gives "did not finish within 10 s".
        p.kill();
        p.waitForFinished(1000);
        return command.Program + QStringLiteral(" did not finish within %1 s").arg(timeout / 1000.0);
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    // A crash counts as failure whatever the exit code reads; stderr is trimmed and cut to 200
    // characters.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return command.Program + QStringLiteral(" failed (exit code %1)").arg(p.exitCode())
             + (said.isEmpty() ? QString() : QStringLiteral(": ") + said.left(200));
    }
    return {};
}

// Said once for each new reason; a failure that repeats every cycle would
// bury the error list.
void report(const QString &failure)
{
    {
        std::lock_guard guard(g_lock);
        // An empty failure marks success and is stored too, so for A, A, success, A the reason A
        // is added twice.
        if (failure == g_lastFailure)
            return;
        g_lastFailure = failure;
    }
    if (!failure.isEmpty())
        AddError(QStringLiteral("The desktop wallpaper was not set: ") + failure);
}

void refreshOn(Wallpaper::TDesktop desktop, const QString &file)
{
    QStringList properties;
    if (desktop == Wallpaper::TDesktop::Xfce) {
        QString listed;
        // Xfce keeps one last-image property per monitor and workspace, so they are listed first;
        // if the listing fails nothing is set.
        const QString failure = run({kXfconf, {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-l")}}, &listed);
        if (!failure.isEmpty()) {
            report(failure);
            return;
        }
        properties = listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    for (const Wallpaper::TCommand &c : Wallpaper::Commands(desktop, file, properties)) {
        const QString failure = run(c);
        // An optional command's failure is ignored; the first required one that fails stops the
        // rest and is reported.
        if (!failure.isEmpty() && !c.Optional) {
            report(failure);
            return;
        }
    }
    // Reaching the end counts as success and clears the remembered reason.
    report({});
}

} // namespace

namespace Wallpaper {

TDesktop DesktopOf(const QString &currentDesktop, const QString &desktopSession)
{
    // XDG_CURRENT_DESKTOP wins unless blank; DESKTOP_SESSION is only the fallback.
    const QString text = currentDesktop.trimmed().isEmpty() ? desktopSession : currentDesktop;
    // The first name the desktop gives that we serve, as the list is ordered
    // from the most specific ("ubuntu:GNOME", "X-Cinnamon").
    for (const QString &part : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Compared in lower case: "ubuntu:GNOME" matches at "ubuntu" and gives Gnome, and
        // "X-Cinnamon" gives Cinnamon.
        const QString name = part.trimmed().toLower();
        if (name == QLatin1String("gnome") || name == QLatin1String("gnome-classic")
            || name == QLatin1String("gnome-flashback") || name == QLatin1String("ubuntu"))
            return TDesktop::Gnome;
        if (name == QLatin1String("x-cinnamon") || name == QLatin1String("cinnamon"))
            return TDesktop::Cinnamon;
        if (name == QLatin1String("mate"))
            return TDesktop::Mate;
        if (name == QLatin1String("xfce") || name == QLatin1String("xfce4"))
            return TDesktop::Xfce;
        if (name == QLatin1String("kde") || name == QLatin1String("plasma") || name == QLatin1String("plasmawayland"))
            return TDesktop::Plasma;
    }
    return TDesktop::Unknown;
}

TDesktop CurrentDesktop()
{
    return DesktopOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("DESKTOP_SESSION"));
}

std::vector<TCommand> Commands(TDesktop desktop, const QString &bitmapFile, const QStringList &xfceProperties)
{
    const QString gsettings = QStringLiteral("gsettings");
    const QString set = QStringLiteral("set");
    const QString uri = QUrl::fromLocalFile(bitmapFile).toString(QUrl::FullyEncoded);
    switch (desktop) {
    case TDesktop::Gnome:
        return {{gsettings, {set, QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri"), uri}},
                // Only GNOME 42 and later have the dark style's picture.
                {gsettings,
                 {set, QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri-dark"), uri},
                 true}};
    case TDesktop::Cinnamon:
        return {{gsettings, {set, QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri"), uri}}};
    case TDesktop::Mate:
        return {{gsettings, {set, QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"), bitmapFile}}};
    case TDesktop::Xfce: {
        std::vector<TCommand> commands;
        for (const QString &line : xfceProperties) {
            const QString property = line.trimmed();
            // One set command per listed backdrop last-image property, so every monitor and
            // workspace shows the file.
            if (property.startsWith(QLatin1String("/backdrop/")) && property.endsWith(QLatin1String("/last-image")))
                commands.push_back({kXfconf, {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-p"), property,
                                              QStringLiteral("-s"), bitmapFile}});
        }
        // With none listed, -n creates the first workspace's property as a string.
        if (commands.empty())
            commands.push_back({kXfconf,
                                {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-p"),
                                 QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image"),
                                 QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                                 QStringLiteral("-s"), bitmapFile}});
        return commands;
    }
    case TDesktop::Plasma:
        return {{QStringLiteral("plasma-apply-wallpaperimage"), {bitmapFile}}};
    case TDesktop::Unknown:
        break;
    }
    return {};
}

void TDesktopWallpaper::Refresh()
{
    AssertMainThread();
    const TDesktop desktop = CurrentDesktop();
    // An unknown desktop is told once and ignored on later calls.
    if (desktop == TDesktop::Unknown) {
        if (!g_unknownReported.exchange(true))
            AddError(QStringLiteral("The desktop wallpaper cannot be set on this desktop (XDG_CURRENT_DESKTOP=\"%1\"): "
                                    "GNOME, Cinnamon, MATE, Xfce and KDE Plasma are served.")
                         .arg(qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
        return;
    }
    const QString file = ExpandProgramPath(Config::Values().BitmapFileName);
    if (IsFTPPath(file)) {
        // report drops the same reason when it repeats, so this is told once per run of such
        // failures.
        report(QStringLiteral("the bitmap is written to an FTP server, not to a file of this computer"));
        return;
    }
    // A refresh still under way already shows the newest picture once the
    // desktop reads the file.
    if (pool().activeThreadCount() > 0)
        return;
    // desktop and file are captured by value; the pool's single thread runs the commands away from
    // the main thread.
    pool().start([desktop, file] { refreshOn(desktop, file); });
}

TDesktopWallpaper &DesktopWallpaper()
{
    // One shared refresher for the whole program.
    static TDesktopWallpaper refresher;
    return refresher;
}

// False when a refresh still runs after waitMs.
bool WaitIdle(int waitMs) { return pool().waitForDone(waitMs); }

void SetTimeoutMs(int ms) { g_timeoutMs = ms; }

// Clears both memories so the next unknown desktop or failure is told again.
void ResetReported()
{
    g_unknownReported = false;
    std::lock_guard guard(g_lock);
    g_lastFailure.clear();
}

} // namespace Wallpaper
