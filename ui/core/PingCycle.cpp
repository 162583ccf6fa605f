/*
 * Runs the probing cycle and stores its results on the maps' devices. PingAll picks devices by
 * mode, turns each device and each extra address into a request carrying a map sequence number,
 * device ID and address index, counts the requests in pingCount_ and outstanding_, and hands them
 * to the dispatcher. Each result comes back through DecPingCount, which finds its device again,
 * stores the state, tells the host of changes and first results, and moves the device's
 * NotifyState along. When the last result of a cycle is in, OnPingComplete settles the bound
 * devices and either starts a confirming cycle or ends the cycle. The sets behind FirstReport are
 * never cleared here, so each device is reported once per run however many cycles pass.
 */
#include "PingCycle.h"

#include "ClockUnit.h"
#include "Config.h"
#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "PluginsUnit.h"
#include "SysUnit.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <climits>
#include <utility>
#include <vector>

namespace {

// Settings in seconds become timer milliseconds, within their ranges.
int SecondsToMs(int seconds, int min, int max)
{
    // Clamped before multiplying, so a setting below the range counts as its minimum: with min 1,
    // a setting of 0 seconds gives 1000 ms.
    return qBound(min, seconds, max) * 1000;
}

// Control characters of user texts would split or garble a log line.
QString OneLine(const QString &text)
{
    QString line = text;
    // Replaced in place, so the text keeps its length; tab, CR and LF fall in the Other_Control
    // category.
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

} // namespace

QString StateChangeText(const TDevice &device, int addressIndex)
{
    // A negative index describes the device itself; otherwise the extra address's own state and
    // status text are used instead of the device's.
    const TAddress *extra = addressIndex >= 0 ? device.Addresses.Get(addressIndex) : nullptr;
    const bool alive = extra ? extra->Alive : device.Alive;
    const QString status = extra ? extra->StatusText : device.GetPlainStatusText();
    QString line = QStringLiteral("Device \"%1\"").arg(OneLine(device.GetCaptionText()));
    if (extra)
        line += QStringLiteral(" extra address ") + OneLine(extra->Address);
    else if (!device.Address.isEmpty())
        line += QLatin1Char(' ') + OneLine(device.Address);
    line += alive ? QStringLiteral(": up") : QStringLiteral(": down");
    if (!status.isEmpty())
        line += QStringLiteral(" (") + OneLine(status) + QLatin1Char(')');
    return line;
}

void TSettingsDispatcher::MultyPing(TPingInfos &requests)
{
    TPingOptions options;
    options.TimeOutMs = TPingCycle::TimeOutMs();
    options.EasyPingMode = Config::Values().EasyPingMode;
    PingUnit::MultyPing(requests, options);
}

TPingCycle::TPingCycle(IPingCycleHost *host, IProbeDispatcher *dispatcher, QObject *parent)
    : QObject(parent), host_(host), dispatcher_(dispatcher)
{
    // Every timer tick goes through Timer1Timer, which skips the tick while results of a cycle are
    // still awaited.
    connect(&timer_, &QTimer::timeout, this, &TPingCycle::Timer1Timer);
}

int TPingCycle::PeriodMs()
{
    return SecondsToMs(Config::Values().PingPeriod, kMinPingPeriod, kMaxPingPeriod);
}

int TPingCycle::TimeOutMs()
{
    return SecondsToMs(Config::Values().PingTimeOut, kMinPingTimeOutS, kMaxPingTimeOutS);
}

void TPingCycle::Timer1Timer()
{
    Trace("MFU.TQMF.Timer1Timer");
    // A cycle that outlasts the period is left to finish; the timer ticks
    // again one period later.
    if (IsClosingOrNotStarted() || pingCount_ != 0)
        return;
    PingAll(true, ModeFull, Config::Values().EcomonyPingMode);
}

void TPingCycle::PingTotally()
{
    if (pingCount_ == 0)
        PingAll(true, ModeFull, false);
}

// ModeSelected takes selected devices of the current map only, ModeFull takes the current map plus
// devices with notification rules on any map, and ModeConfirm takes every device whose change is
// being verified (NotifyState 2).
bool TPingCycle::Chosen(const TMap &map, const TDevice &device, int mode, bool economy) const
{
    const bool current = &map == MapsUnit::CurrentMap();
    const bool hasRules = device.HasNotifications();
    bool chosen = false;
    switch (mode) {
    case ModeSelected:
        chosen = device.Selected && current;
        break;
    case ModeFull:
        chosen = current || hasRules;
        break;
    case ModeConfirm:
        chosen = device.NotifyState == 2;
        break;
    default:
        break;
    }
    if (!chosen)
        return false;
    // Nobody looks at the map: only what a rule or a picture export needs.
    if (economy && host_->Hidden() && !hasRules) {
        const TConfigValues &config = Config::Values();
        return config.ExportToBitmap || config.ExportToGif;
    }
    return true;
}

void TPingCycle::PingAll(bool checkPaused, int mode, bool economy)
{
    Trace("MFU.TQMF.PingAll");
    if (IsClosing() || (checkPaused && paused_))
        return;
    // Stopped while gathering and restarted below, so the next period counts from the moment the
    // requests are handed over, even when there were none.
    timer_.stop();
    // Gathered first and sorted once: inserting each in order would cost a
    // quadratic time on large maps.
    std::vector<std::unique_ptr<TPingInfo>> gathered;
    const TMap *current = MapsUnit::CurrentMap();
    for (TMap *map : MapsUnit::Maps()) {
        if (map->Closed)
            continue;
        for (TDevice *device : map->Devices) {
            if (!Chosen(*map, *device, mode, economy))
                continue;
            if (device->NeedProbe()) {
                auto request = std::make_unique<TPingInfo>();
                // Only plugin requests carry port, credentials and parameters; a device without a
                // plugin is probed by address alone.
                TPlugin *plugin = device->Group ? PluginsUnit::FromInfo(device->Group->Plugin) : nullptr;
                request->Plugin = plugin;
                request->Address = device->Address;
                if (plugin) {
                    request->Port = device->Port;
                    request->UserName = device->UserName;
                    request->Password = device->Password();
                    request->Params = device->Params;
                }
                // The result finds its device again by map sequence number and ID, not by pointer,
                // so a device or map removed meanwhile is skipped instead of dangling. Index -1
                // marks the device itself.
                request->FeedBacks.Add({map->SeqNo, device->ID, -1});
                gathered.push_back(std::move(request));
            }
            // Extra addresses only on the map on screen, and never in a
            // confirming cycle: they are not verified.
            if (map != current || !device->HasAddresses() || device->SuspendPing ||
                (mode != ModeFull && mode != ModeSelected))
                continue;
            for (int i = 0; i < device->Addresses.Count(); ++i) {
                const TAddress *address = device->Addresses.Get(i);
                if (address->Address.isEmpty())
                    continue;
                auto request = std::make_unique<TPingInfo>();
                request->Address = address->Address;
                request->FeedBacks.Add({map->SeqNo, device->ID, i});
                gathered.push_back(std::move(request));
            }
        }
    }
    TPingInfos requests;
    requests.AddAll(std::move(gathered));
    if (requests.Count() > 0) {
        const int count = requests.Count();
        // Counted before dispatch: pingCount_ ends the cycle, while outstanding_ also counts
        // results that arrive after closing and are then dropped.
        IncPingCount(count);
        outstanding_ += count;
        dispatcher_->MultyPing(requests);
    }
    timer_.start(PeriodMs());
    cycleStart_ = Now();
}

void TPingCycle::IncPingCount(int count)
{
    if (count <= 0)
        return;
    // Only the first increment of a cycle clears the listed errors and shows the status. A
    // confirming cycle started from OnPingComplete finds pingCount_ at 0 and so starts fresh.
    const bool starting = pingCount_ == 0;
    pingCount_ += count;
    if (!starting)
        return;
    cycleErrors_.clear();
    host_->CycleStatus(Msg(QStringLiteral("Pinging")));
    host_->UpdateTrayIcon();
}

TDevice *TPingCycle::FindDevice(const TFeedBack &feedBack, TMap **map)
{
    TMap *found = MapsUnit::Maps().Find(feedBack.MapNumber);
    if (!found || found->Closed)
        return nullptr;
    if (map)
        *map = found;
    return found->Devices.FindByID(feedBack.DeviceID);
}

void TPingCycle::DecPingCount(bool error, std::unique_ptr<TPingInfo> info, const QString &statusText, bool alive)
{
    // Decremented before the early return, so WaitForOutstanding still sees results that arrive
    // while the program closes.
    if (outstanding_ > 0)
        --outstanding_;
    // Dropped without counting: nobody waits for the cycle any more, or it
    // was not started by this run.
    if (IsClosingOrNotStarted() || !info)
        return;
    if (error) {
        // The probe could not be made: one result like any other, so the
        // cycle still ends once, after its last result. The devices it
        // served keep their state; a change under verification ends, or a
        // probe that always fails would keep confirming cycles going.
        if (!cycleErrors_.contains(statusText)) {
            cycleErrors_.insert(statusText);
            AddError(statusText);
        }
        for (const TFeedBack &f : info->FeedBacks) {
            // Only device records (AddressIndex -1) take part in verification; extra addresses
            // have no NotifyState.
            TDevice *device = f.AddressIndex < 0 ? FindDevice(f, nullptr) : nullptr;
            if (device && device->NotifyState == 2)
                device->NotifyState = 1;
        }
    } else {
        const TMap *current = MapsUnit::CurrentMap();
        for (const TFeedBack &f : info->FeedBacks) {
            TMap *map = nullptr;
            TDevice *device = FindDevice(f, &map);
            if (!device)
                continue;
            const bool shown = !host_->Hidden() && map == current;
            if (f.AddressIndex < 0) {
                const bool changed = device->Alive != alive;
                const quint8 state = device->NotifyState;
                device->Alive = alive;
                device->StatusText = statusText;
                if (changed && shown)
                    host_->RepaintDevice(*map, *device, -1);
                if (FirstReport(*map, *device, -1) || changed)
                    host_->DeviceStateChanged(*device, -1);
                // The state is read before the result is stored. For example, state 2 with the
                // same result as before goes to NotifyProcess; state 2 whose state flipped back
                // drops to 1; state 1 with a change goes to NotifyProcess; state 0 always becomes
                // 1.
                if ((state == 2 && !changed) || (state == 1 && changed))
                    MapHooks::NotifyProcess(device);
                else if (state == 0 || state == 2)
                    device->NotifyState = 1;
                continue;
            }
            TAddress *address = device->Addresses.Get(f.AddressIndex);
            // An address edited since the request was made is not this one.
            if (!address || address->Address != info->Address)
                continue;
            const bool changed = address->Alive != alive;
            address->Alive = alive;
            address->StatusText = statusText;
            const bool first = FirstReport(*map, *device, f.AddressIndex);
            if (changed && shown)
                host_->RepaintDevice(*map, *device, f.AddressIndex);
            if (changed || first)
                host_->DeviceStateChanged(*device, f.AddressIndex);
        }
    }
    // Reset to 0 so that an extra result can never leave the count negative and keep a later cycle
    // from starting.
    if (--pingCount_ < 1) {
        pingCount_ = 0;
        OnPingComplete();
    }
}

bool TPingCycle::FirstReport(const TMap &map, const TDevice &device, int addressIndex)
{
    if (addressIndex < 0)
        return reported_.insert(quint64(quint32(map.SeqNo)) << 32 | quint32(device.ID)).second;
    return reportedAddresses_.insert({map.SeqNo, device.ID, addressIndex}).second;
}

void TPingCycle::ShowStatus(const QString &text)
{
    if (!IsClosingOrNotStarted())
        host_->CycleStatus(text);
}

void TPingCycle::OnPingComplete()
{
    Trace("MFU.TQMF.OnPingComplete");
    host_->UpdateTrayIcon();
    // Bound devices' states are saved before UpdateBindedStates, so that afterwards only those
    // whose state changed, or that had no first report yet, are passed to the host.
    std::vector<std::pair<TDevice *, bool>> bound;
    for (TMap *map : MapsUnit::Maps()) {
        if (map->Closed)
            continue;
        bound.clear();
        for (TDevice *device : map->Devices) {
            if (device->IsBindedKind())
                bound.emplace_back(device, device->Alive);
        }
        map->Devices.UpdateBindedStates(true);
        for (const auto &[device, wasAlive] : bound) {
            if (FirstReport(*map, *device, -1) || device->Alive != wasAlive)
                host_->DeviceStateChanged(*device, -1);
        }
    }
    host_->RepaintDeviceWindow();
    // A change under verification is probed once more at once. One that
    // cannot be probed (suspended, address emptied) waits for a later cycle,
    // or the cycle would never end.
    for (const TMap *map : MapsUnit::Maps()) {
        if (map->Closed)
            continue;
        for (const TDevice *device : map->Devices) {
            // checkPaused is false, so a pause cannot strand a verification. The return leaves
            // Reset, export and cycle dispatch to the end of the confirming cycle.
            if (device->NotifyState == 2 && device->NeedProbe()) {
                PingAll(false, ModeConfirm, false);
                return;
            }
        }
    }
    Reset();
    DoPeriodicallyExport();
    MapHooks::NotifyCycleFinished();
}

void TPingCycle::Reset()
{
    if (IsClosing())
        return;
    // DecExecuteCount can call Reset while a cycle runs, in which case "Pinging" stays shown.
    host_->CycleStatus(Msg(pingCount_ < 1 ? QStringLiteral("RightClickToAdd") : QStringLiteral("Pinging")));
    host_->ResetTitle();
}

void TPingCycle::DoPeriodicallyExport()
{
    const TConfigValues &config = Config::Values();
    if (!ExportToFile)
        return;
    if (config.ExportToBitmap)
        ExportToFile(ExpandProgramPath(config.BitmapFileName), 0);
    if (config.ExportToGif) {
        const QString fileName = ExpandProgramPath(config.GifFileName);
        // Checked case-insensitively: "map.GIF" gives format 1, while "map.png" or any other
        // suffix gives 2 (PNG).
        const bool gif = QFileInfo(fileName).suffix().toLower() == QStringLiteral("gif");
        ExportToFile(fileName, gif ? 1 : 2);
    }
}

void TPingCycle::actPingExecute()
{
    if (IsClosingOrNotStarted() || pingCount_ != 0)
        return;
    PingAll(false, ModeFull, false);
}

void TPingCycle::actPingDeviceExecute()
{
    // Unlike Ping all, this neither waits for a running cycle nor checks for closing here. Its
    // requests join the running count, and the cycle ends once, after all of them.
    PingAll(false, ModeSelected, false);
}

void TPingCycle::SetPaused(bool paused)
{
    paused_ = paused;
    host_->UpdateTrayIcon();
}

void TPingCycle::IncExecuteCount()
{
    if (IsClosing())
        return;
    ++executeCount_;
    host_->CycleStatus(Msg(QStringLiteral("Executing")));
}

void TPingCycle::DecExecuteCount()
{
    if (IsClosing())
        return;
    // Only when the last started program finishes does the status return to rest.
    if (--executeCount_ == 0)
        Reset();
}

void TPingCycle::RestartTimer()
{
    // Also restarts a running timer, so the next tick is a full period from now.
    timer_.start(PeriodMs());
    cycleStart_ = Now();
}

void TPingCycle::Stop()
{
    timer_.stop();
}

bool TPingCycle::WaitForOutstanding(int waitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Events are served in 10 ms slices so that results posted to the main thread can arrive and
    // lower outstanding_. A waitMs of 0 or less serves nothing and only reports whether all
    // requests are already back.
    while (outstanding_ > 0 && elapsed.elapsed() < waitMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outstanding_ == 0;
}
