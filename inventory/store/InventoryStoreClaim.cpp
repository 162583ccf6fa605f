// The claim a stopping run holds on the store's folder, and what killed
// saves left behind in it.
#include "InventoryDataUnit.h"

#include "ErrorsUnit.h"
#include "FileLock.h"
#include "FileNames.h"
#include "SysUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <thread>

namespace InventoryDataUnit {

namespace {
struct TStoreClaim {
    int Fd = -1;
    QString Path;
};
TStoreClaim &storeClaim()
{
    static TStoreClaim claim;
    return claim;
}
} // namespace

QString StoreClaimFileName()
{
    // Hidden, and no ".ini": no scan of the folder takes it for a computer.
    return InventoryFolder() + QStringLiteral(".claim");
}

namespace {
// The claim file opened, or -1 when the store's folder does not exist or
// the file cannot be opened (named in the error list).
int openClaim()
{
    if (!QFileInfo(InventoryFolder()).isDir())
        return -1;
    const QString path = StoreClaimFileName();
    QString why;
    const int fd = FileLock::Open(path, &why);
    if (fd < 0)
        AddError(QStringLiteral("Unable to claim the inventory store: %1 cannot be opened (%2)")
                     .arg(DisplayFileName(path), why));
    return fd;
}
} // namespace

bool WaitForStoppingRun(int waitMs)
{
    const int fd = openClaim();
    if (fd < 0)
        return true;
    bool said = false;
    bool free = false;
    for (int waited = 0;; waited += 100) {
        bool busy = false;
        if ((free = FileLock::TryLock(fd, &busy)) || !busy || waited >= waitMs)
            break;
        if (!said) {
            said = true;
            std::fprintf(stderr, "Waiting for the previous run to finish writing the inventory store\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Closing the file gives the lock up at once: this run claims the
    // store only when it stops.
    FileLock::Close(fd);
    if (!free)
        AddError(QStringLiteral("The inventory store %1 is still being written by a run of the program that "
                                "stops; what it writes last may replace what this run writes")
                     .arg(DisplayFileName(InventoryFolder())));
    return free;
}

void ClaimStoreForStop()
{
    TStoreClaim &claim = storeClaim();
    if (claim.Fd >= 0)
        return;
    const int fd = openClaim();
    if (fd < 0)
        return;
    // Another run stopping at the same time holds it already: either
    // claim keeps a starting run waiting.
    if (!FileLock::TryLock(fd)) {
        FileLock::Close(fd);
        return;
    }
    claim.Fd = fd;
    claim.Path = StoreClaimFileName();
}

void ReleaseStore()
{
    TStoreClaim &claim = storeClaim();
    FileLock::Close(claim.Fd);
    claim.Fd = -1;
    claim.Path.clear();
}

int RemoveStaleTemporaries(const QDateTime &before)
{
    // The names the store's saves write aside: a new file under a hidden
    // fixed name, a replacement under six random letters or digits.
    static const QRegularExpression aside(QStringLiteral("^(\\..+\\.ini\\.new|.+\\.ini\\.[A-Za-z0-9]{6})$"));
    QDir dir(InventoryFolder());
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    for (const QFileInfo &file : dir.entryInfoList()) {
        if (!aside.match(file.fileName()).hasMatch() || !(file.lastModified() < before))
            continue;
        // A writer still at work holds its file locked.
        if (FileLock::IsFree(file.filePath()) && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace InventoryDataUnit
