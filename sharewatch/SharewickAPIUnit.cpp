#include "SharewickAPIUnit.h"

#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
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
// The last failure, told again when the window opens while it lasts.
int g_lastStatus = SharewickStatus::Ok;
QString g_lastText;
std::atomic<bool> g_remote{false};
QMutex g_computerLock;
QString g_computer;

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

// The status texts come from the language table, which belongs to the main
// thread: a listing on a worker reads the texts the main thread kept last
// (TakeStatusTexts).
QString statusMsg(const char *key)
{
    return WorkerMsg(key);
}

// The Debian package that brings each tool, so the text says what to install.
QString missingToolText(const QString &tool)
{
    static const std::map<QString, QString> packages{
        {QStringLiteral("smbstatus"), QStringLiteral("samba")},
        {QStringLiteral("smbcontrol"), QStringLiteral("samba")},
        {QStringLiteral("testparm"), QStringLiteral("samba-common-bin")},
        {QStringLiteral("rpcclient"), QStringLiteral("smbclient")},
    };
    const auto at = packages.find(tool);
    if (at == packages.end())
        return Fmt(statusMsg("SharewickToolMissing"), tool);
    return Fmt(statusMsg("SharewickPackageMissing"), tool, at->second);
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


// Names handed to rpcclient inside its command string, which it splits at
// blanks and semicolons: only plain names pass, anything else is not sent.
bool plainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.$@-]{1,255}$"));
    return plain.match(name).hasMatch();
}

QString rpcServer()
{
    if (!g_remote)
        return QStringLiteral("127.0.0.1");
    QMutexLocker lock(&g_computerLock);
    return g_computer;
}

// Samba gives a path as "C:" and the Unix path with backslashes.
QString unixPath(const QString &path)
{
    if (!path.startsWith(QLatin1String("C:\\")))
        return path;
    QString p = path.mid(2);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// A Kerberos ticket of the user, asked of klist (no ticket when klist is
// not there or does not answer in time).
bool haveKerberosTicket()
{
    return SharewickAPIUnit::RunTool(QStringLiteral("klist"), {QStringLiteral("-s")}, 2000).Status ==
           SharewickStatus::Ok;
}

// The account name the server lists for a log-in as name: without the
// domain ("DOMAIN\\user", "DOMAIN/user") or realm ("user@REALM").
QString accountOf(QString name)
{
    name = name.trimmed();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name.truncate(at);
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

// The user named by the "username = ..." line of an authentication file.
QString authFileUser(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &raw : f.read(64 * 1024).split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed().toLower() == "username")
            return accountOf(QString::fromUtf8(line.mid(eq + 1)));
    }
    return {};
}

// The user of the Kerberos ticket, from klist's "Default principal:".
QString kerberosUser()
{
    const TCommandResult r = SharewickAPIUnit::RunTool(QStringLiteral("klist"), {}, 2000);
    for (const QByteArray &line : r.Output.split('\n')) {
        const qsizetype at = line.indexOf("principal:");
        if (at >= 0)
            return accountOf(QString::fromUtf8(line.mid(at + 10)));
    }
    return {};
}

// Servers that refused the session level carrying the client type: not
// asked again while the program runs.
QMutex g_noClientTypeLock;
QStringList g_noClientType;

