// The shares of new computers: how many each sending address may add in a
// day and in all, the store's last places kept for addresses that added
// few, and the program folder's list of who added which computer
// (NewComputers.txt), read once at the start and added to as computers
// come.
#include "InventoryMergeUnit.h"
#include "InventoryMergeInternal.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryTextUnit.h"
#include "InventoryTransferUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyStrUnit.h"
#include "PlainFile.h"
#include "SysUnit.h"
#include "LineEnds.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

#include <utility>

namespace InventoryMergeUnit::MergeInternal {

TMerger::TRefusal TMerger::MayAddComputer(const QString &address, int stored, QString &mostAdded)
{
    // shares_ is also used by AddedComputer, ComputerDeleted and readShares, so every access holds
    // mutex_.
    std::lock_guard lock(mutex_);
    // The lookup creates an empty entry for an unknown address; it is removed again below, so
    // asking leaves no entry behind.
    TShare &share = shares_[address];
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Additions older than kDaySeconds leave the day window; Recent is oldest first, so trimming
    // stops at the first recent one.
    while (!share.Recent.empty() && share.Recent.front().first <= now - kDaySeconds)
        share.Recent.pop_front();
    // The checks run in this order, and the first that holds is the refusal. With a maximum of
    // 1000, 50 reserved and FewComputers 5, at 960 stored an address with 7 computers is refused
    // as Reserved, while one with 3 goes on to the per-day and per-address limits.
    TRefusal refusal = TRefusal::None;
    if (stored >= MaxReceivedComputers)
        refusal = TRefusal::StoreFull;
    else if (stored >= MaxReceivedComputers - ReservedComputers && share.Total >= FewComputers)
        refusal = TRefusal::Reserved;
    else if (int(share.Recent.size()) >= MaxNewComputersPerDay)
        refusal = TRefusal::AddressDay;
    else if (share.Total >= MaxComputersPerAddress)
        refusal = TRefusal::AddressAll;
    if (share.Total == 0 && share.Recent.empty())
        shares_.remove(address);
    // Only the store-wide refusals name the addresses that added most; this call records no
    // addition, so AddedComputer must follow an actual one.
    if (refusal == TRefusal::StoreFull || refusal == TRefusal::Reserved)
        mostAdded = mostAddedLocked(now);
    return refusal;
}

void TMerger::AddedComputer(const QString &address, const QString &hostName)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        std::lock_guard lock(mutex_);
        TShare &share = shares_[address];
        // Host names are kept folded, so ComputerDeleted finds them whatever their letter case.
        share.Recent.emplace_back(now, hostName.toCaseFolded());
        ++share.Total;
        addedBy_.insert(hostName.toCaseFolded(), address);
    }
    // Written through Post with the folder taken now; the line's three tab-separated fields,
    // seconds, address and host name, are what readShares parses.
    Post([this, folder = InventoryDataUnit::InventoryFolder(), address, hostName, now] {
        appendShare(folder, QString::number(now).toLatin1() + '\t' + address.toUtf8() + '\t' +
                                hostName.toUtf8() + '\n');
    }, true);
}

void TMerger::ComputerDeleted(const QString &hostName)
{
    const QString key = hostName.toCaseFolded();
    std::lock_guard lock(mutex_);
    const auto by = addedBy_.find(key);
    // A host that was not added through a share, or was already released, changes nothing.
    if (by == addedBy_.end())
        return;
    const auto it = shares_.find(by.value());
    addedBy_.erase(by);
    if (it == shares_.end())
        return;
    TShare &share = it.value();
    // Removing the host from Recent also frees its place in the day's count.
    const auto recent = std::find_if(share.Recent.begin(), share.Recent.end(),
                                     [&](const auto &added) { return added.second == key; });
    if (recent != share.Recent.end())
        share.Recent.erase(recent);
    // The entry goes once neither a total nor a recent addition remains; the file's line stays
    // until readShares finds the host's file gone.
    if (--share.Total <= 0 && share.Recent.empty())
        shares_.erase(it);
}

