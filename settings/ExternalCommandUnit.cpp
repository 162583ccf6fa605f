#include "ExternalCommandUnit.h"

#include "MyIniFileUnit.h"

std::function<bool(TExternalCommand &)> TExternalCommand::ConfigureHook;

void TExternalCommand::Assign(const TExternalCommand &source)
{
    Application = source.Application;
    Parameters = source.Parameters;
    Comment = source.Comment;
    Groups = source.Groups;
}

bool TExternalCommand::Configure()
{
    return ConfigureHook ? ConfigureHook(*this) : false;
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
    TExternalCommands &list = ExternalCommands();
    list.Clear();
    for (int n = 0;; ++n) {
        if (!settings.OpenSection(QStringLiteral("ExtCmd") + QString::number(n)))
            break;
        auto command = std::make_unique<TExternalCommand>();
        command->Comment = settings.ReadString(kComment, command->Comment);
        command->Application = settings.ReadString(kApplication, command->Application);
        command->Parameters = settings.ReadString(kParameters, command->Parameters);
        const QString groups = settings.ReadString(kGroups, QString());
        if (!groups.isEmpty())
            command->Groups.SetText(groups);
        list.Add(std::move(command));
    }
    if (list.Count() == 0)
        CreateStdExtCmds();
}

void SaveConfig(TMyIniFile &settings)
{
    const TExternalCommands &list = ExternalCommands();
    for (int i = 0; i < list.Count(); ++i) {
        const TExternalCommand &c = *list.Get(i);
        settings.AddSection(QStringLiteral("ExtCmd") + QString::number(i));
        settings.WriteString(kComment, c.Comment);
        settings.WriteString(kApplication, c.Application);
        settings.WriteString(kParameters, c.Parameters);
        settings.WriteString(kGroups, c.Groups.GetText());
    }
}

void Destroy()
{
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
    for (const Row &r : rows) {
        auto command = std::make_unique<TExternalCommand>();
        command->Comment = QString::fromLatin1(r.comment);
        command->Application = QString::fromLatin1(r.application);
        command->Parameters = QString::fromLatin1(r.parameters);
        ExternalCommands().Add(std::move(command));
    }
}

} // namespace ExternalCommandUnit