// One rpcclient run of the commands against the chosen server. Failures
// carry the status and its text; the output is returned for parsing.
// login, when given, receives the account the run logs in as.
TCommandResult runRpc(const QString &commands, QString *login = nullptr)
{
    TCommandResult r;
    // A missing tool is said before anything about credentials.
    if (QStandardPaths::findExecutable(QStringLiteral("rpcclient")).isEmpty()) {
        r.Status = SharewickStatus::FileNotFound;
        r.StatusText = missingToolText(QStringLiteral("rpcclient"));
        return r;
    }
    const QString server = rpcServer();
    if (server.isEmpty() || !plainName(server)) {
        r.Status = SharewickStatus::ServerNotStarted;
        r.StatusText = server.isEmpty() ? statusMsg("SharewickNoServer")
                                        : Fmt(statusMsg("SharewickBadServer"), server);
        return r;
    }
    QStringList args = SharewickAPIUnit::ConfArgs();
    const QString port = qEnvironmentVariable("QUORVEL_SMB_PORT");
    if (!port.isEmpty())
        args << QStringLiteral("-p") << port;
    if (haveKerberosTicket()) {
        args << QStringLiteral("--use-kerberos=required");
        if (login)
            *login = kerberosUser();
    } else {
        const QString auth = SharewickAPIUnit::RpcAuthFileName();
        const QFileInfo info(auth);
        if (!info.isFile()) {
            r.Status = SharewickStatus::AccessDenied;
            r.StatusText = Fmt(statusMsg("SharewickNoLogin"), auth);
            return r;
        }
        // The file holds a password: one others can read is not used.
        if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                  QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther)) {
            r.Status = SharewickStatus::AccessDenied;
            r.StatusText = Fmt(statusMsg("SharewickAuthFileOpen"), auth);
            return r;
        }
        args << QStringLiteral("-A") << auth;
        if (login)
            *login = authFileUser(auth);
    }
    // The session, connection and file records come only in the structure
    // dump, which rpcclient writes only with the overall debug level at 10
    // and the rpc_parse class too; a level per class alone does not reach
    // it, and quieting the other classes saves a tenth at best. About a
    // thousand lines a run, read as they come: only the records and
    // results are kept. The steady output also shows the run is under way:
    // the time-out counts silence, not the whole run.
    args << QStringLiteral("-d") << QStringLiteral("10") << QStringLiteral("-c") << commands << server;
    TRpcDumpFilter filter;
    r = SharewickAPIUnit::RunTool(QStringLiteral("rpcclient"), args, SharewickAPIUnit::CommandTimeOutMs, true,
                                  SharewickAPIUnit::RpcRunLimitMs,
                                  [&filter](QByteArrayView line) { return filter.Keep(line); });
    // Not started, timed out or too much: RunTool has said why.
    if (r.Status != SharewickStatus::Ok && !r.StatusText.isEmpty())
        return r;
    const bool exitFailed = r.Status != SharewickStatus::Ok;
    QString text;
    r.Status = SharewickAPIUnit::RpcStatusOf(r.Output, text);
    r.StatusText = text;
    // Refused on this computer's own address: its Samba server is not up.
    if (r.Status == SharewickStatus::ServerNotStarted && !g_remote)
        r.StatusText = SharewickAPIUnit::StatusText(r.Status);
    if (r.Status == SharewickStatus::Ok && exitFailed) {
        r.Status = SharewickStatus::Failed;
        r.StatusText = QStringLiteral("rpcclient failed.");
    }
    return r;
}