// Called with mutex_ held. The text is reused for 60 seconds unless it is empty.
QString TMerger::mostAddedLocked(qint64 now)
{
    if (now - mostAddedAt_ < 60 && !mostAdded_.isEmpty())
        return mostAdded_;
    std::vector<std::pair<int, QString>> totals;
    for (auto it = shares_.cbegin(); it != shares_.cend(); ++it)
        totals.emplace_back(-it->Total, it.key());
    const size_t shown = std::min<size_t>(3, totals.size());
    std::partial_sort(totals.begin(), totals.begin() + qsizetype(shown), totals.end());
    QStringList names;
    for (size_t i = 0; i < shown; ++i)
        names << QStringLiteral("%1 (%2)").arg(totals[i].second).arg(-totals[i].first);
    mostAdded_ = names.join(QStringLiteral(", "));
    mostAddedAt_ = now;
    return mostAdded_;
}

void TMerger::readShares()
{
    // Lines of computers since deleted are left out and the file written
    // again without them, so that it stays as long as the store.
    const QString folder = InventoryDataUnit::InventoryFolder();
    const QString path = folder + kNewComputersFile;
    // Opened as the store's files are: a regular file only.
    const int fd = PlainFile::Open(path, PlainFile::TMode::Read);
    if (fd < 0) {
        // A missing list is normal; any other failure sets listNamed_ so that appendShare does not
        // report the same file again.
        if (errno != ENOENT) {
            listNamed_ = true;
            AddError(Fmt(Msg(QStringLiteral("InventoryListNotAFile")), DisplayFileName(path)));
        }
        return;
    }
    QByteArray bytes;
    const bool read = PlainFile::ReadAll(fd, bytes);
    PlainFile::Close(fd);
    // On a failed read nothing is loaded.
    if (!read)
        return;
    const QList<QByteArray> lines = bytes.split('\n');
    const qint64 since = QDateTime::currentSecsSinceEpoch() - kDaySeconds;
    QByteArray kept;
    QHash<QString, TShare> shares;
    QHash<QString, QString> addedBy;
    bool dropped = false;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // A line without exactly three fields is skipped; only a non-empty one forces a rewrite,
        // so the empty piece after the final line end does not.
        if (fields.size() != 3) {
            dropped = dropped || !line.isEmpty();
            continue;
        }
        const QString hostName = QString::fromUtf8(fields[2]);
        const QString hostPath = InventoryDataUnit::HostFileName(hostName);
        // A line whose computer has no file any more is dropped.
        if (hostPath.isEmpty() || !QFileInfo::exists(hostPath)) {
            dropped = true;
            continue;
        }
        const QString address = QString::fromUtf8(fields[1]);
        TShare &share = shares[address];
        const qint64 when = fields[0].toLongLong();
        // Every kept line counts toward the total, and only those of the last day toward Recent.
        if (when > since)
            share.Recent.emplace_back(when, hostName.toCaseFolded());
        ++share.Total;
        addedBy.insert(hostName.toCaseFolded(), address);
        kept += line + '\n';
    }
    // The file is written again only when something was left out.
    if (dropped)
        SaveBytesAtomically(path, kept);
    // Merged into whatever AddedComputer recorded meanwhile; the file's entries go in front,
    // keeping Recent oldest first as the trimming in MayAddComputer expects.
    std::lock_guard lock(mutex_);
    for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        TShare &share = shares_[it.key()];
        share.Total += it->Total;
        share.Recent.insert(share.Recent.begin(), it->Recent.begin(), it->Recent.end());
    }
    for (auto it = addedBy.cbegin(); it != addedBy.cend(); ++it)
        addedBy_.insert(it.key(), it.value());
}

void TMerger::appendShare(const QString &folder, const QByteArray &line)
{
    // If the folder cannot be made, the line is lost without a report.
    if (!QDir().mkpath(folder))
        return;
    const QString path = folder + kNewComputersFile;
    const int fd = PlainFile::Open(path, PlainFile::TMode::Append);
    if (fd < 0) {
        bool named;
        {
            std::lock_guard lock(mutex_);
            // Only the first failure of the run is reported, whether it was found here or by
            // readShares.
            named = std::exchange(listNamed_, true);
        }
        if (!named)
            AddError(Fmt(Msg(QStringLiteral("InventoryListNotAFile")), DisplayFileName(path)));
        return;
    }
    PlainFile::WriteAll(fd, line);
    PlainFile::Close(fd);
}

} // namespace InventoryMergeUnit::MergeInternal

namespace InventoryMergeUnit {

void ComputerDeleted(const QString &hostName)
{
    using namespace MergeInternal;
    TMerging &m = g_merging.Get();
    // Nothing happens while no merger exists.
    if (m.Merger)
        m.Merger->ComputerDeleted(hostName);
}

} // namespace InventoryMergeUnit
