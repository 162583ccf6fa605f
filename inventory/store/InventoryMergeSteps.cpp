// The merge's steps: a text read into an inventory, the stored record
// prepared on the main thread, the comparison on the merging thread, the
// result put in place on the main thread; the store's own merge of a text or
// an inventory at once; and sending this computer's inventory.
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
#include "SysUnit.h"
#include "LineEnds.h"
#include "TextCodecUnit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <utility>

namespace {

// Senders still running; each ends at its next wait once asked to stop.
struct TSender {
    std::shared_ptr<std::atomic<bool>> Done = std::make_shared<std::atomic<bool>>(false);
    std::jthread Thread;
};
struct TSenders {
    std::mutex lock;
    std::list<TSender> threads;
};
TSenders &senders()
{
    static TSenders s;
    return s;
}

// The parsed inventory when the store can take it; what it cannot take from a
// peer goes to the error list. Any thread.
std::unique_ptr<TInventory> inventoryFromParse(InventoryTextUnit::TParseResult parsed, const QString &source)
{
    if (parsed.Error == InventoryTextUnit::TParseError::TooManyItems)
        AddError(Fmt(Msg(QStringLiteral("InventoryTooManyItems")), source, InventoryTextUnit::MaxItems));
    if (!parsed.Inventory || parsed.Inventory->HostName.isEmpty())
        return nullptr;
    if (!InventoryDataUnit::IsPlainHostFileName(parsed.Inventory->HostName)) {
        AddError(Msg(QStringLiteral("InventoryNameRefused")));
        return nullptr;
    }
    return std::move(parsed.Inventory);
}

} // namespace