TRawListing listByRpc()
{
    TRawListing out;
    QString login;
    const TCommandResult first = runRpc(QStringLiteral("netshareenumall 2; netsessenum; netfileenum 3"), &login);
    if (first.Status != SharewickStatus::Ok) {
        out.Status = first.Status;
        out.StatusText = first.StatusText;
        return out;
    }
    std::vector<TRpcRecord> records = SharewickAPIUnit::ParseRpcDump(first.Output);
    QStringList conns;
    for (const TRpcRecord &r : records) {
        if (r.Type != QLatin1String("srvsvc_NetShareInfo2"))
            continue;
        const auto name = r.Fields.find(QStringLiteral("name"));
        const auto type = r.Fields.find(QStringLiteral("type"));
        if (name != r.Fields.end() && type != r.Fields.end() && type->second == QLatin1String("0") &&
            plainName(name->second))
            conns << QStringLiteral("netconnenum 1 ") + name->second;
    }
    // The client type comes with the sessions' level 2, asked per session:
    // rpcclient asks that level only of one client and user.
    const QString server = rpcServer();
    bool askTypes = false;
    {
        QMutexLocker lock(&g_noClientTypeLock);
        askTypes = !g_noClientType.contains(server, Qt::CaseInsensitive);
    }
    QStringList types;
    if (askTypes) {
        for (const TRpcRecord &r : records) {
            if (r.Type != QLatin1String("srvsvc_NetSessInfo1"))
                continue;
            const auto client = r.Fields.find(QStringLiteral("client"));
            const auto user = r.Fields.find(QStringLiteral("user"));
            if (client != r.Fields.end() && user != r.Fields.end() && plainName(client->second) &&
                plainName(user->second) && user->second.compare(login, Qt::CaseInsensitive) != 0)
                types << QStringLiteral("netsessenum ") + client->second + QLatin1Char(' ') + user->second +
                             QStringLiteral(" 2");
        }
    }
    if (!conns.isEmpty() || !types.isEmpty()) {
        TCommandResult second = runRpc((conns + types).join(QStringLiteral("; ")));
        // A server that does not give the level answers it as an unknown
        // level: the sessions stay without their client type.
        if (!types.isEmpty() && second.Output.contains("WERR_INVALID_LEVEL")) {
            {
                QMutexLocker lock(&g_noClientTypeLock);
                g_noClientType << server;
            }
            QByteArray kept;
            for (const QByteArray &line : second.Output.split('\n')) {
                if (!line.contains("WERR_INVALID_LEVEL"))
                    kept += line + '\n';
            }
            second.Output = kept;
            QString text;
            second.Status = SharewickAPIUnit::RpcStatusOf(kept, text);
            second.StatusText = text;
        }
        if (second.Status != SharewickStatus::Ok) {
            out.Status = second.Status;
            out.StatusText = second.StatusText;
            return out;
        }
        for (const TRpcRecord &r : SharewickAPIUnit::ParseRpcDump(second.Output)) {
            if (r.Type == QLatin1String("srvsvc_NetSessInfo2"))
                records.push_back(r);
        }
        // The connections of each share, tagged with the share asked for.
        const QList<QByteArray> parts = second.Output.split('\n');
        QByteArray block;
        int index = -1;
        auto flush = [&] {
            if (index < 0 || index >= conns.size())
                return;
            const QString share = conns[index].section(QLatin1Char(' '), 2);
            for (TRpcRecord r : SharewickAPIUnit::ParseRpcDump(block)) {
                if (r.Type != QLatin1String("srvsvc_NetConnInfo1"))
                    continue;
                r.Fields[QStringLiteral("qualifier")] = share;
                records.push_back(std::move(r));
            }
        };
        for (const QByteArray &line : parts) {
            // Each call's dump begins with the call's name.
            if (line.trimmed() == "srvsvc_NetConnEnum: struct srvsvc_NetConnEnum" && line.contains("struct")) {
                if (!block.isEmpty() && block.contains("out: struct srvsvc_NetConnEnum")) {
                    flush();
                    block.clear();
                }
                if (block.isEmpty())
                    ++index;
            }
            block += line + '\n';
        }
        flush();
    }
    // Paths of this computer's own Samba read as its Unix paths, also when
    // it is named as the remote computer by a loopback address.
    const bool local = !g_remote || server == QLatin1String("localhost") || server == QLatin1String("::1") ||
                       server.startsWith(QLatin1String("127."));
    return SharewickAPIUnit::RawListingFromRpc(records, local, login);
}
} // namespace

bool TRpcDumpFilter::Keep(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype lead = 0;
    while (lead < line.size() && line[lead] == ' ')
        ++lead;
    const QByteArrayView body = line.sliced(lead);
    if (body.startsWith("array: struct srvsvc_Net")) {
        indent_ = lead;
        return true;
    }
    if (indent_ >= 0) {
        if (body.isEmpty())
            return false;
        // A line no deeper than the record's head ends it, and is kept so
        // the reader sees the end too.
        if (lead <= indent_)
            indent_ = -1;
        return true;
    }
    return body.contains("result was") || body.contains("Error was") ||
           body.startsWith("srvsvc_NetConnEnum: struct srvsvc_NetConnEnum") ||
           body.startsWith("out: struct srvsvc_NetConnEnum");
}

