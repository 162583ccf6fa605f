/*
 * Implements the discovery wizard's range arithmetic, its result shaping and the inquiry over a
 * range. A TAddressRange is read as a mixed-radix number, so the walker thread needs only a
 * counter: Count multiplies the octet widths and At turns an index into an address. The walker,
 * the reverse-lookup callbacks and the main-thread timer share one TRun. The walker blocks while
 * MaxInFlight lookups are out, callbacks post found hosts and count Done, and report drains the
 * finds on each tick until every address is counted.
 */
#include "DiscoveryUnit.h"

#include "DNSUnit.h"
#include "DeviceUnit.h"
#include "GrObjectsUnit.h"
#include "GroupOperationsUnit.h"
#include "GroupUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "ResolveUnit.h"
#include "SearchUnit.h"
#include "SysUnit.h"

#include <QThreadPool>
#include <QTimer>
#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>

qint64 TAddressRange::Count() const
{
    qint64 n = 1;
    for (const TOctetRange &o : Octets)
        n *= o.IsRange ? qint64(o.To - o.From + 1) : 1;
    return n;
}

uint32_t TAddressRange::At(qint64 index) const
{
    uint32_t address = 0;
    for (int i = 3; i >= 0; --i) {
        const TOctetRange &o = Octets[size_t(i)];
        const qint64 width = o.IsRange ? qint64(o.To - o.From + 1) : 1;
        address |= uint32_t(o.From + index % width) << (8 * (3 - i));
        index /= width;
    }
    return address;
}

namespace DiscoveryUnit {

std::atomic<int> WizardGeneration{0};

bool ParseRange(const QString &text, TAddressRange &range)
{
    TAddressRange out;
    int field = 0;
    int number = 0;
    bool digits = false;
    bool dash = false;
    int low = 0;
    // The added dot closes the last field through the same branch as the others; a text that
    // already ends in "." then meets an empty fifth field and is refused.
    const QString all = text + QLatin1Char('.');
    for (const QChar c : all) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Saturates well above 255: only the clamped value matters.
            number = qMin(number * 10 + (c.unicode() - '0'), 100000);
            digits = true;
        } else if (c == QLatin1Char('-')) {
            if (dash || !digits)
                return false;
            dash = true;
            low = qMin(number, 255);
            number = 0;
            digits = false;
        } else if (c == QLatin1Char('.')) {
            if (!digits || field >= 4)
                return false;
            TOctetRange &o = out.Octets[size_t(field++)];
            const int value = qMin(number, 255);
            if (dash) {
                o.IsRange = true;
                // Either order is accepted: "5-1" is stored as 1 to 5, and "3-3" is a range of
                // width one.
                o.From = qMin(low, value);
                o.To = qMax(low, value);
            } else {
                o.IsRange = false;
                o.From = o.To = value;
            }
            number = 0;
            digits = false;
            dash = false;
        } else {
            return false;
        }
    }
    if (field != 4)
        return false;
    range = out;
    return true;
}

QString DefaultRange(const QString &localIP)
{
    const QStringList fields = localIP.split(QLatin1Char('.'));
    if (fields.size() < 4)
        return {};
    QString out;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        int v = fields[i].trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 255)
            v = 0;
        out += QString::number(v) + QLatin1Char('.');
    }
    return out + QStringLiteral("1-255");
}

QString DnsSuffix(const std::vector<TWizardRow> &rows)
{
    for (const TWizardRow &r : rows) {
        const qsizetype dot = r.Name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            return r.Name.mid(dot + 1);
    }
    return {};
}

QString RemoveSuffix(const QString &name, const QString &suffix)
{
    // Tested before the dot is put in front: an empty box cuts nothing.
    if (suffix.isEmpty())
        return name;
    const QString cut = suffix.startsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix;
    // QString::remove is case-sensitive here and drops every match: pc1.lab.local with suffix
    // lab.local becomes pc1.
    return QString(name).remove(cut);
}

void MakeResult(const std::vector<TWizardRow> &rows, bool removeSuffix, const QString &suffix, bool useDnsName,
                TWizardResult &result)
{
    result.Names.clear();
    result.Addresses.clear();
    for (const TWizardRow &r : rows) {
        if (!r.Checked)
            continue;
        // Every branch appends one entry to each list, so names and addresses stay the same length
        // and in step.
        if (r.Name.isEmpty()) {
            result.Names << r.Address;
            result.Addresses << r.Address;
            continue;
        }
        result.Names << (removeSuffix ? RemoveSuffix(r.Name, suffix) : r.Name);
        result.Addresses << (useDnsName ? r.Name : r.Address);
    }
}

bool KnownOnCurrentMap(const QString &address, const QString &name)
{
    QStringList keys{address, name};
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // dot > 0 keeps a name that starts with "." from adding an empty key; pc1.lab.local also adds
    // pc1.
    if (dot > 0)
        keys << name.left(dot);
    return SearchUnit::GetDeviceByAddresses(keys) != nullptr;
}

