#include "CoreWiring.h"

#include "CollectSourcesUnit.h"
#include "Config.h"
#include "CupsPrintersUnit.h"
#include "DNSUnit.h"
#include "ExecuteUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryReceiveUnit.h"
#include "MainCore.h"
#include "MainWindowHooks.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "NotificationUnit.h"
#include "PingUnit.h"
#include "SettingsNotice.h"
#include "DesktopWindows.h"
#include "PictureExport.h"
#include "SharewickUnit.h"
#include "WallpaperUnit.h"
#include "SmtpUnit.h"
#include "SoundUnit.h"
#include "SysUnit.h"
#include "TextExportUnit.h"

#include <cstdio>

namespace {
MapHooks::TStateSubscribers::TToken g_processToken = 0;
MapHooks::TCycleSubscribers::TToken g_dispatchToken = 0;
SettingsNotice::TSubscribers::TToken g_settingsToken = 0;
bool g_wired = false;
} // namespace

namespace CoreWiring {

void Wire(TQuorvelMainCore &core)
{
    g_wired = true;
    TQuorvelMainCore *c = &core;
    // The map units reach the window through the core.
    MapHooks::SetMainWindow(c);
    // Every map gets its maps-server client; the settings hold its section.
    MapsServer::Install();
    // Probe results may be on their way from the moment the window shows.
    PingUnit::SetSink(&core.Cycle());
    // Addresses are compared and resolved through the name cache.
    MapHooks::SetCompareAddressesHook([](const QString &a, const QString &b) { return DNSUnit::Compare(a, b); });
    // An updated map is shown again as a map opened anew.
    MapsServer::SetReloadMap([c](TMap &map) {
        if (&map == MapsUnit::CurrentMap())
            c->Load(map.FileName, true);
        else
            map.Reload(true);
    });
    // The settings written hold the running window's state.
    Config::SetBeforeSave([c] { c->PutStateIntoSettings(); });
    // A device's state change is judged by the rules; a finished cycle sends
    // what they decided.
    g_processToken = MapHooks::StateChanged().Subscribe([](TDevice *d) { NotificationUnit::Process(d); });
    g_dispatchToken = MapHooks::CycleFinished().Subscribe([] { NotificationUnit::DoNotify(); });
    NotificationUnit::SetSoundHook(SoundUnit::PlaySoundFile);
    NotificationUnit::SetEMailHook(SmtpUnit::SendMail);
    // Settings stored by either options dialog take effect at once: the
    // inventory's start or stop the access server; every change brings the
    // ping period, the tray, the hot keys and the map up to date.
    g_settingsToken = SettingsNotice::Changed().Subscribe([c](TSettingsFile file) {
        if (file == TSettingsFile::Inventory)
            c->UpdateInventoryAccess();
        c->ApplySettings();
    });
    // Outside programs being started show in the status line.
    SetExecuteHooks([c] { c->Cycle().DecExecuteCount(); }, [c] { c->Cycle().IncExecuteCount(); });

    // Change mails go out with the program's mail settings, a copy per
    // recipient.
    InventoryMergeUnit::SetChangeMailSender([](const InventoryMergeUnit::TChangeMail &mail) {
        std::vector<TRecipient> recipients;
        for (const QString &address : mail.Recipients)
            recipients.emplace_back(address, mail.Body);
        SmtpUnit::SendMail(mail.Subject, recipients);
    });
    // The web site follows each received inventory when the settings ask
    // for it; a new computer rewrites its index pages too.
    InventoryMergeUnit::SetWebSiteExporter([](const QString &folder, bool isNew, TInventoryData &record) {
        TextExportUnit::ExportToWebSite(folder, isNew, &record);
    });
    // Read and compared off this thread: a large inventory must not stop
    // the windows and the probes.
    InventoryReceiveUnit::SetReceivedTextHandler([](const QString &text, const QString &peer) {
        InventoryMergeUnit::MergeReceivedText(text, peer, [peer](const TInventoryData *record) {
            if (record)
                std::fprintf(stderr, "Inventory of %s received from %s\n", qPrintable(record->HostName()),
                             qPrintable(peer));
        });
    });

    // The share watcher's alerts sound and show as balloons (the core reads
    // its tray flags and summary itself: it starts and stops the watcher).
    SharewickUnit::SetSoundHook(SoundUnit::PlaySoundFile);
    SharewickUnit::SetBalloonHook(
        [c](const QString &title, const QString &text, int) { c->View().ShowBalloon(title, text); });
    // A pop-up alert brings the program forward with the watcher's window.
    SharewickUnit::SetPopupHook([c] {
        if (IsClosingOrNotStarted())
            return;
        c->ShowAppMainForm();
        c->View().ShowShareWatcher();
    });
    // The inventory of this computer lists the print server's printers.
    CollectSourcesUnit::SetPrinterLister(CupsPrintersUnit::ListPrinters);
    // The application-window disconnect rule reads the X11 desktop's windows.
    SharewickUnit::SetWindowTitleSource([] { return DesktopWindows::TopLevelTitles(); });
    // The exported bitmap becomes the desktop's wallpaper where the desktop
    // has a documented way.
    PictureExport::SetWallpaperRefresher(&Wallpaper::DesktopWallpaper());
}

void Unwire(TQuorvelMainCore &)
{
    if (!g_wired)
        return;
    g_wired = false;
    PictureExport::SetWallpaperRefresher(nullptr);
    SharewickUnit::SetWindowTitleSource({});
    CollectSourcesUnit::SetPrinterLister(nullptr);
    SharewickUnit::SetPopupHook(nullptr);
    SharewickUnit::SetBalloonHook(nullptr);
    SharewickUnit::SetSoundHook(nullptr);
    InventoryReceiveUnit::SetReceivedTextHandler({});
    InventoryMergeUnit::SetWebSiteExporter({});
    InventoryMergeUnit::SetChangeMailSender({});
    SetExecuteHooks({}, {});
    SettingsNotice::Changed().Unsubscribe(g_settingsToken);
    NotificationUnit::SetEMailHook(nullptr);
    NotificationUnit::SetSoundHook(nullptr);
    MapHooks::CycleFinished().Unsubscribe(g_dispatchToken);
    MapHooks::StateChanged().Unsubscribe(g_processToken);
    Config::SetBeforeSave(nullptr);
    MapsServer::SetReloadMap(nullptr);
    MapHooks::SetCompareAddressesHook(nullptr);
    PingUnit::SetSink(nullptr);
    MapsServer::Uninstall();
    MapHooks::SetMainWindow(nullptr);
}

} // namespace CoreWiring