namespace SharewickAPIUnit {

QString StatusText(int status, const QString &toolLine)
{
    switch (status) {
    case SharewickStatus::Ok:
        return statusMsg("SharewickOK");
    case SharewickStatus::FileNotFound:
        return statusMsg("SharewickNoTool");
    case SharewickStatus::AccessDenied:
        return statusMsg("SharewickAccessDenied");
    case SharewickStatus::NotSupported:
        return statusMsg("SharewickNotSupported");
    case SharewickStatus::ServerNotStarted:
        return statusMsg("SharewickNotStarted");
    case SharewickStatus::NoSuchSession:
        return statusMsg("SharewickNoSession");
    case SharewickStatus::TimedOut:
        return Fmt(statusMsg("SharewickTimedOut"), CommandTimeOutMs / 1000);
    default:
        return toolLine;
    }
}

QString LocalToolsNeedRootText()
{
    return statusMsg("SharewickNeedRoot");
}

void TakeStatusTexts()
{
    KeepForWorkers({"SharewickOK", "SharewickNoTool", "SharewickAccessDenied", "SharewickNotSupported",
                    "SharewickNotStarted", "SharewickNoSession", "SharewickTimedOut", "SharewickNeedRoot",
                    "SharewickToolFailed", "SharewickToolMissing", "SharewickPackageMissing",
                    "SharewickToolNotStarted", "SharewickToolTimedOut", "SharewickUnreadableList",
                    "SharewickNoServer", "SharewickBadServer", "SharewickNoLogin", "SharewickAuthFileOpen",
                    "SharewickServerAnswered", "SharewickServerDenied", "SharewickLoginRefused",
                    "SharewickNoAnswer"});
}

TCommandResult RunTool(const QString &tool, const QStringList &args, int timeOutMs, bool merged, int runLimitMs,
                       const std::function<bool(QByteArrayView)> &keepLine, qint64 keptLimit)
{
    TCommandResult r;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        r.Status = SharewickStatus::FileNotFound;
        r.StatusText = missingToolText(tool);
        return r;
    }
    QProcess p;
    // A tool must not outlive a watcher that died while waiting for it.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    if (merged)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(timeOutMs)) {
        r.Status = SharewickStatus::FileNotFound;
        r.StatusText = Fmt(statusMsg("SharewickToolNotStarted"), tool, p.errorString());
        return r;
    }
    // With a run limit the time-out counts silence: a tool that keeps
    // writing is working, however loaded the computer, until the limit.
    bool finished = false;
    bool overLimit = false;
    if (runLimitMs <= 0) {
        finished = p.waitForFinished(timeOutMs);
        r.Output = p.readAllStandardOutput();
    } else {
        // Read as it comes, so the tool never waits on a full pipe and only
        // what is kept stays in memory.
        QByteArray partial;
        bool cutting = false;
        auto takeLine = [&](QByteArrayView line) {
            if (keepLine && !keepLine(line))
                return;
            r.Output.append(line);
            r.Output.append('\n');
            overLimit = keepLine && r.Output.size() > keptLimit;
        };
        auto take = [&](const QByteArray &chunk) {
            if (!keepLine) {
                r.Output += chunk;
                return;
            }
            qsizetype from = 0;
            while (from < chunk.size() && !overLimit) {
                const qsizetype end = chunk.indexOf('\n', from);
                const QByteArrayView piece = QByteArrayView(chunk).sliced(from, (end < 0 ? chunk.size() : end) - from);
                from = end < 0 ? chunk.size() : end + 1;
                if (!cutting)
                    partial.append(piece.first(qMin(piece.size(), MaxLineLength - partial.size())));
                if (end < 0) {
                    // A line too long is taken as far as it goes.
                    if (!cutting && partial.size() >= MaxLineLength) {
                        takeLine(partial);
                        partial.clear();
                        cutting = true;
                    }
                    continue;
                }
                if (!cutting)
                    takeLine(partial);
                partial.clear();
                cutting = false;
            }
        };
        QElapsedTimer run;
        QElapsedTimer quiet;
        run.start();
        quiet.start();
        while (!overLimit && quiet.elapsed() < timeOutMs && run.elapsed() < runLimitMs) {
            p.waitForReadyRead(qMax(1, int(qMin<qint64>(100, timeOutMs - quiet.elapsed()))));
            const QByteArray chunk = p.readAllStandardOutput();
            if (!chunk.isEmpty()) {
                quiet.restart();
                take(chunk);
            }
            if (p.state() == QProcess::NotRunning) {
                take(p.readAllStandardOutput());
                finished = true;
                break;
            }
        }
        if (finished && !cutting && !partial.isEmpty() && !overLimit)
            takeLine(partial);
    }
    if (overLimit) {
        p.kill();
        p.waitForFinished(1000);
        r.Output.clear();
        r.Status = SharewickStatus::Failed;
        r.StatusText = QStringLiteral("%1 wrote more than %2 MiB of records: too many to list.")
                           .arg(tool)
                           .arg(keptLimit >> 20);
        return r;
    }
    if (!finished) {
        p.kill();
        p.waitForFinished(1000);
        r.Status = SharewickStatus::TimedOut;
        r.StatusText = Fmt(statusMsg("SharewickToolTimedOut"), tool, QString::number(timeOutMs / 1000.0));
        return r;
    }
    const QByteArray err = merged ? QByteArray() : p.readAllStandardError();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return r;
    // The caller reads the merged output for the cause.
    if (merged) {
        r.Status = SharewickStatus::Failed;
        return r;
    }
    // smbstatus says "only works as root", smbcontrol "not root?": both
    // mean the program's user may not read the server's state, which the
    // user is told in so many words rather than as a stopped server.
    if (r.Output.contains("only works as root") || err.contains("only works as root") ||
        r.Output.contains("not root?") || err.contains("not root?")) {
        r.Status = SharewickStatus::AccessDenied;
        r.StatusText = LocalToolsNeedRootText();
        return r;
    }
    r.Status = SharewickStatus::Failed;
    QString line = firstLine(r.Output);
    if (line.isEmpty())
        line = firstLine(err);
    if (line.isEmpty())
        line = Fmt(statusMsg("SharewickToolFailed"), tool, p.exitCode());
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
        out.StatusText = Fmt(statusMsg("SharewickUnreadableList"), error.errorString());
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