int AddDevices(TMap &map, const TWizardResult &result, QSize client)
{
    const int n = int(qMin(result.Names.size(), result.Addresses.size()));
    if (n == 0)
        return 0;
    TGrObjects(map).ClearSelected();
    // The devices the map holds already stay uncovered: the new ones go
    // below them.
    int bottom = 0;
    // The lowest edge of any existing device; 0 on an empty map, which leaves the arranged grid
    // unmoved.
    for (const TDevice *d : map.Devices)
        bottom = qMax(bottom, d->Top + d->FullHeight());
    std::vector<TDevice *> added;
    for (int i = 0; i < n; ++i) {
        auto device = std::make_unique<TDevice>();
        device->ID = map.Devices.NewID();
        device->Name = result.Names[i];
        device->Address = result.Addresses[i];
        device->GroupID = result.GroupID;
        device->LinkGroup();
        added.push_back(map.Devices.Add(std::move(device)));
    }
    map.Devices.Sort();
    for (TDevice *d : map.Devices)
        d->Update();
    // The grid of the arrange commands, whose cells hold a device with its
    // whole caption. The type keeps where it shows names: arranging sets
    // that for every device of the type.
    const TGroup *group = added.front()->Group;
    GroupOperationsUnit::Arrange(map, added, false, group && group->Right, client);
    for (TDevice *d : added) {
        if (bottom > 0)
            d->ArrangeTop(d->Top + bottom);
        d->SetSelected(true);
    }
    if (IMainWindow *window = MapHooks::MainWindow())
        window->OnGroupOrDeviceChanged();
    MapHooks::LinkNotifications();
    map.OnChanged();
    return n;
}

} // namespace DiscoveryUnit

// Shared through shared_ptr by the walker thread, every pending lookup callback and the
// main-thread timer, so a callback that ends after Stop still has a valid run. Fields marked Lock
// are used only under Lock.
struct TDiscovery::TRun {
    int Generation = 0;
    std::atomic<bool> Stopped{false};
    std::mutex Lock;
    std::condition_variable Room;
    int InFlight = 0;                 // Lock
    std::vector<TFoundHost> Found;    // Lock
    QString Current;                  // Lock
    std::atomic<qint64> Done{0};
    qint64 Total = 0;
    std::atomic<bool> WalkEnded{false};

    // The walker, the callbacks and report each test it, so a stop, a new wizard generation or
    // closing ends all three parts.
    bool Exit() const
    {
        return Stopped || DiscoveryUnit::WizardGeneration.load() != Generation || IsClosing();
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(Lock);
            // Decremented under the lock the walker waits on, so its wake-up cannot fall between
            // its test and its wait.
            --InFlight;
        }
        Room.notify_one();
    }
    void Add(TFoundHost host)
    {
        std::lock_guard<std::mutex> hold(Lock);
        Found.push_back(std::move(host));
    }
};

TDiscovery::TDiscovery() = default;

TDiscovery::~TDiscovery() { Stop(); }

bool TDiscovery::Running() const { return run_ != nullptr; }

bool TDiscovery::Start(const TAddressRange &range, const TOptions &options, QString *)
{
    Stop();
    auto run = std::make_shared<TRun>();
    // Captured once: raising WizardGeneration later makes Exit true for this run.
    run->Generation = DiscoveryUnit::WizardGeneration.load();
    run->Total = range.Count();
    run_ = run;
    const int maxInFlight = qMax(1, options.MaxInFlight);
    walker_ = std::thread([run, range, options, maxInFlight] {
        for (qint64 i = 0; i < run->Total; ++i) {
            const uint32_t host = range.At(i);
            const QString text = DottedText(htonl(host));
            {
                std::unique_lock<std::mutex> hold(run->Lock);
                run->Room.wait(hold, [&] { return run->InFlight < maxInFlight || run->Exit(); });
                // Returns without setting WalkEnded, so a stopped run never reaches OnFinished.
                if (run->Exit())
                    return;
                ++run->InFlight;
                run->Current = text;
            }
            in_addr address{};
            address.s_addr = htonl(host);
            Resolve::ReverseLookup(address, options.LookupTimeOutMs, [run, text](const QString &name) {
                // Unnamed hosts are not reported and nothing is kept once the run has ended; Done
                // counts every address either way, so the run can finish.
                if (!name.isEmpty() && !run->Exit())
                    run->Add({text, name});
                ++run->Done;
                run->Release();
            });
        }
        run->WalkEnded = true;
    });
    timer_ = new QTimer;
    timer_->setInterval(options.ReportIntervalMs);
    QObject::connect(timer_, &QTimer::timeout, [this] { report(); });
    timer_->start();
    return true;
}

void TDiscovery::Stop()
{
    if (run_) {
        // Stopped makes Exit true; notify_all wakes a walker waiting for room, so the join below
        // returns.
        run_->Stopped = true;
        run_->Room.notify_all();
    }
    if (walker_.joinable())
        walker_.join();
    dropTimer();
    // Lookups still out keep their own reference to the run and find it stopped.
    run_.reset();
}

void TDiscovery::dropTimer()
{
    // It may be the timer whose tick is running.
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
}

void TDiscovery::report()
{
    // A local copy keeps the run alive while Stop or a handler resets run_.
    const std::shared_ptr<TRun> run = run_;
    if (!run)
        return;
    if (run->Exit()) {
        Stop();
        return;
    }
    std::vector<TFoundHost> found;
    QString current;
    // Read before the finds are taken: a callback adds its host before counting Done, so once Done
    // equals Total every find is already in Found and this swap delivers the last of them before
    // OnFinished.
    const bool ended = run->WalkEnded && run->Done.load() == run->Total;
    {
        std::lock_guard<std::mutex> hold(run->Lock);
        found.swap(run->Found);
        current = run->Current;
    }
    if (!found.empty() && OnFound)
        OnFound(found);
    // A handler may have stopped or restarted the inquiry.
    if (run_ != run)
        return;
    if (OnProgress)
        OnProgress(run->Done.load(), run->Total, current);
    if (run_ != run || !ended)
        return;
    if (walker_.joinable())
        walker_.join();
    dropTimer();
    run_.reset();
    if (OnFinished)
        OnFinished();
}
