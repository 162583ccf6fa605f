/*
 * Keeps the file manager command under a mutex, resolves it to a program file, and launches it for
 * a device. Find accepts an absolute path only when it names an executable file, and searches PATH
 * only for a bare name. It rejects an empty command and a relative one that holds a "/".
 */
#include "TotalCmdUnit.h"

#include "ExecuteUnit.h"
#include "HandOffUnit.h"

#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace TotalCmdUnit {
namespace {

QMutex g_lock;
QString g_command = QStringLiteral("xdg-open");

} // namespace

QString Command()
{
    QMutexLocker lock(&g_lock);
    return g_command;
}

void SetCommand(const QString &command)
{
    QMutexLocker lock(&g_lock);
    g_command = command.trimmed();
}

bool Find(QString &exeName)
{
    const QString command = Command();
    QString found;
    if (command.startsWith(QLatin1Char('/'))) {
        const QFileInfo fi(command);
        if (fi.isFile() && fi.isExecutable())
            found = command;
    } else if (!command.isEmpty() && !command.contains(QLatin1Char('/'))) {
        found = QStandardPaths::findExecutable(command);
    }
    if (found.isEmpty())
        return false;
    exeName = found;
    return true;
}

bool IsInstalled()
{
    QString exeName;
    return Find(exeName);
}

void Open(const QString &address)
{
    // The address is checked before launch because it is pasted into the smb URL. The launch uses
    // Command() as written, not the path Find resolves.
    if (!HandOffUnit::IsPlainHost(address)) {
        HandOffUnit::ShowUnknownAddress(address);
        return;
    }
    // The launcher reports a command that cannot be started.
    TExecuteThread::Create(Command(), QStringList{QStringLiteral("smb://") + address + QLatin1Char('/')});
}

} // namespace TotalCmdUnit