std::vector<TRpcRecord> ParseRpcDump(const QByteArray &text)
{
    static const QRegularExpression head(QStringLiteral("^( *)array: struct (srvsvc_Net[A-Za-z]+Info[0-9]+)$"));
    static const QRegularExpression str(QStringLiteral("^( +)([A-Za-z_][A-Za-z0-9_]*) +: '(.*)'$"));
    static const QRegularExpression num(QStringLiteral("^( +)([A-Za-z_][A-Za-z0-9_]*) +: 0x[0-9a-fA-F]+ \\(([0-9]{1,20})\\)$"));
    static const QRegularExpression symbol(
        QStringLiteral("^( +)([A-Za-z_][A-Za-z0-9_]*) +: [A-Z_][A-Z0-9_]* \\(0x([0-9a-fA-F]{1,16})\\)$"));
    std::vector<TRpcRecord> out;
    int indent = -1;
    TRpcDumpFilter filter;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        QByteArrayView raw = QByteArrayView(text).sliced(from, end - from);
        from = end + 1;
        if (!filter.Keep(raw))
            continue;
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        const QRegularExpressionMatch h = head.match(line);
        if (h.hasMatch()) {
            indent = static_cast<int>(h.capturedLength(1));
            out.push_back({h.captured(2), {}});
            continue;
        }
        if (indent < 0)
            continue;
        int lead = 0;
        while (lead < line.size() && line[lead] == QLatin1Char(' '))
            ++lead;
        // A line no deeper than the record's head ends it.
        if (lead <= indent && lead < line.size()) {
            indent = -1;
            continue;
        }
        QRegularExpressionMatch m = str.match(line);
        if (!m.hasMatch())
            m = num.match(line);
        if (m.hasMatch()) {
            out.back().Fields[m.captured(2)] = m.captured(3);
            continue;
        }
        // An enumeration: its symbol, then its value in hexadecimal.
        m = symbol.match(line);
        bool ok = false;
        const qulonglong value = m.hasMatch() ? m.captured(3).toULongLong(&ok, 16) : 0;
        if (ok)
            out.back().Fields[m.captured(2)] = QString::number(value);
    }
    return out;
}

