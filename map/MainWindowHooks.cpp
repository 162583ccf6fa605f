#include "MainWindowHooks.h"

#include "HookRegistry.h"

namespace {

IMainWindow *mainWindow = nullptr;
ITextMeasurer *measurer = nullptr;
MapHooks::TResolveHook resolveHook;
MapHooks::TCompareAddressesHook g_compareHook;
MapHooks::TLinkNotificationsHook g_linkNotificationsHook;
MapHooks::TMapServerFactory g_mapServerFactory;

} // namespace

namespace MapHooks {

void SetMainWindow(IMainWindow *window) { mainWindow = window; }
IMainWindow *MainWindow() { return mainWindow; }

void SetTextMeasurer(ITextMeasurer *m) { measurer = m; }
ITextMeasurer &TextMeasurer() { return measurer ? *measurer : DefaultTextMeasurer(); }

void SetResolveHook(TResolveHook hook)
{
    HookRegistry::Note("MainWindowHooks.h:SetResolveHook", bool(hook));
    resolveHook = std::move(hook);
}
QString ResolvedIP(const QString &name) { return resolveHook ? resolveHook(name) : QString(); }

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

void SetCompareAddressesHook(TCompareAddressesHook hook)
{
    HookRegistry::Note("MainWindowHooks.h:SetCompareAddressesHook", bool(hook));
    g_compareHook = std::move(hook);
}

bool CompareAddresses(const QString &a, const QString &b)
{
    if (g_compareHook)
        return g_compareHook(a, b);
    return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

void SetLinkNotificationsHook(TLinkNotificationsHook hook)
{
    HookRegistry::Note("MainWindowHooks.h:SetLinkNotificationsHook", bool(hook));
    g_linkNotificationsHook = std::move(hook);
}

void LinkNotifications()
{
    if (g_linkNotificationsHook)
        g_linkNotificationsHook();
}

void SetMapServerFactory(TMapServerFactory factory) { g_mapServerFactory = std::move(factory); }

std::unique_ptr<IMapServerClient> MakeMapServer(TMap &map)
{
    return g_mapServerFactory ? g_mapServerFactory(map) : nullptr;
}

} // namespace MapHooks
