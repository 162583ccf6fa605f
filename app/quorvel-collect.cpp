// The collection agent: collects the inventory of the computer it runs on
// and prints it, or sends it to collecting computers. Administrators run it
// on each computer from cron or a systemd timer (see the README); it needs no
// display and no window code.
#include "CollectAgentUnit.h"
#include "CollectSourcesUnit.h"
#include "CupsPrintersUnit.h"
#include "DeviceClassUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryTransferUnit.h"
#include "LanguageUnit.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void printText(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    // Printers come from the print server, as in the program.
    CollectSourcesUnit::PrinterListerJoin.Install(CupsPrintersUnit::ListPrinters);

    const CollectAgentUnit::TAgentCommand command =
        CollectAgentUnit::ParseCommandLine(app.arguments().mid(1), InventoryCollectUnit::InventoryFilters());
    if (command.Help) {
        printText(stdout, CollectAgentUnit::Usage());
        return 0;
    }
    if (!command.Unknown.isEmpty() || (command.Send && command.Addresses.isEmpty()) || !command.BadPort.isEmpty()) {
        const QString what = !command.Unknown.isEmpty() ? QStringLiteral("unknown switch ") + command.Unknown
                             : !command.BadPort.isEmpty()
                                 ? QStringLiteral("port out of range (1 to 65535) in ") + command.BadPort
                                 : QStringLiteral("no collecting computer after -s:");
        printText(stderr, QStringLiteral("quorvel-collect: ") + what + QStringLiteral("\n\n")
                              + CollectAgentUnit::Usage());
        return 2;
    }

    InventoryCollectUnit::CollectInventory();
    // Printed, the plain text; sent, marked so that the receiver can tell
    // when the agent was stopped half-way.
    QString text;
    if (command.Send)
        InventoryCollectUnit::LocalInventory()->SaveToSentText(text);
    else
        InventoryCollectUnit::LocalInventory()->SaveToText(text);
    const QByteArray bytes = text.toUtf8();

    int exitCode = 0;
    if (!command.Send) {
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
            || std::fflush(stdout) != 0)
            exitCode = 1;
    } else {
        const auto toStderr = [](const QString &line) { printText(stderr, line + QLatin1Char('\n')); };
        for (const QString &address : command.Addresses) {
            if (!InventoryTransferUnit::SendInventoryBytes(bytes, address, -1, toStderr))
                exitCode = 1;
        }
    }

    InventoryCollectUnit::FreeLocalInventory();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return exitCode;
}
