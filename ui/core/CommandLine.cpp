/*
 * Parses the program's arguments into a TCommandLine and keeps this run's parsed line and map file
 * name in two file-scope globals, which the EntryUnit functions read and set. SetCommandLine must
 * run before the first IsRunAsService call, whose answer is fixed from then on. CheckFileName
 * turns the written candidate into the stored map name. CheckOnlyOneCopy finds a running copy's
 * window and, when the settings file enables AllowOnlyOneCopy, asks it to restore itself. If that
 * copy takes over, OpenMapInFirstInstance writes the stored name into a shared block and messages
 * the copy to read it.
 */
#include "CommandLine.h"

#include "MsgTransport.h"
#include "Config.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MyIniFileUnit.h"
#include "SharedBlock.h"
#include "SysUnit.h"
#include "WindowMessages.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Switches that take no value; an argument counts as one when its switch name matches any entry,
// ignoring letter case.
const QStringList &KnownSwitches()
{
    static const QStringList names = {
        QStringLiteral("asservice"), QStringLiteral("INSTALL"),     QStringLiteral("UNINSTALL"),
        QStringLiteral("SILENT"),    QStringLiteral("updatelng"),   QStringLiteral("createsetup"),
        QStringLiteral("show"),      QStringLiteral("headless"),
    };
    return names;
}

bool Is(const QString &name, const char *known)
{
    return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
}

TCommandLine g_cmd;
QString g_mapFileName;

} // namespace

TCommandLine ParseCommandLine(const QStringList &args)
{
    TCommandLine cmd;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString name = CmdLineSwitchName(a);
        QString *value = nullptr;
        if (Is(name, "home"))
            value = &cmd.Home;
        else if (Is(name, "unit-dir"))
            value = &cmd.UnitDir;
        else if (Is(name, "user"))
            value = &cmd.User;
        if (value) {
            // A value option given last, or followed by an empty argument, keeps only the first
            // such error and consumes nothing. For example, a trailing "--home" sets Error to
            // "--home needs a value" and leaves Home empty.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                if (cmd.Error.isEmpty())
                    cmd.Error = a + QStringLiteral(" needs a value");
            } else {
                *value = args[++i];
            }
            // Skips the candidate check, so an option and its value never become the map to open.
            continue;
        }
        bool known = false;
        for (const QString &k : KnownSwitches())
            known = known || name.compare(k, Qt::CaseInsensitive) == 0;
        if (known) {
            cmd.AsService |= Is(name, "asservice");
            cmd.Install |= Is(name, "INSTALL");
            cmd.Uninstall |= Is(name, "UNINSTALL");
            cmd.Silent |= Is(name, "SILENT");
            cmd.UpdateLng |= Is(name, "updatelng");
            cmd.CreateSetup |= Is(name, "createsetup");
            cmd.Headless |= Is(name, "headless");
            // "/show" stays a switch, yet only the dash forms show the window.
            cmd.Show |= Is(name, "show") && !a.startsWith(QLatin1Char('/'));
            continue;
        }
        // Only the first non-empty unrecognised argument is kept: with "a.map b.map" the candidate
        // is "a.map" and "b.map" is dropped.
        if (cmd.Candidate.isEmpty() && !a.isEmpty())
            cmd.Candidate = a;
    }
    // Running as the service always implies no window, whatever else was given.
    cmd.Headless |= cmd.AsService;
    return cmd;
}

namespace EntryUnit {

void SetCommandLine(const TCommandLine &cmd)
{
    g_cmd = cmd;
}

const TCommandLine &CommandLine()
{
    return g_cmd;
}

bool IsRunAsService()
{
    // Evaluated once, on the first call, so a later SetCommandLine does not change the answer.
    static const bool value = IsWinNT() && g_cmd.AsService;
    return value;
}

QString MapFileName()
{
    return g_mapFileName;
}

void SetMapFileName(const QString &name)
{
    g_mapFileName = name;
}

bool CheckFileName()
{
    if (g_cmd.Candidate.isEmpty())
        return false;
    const QString name = ExpandFileWithDefaultExt(g_cmd.Candidate, QStringLiteral("map"));
    // On failure g_mapFileName keeps its previous value.
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return false;
    g_mapFileName = name;
    return true;
}

QString MissingMapFileName()
{
    QString name = ExpandProgramPath(g_cmd.Candidate);
    if (!ExtractFileName2(name).contains(QLatin1Char('.')))
        name += QStringLiteral(".map");
    return name;
}

bool OpenMapInFirstInstance(const QString &socketPath, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(ExpandProgramPath(g_mapFileName));
    SharedBlock block;
    // One byte beyond the name leaves room for a terminator. With no stored map the name is empty
    // and nothing is sent.
    if (name.isEmpty() || !block.create(QString::fromLatin1(kFileNameBlock), name.size() + 1))
        return false;
    if (!block.writeText(name))
        return false;
    qint64 answer = 0;
    const auto status = MsgTransport::SendToSocket(
        socketPath, {WindowMessages::OpenFileVantel, 0, 0},
        timeoutMs < 0 ? MsgTransport::kDefaultTimeoutMs : timeoutMs, &answer);
    // The running copy read the block while we waited for its answer.
    block.close();
    return status == MsgTransport::SendStatus::Ok && answer != 0;
}

bool CheckOnlyOneCopy(int timeoutMs, const QString &runFolder)
{
    const QString window =
        MsgTransport::FindWindowOfClass(QString::fromLatin1(MsgTransport::kMainFormClass), runFolder);
    // No running copy's window was found, so this copy goes on starting.
    if (window.isEmpty())
        return false;
    // The file and key as the settings unit reads them.
    const QString iniName = Config::ConfigFileName();
    if (!QFileInfo(iniName).isFile())
        return false;
    bool result = false;
    {
        TMyIniFile ini(iniName);
        ini.Load();
        if (ini.OpenSection(QStringLiteral("Config")) &&
            ini.ReadBool(QStringLiteral("AllowOnlyOneCopy"), false)) {
            qint64 answer = 0;
            const auto status = MsgTransport::SendToSocket(
                window, {WindowMessages::RestoreApplication, 0, 0},
                timeoutMs < 0 ? MsgTransport::kDefaultTimeoutMs : timeoutMs, &answer);
            // Only an answer of exactly 1 means the running copy took over; any other answer or
            // send status lets this copy continue.
            result = status == MsgTransport::SendStatus::Ok && answer == 1;
        }
    }
    // Whether the hand-over succeeded does not change the result: this copy ends either way once
    // the other took over.
    if (result && CheckFileName())
        OpenMapInFirstInstance(window, timeoutMs);
    else if (result && !g_cmd.Candidate.isEmpty())
        // This copy ends without a window: the name it could not hand over
        // is said where its caller sees it.
        std::fprintf(stderr, "%s\n",
                     qPrintable(Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(MissingMapFileName()))
                                    .replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    return result;
}

} // namespace EntryUnit
