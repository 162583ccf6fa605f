#include "SharewickAPIUnit.h"

#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <map>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Main-thread state; the remote choice is also read by the listing worker.
bool g_apiError = false;
bool g_once = false;
std::atomic<bool> g_remote{false};

// Share paths by share name, valid while the configuration file keeps its
// modification time. Listings may run on any thread.
QMutex g_pathsLock;
QString g_pathsConf;
QDateTime g_pathsStamp;
std::map<QString, QString> g_paths;

QString firstLine(const QByteArray &bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// smbstatus writes ids as text and uids as numbers; either is accepted. A
// value that is no whole number within 64 bits counts as 0.
qint64 jsonNumber(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().toLongLong();
    return v.toInteger(0);
}

qint64 pidOf(const QJsonObject &o) { return jsonNumber(o.value(QStringLiteral("server_id")).toObject().value(QStringLiteral("pid"))); }

int secondsSince(const QDateTime &now, const QString &iso)
{
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return 0;
    const qint64 s = at.secsTo(now);
    return s < 0 ? 0 : static_cast<int>(qMin<qint64>(s, INT_MAX));
}

int permissionsOf(const QJsonObject &mask)
{
    int p = 0;
    if (mask.value(QStringLiteral("READ_DATA")).toBool())
        p |= PermRead;
    if (mask.value(QStringLiteral("WRITE_DATA")).toBool() || mask.value(QStringLiteral("APPEND_DATA")).toBool())
        p |= PermWrite;
    if (mask.value(QStringLiteral("EXECUTE")).toBool())
        p |= PermExecute;
    return p;
}

struct TOpen {
    QString Path;
    QString SharePath;
    qint64 Pid = 0;
    uint Uid = 0;
    int Permissions = 0;
};

// The configuration the tools read: QUORVEL_SMB_CONF, else what smbstatus
// named, else Samba's own default.
QString confFile(const QString &named)
{
    const QString env = qEnvironmentVariable("QUORVEL_SMB_CONF");
    if (!env.isEmpty())
        return env;
    if (!named.isEmpty())
        return named;
    return QStringLiteral("/etc/samba/smb.conf");
}

// A share's path by testparm, cached per configuration file and its time.
// A failed testparm leaves the path empty and gives its status.
QString sharePathByTestparm(const QString &conf, const QString &share, int &status, QString &statusText)
{
    QMutexLocker lock(&g_pathsLock);
    const QDateTime stamp = QFileInfo(conf).lastModified();
    if (conf != g_pathsConf || stamp != g_pathsStamp) {
        g_paths.clear();
        g_pathsConf = conf;
        g_pathsStamp = stamp;
    }
    const auto at = g_paths.find(share);
    if (at != g_paths.end())
        return at->second;
    QStringList args{QStringLiteral("-s"), QStringLiteral("--section-name=") + share,
                     QStringLiteral("--parameter-name=path")};
    if (!qEnvironmentVariableIsEmpty("QUORVEL_SMB_CONF"))
        args << conf;
    const TCommandResult r = SharewickAPIUnit::RunTool(QStringLiteral("testparm"), args);
    if (r.Status != SharewickStatus::Ok) {
        status = r.Status;
        statusText = r.StatusText;
        return {};
    }
    const QString path = firstLine(r.Output);
    g_paths[share] = path;
    return path;
}

// The login name of a uid, its number when the system has no entry for it.
QString userNameOfUid(uint uid)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace

namespace SharewickAPIUnit {

QString StatusText(int status, const QString &toolLine)
{
    switch (status) {
    case SharewickStatus::Ok:
        return QStringLiteral("The operation completed successfully.");
    case SharewickStatus::FileNotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case SharewickStatus::AccessDenied:
        return QStringLiteral("Access is denied.");
    case SharewickStatus::NotSupported:
        return QStringLiteral("The request is not supported.");
    case SharewickStatus::ServerNotStarted:
        return QStringLiteral("The Server service is not started.");
    case SharewickStatus::NoSuchSession:
        return QStringLiteral("A session does not exist with that computer name.");
    case SharewickStatus::TimedOut:
        return QStringLiteral("This operation returned because the timeout period expired.");
    default:
        return toolLine;
    }
}

TCommandResult RunTool(const QString &tool, const QStringList &args, int timeOutMs)
{
    TCommandResult r;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        r.Status = SharewickStatus::FileNotFound;
        r.StatusText = StatusText(r.Status);
        return r;
    }
    QProcess p;
    // A tool must not outlive a watcher that died while waiting for it.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(timeOutMs)) {
        r.Status = SharewickStatus::FileNotFound;
        r.StatusText = StatusText(r.Status);
        return r;
    }
    if (!p.waitForFinished(timeOutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.Status = SharewickStatus::TimedOut;
        r.StatusText = StatusText(r.Status);
        return r;
    }
    r.Output = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return r;
    if (r.Output.contains("only works as root") || err.contains("only works as root")) {
        r.Status = SharewickStatus::AccessDenied;
        r.StatusText = StatusText(r.Status);
        return r;
    }
    r.Status = SharewickStatus::Failed;
    QString line = firstLine(r.Output);
    if (line.isEmpty())
        line = firstLine(err);
    if (line.isEmpty())
        line = Fmt(QStringLiteral("%s failed (exit code %d)."), tool, p.exitCode());
    r.StatusText = StatusText(r.Status, line);
    return r;
}

QStringList ConfArgs()
{
    const QString conf = qEnvironmentVariable("QUORVEL_SMB_CONF");
    if (conf.isEmpty())
        return {};
    return {QStringLiteral("-s"), conf};
}

TRawListing ParseStatusJson(const QByteArray &json, const QDateTime &now,
                            const std::function<QString(const QString &)> &sharePath,
                            const std::function<QString(uint)> &userOfUid)
{
    TRawListing out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject()) {
        out.Status = SharewickStatus::Failed;
        out.StatusText = QStringLiteral("smbstatus gave no readable list: ") + error.errorString();
        return out;
    }
    const QJsonObject root = doc.object();
    const QJsonObject sessions = root.value(QStringLiteral("sessions")).toObject();
    const QJsonObject tcons = root.value(QStringLiteral("tcons")).toObject();
    const QJsonObject openFiles = root.value(QStringLiteral("open_files")).toObject();

    std::vector<TOpen> opens;
    for (auto f = openFiles.begin(); f != openFiles.end(); ++f) {
        const QJsonObject file = f.value().toObject();
        const QString servicePath = file.value(QStringLiteral("service_path")).toString();
        const QJsonObject fileOpens = file.value(QStringLiteral("opens")).toObject();
        for (auto o = fileOpens.begin(); o != fileOpens.end(); ++o) {
            const QJsonObject open = o.value().toObject();
            TOpen t;
            t.Path = f.key();
            t.SharePath = servicePath;
            t.Pid = pidOf(open);
            t.Uid = static_cast<uint>(jsonNumber(open.value(QStringLiteral("uid"))));
            t.Permissions = permissionsOf(open.value(QStringLiteral("access_mask")).toObject());
            opens.push_back(t);
        }
    }

    // Session ids to their user, and the process and uid that serve them.
    struct TSessionKey {
        QString User;
        qint64 Pid = 0;
        uint Uid = 0;
    };
    std::map<QString, TSessionKey> byId;
    for (auto s = sessions.begin(); s != sessions.end(); ++s) {
        const QJsonObject session = s.value().toObject();
        byId[s.key()] = {session.value(QStringLiteral("username")).toString(), pidOf(session),
                         static_cast<uint>(jsonNumber(session.value(QStringLiteral("uid"))))};
    }

    std::map<QString, int> shareIndex;
    std::map<QString, QDateTime> earliest;
    for (auto t = tcons.begin(); t != tcons.end(); ++t) {
        const QJsonObject tcon = t.value().toObject();
        const QString service = tcon.value(QStringLiteral("service")).toString();
        if (service.isEmpty())
            continue;
        auto at = shareIndex.find(service);
        if (at == shareIndex.end()) {
            at = shareIndex.emplace(service, static_cast<int>(out.Shares.size())).first;
            out.Shares.push_back({service, sharePath ? sharePath(service) : QString()});
        }
        const QString sessionId = tcon.value(QStringLiteral("session_id")).toString();
        const QString connectedAt = tcon.value(QStringLiteral("connected_at")).toString();
        const QDateTime when = QDateTime::fromString(connectedAt, Qt::ISODateWithMs);
        if (when.isValid()) {
            auto e = earliest.find(sessionId);
            if (e == earliest.end() || when < e->second)
                earliest[sessionId] = when;
        }
        TRawConnection c;
        const auto owner = byId.find(sessionId);
        if (owner != byId.end())
            c.UserName = owner->second.User;
        c.NetName = tcon.value(QStringLiteral("machine")).toString();
        c.Time = secondsSince(now, connectedAt);
        c.Share = at->second;
        const QString path = out.Shares[static_cast<size_t>(at->second)].Path;
        const qint64 pid = pidOf(tcon);
        for (const TOpen &o : opens) {
            if (o.Pid == pid && !path.isEmpty() && o.SharePath == path)
                ++c.OpenCount;
        }
        out.Connections.push_back(c);
    }

    for (auto s = sessions.begin(); s != sessions.end(); ++s) {
        const QJsonObject session = s.value().toObject();
        const TSessionKey &key = byId[s.key()];
        TRawSession r;
        r.Pid = key.Pid;
        r.ClientType = session.value(QStringLiteral("session_dialect")).toString();
        r.ComputerName = session.value(QStringLiteral("remote_machine")).toString();
        r.UserName = key.User;
        const auto e = earliest.find(s.key());
        if (e != earliest.end())
            r.Time = static_cast<int>(qBound(qint64(0), e->second.secsTo(now), qint64(INT_MAX)));
        for (const TOpen &o : opens) {
            if (o.Pid == key.Pid && o.Uid == key.Uid)
                ++r.OpenCount;
        }
        if (r.OpenCount > 0 || !r.UserName.isEmpty())
            out.Sessions.push_back(r);
    }

    for (const TOpen &o : opens) {
        TRawFile f;
        f.Path = o.Path;
        f.Permissions = o.Permissions;
        f.SharePath = o.SharePath;
        bool known = false;
        for (const auto &[id, key] : byId) {
            if (key.Pid == o.Pid && key.Uid == o.Uid) {
                f.UserName = key.User;
                known = true;
                break;
            }
        }
        if (!known && userOfUid)
            f.UserName = userOfUid(o.Uid);
        for (const TRawShare &s : out.Shares) {
            if (!s.Path.isEmpty() && s.Path == o.SharePath) {
                f.ShareName = s.Name;
                break;
            }
        }
        out.Files.push_back(f);
    }
    return out;
}

