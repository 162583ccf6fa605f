#include "Service.h"

#include "LineEnds.h"
#include "SysUnit.h"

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
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Service {

namespace {

bool HasControl(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString NoTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString UnitFolder(const TCommandLine &cmd)
{
    return cmd.UnitDir.isEmpty() ? QString::fromLatin1(kSystemUnitDir) : cmd.UnitDir;
}

// Only with the real unit folder and a running systemd; a test folder or a
// machine without systemd gets the file alone.
bool TellServiceManager(const TCommandLine &cmd)
{
    return cmd.UnitDir.isEmpty() && QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

bool Systemctl(const QStringList &args, QString *error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("systemctl"), args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("systemctl %1 failed").arg(args.join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

void Say(const TCommandLine &cmd, const QString &text)
{
    if (!cmd.Silent)
        std::fprintf(stdout, "%s\n", PlatformLines(text).constData());
}

int Fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", PlatformLines(text).constData());
    return 1;
}

// The account's ids, as the service manager would give them.
struct TAccount {
    uid_t Uid = 0;
    std::vector<gid_t> Groups;
};

bool LookUpAccount(const QString &user, TAccount *account)
{
    const QByteArray name = user.toLocal8Bit();
    const passwd *pw = ::getpwnam(name.constData());
    if (!pw) {
        // The service manager also takes a bare number without an entry.
        bool number = false;
        const uint uid = user.toUInt(&number);
        if (!number)
            return false;
        account->Uid = uid_t(uid);
        return true;
    }
    account->Uid = pw->pw_uid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (::getgrouplist(name.constData(), pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count) + 64);
        count = int(groups.size());
    }
    groups.resize(size_t(count));
    account->Groups = std::move(groups);
    return true;
}

// Whether the folder's mode bits, or its POSIX access list, give the account
// every right of want (2 write, 1 search), judged in the kernel's order.
bool Allows(const char *path, const struct stat &st, const TAccount &account, int want)
{
    const auto member = [&account](gid_t gid) {
        return std::find(account.Groups.begin(), account.Groups.end(), gid) != account.Groups.end();
    };
    std::vector<unsigned char> acl;
    ssize_t size = ::getxattr(path, "system.posix_acl_access", nullptr, 0);
    if (size > 0) {
        acl.resize(size_t(size));
        size = ::getxattr(path, "system.posix_acl_access", acl.data(), acl.size());
    }
    if (size < 4 || (size - 4) % 8 != 0) {
        const int shift = account.Uid == st.st_uid ? 6 : member(st.st_gid) ? 3 : 0;
        return (int(st.st_mode >> shift) & want) == want;
    }
    enum : int { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
    const auto le16 = [&acl](size_t at) { return int(acl[at]) | int(acl[at + 1]) << 8; };
    const auto le32 = [&acl](size_t at) {
        return quint32(acl[at]) | quint32(acl[at + 1]) << 8 | quint32(acl[at + 2]) << 16 | quint32(acl[at + 3]) << 24;
    };
    int mask = 7, other = 0, named = -1;
    std::vector<int> groups;
    for (size_t at = 4; at < size_t(size); at += 8) {
        const int tag = le16(at), perm = le16(at + 2) & 7;
        const quint32 id = le32(at + 4);
        if (tag == UserObj && account.Uid == st.st_uid)
            return (perm & want) == want;
        if (tag == User && id == account.Uid)
            named = perm;
        else if ((tag == GroupObj && member(st.st_gid)) || (tag == Group && member(gid_t(id))))
            groups.push_back(perm);
        else if (tag == Mask)
            mask = perm;
        else if (tag == Other)
            other = perm;
    }
    if (named >= 0)
        return (named & mask & want) == want;
    // A matching group entry must grant all of it by itself.
    if (!groups.empty())
        return std::any_of(groups.begin(), groups.end(), [&](int perm) { return (perm & mask & want) == want; });
    return (other & want) == want;
}

} // namespace

bool AccountCanWrite(const QString &folder, const QString &user, QString *error)
{
    TAccount account;
    if (!LookUpAccount(user, &account)) {
        *error = QStringLiteral("There is no account \"%1\"").arg(user);
        return false;
    }
    const QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) {
        *error = QStringLiteral("The program folder \"%1\" does not exist").arg(folder);
        return false;
    }
    // Every folder from the root down must let the account pass.
    QString at = QStringLiteral("/");
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0;; ++i) {
        const QByteArray name = QFile::encodeName(at);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0) {
            *error = QStringLiteral("Cannot read the rights on \"%1\"").arg(at);
            return false;
        }
        if (i == parts.size()) {
            struct statvfs fs {};
            if (!Allows(name.constData(), st, account, 3) ||
                (::statvfs(name.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))) {
                *error = QStringLiteral("The account \"%1\" cannot write the program folder \"%2\", where the "
                                        "service keeps its settings and states: make the folder writable for "
                                        "it, or name another account with --user")
                             .arg(user, folder);
                return false;
            }
            return true;
        }
        if (!Allows(name.constData(), st, account, 1)) {
            *error = QStringLiteral("The account \"%1\" cannot reach the program folder \"%2\": it may not "
                                    "pass through \"%3\"")
                         .arg(user, folder, at);
            return false;
        }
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
        *error = QStringLiteral("The program path, program folder or account holds a control character");
        return false;
    }
    QString workDir = home;
    workDir.replace(QLatin1Char('%'), QLatin1String("%%"));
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
    return true;
}

bool ServiceUser(const TCommandLine &cmd, const QString &home, QString *user, QString *error)
{
    if (!cmd.User.isEmpty()) {
        // A plain account name or number: nothing the unit parser could read
        // as more than one value.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
        if (!plain.match(cmd.User).hasMatch()) {
            *error = QStringLiteral("\"%1\" is not an account name").arg(cmd.User);
            return false;
        }
        *user = cmd.User;
        return true;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(home).constData(), &st) != 0) {
        *error = QStringLiteral("Cannot read the owner of \"%1\"").arg(home);
        return false;
    }
    if (st.st_uid == 0) {
        *error = QStringLiteral("The program folder belongs to the superuser: name the account "
                                "the service runs as with --user");
        return false;
    }
    const passwd *pw = ::getpwuid(st.st_uid);
    if (!pw || !pw->pw_name) {
        *error = QStringLiteral("The owner of \"%1\" has no account name").arg(home);
        return false;
    }
    *user = QString::fromLocal8Bit(pw->pw_name);
    return true;
}

