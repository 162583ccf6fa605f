#include "MainWindowHooks.h"

namespace {

IMainWindow *mainWindow = nullptr;
ITextMeasurer *measurer = nullptr;
MapHooks::TResolveHook resolveHook;

} // namespace

namespace MapHooks {

void SetMainWindow(IMainWindow *window) { mainWindow = window; }
IMainWindow *MainWindow() { return mainWindow; }

void SetTextMeasurer(ITextMeasurer *m) { measurer = m; }
ITextMeasurer &TextMeasurer() { return measurer ? *measurer : DefaultTextMeasurer(); }

void SetResolveHook(TResolveHook hook) { resolveHook = std::move(hook); }
QString ResolvedIP(const QString &name) { return resolveHook ? resolveHook(name) : QString(); }

TStateSubscribers &StateChanged()
{
    static TStateSubscribers subscribers;
    return subscribers;
}

void NotifyProcess(TDevice *device) { StateChanged().Publish(device); }

} // namespace MapHooks