namespace InventoryMergeUnit {

// -------------------------------------------------------------------- merge

std::unique_ptr<TInventory> GetInventoryFromStr(const QString &text, const QString &source)
{
    return inventoryFromParse(InventoryTextUnit::ParseInventoryText(QStringView(text)), source);
}

TInventoryData *ProcessInventoryStr(const QString &text)
{
    Trace("IMU.PISProcessInventoryStr");
    std::unique_ptr<TInventory> inventory = GetInventoryFromStr(text);
    return inventory ? ProcessInventory(std::move(inventory)) : nullptr;
}

TInventoryData *ProcessInventory(std::unique_ptr<TInventory> inventory)
{
    AssertMainThread();
    if (!inventory)
        return nullptr;
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *record = datas.FindByHostName(inventory->HostName);
    const bool isNew = !record;
    if (record) {
        // The computer keeps the name it is stored under when it reports
        // itself in another letter case.
        inventory->HostName = record->HostName();
        record->Compare(*inventory);
        record->AssignInventory(std::move(inventory));
    } else {
        record = datas.AddNew(std::move(inventory));
        if (!record)
            return nullptr;
        // A value for every field, empty until set, as a record read from
        // its file has: reports and exports then write empty fields empty.
        record->SynchronizeICP();
    }
    record->CollectionTime = Now();
    record->AssignAdditionalInfoFromInventory();
    // What the next load would drop is not written in the first place.
    record->History.DeleteOld();
    record->Save();
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    const auto exporter = InventoryMergeUnit::WebSiteExporter.Function();
    if (options.bWebSite && exporter)
        exporter(options.WebFolder, isNew, *record);
    return record;
}

namespace MergeInternal {

// Main thread.
void finish(const TJob &job, TInventoryData *record)
{
    TMerging &m = g_merging.Get();
    --m.Pending;
    if (m.Merger)
        m.Merger->Finished(job);
    if (job->Done)
        job->Done(record);
}

namespace {

QString decodedText(TMergeJob &job)
{
    const QByteArray bytes = receivedBytes(job);
    return bytes.isNull() ? QString() : TextCodecUnit::DecodeText(bytes, job.LegacyCodePage);
}

// Main thread: a stored record of the host, loaded when it is not in memory;
// a file that did not load is not read again while it stays as it is.
TInventoryData *storedRecord(const QString &hostName, const std::shared_ptr<TStoredRecord> &stored)
{
    TMerging &m = g_merging.Get();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    if (TInventoryData *d = datas.InMemory(hostName))
        return d;
    const QString key = hostName.toCaseFolded();
    const QString state = InventoryDataUnit::FileStamp(InventoryDataUnit::HostFileName(hostName));
    if (!state.isEmpty() && m.Unloadable.value(key) == state)
        return nullptr;
    TInventoryData *record = datas.FindByHostName(hostName, stored);
    if (record || state.isEmpty())
        m.Unloadable.remove(key);
    else
        m.Unloadable.insert(key, state);
    return record;
}

// What a waiting job holds besides its text: the job, its context and its
// places in the queues. Counted, so that a flood of tiny texts is bounded as
// one of large ones.
constexpr qsizetype kJobBytes = 4096;

TJob newJob(const QString &peer, TMergedHandler done)
{
    auto job = std::make_shared<TMergeJob>();
    job->Peer = peer;
    job->Done = std::move(done);
    // The reader looks classes up in a copy of the table.
    job->Context = CurrentCompareContext();
    return job;
}

} // namespace

// Merging thread.
void parse(const TJob &job, TMerger *merger)
{
    const QString from = QStringLiteral(" from ") + job->Peer;
    std::unique_ptr<TInventory> inventory;
    {
        const QString text = decodedText(*job);
        job->TextLength = text.size();
        job->Received.reset();
        if (!InventoryTextUnit::IsWholeText(text))
            AddError(Fmt(Msg(QStringLiteral("InventoryIncomplete")), job->Peer));
        else
            inventory = inventoryFromParse(
                InventoryTextUnit::ParseInventoryText(QStringView(text), &job->Context.Classes), from);
    }
    // The computer's record, when it is not in memory, is read here rather
    // than on the main thread.
    if (inventory)
        job->Stored = InventoryDataUnit::ReadStoredRecord(inventory->HostName, job->Context.Classes);
    job->Inventory = std::move(inventory);
    merger->PostMain([job] {
        if (!job->Inventory)
            finish(job, nullptr);
        else
            prepare(job);
    });
}

// Main thread: what the comparison needs of the stored record.
void prepare(const TJob &job)
{
    TMerging &m = g_merging.Get();
    if (InventoryConfigUnit::ReadOnly()) {
        finish(job, nullptr);
        return;
    }
    job->Context = CurrentCompareContext();
    TInventoryData *record = storedRecord(job->Inventory->HostName, job->Stored);
    job->Stored.reset();
    const QString key = job->Inventory->HostName.toCaseFolded();
    if (!record && m.Unloadable.contains(key)) {
        // The file that did not load is the administrator's to mend; its
        // computer is refused as the store's own merge refuses it.
        InventoryDataUnit::InventoryDatas().AddNew(std::move(job->Inventory));
        finish(job, nullptr);
        return;
    }
    job->Record = record;
    job->Base = record ? record->Inventory.get() : nullptr;
    job->StoredName = record ? record->HostName() : QString();
    job->Old.reset();
    if (record) {
        // A copy made before edits not saved were typed lacks them.
        for (const TMerging::TBase &base : m.Bases) {
            if (base.Key == key && base.Of == job->Base && !record->Modified)
                job->Old = base.Copy;
        }
        if (!job->Old)
            job->Old = InventoryRecordUnit::CopyInventory(*record->Inventory);
    } else {
        const int stored = std::max(InventoryDataUnit::StoredFileCount(), InventoryDataUnit::InventoryDatas().Count());
        QString most;
        const TMerger::TRefusal refusal = m.Merger->MayAddComputer(job->Peer, stored, most);
        const QString &host = job->Inventory->HostName;
        switch (refusal) {
        case TMerger::TRefusal::None:
            break;
        case TMerger::TRefusal::StoreFull:
            AddError(Fmt(Msg(QStringLiteral("InventoryTooManyComputers")), host, job->Peer, MaxReceivedComputers, most));
            break;
        case TMerger::TRefusal::Reserved:
            AddError(Fmt(Msg(QStringLiteral("InventoryRoomReserved")), host, job->Peer, ReservedComputers, most));
            break;
        case TMerger::TRefusal::AddressDay:
            AddError(Fmt(Msg(QStringLiteral("InventoryPeerTooManyComputers")), host, job->Peer,
                         QStringLiteral("%1 new computers in 24 hours").arg(MaxNewComputersPerDay)));
            break;
        case TMerger::TRefusal::AddressAll:
            AddError(Fmt(Msg(QStringLiteral("InventoryPeerTooManyComputers")), host, job->Peer,
                         QStringLiteral("%1 computers in all").arg(MaxComputersPerAddress)));
            break;
        }
        if (refusal != TMerger::TRefusal::None) {
            finish(job, nullptr);
            return;
        }
    }
    m.Merger->Post([job, merger = m.Merger.get()] { compare(job, merger); });
}

// Merging thread.
void compare(const TJob &job, TMerger *merger)
{
    if (job->Old) {
        // The computer keeps the name it is stored under when it reports
        // itself in another letter case.
        job->Inventory->HostName = job->StoredName;
        job->Events = CompareInventories(*job->Old, *job->Inventory, job->Context);
        job->Old.reset();
        // No more of one collection than its share of a record's history:
        // the rest would only be dropped on the main thread.
        job->EventsCut = InventoryDataUnit::BoundCollection(*job->Events, InventoryDataUnit::MaxCollectionBytes);
    }
    // Room for the whole text at once: grown piece by piece, a text of
    // megabytes is copied again and again with the allocator's lock held,
    // and the main thread waits for that lock.
    job->InventoryText = QString();
    job->InventoryText.reserve(job->TextLength + 64 * 1024);
    job->Inventory->SaveToText(job->InventoryText);
    job->InventoryTextBytes = InventoryDataUnit::Utf8Length(job->InventoryText);
    // Its strings are shared with the snapshot: the copy costs its lists.
    job->NextBase = InventoryRecordUnit::CopyInventory(*job->Inventory);
    merger->PostMain([job] { apply(job); });
}

// Main thread: the short step that puts the result in place.
void apply(const TJob &job)
{
    TMerging &m = g_merging.Get();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *record = job->Record;
    // The record changed, went or came meanwhile (an import, an edit of
    // the window): compared again with what it holds now.
    const bool stillThere = record && datas.InMemory(job->StoredName) == record && record->Inventory.get() == job->Base &&
                            record->HostName() == job->StoredName;
    const bool cameMeanwhile = !record && datas.InMemory(job->Inventory->HostName);
    if ((record && !stillThere) || cameMeanwhile) {
        job->Events.reset();
        job->NextBase.reset();
        prepare(job);
        return;
    }
    const bool isNew = !record;
    // The snapshot that edits not saved were typed into, when this one
    // replaces it.
    std::unique_ptr<TInventory> edited;
    if (record) {
        if (job->EventsCut) {
            record->History.Truncated = true;
            AddError(Fmt(Msg(QStringLiteral("InventoryHistoryShortened")), record->HostName(),
                         DisplayFileName(record->FileName())));
        }
        addChanges(*record, std::move(job->Events));
        std::unique_ptr<TInventory> old = std::move(record->Inventory);
        record->AssignInventory(std::move(job->Inventory));
        if (record->Modified && EditedSnapshotReplaced)
            edited = std::move(old);
        else
            // The old snapshot, tens of thousands of texts.
            FreeLater(std::move(old));
    } else {
        record = datas.AddNew(std::move(job->Inventory));
        if (!record) {
            finish(job, nullptr);
            return;
        }
        m.Merger->AddedComputer(job->Peer, record->HostName());
        record->SynchronizeICP();
    }
    // The copy for the next comparison; the one it replaces is let go too.
    const QString key = record->HostName().toCaseFolded();
    std::erase_if(m.Bases, [&](TMerging::TBase &base) {
        if (base.Key != key)
            return false;
        FreeLater(std::move(base.Copy));
        return true;
    });
    // A record that may take its edited snapshot back has no copy.
    if (edited)
        FreeLater(std::move(job->NextBase));
    else
        m.Bases.push_back({key, record->Inventory.get(), std::move(job->NextBase)});
    if (m.Bases.size() > kBaseCopies) {
        FreeLater(std::move(m.Bases.front().Copy));
        m.Bases.pop_front();
    }
    record->CollectionTime = Now();
    record->AssignAdditionalInfoFromInventory();
    record->History.DeleteOld();
    record->Modified = false;
    if (std::shared_ptr<TRecordFileImage> image = record->MakeFileImage(job->InventoryText, job->InventoryTextBytes)) {
        ++m.Pending;
        std::atomic<int> *pending = &m.Pending;
        m.Merger->Post([image = std::move(image), pending] {
            InventoryDataUnit::WriteRecordFile(*image);
            --*pending;
        }, true);
    }
    FreeLater(std::exchange(job->InventoryText, QString()));
    if (edited)
        EditedSnapshotReplaced(record, std::move(edited));
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    const auto exporter = InventoryMergeUnit::WebSiteExporter.Function();
    if (options.bWebSite && exporter)
        exporter(options.WebFolder, isNew, *record);
    finish(job, record);
}

} // namespace MergeInternal

void MergeReceivedBytes(std::shared_ptr<const TReceiveBuffer> text, const QString &peer, TMergedHandler done)
{
    using namespace MergeInternal;
    Trace("IMU.MRBMergeReceivedBytes");
    AssertMainThread();
    const TJob job = newJob(peer, std::move(done));
    // The mapping it holds, not only its bytes.
    job->Held = (text ? text->Held() : 0) + kJobBytes;
    job->Received = std::move(text);
    job->LegacyCodePage = TextCodecUnit::LegacyCodePage();
    admit(job);
}

// --------------------------------------------------- sending this computer

void SendInventory(const QString &text, const QStringList &addresses)
{
    Trace("IMU.SISendInventory");
    AssertMainThread();
    // Read on this thread: the reader looks at the class table, which a
    // change of language renews.
    std::unique_ptr<TInventory> inventory = GetInventoryFromStr(text);
    if (!inventory || addresses.isEmpty())
        return;
    QString rendered;
    inventory->SaveToSentText(rendered);
    TSenders &s = senders();
    std::lock_guard guard(s.lock);
    // Finished senders are let go here rather than by themselves.
    s.threads.remove_if([](const TSender &sender) { return sender.Done->load(); });
    TSender &sender = s.threads.emplace_back();
    // "TimeOut" of the settings; its default (-1) is the sender's own.
    const int timeout = InventoryConfigUnit::Options().TimeOut;
    sender.Thread = std::jthread([bytes = rendered.toUtf8(), addresses, timeout,
                                  done = sender.Done](std::stop_token stop) {
        for (const QString &address : addresses) {
            if (stop.stop_requested() || IsClosing())
                break;
            InventoryTransferUnit::SendInventoryBytes(bytes, address, timeout,
                                                      [](const QString &line) { AddError(line); }, stop);
        }
        done->store(true);
    });
}

void StopSending()
{
    std::list<TSender> running;
    {
        TSenders &s = senders();
        std::lock_guard guard(s.lock);
        running.swap(s.threads);
    }
    for (TSender &sender : running)
        sender.Thread.request_stop();
    running.clear();
}

} // namespace InventoryMergeUnit