int RpcStatusOf(const QByteArray &output, QString &text)
{
    static const QRegularExpression code(QStringLiteral("(?:result was|Error was) +((?:WERR|NT_STATUS)_[A-Z0-9_]+)"));
    const QRegularExpressionMatch m = code.match(QString::fromUtf8(output));
    if (!m.hasMatch()) {
        text.clear();
        return SharewickStatus::Ok;
    }
    const QString c = m.captured(1);
    int status = SharewickStatus::Failed;
    if (c == QLatin1String("WERR_ACCESS_DENIED") || c == QLatin1String("NT_STATUS_ACCESS_DENIED") ||
        c == QLatin1String("NT_STATUS_LOGON_FAILURE") || c == QLatin1String("NT_STATUS_ACCOUNT_DISABLED") ||
        c == QLatin1String("NT_STATUS_PASSWORD_EXPIRED") || c == QLatin1String("NT_STATUS_ACCOUNT_LOCKED_OUT"))
        status = SharewickStatus::AccessDenied;
    else if (c == QLatin1String("NT_STATUS_CONNECTION_REFUSED") || c == QLatin1String("NT_STATUS_HOST_UNREACHABLE") ||
             c == QLatin1String("NT_STATUS_NETWORK_UNREACHABLE") || c == QLatin1String("NT_STATUS_IO_TIMEOUT") ||
             c == QLatin1String("NT_STATUS_BAD_NETWORK_NAME") || c == QLatin1String("NT_STATUS_CONNECTION_RESET") ||
             c == QLatin1String("NT_STATUS_CONNECTION_DISCONNECTED") ||
             c == QLatin1String("NT_STATUS_INVALID_PARAMETER_MIX") || c == QLatin1String("NT_STATUS_UNSUCCESSFUL"))
        status = SharewickStatus::ServerNotStarted;
    if (status == SharewickStatus::Failed)
        text = Fmt(statusMsg("SharewickServerAnswered"), c);
    else if (c.endsWith(QLatin1String("ACCESS_DENIED")))
        text = Fmt(statusMsg("SharewickServerDenied"), c);
    else if (status == SharewickStatus::AccessDenied)
        text = Fmt(statusMsg("SharewickLoginRefused"), c);
    else
        text = Fmt(statusMsg("SharewickNoAnswer"), c);
    return status;
}