TRawListing List()
{
    TRawListing out;
    if (g_remote) {
        out.Status = SharewickStatus::NotSupported;
        out.StatusText = StatusText(out.Status);
        return out;
    }
    const TCommandResult r = RunTool(QStringLiteral("smbstatus"), ConfArgs() << QStringLiteral("--json"));
    if (r.Status != SharewickStatus::Ok) {
        out.Status = r.Status;
        out.StatusText = r.StatusText;
        return out;
    }
    const QJsonObject root = QJsonDocument::fromJson(r.Output).object();
    const QString conf = confFile(root.value(QStringLiteral("smb_conf")).toString());
    int pathStatus = SharewickStatus::Ok;
    QString pathText;
    out = ParseStatusJson(
        r.Output, QDateTime::currentDateTimeUtc(),
        [&](const QString &share) { return sharePathByTestparm(conf, share, pathStatus, pathText); },
        [](uint uid) { return userNameOfUid(uid); });
    if (out.Status == SharewickStatus::Ok && pathStatus != SharewickStatus::Ok) {
        out.Status = pathStatus;
        out.StatusText = pathText;
    }
    if (out.Status == SharewickStatus::Ok && out.Sessions.empty()) {
        const TCommandResult ping = RunTool(QStringLiteral("smbcontrol"),
                                            ConfArgs() << QStringLiteral("smbd") << QStringLiteral("ping"));
        if (ping.Status == SharewickStatus::Failed) {
            out.Status = SharewickStatus::ServerNotStarted;
            out.StatusText = StatusText(out.Status);
        } else if (ping.Status != SharewickStatus::Ok) {
            out.Status = ping.Status;
            out.StatusText = ping.StatusText;
        }
    }
    return out;
}

