/*
 * Gives each hook declared in the header its storage and a caller with a fallback for when nothing
 * is installed: an empty string, a case-insensitive comparison, no call, or no maps-server client.
 * The two subscriber lists are function-local statics, created on first use and shared by every
 * caller.
 */
#include "MainWindowHooks.h"

namespace {

// Null until SetTextMeasurer installs one; TextMeasurer hands out DefaultTextMeasurer while it
// stays null.
ITextMeasurer *measurer = nullptr;

} // namespace

namespace MapHooks {

TJoin<IMainWindow> Window{"MapHooks::Window", TJoinBy::Core};
TJoin<QString(const QString &name)> ResolveHook{"MapHooks::ResolveHook", TJoinBy::Core};
TJoin<bool(const QString &a, const QString &b)> CompareAddressesHook{"MapHooks::CompareAddressesHook", TJoinBy::Core};
TJoin<void()> LinkNotificationsHook{"MapHooks::LinkNotificationsHook", TJoinBy::Core};
TJoin<std::unique_ptr<IMapServerClient>(TMap &map)> MapServerFactory{"MapHooks::MapServerFactory", TJoinBy::Core};

IMainWindow *MainWindow() { return Window.Get(); }

void SetTextMeasurer(ITextMeasurer *m) { measurer = m; }
ITextMeasurer &TextMeasurer() { return measurer ? *measurer : DefaultTextMeasurer(); }

QString ResolvedIP(const QString &name)
{
    const auto resolve = ResolveHook.Function();
    return resolve ? resolve(name) : QString();
}

TStateSubscribers &StateChanged()
{
    static TStateSubscribers subscribers;
    return subscribers;
}

void NotifyProcess(TDevice *device) { StateChanged().Publish(device); }

TCycleSubscribers &CycleFinished()
{
    static TCycleSubscribers subscribers;
    return subscribers;
}

void NotifyCycleFinished() { CycleFinished().Publish(); }

bool CompareAddresses(const QString &a, const QString &b)
{
    if (const auto compare = CompareAddressesHook.Function())
        return compare(a, b);
    // Without the cache, "Host" and "host" match, but two empty strings never do.
    return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

void LinkNotifications()
{
    if (const auto link = LinkNotificationsHook.Function())
        link();
}

std::unique_ptr<IMapServerClient> MakeMapServer(TMap &map)
{
    const auto make = MapServerFactory.Function();
    return make ? make(map) : nullptr;
}

} // namespace MapHooks
