/*
 * Keeps the external commands in one list that Init reads from the "ExtCmd0", "ExtCmd1", ...
 * sections and SaveConfig writes back in list order. Execute gathers the "%name" placeholders of
 * Application and Parameters and asks once, through GetKeysUnit, for the values no device fills.
 * It then fills the device values for each chosen device, checks the result and starts the program
 * through TExecuteThread. The list is a function-local static that Init, SaveConfig, Destroy and
 * CreateStdExtCmds all share.
 */
#include "ExternalCommandUnit.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "DeviceUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "GetKeysUnit.h"
#include "MainWindowHooks.h"
#include "MyIniFileUnit.h"
#include "OptionGuard.h"

// Configure returns False while this hook is empty.
TJoin<bool(TExternalCommand &)> TExternalCommand::ConfigureHook{"TExternalCommand::ConfigureHook", TJoinBy::Window};

namespace {

// Only ASCII letters, digits and '_' continue a name, so in "%Address." the name ends before the
// dot.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Each "%name" of the text in one pass: a key of the list (letter case
// ignored) becomes its value, anything else stays. Values are never scanned
// again, so a device value holding "%Password" stays as it is, and "%User"
// never eats the start of "%UserName".
QString fillPlaceholders(const QString &text, const QStringList &keys, const QStringList &values)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i + 1;
        if (text.at(i) == QLatin1Char('%'))
            while (j < text.size() && isNameChar(text.at(j)))
                ++j;
        const QString piece = text.mid(i, j - i);
        qsizetype k = -1;
        // j > i + 1 keeps single characters, including a lone "%" or "%-", from being looked up;
        // they are copied unchanged.
        for (qsizetype n = 0; j > i + 1 && k < 0 && n < keys.size() && n < values.size(); ++n)
            if (keys.at(n).compare(piece, Qt::CaseInsensitive) == 0)
                k = n;
        out += k >= 0 ? values.at(k) : piece;
        i = j;
    }
    return out;
}

// True when any placeholder ExtractPercentVars finds in the text is one that a device fills.
bool holdsDeviceKey(const QString &text)
{
    QStringList found;
    ExtractPercentVars(text, found);
    for (const QString &key : found)
        if (GetKeysUnit::IsDeviceKey(key))
            return true;
    return false;
}

bool isWebAddress(const QString &text)
{
    for (const char *scheme : {"http://", "https://", "ftp://"})
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void TExternalCommand::Assign(const TExternalCommand &source)
{
    Application = source.Application;
    Parameters = source.Parameters;
    Comment = source.Comment;
    Groups = source.Groups;
}

bool TExternalCommand::Configure()
{
    const auto configure = ConfigureHook.Function();
    return configure ? configure(*this) : false;
}

int TExternalCommand::Execute(const TDevices &devices, const TDevice *target) const
{
    // Keys come from both texts. values gets one empty entry per key so GetKeys and the per-device
    // filling can work by index.
    QStringList keys;
    ExtractPercentVars(Application, keys);
    ExtractPercentVars(Parameters, keys);
    QStringList values;
    for (qsizetype i = 0; i < keys.size(); ++i)
        values.append(QString());
    // Cancel returns 0 before any device is looked at, so nothing starts.
    if (!GetKeysUnit::GetKeys(Comment, keys, values))
        return 0;

    std::vector<const TDevice *> taking;
    // An unselected target runs alone; a selected target runs with the rest of the selection.
    if (target && !target->Selected) {
        taking.push_back(target);
    } else {
        for (const TDevice *d : devices)
            if (d->Selected)
                taking.push_back(d);
    }
    const bool appFromDevice = holdsDeviceKey(Application);
    const QStringList argTemplates = SplitCommandArgs(Parameters);
    int started = 0;
    for (const TDevice *d : taking) {
        if (Groups.Count() > 0 && Groups.IndexOf(d->GroupID) < 0)
            continue;
        // Only device keys are overwritten for each device. The user's answers from GetKeys stay
        // the same for every device.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString &key = keys.at(i);
            if (key.compare(QLatin1String("%Address"), Qt::CaseInsensitive) == 0) {
                values[i] = d->Address;
            } else if (key.compare(QLatin1String("%IP"), Qt::CaseInsensitive) == 0) {
                const QString ip = MapHooks::ResolvedIP(d->Address);
                // When the address does not resolve, the address itself is used.
                values[i] = ip.isEmpty() ? d->Address : ip;
            } else if (key.compare(QLatin1String("%Name"), Qt::CaseInsensitive) == 0) {
                values[i] = d->GetCaptionText();
            }
        }
        // The error names the command's texts, the device ID and the reason, never the filled
        // values.
        const auto refuse = [&](const char *why) {
            AddError(Fmt(Msg(QStringLiteral("ExtCommandNotStarted")), Comment, Application, Parameters, d->ID,
                         QLatin1String(why)));
        };
        // The program is filled as one string and never split into arguments.
        const QString program = fillPlaceholders(Application, keys, values);
        if (appFromDevice) {
            if (!isWebAddress(program)) {
                refuse("a device value in the program is only taken as a web address");
                continue;
            }
            // The filled address goes to xdg-open as its single argument.
            TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{program});
            ++started;
            continue;
        }
        QStringList args;
        bool option = false;
        // Templates were split before filling, so a value with spaces stays inside one argument.
        for (const QString &t : argTemplates) {
            const QString arg = fillPlaceholders(t, keys, values);
            // A device's value must not make an argument an option of the
            // program; the user's own answers may.
            if (holdsDeviceKey(t) && BecameOption(t, arg))
                option = true;
            args.append(arg);
        }
        // One such argument refuses this device only; the loop goes on with the next one.
        if (option) {
            refuse("a value from the map would be an option of the program");
            continue;
        }
        TExecuteThread::Create(program, args);
        ++started;
    }
    return started;
}

