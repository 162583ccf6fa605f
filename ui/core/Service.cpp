/*
 * Installs and removes the program's systemd unit, and turns control signals into Qt signals.
 * InstallService picks the account (ServiceUser), checks that it may write the program folder
 * (AccountCanWrite) and builds the unit text (UnitText) before anything is written. It then stores
 * the file and, when systemd runs, reloads and enables the unit. UninstallService disables and
 * stops the unit, removes the file, then reloads. Install, Uninstall and SetUpFromWindow are front
 * ends that report the same text. TQVService passes on what TSignalWatcher delivers.
 */
#include "Service.h"

#include "AccountAccess.h"
#include "DebugUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"

#include "LineEnds.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Service {

namespace {

bool HasControl(const QString &s)
{
    // Control characters are those below 0x20 and DEL; a newline in a value would start a new line
    // in the unit file.
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString NoTrailingSlash(QString folder)
{
    // A lone "/" is kept, so "/opt/q//" becomes "/opt/q" and "/" stays "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString UnitFolder(const TCommandLine &cmd)
{
    return cmd.UnitDir.isEmpty() ? QString::fromLatin1(kSystemUnitDir) : cmd.UnitDir;
}

enum class TServiceManager {
    Left,    // a unit folder of one's own (--unit-dir): the file alone
    Running, // the system's unit folder, and systemd runs: it is told
    Absent,  // the system's unit folder, but no systemd runs to tell
};

TServiceManager ServiceManager(const TCommandLine &cmd)
{
    if (!cmd.UnitDir.isEmpty())
        return TServiceManager::Left;
    // This folder exists only when systemd is the running init system.
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir() ? TServiceManager::Running
                                                                     : TServiceManager::Absent;
}

bool TellServiceManager(const TCommandLine &cmd)
{
    return ServiceManager(cmd) == TServiceManager::Running;
}

// Its own words say why it failed; they go into the reason shown.
bool Systemctl(const QStringList &args, QString *error)
{
    QProcess p;
    // stdin and stdout go to the null device, so systemctl cannot wait for input; stderr is kept
    // so its reason can be read.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("systemctl"), args);
    const bool started = p.waitForStarted(10000);
    // systemctl is given 10 s to start and 60 s to finish; only a normal exit with code 0 counts
    // as success.
    if (started && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // If the process never started there is no stderr, so the launch failure text is used instead.
    const QString said = started ? QString::fromLocal8Bit(p.readAllStandardError()).trimmed()
                                 : LaunchFailure(QStringLiteral("systemctl"), p.errorString());
    *error = Fmt(Msg(QStringLiteral("ServiceCommandFailed")), QStringLiteral("systemctl ") + args.join(QLatin1Char(' ')));
    if (!said.isEmpty())
        *error += QStringLiteral(": ") + said;
    return false;
}

bool Fail(QString *said, const QString &text)
{
    *said = text;
    return false;
}

// The command line's way to tell: the confirmation on stdout unless SILENT,
// the reason on stderr.
int Tell(const TCommandLine &cmd, bool done, const QString &said)
{
    // Failures are printed even with SILENT; only the confirmation is suppressed.
    if (!done)
        std::fprintf(stderr, "%s\n", PlatformLines(said).constData());
    else if (!cmd.Silent)
        std::fprintf(stdout, "%s\n", PlatformLines(said).constData());
    return done ? 0 : 1;
}

} // namespace

bool AccountCanWrite(const QString &folder, const QString &user, QString *error)
{
    using namespace AccountAccess;
    TAccount account;
    if (!LookUp(user, &account)) {
        *error = Fmt(Msg(QStringLiteral("ServiceNoAccount")), user);
        return false;
    }
    // canonicalFilePath resolves links and is empty when the folder does not exist.
    const QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) {
        *error = Fmt(Msg(QStringLiteral("ServiceFolderMissing")), folder);
        return false;
    }
    // Every folder from the root down must let the account pass.
    QString at = QStringLiteral("/");
    // For "/opt/q" the parts are ["opt", "q"]: step 0 checks "/" for search, step 1 checks "/opt",
    // and step 2 checks "/opt/q" for write and search.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0;; ++i) {
        const bool last = i == parts.size();
        const TAccess access = Check(at, account, last ? Write | Search : Search);
        // Rights that cannot be read stop the walk at any step, including the last.
        if (access == TAccess::Unreadable) {
            *error = Fmt(Msg(QStringLiteral("ServiceRightsUnreadable")), at);
            return false;
        }
        if (last) {
            if (access == TAccess::Denied || OnReadOnlyMount(at)) {
                *error = Fmt(Msg(QStringLiteral("ServiceFolderNotWritable")), user, folder);
                return false;
            }
            return true;
        }
        if (access == TAccess::Denied) {
            *error = Fmt(Msg(QStringLiteral("ServiceFolderNotReachable")), user, folder, at);
            return false;
        }
        // Joining onto the root would otherwise give "//opt".
        at = (at == QLatin1String("/") ? at : at + QLatin1Char('/')) + parts[i];
    }
}

QString UnitFileName()
{
    return QString::fromLatin1(kServiceName) + QStringLiteral(".service");
}

QString QuoteExecWord(const QString &word, bool argument)
{
    QString out = QStringLiteral("\"");
    // Each escape is added before its character: "a%b" gives "a%%b", and as an argument "$HOME"
    // gives "$$HOME".
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('$') && argument)
            out += QLatin1Char('$');
        out += c;
    }
    return out + QLatin1Char('"');
}