TRawListing RawListingFromRpc(const std::vector<TRpcRecord> &records, bool localPaths, const QString &ownUser)
{
    TRawListing out;
    auto field = [](const TRpcRecord &r, const char *name) {
        const auto at = r.Fields.find(QLatin1String(name));
        return at == r.Fields.end() ? QString() : at->second;
    };
    auto number = [&](const TRpcRecord &r, const char *name) {
        return static_cast<int>(qMin<qulonglong>(field(r, name).toULongLong(), INT_MAX));
    };
    auto path = [&](const QString &p) { return localPaths ? unixPath(p) : p; };
    std::map<QString, int> shareIndex;
    for (const TRpcRecord &r : records) {
        if (r.Type != QLatin1String("srvsvc_NetShareInfo2") || field(r, "type") != QLatin1String("0"))
            continue;
        const QString name = field(r, "name");
        if (name.isEmpty() || shareIndex.count(name))
            continue;
        shareIndex[name] = static_cast<int>(out.Shares.size());
        out.Shares.push_back({name, path(field(r, "path"))});
    }
    // The sessions first: a connection or file counts only for a user the
    // server lists a session of.
    std::vector<TRawSession> sessions;
    for (const TRpcRecord &r : records) {
        if (r.Type != QLatin1String("srvsvc_NetSessInfo1"))
            continue;
        TRawSession s;
        s.ComputerName = field(r, "client");
        s.UserName = field(r, "user");
        s.OpenCount = number(r, "num_open");
        // A session opened this very second may say 0xffffffff.
        s.Time = field(r, "time").toULongLong() > INT_MAX ? 0 : number(r, "time");
        s.IdleTime = field(r, "idle_time").toULongLong() > INT_MAX ? 0 : number(r, "idle_time");
        sessions.push_back(s);
    }
    // The client type, from the level that carries it.
    for (const TRpcRecord &r : records) {
        if (r.Type != QLatin1String("srvsvc_NetSessInfo2"))
            continue;
        for (TRawSession &s : sessions) {
            if (s.ComputerName.compare(field(r, "client"), Qt::CaseInsensitive) == 0 &&
                s.UserName.compare(field(r, "user"), Qt::CaseInsensitive) == 0)
                s.ClientType = field(r, "client_type");
        }
    }
    auto sameText = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    auto sessionOf = [&](const QString &computer, const QString &user) -> const TRawSession * {
        for (const TRawSession &s : sessions) {
            if (sameText(s.ComputerName, computer) && sameText(s.UserName, user))
                return &s;
        }
        return nullptr;
    };
    // Connection records asked per share name their computer in "share".
    // One that names no listed session (Samba answers placeholders here) is
    // not used.
    for (const TRpcRecord &r : records) {
        if (r.Type != QLatin1String("srvsvc_NetConnInfo1"))
            continue;
        const auto at = shareIndex.find(field(r, "qualifier"));
        if (at == shareIndex.end() || !sessionOf(field(r, "share"), field(r, "user")))
            continue;
        TRawConnection c;
        c.Time = number(r, "conn_time");
        c.OpenCount = number(r, "num_open");
        c.UserName = field(r, "user");
        c.NetName = field(r, "share");
        c.Share = at->second;
        out.Connections.push_back(c);
    }
    for (const TRpcRecord &r : records) {
        if (r.Type != QLatin1String("srvsvc_NetFileInfo3"))
            continue;
        TRawFile f;
        f.Path = path(field(r, "path"));
        const int perm = number(r, "permissions");
        f.Permissions = ((perm & 1) ? PermRead : 0) | ((perm & 2) ? PermWrite : 0);
        f.UserName = field(r, "user");
        for (const TRawShare &s : out.Shares) {
            const QString sep = localPaths ? QStringLiteral("/") : QStringLiteral("\\");
            if (!s.Path.isEmpty() && f.Path.startsWith(s.Path.endsWith(sep) ? s.Path : s.Path + sep)) {
                f.ShareName = s.Name;
                f.SharePath = s.Path;
                break;
            }
        }
        out.Files.push_back(f);
    }
    // A file open on a share is a connection of its user to that share,
    // when the user has sessions from one computer only (a file names no
    // computer).
    std::vector<size_t> derived;
    for (const TRawFile &f : out.Files) {
        const auto share = shareIndex.find(f.ShareName);
        if (share == shareIndex.end())
            continue;
        const TRawSession *only = nullptr;
        bool several = false;
        for (const TRawSession &s : sessions) {
            if (!sameText(s.UserName, f.UserName))
                continue;
            if (only && !sameText(only->ComputerName, s.ComputerName))
                several = true;
            if (!only)
                only = &s;
        }
        if (!only || several)
            continue;
        auto c = std::find_if(out.Connections.begin(), out.Connections.end(), [&](const TRawConnection &k) {
            return k.Share == share->second && sameText(k.NetName, only->ComputerName) &&
                   sameText(k.UserName, only->UserName);
        });
        if (c == out.Connections.end()) {
            TRawConnection k;
            k.Time = only->Time;
            k.UserName = only->UserName;
            k.NetName = only->ComputerName;
            k.Share = share->second;
            k.OpenCount = 1;
            derived.push_back(out.Connections.size());
            out.Connections.push_back(k);
        } else if (std::find(derived.begin(), derived.end(), size_t(c - out.Connections.begin())) != derived.end()) {
            ++c->OpenCount;
        }
    }
    // A share nobody is connected to is not listed.
    std::vector<TRawShare> used;
    std::map<int, int> moved;
    for (TRawConnection &c : out.Connections) {
        auto at = moved.find(c.Share);
        if (at == moved.end()) {
            at = moved.emplace(c.Share, static_cast<int>(used.size())).first;
            used.push_back(out.Shares[static_cast<size_t>(c.Share)]);
        }
        c.Share = at->second;
    }
    out.Shares = std::move(used);
    // Every session with a user name or open files is listed, but for the
    // watcher's own: the newest of those of its log-in account that holds no
    // file and no connection to a disk share.
    auto connected = [&](const TRawSession &s) {
        return std::any_of(out.Connections.begin(), out.Connections.end(), [&](const TRawConnection &c) {
            return sameText(c.NetName, s.ComputerName) && sameText(c.UserName, s.UserName);
        });
    };
    const TRawSession *own = nullptr;
    if (!ownUser.isEmpty()) {
        for (const TRawSession &s : sessions) {
            if (sameText(s.UserName, ownUser) && s.OpenCount == 0 && !connected(s) && (!own || s.Time < own->Time))
                own = &s;
        }
    }
    for (const TRawSession &s : sessions) {
        if (&s != own && (s.OpenCount > 0 || !s.UserName.isEmpty()))
            out.Sessions.push_back(s);
    }
    return out;
}