namespace ExternalCommandUnit {

namespace {
const QString kComment = QStringLiteral("Comment");
const QString kApplication = QStringLiteral("Application");
const QString kParameters = QStringLiteral("Parameters");
const QString kGroups = QStringLiteral("Groups");
} // namespace

TExternalCommands &ExternalCommands()
{
    static TExternalCommands commands;
    return commands;
}

void Init(TMyIniFile &settings)
{
    Trace("ECU.IInit");
    TExternalCommands &list = ExternalCommands();
    // The list is cleared first, so a second Init replaces commands instead of appending to them.
    list.Clear();
    // Reading stops at the first gap. With ExtCmd0, ExtCmd1 and ExtCmd3, only two commands are
    // read.
    for (int n = 0;; ++n) {
        if (!settings.OpenSection(QStringLiteral("ExtCmd") + QString::number(n)))
            break;
        auto command = std::make_unique<TExternalCommand>();
        // A missing key keeps the new command's default, for Parameters that is "%Address".
        command->Comment = settings.ReadString(kComment, command->Comment);
        command->Application = settings.ReadString(kApplication, command->Application);
        command->Parameters = settings.ReadString(kParameters, command->Parameters);
        const QString groups = settings.ReadString(kGroups, QString());
        // An empty Groups text leaves the list empty, meaning every device type.
        if (!groups.isEmpty())
            command->Groups.SetText(groups);
        list.Add(std::move(command));
    }
    // A file with no commands gets the standard ones back on every start.
    if (list.Count() == 0)
        CreateStdExtCmds();
}

void SaveConfig(TMyIniFile &settings)
{
    const TExternalCommands &list = ExternalCommands();
    for (int i = 0; i < list.Count(); ++i) {
        const TExternalCommand &c = *list.Get(i);
        // Sections are numbered by list index, so the numbers stay contiguous for Init and follow
        // menu order.
        settings.AddSection(QStringLiteral("ExtCmd") + QString::number(i));
        settings.WriteString(kComment, c.Comment);
        settings.WriteString(kApplication, c.Application);
        settings.WriteString(kParameters, c.Parameters);
        settings.WriteString(kGroups, c.Groups.GetText());
    }
}

void Destroy()
{
    Trace("ECU.DDestroy");
    ExternalCommands().Clear();
}

void CreateStdExtCmds()
{
    struct Row {
        const char *comment;
        const char *application;
        const char *parameters;
    };
    // The terminal's "-e" takes the rest as the program and its arguments.
    static const Row rows[] = {
        {"Net Send", "x-terminal-emulator", " -e smbclient -M %Address"},
        {"Telnet", "x-terminal-emulator", "-e telnet %Address"},
        {"Ping", "x-terminal-emulator", "-e ping %Address"},
        {"TraceRoute", "x-terminal-emulator", "-e traceroute %Address"},
        {"Radmin", "x-terminal-emulator", "-e xfreerdp /u:%User /v:%Address"},
        {"Execute", "x-terminal-emulator", "-e ssh %User@%Address %Command"},
        {"Shutdown", "x-terminal-emulator", "-e net rpc shutdown -I %Address -U %User"},
        {"Reboot", "x-terminal-emulator", "-e net rpc shutdown -r -I %Address -U %User"},
    };
    // The commands are appended to whatever the list holds; Init calls this only when the list is
    // empty.
    for (const Row &r : rows) {
        auto command = std::make_unique<TExternalCommand>();
        command->Comment = QString::fromLatin1(r.comment);
        command->Application = QString::fromLatin1(r.application);
        command->Parameters = QString::fromLatin1(r.parameters);
        ExternalCommands().Add(std::move(command));
    }
}

} // namespace ExternalCommandUnit