int Install(const TCommandLine &cmd)
{
    const QString home = NoTrailingSlash(ProgramFolder());
    QString user, text, error;
    if (!ServiceUser(cmd, home, &user, &error) || !AccountCanWrite(home, user, &error) ||
        !UnitText(GetProgramPath(), home, user, &text, &error))
        return Fail(QStringLiteral("INSTALL: ") + error);
    const QString folder = UnitFolder(cmd);
    if (!QFileInfo(folder).isDir())
        return Fail(QStringLiteral("INSTALL: the unit folder \"%1\" does not exist").arg(folder));
    const QString path = QDir(folder).filePath(UnitFileName());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Fail(QStringLiteral("INSTALL: cannot write \"%1\": %2").arg(path, file.errorString()));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
    if (TellServiceManager(cmd) &&
        !(Systemctl({QStringLiteral("daemon-reload")}, &error) &&
          Systemctl({QStringLiteral("enable"), UnitFileName()}, &error)))
        return Fail(QStringLiteral("INSTALL: ") + error);
    Say(cmd, QStringLiteral("Service \"%1\" installed: %2").arg(QLatin1String(kServiceName), path));
    return 0;
}

int Uninstall(const TCommandLine &cmd)
{
    const QString path = QDir(UnitFolder(cmd)).filePath(UnitFileName());
    if (!QFileInfo::exists(path))
        return Fail(QStringLiteral("UNINSTALL: \"%1\" does not exist").arg(path));
    QString error;
    if (TellServiceManager(cmd) &&
        !Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), UnitFileName()}, &error))
        return Fail(QStringLiteral("UNINSTALL: ") + error);
    if (!QFile::remove(path))
        return Fail(QStringLiteral("UNINSTALL: cannot remove \"%1\"").arg(path));
    if (TellServiceManager(cmd) && !Systemctl({QStringLiteral("daemon-reload")}, &error))
        return Fail(QStringLiteral("UNINSTALL: ") + error);
    Say(cmd, QStringLiteral("Service \"%1\" removed: %2").arg(QLatin1String(kServiceName), path));
    return 0;
}

} // namespace Service

// --- control signals --------------------------------------------------------

TQVService::TQVService(QObject *parent) : QObject(parent), watcher_(this)
{
    connect(&watcher_, &TSignalWatcher::Signalled, this, &TQVService::onSignal);
}

TQVService::~TQVService() = default;

bool TQVService::Install()
{
    return watcher_.Watch({SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2});
}

void TQVService::onSignal(int sig)
{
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