int KickPid(qint64 pid)
{
    if (g_remote)
        return SharewickStatus::NotSupported;
    const TCommandResult r = RunTool(QStringLiteral("smbcontrol"),
                                     ConfArgs() << QString::number(pid) << QStringLiteral("shutdown"));
    return r.Status == SharewickStatus::Failed ? SharewickStatus::NoSuchSession : r.Status;
}

void SetRemoteComputerForAPI(bool remote, const QString &computer)
{
    AssertMainThread();
    Q_UNUSED(computer);
    g_remote = remote;
}

bool RemoteChosen() { return g_remote; }

bool Check(int status, const QString &text)
{
    AssertMainThread();
    if (status == SharewickStatus::Ok) {
        g_apiError = false;
        return true;
    }
    g_apiError = true;
    if (!IsClosingOrNotStarted() && g_once) {
        g_once = false;
        ShowError(Fmt(Msg(QStringLiteral("SharewickError")), text.isEmpty() ? StatusText(status) : text));
    }
    return false;
}

bool ApiError() { return g_apiError; }

void SetOnceFlag(bool on)
{
    AssertMainThread();
    g_once = on;
}

void Reset()
{
    g_apiError = false;
    g_once = false;
    g_remote = false;
    QMutexLocker lock(&g_pathsLock);
    g_paths.clear();
    g_pathsConf.clear();
    g_pathsStamp = {};
}

} // namespace SharewickAPIUnit
