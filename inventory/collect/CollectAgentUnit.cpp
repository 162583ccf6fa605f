/*
 * Parses the collection agent's arguments and builds its usage text from the filter table
 * InventoryFilterDefs and the registered device classes. Each argument is reduced to a name by
 * CmdLineSwitchName. An "s:" name collects addresses, the help forms set Help, and any other name
 * is tried against the filter switches, then as a device-class key that turns that class's
 * collection off. FilterSwitchesFor writes out the switches whose flags hold their switch value,
 * so parsing its line sets those flags again.
 */
#include "CollectAgentUnit.h"

#include "DeviceClassUnit.h"
#include "InventoryTransferUnit.h"
#include "ResolveUnit.h"
#include "SysUnit.h"


namespace {

// Filter switches are tried first, ignoring case, so a class key equal to a switch name is never
// reached. A switch match stores its value through the member pointer. A class match clears
// Collect in the shared class table, which affects every later collection in the process.
bool applySwitch(const QString &name, TInventoryFilters &filters)
{
    for (const TInventoryFilterDef &s : InventoryFilterDefs) {
        if (name.compare(QLatin1String(s.Switch), Qt::CaseInsensitive) == 0) {
            filters.*s.Flag = s.SwitchValue;
            return true;
        }
    }
    if (TDeviceClass *c = DeviceClassUnit::FindDeviceClassByKey(name)) {
        c->Collect = false;
        return true;
    }
    return false;
}

} // namespace

namespace CollectAgentUnit {

QString FilterSwitchesFor(const TInventoryFilters &filters)
{
    QString line;
    for (const TInventoryFilterDef &s : InventoryFilterDefs)
        if (filters.*s.Flag == s.SwitchValue)
            line += QStringLiteral(" -") + QLatin1String(s.Switch);
    return line;
}

TAgentCommand ParseCommandLine(const QStringList &args, TInventoryFilters &filters)
{
    TAgentCommand command;
    for (const QString &arg : args) {
        const QString name = CmdLineSwitchName(arg);
        if (name.startsWith(QLatin1String("s:"), Qt::CaseInsensitive)) {
            command.Send = true;
            // Several "s:" switches add up. For example, "-s:a; b:99999;" gives the addresses a
            // and b:99999 and drops the empty tail. BadPort becomes b:99999 if PortOutOfRange
            // rejects that port; only the first bad address is kept.
            for (const QString &a : name.mid(2).split(QLatin1Char(';'))) {
                if (a.trimmed().isEmpty())
                    continue;
                command.Addresses << a.trimmed();
                if (command.BadPort.isEmpty() && PortOutOfRange(a.trimmed()))
                    command.BadPort = a.trimmed();
            }
            continue;
        }
        // "h" and "?" must match exactly, while "help" matches in any letter case.
        if (name == QLatin1String("h") || name.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0
            || name == QLatin1String("?")) {
            command.Help = true;
            continue;
        }
        // An empty name counts as unknown too. Unknown keeps the first such argument as it was
        // given, not its reduced name.
        if (name.isEmpty() || !applySwitch(name, filters)) {
            if (command.Unknown.isEmpty())
                command.Unknown = arg;
        }
    }
    return command;
}

QString Usage()
{
    // The class keys, a few to a line.
    QString classes;
    qsizetype lineLength = 0;
    // Words wrap before a line would pass 78 characters. For example, at length 75 the 7-character
    // " -Disks" would reach 82, so it starts a new line.
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        const QString word = QStringLiteral(" -") + DeviceClassUnit::DeviceClassAt(i)->Key;
        if (lineLength + word.size() > 78) {
            classes += QLatin1Char('\n');
            lineLength = 0;
        }
        classes += word;
        lineLength += word.size();
    }
    // %1 becomes the transfer unit's default port. The wrapped class list follows directly after
    // "or a device class:".
    return QStringLiteral(
               "Usage: quorvel-collect [-s:HOST[:PORT][;HOST[:PORT]...]] [SWITCH...]\n"
               "Collects this computer's inventory. Without -s: the inventory text goes to standard\n"
               "output; with it, the text is sent to each collecting computer (port %1 unless\n"
               "given), and what failed is told on standard error.\n"
               "Switches (\"-\" or \"/\", any letter case) leave out: -UserName -Windows -IP -MAC\n"
               "-Drives -Software -HDSerials -DisplaySettings -VideoMemory -HDWithoutSerials,\n"
               "or a device class:\n")
               .arg(InventoryTransferUnit::DefaultPort)
           + classes
           + QStringLiteral(
               "\n-Desktop and -StartMenu add the programs on desktops and in start menus.\n"
               "Exit code: 0 done, 1 a collecting computer was not reached, 2 a wrong command line.\n");
}

} // namespace CollectAgentUnit