bool UnitText(const QString &exe, const QString &home, const QString &user, QString *text,
              QString *error)
{
    if (HasControl(exe) || HasControl(home) || HasControl(user)) {
        *error = Msg(QStringLiteral("ServiceControlCharacter"));
        return false;
    }
    // WorkingDirectory= is written unquoted, so only "%" is doubled, since the unit parser reads
    // it as a specifier.
    QString workDir = home;
    workDir.replace(QLatin1Char('%'), QLatin1String("%%"));
    // The fixed flags pass through QuoteExecWord as well, so every word of ExecStart is quoted in
    // the same way.
    const QString execStart = QuoteExecWord(exe, false) + QLatin1Char(' ') +
                              QuoteExecWord(QStringLiteral("-asservice"), true) + QLatin1Char(' ') +
                              QuoteExecWord(QStringLiteral("--home"), true) + QLatin1Char(' ') +
                              QuoteExecWord(home, true);
    *text = QStringLiteral("[Unit]\n"
                           "Description=Tarnwell Vantel\n"
                           "After=network-online.target\n"
                           "Wants=network-online.target\n"
                           "\n"
                           "[Service]\n"
                           "Type=simple\n"
                           "ExecStart=%1\n"
                           "User=%2\n"
                           "WorkingDirectory=%3\n"
                           "RuntimeDirectory=quorvel\n"
                           "RuntimeDirectoryMode=0700\n"
                           "AmbientCapabilities=CAP_NET_RAW\n"
                           "CapabilityBoundingSet=CAP_NET_RAW\n"
                           "NoNewPrivileges=yes\n"
                           "\n"
                           "[Install]\n"
                           "WantedBy=multi-user.target\n")
                .arg(execStart, user, workDir);
    // The multi-argument arg() fills %1 to %3 in a single pass, so a "%" inside the values is not
    // read as a further placeholder.
    return true;
}

bool ServiceUser(const TCommandLine &cmd, const QString &home, QString *user, QString *error)
{
    if (!cmd.User.isEmpty()) {
        // A plain account name or number: nothing the unit parser could read
        // as more than one value.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
        // The pattern allows no leading "-" or ".", and no space or separator that could split the
        // value.
        if (!plain.match(cmd.User).hasMatch()) {
            *error = Fmt(Msg(QStringLiteral("ServiceBadAccountName")), cmd.User);
            return false;
        }
        *user = cmd.User;
        return true;
    }
    struct stat st {};
    // The folder's owner becomes the account; stat follows links.
    if (::stat(QFile::encodeName(home).constData(), &st) != 0) {
        *error = Fmt(Msg(QStringLiteral("ServiceOwnerUnreadable")), home);
        return false;
    }
    // A folder owned by the superuser is refused here, while --user may still name the superuser.
    if (st.st_uid == 0) {
        *error = Msg(QStringLiteral("ServiceFolderOfSuperuser"));
        return false;
    }
    const passwd *pw = ::getpwuid(st.st_uid);
    if (!pw || !pw->pw_name) {
        *error = Fmt(Msg(QStringLiteral("ServiceOwnerNameless")), home);
        return false;
    }
    *user = QString::fromLocal8Bit(pw->pw_name);
    return true;
}