QString RpcAuthFileName() { return ExpandProgramPath(QStringLiteral("Sharewick.auth")); }

bool UsesRpc() { return g_remote || ::geteuid() != 0; }

int KickRpcSession(const QString &computer, const QString &user)
{
    if (!plainName(computer) || !plainName(user))
        return SharewickStatus::NoSuchSession;
    const TCommandResult r = runRpc(QStringLiteral("netsessdel ") + computer + QLatin1Char(' ') + user);
    // Samba answers "access denied" also when no session matched.
    return r.Status;
}

int KickSession(const TRawSession &session)
{
    if (UsesRpc())
        return KickRpcSession(session.ComputerName, session.UserName);
    return KickPid(session.Pid);
}

TRawListing List()
{
    TRawListing out;
    if (UsesRpc())
        return listByRpc();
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
    if (UsesRpc())
        return SharewickStatus::NotSupported;
    const TCommandResult r = RunTool(QStringLiteral("smbcontrol"),
                                     ConfArgs() << QString::number(pid) << QStringLiteral("shutdown"));
    return r.Status == SharewickStatus::Failed ? SharewickStatus::NoSuchSession : r.Status;
}

void SetRemoteComputerForAPI(bool remote, const QString &computer)
{
    AssertMainThread();
    {
        QMutexLocker lock(&g_computerLock);
        g_computer = computer.trimmed();
        // "\\server" names the same computer as "server".
        while (g_computer.startsWith(QLatin1Char('\\')))
            g_computer.remove(0, 1);
    }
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
    g_lastStatus = status;
    g_lastText = text;
    if (!IsClosingOrNotStarted() && g_once) {
        g_once = false;
        ShowError(Fmt(Msg(QStringLiteral("SharewickError")), text.isEmpty() ? StatusText(status) : text));
    }
    return false;
}

bool ApiError() { return g_apiError; }

void ShowFailureOnOpening()
{
    AssertMainThread();
    if (!g_apiError || !g_once || IsClosingOrNotStarted())
        return;
    g_once = false;
    ShowError(Fmt(Msg(QStringLiteral("SharewickError")), g_lastText.isEmpty() ? StatusText(g_lastStatus) : g_lastText));
}

void SetOnceFlag(bool on)
{
    AssertMainThread();
    g_once = on;
}

void Reset()
{
    g_apiError = false;
    g_once = false;
    g_lastStatus = SharewickStatus::Ok;
    g_lastText.clear();
    {
        QMutexLocker lock(&g_noClientTypeLock);
        g_noClientType.clear();
    }
    g_remote = false;
    {
        QMutexLocker lock(&g_computerLock);
        g_computer.clear();
    }
    QMutexLocker lock(&g_pathsLock);
    g_paths.clear();
    g_pathsConf.clear();
    g_pathsStamp = {};
}

} // namespace SharewickAPIUnit