bool InstallService(const TCommandLine &cmd, QString *said)
{
    const QString home = NoTrailingSlash(ProgramFolder());
    QString user, text, error;
    // All checks run before anything on disk changes; with short-circuiting, error holds the first
    // failure's reason.
    if (!ServiceUser(cmd, home, &user, &error) || !AccountCanWrite(home, user, &error) ||
        !UnitText(GetProgramPath(), home, user, &text, &error))
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotInstalled")), error));
    const QString folder = UnitFolder(cmd);
    // The unit folder is not created; it must already exist.
    if (!QFileInfo(folder).isDir())
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotInstalled")),
                              Fmt(Msg(QStringLiteral("ServiceUnitFolderMissing")), folder)));
    const QString path = QDir(folder).filePath(UnitFileName());
    // QSaveFile writes to a temporary file and renames it on commit, so an existing unit is never
    // left half-written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotInstalled")),
                              Fmt(Msg(QStringLiteral("ServiceUnitNotWritten")), path, file.errorString())));
    // The file gets mode 0644.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
    // A unit nobody enabled starts at no boot: that is no install.
    const TServiceManager manager = ServiceManager(cmd);
    // Here the file stays written, yet the result is a failure, because nothing enables the unit.
    if (manager == TServiceManager::Absent)
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotInstalled")),
                              Fmt(Msg(QStringLiteral("ServiceNotEnabled")), path, UnitFileName())));
    // daemon-reload runs before enable so that systemd sees the new file; with a folder of one's
    // own (Left), neither command runs.
    if (manager == TServiceManager::Running &&
        !(Systemctl({QStringLiteral("daemon-reload")}, &error) &&
          Systemctl({QStringLiteral("enable"), UnitFileName()}, &error)))
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotInstalled")), error));
    *said = Fmt(Msg(QStringLiteral("ServiceInstalled")), QLatin1String(kServiceName), path);
    return true;
}

bool UninstallService(const TCommandLine &cmd, QString *said)
{
    const QString path = QDir(UnitFolder(cmd)).filePath(UnitFileName());
    // A missing unit fails before any systemctl call.
    if (!QFileInfo::exists(path))
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotRemoved")),
                              Fmt(Msg(QStringLiteral("ServiceUnitMissing")), path)));
    QString error;
    // disable --now stops the service and drops its enablement before the file goes; if it fails,
    // the file is left in place.
    if (TellServiceManager(cmd) &&
        !Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), UnitFileName()}, &error))
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotRemoved")), error));
    if (!QFile::remove(path))
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotRemoved")),
                              Fmt(Msg(QStringLiteral("ServiceUnitNotRemoved")), path)));
    // The reload after removal makes systemd forget the unit.
    if (TellServiceManager(cmd) && !Systemctl({QStringLiteral("daemon-reload")}, &error))
        return Fail(said, Fmt(Msg(QStringLiteral("ServiceNotRemoved")), error));
    *said = Fmt(Msg(QStringLiteral("ServiceRemoved")), QLatin1String(kServiceName), path);
    return true;
}

int Install(const TCommandLine &cmd)
{
    QString said;
    const bool done = InstallService(cmd, &said);
    return Tell(cmd, done, said);
}

int Uninstall(const TCommandLine &cmd)
{
    QString said;
    const bool done = UninstallService(cmd, &said);
    return Tell(cmd, done, said);
}

bool SetUpFromWindow(bool install)
{
    // The unit folder and account this run was started with, as the command
    // line's INSTALL would take them; the program folder is this run's own.
    TCommandLine cmd;
    // Only UnitDir and User are copied; every other field keeps its default.
    cmd.UnitDir = EntryUnit::CommandLine().UnitDir;
    cmd.User = EntryUnit::CommandLine().User;
    QString said;
    const bool done = install ? InstallService(cmd, &said) : UninstallService(cmd, &said);
    if (done)
        ShowInfo(said);
    else
        ShowError(said);
    return done;
}

} // namespace Service

// --- control signals --------------------------------------------------------

TQVService::TQVService(QObject *parent) : QObject(parent), watcher_(this)
{
    // The watcher emits Signalled on the main thread, so onSignal never runs inside a signal
    // handler.
    connect(&watcher_, &TSignalWatcher::Signalled, this, &TQVService::onSignal);
}

TQVService::~TQVService() = default;

bool TQVService::Install()
{
    // Install, CatchEarly and ReleaseEarly each name the same five signals.
    return watcher_.Watch({SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2});
}

bool TQVService::CatchEarly()
{
    return TSignalWatcher::Catch({SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2});
}

void TQVService::ReleaseEarly()
{
    TSignalWatcher::Release({SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2});
}

bool TQVService::StopSignalled()
{
    // Only the three stop signals count; SIGUSR1 and SIGUSR2 do not.
    return TSignalWatcher::Arrived(SIGTERM) || TSignalWatcher::Arrived(SIGINT) || TSignalWatcher::Arrived(SIGHUP);
}

void TQVService::onSignal(int sig)
{
    Trace("S.TQVS.onSignal");
    switch (sig) {
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
        emit ServiceStop();
        break;
    case SIGUSR1:
        emit ServicePause();
        break;
    case SIGUSR2:
        emit ServiceContinue();
        break;
    default:
        break;
    }
}
