#include "CoreWiring.h"

#include "APIUnit.h"
#include "CollectSourcesUnit.h"
#include "Config.h"
#include "CupsPrintersUnit.h"
#include "DNSUnit.h"
#include "DesktopWindows.h"
#include "DeviceUnit.h"
#include "ExecuteUnit.h"
#include "FARUnit.h"
#include "GroupUnit.h"
#include "ICPValuesUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryMergeUnit.h"
#include "LumchatUnit.h"
#include "MainCore.h"
#include "MainWindowHooks.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "MsgTransport.h"
#include "NotificationUnit.h"
#include "PictureExport.h"
#include "PingUnit.h"
#include "PluginsUnit.h"
#include "Service.h"
#include "ServiceUnit.h"
#include "SettingsNotice.h"
#include "SharewickUnit.h"
#include "SmtpUnit.h"
#include "SoundUnit.h"
#include "SysUnit.h"
#include "TextExportUnit.h"
#include "TotalCmdUnit.h"
#include "WallpaperUnit.h"
#include "X11WindowList.h"


namespace {
TSubscription<TDevice *> g_process{"MapHooks::StateChanged/NotificationUnit::Process", TJoinBy::Core,
                                   MapHooks::StateChanged};
TSubscription<> g_dispatch{"MapHooks::CycleFinished/NotificationUnit::DoNotify", TJoinBy::Core,
                           MapHooks::CycleFinished};
TSubscription<TSettingsFile> g_filtersCopy{"SettingsNotice::Changed/InventoryCollectUnit::InventoryFilters",
                                           TJoinBy::Core, SettingsNotice::Changed};
TSubscription<TSettingsFile> g_watcherSettings{"SettingsNotice::Changed/SharewickUnit::SettingsChanged",
                                               TJoinBy::Core, SettingsNotice::Changed};
TSubscription<> g_watcherAddresses{"DNSUnit::OnChanged/SharewickUnit::OnIPDetermined", TJoinBy::Core,
                                   DNSUnit::OnChanged};
bool g_wired = false;
} // namespace

namespace CoreWiring {

void WireExternalControl(TQuorvelMainCore &core)
{
    // Other programs of this user drive the model through the external
    // control interface, with or without a window.
    core.APIRequestHandler.Install(APIUnit::ProcessAPIRequest);
}

void Wire(TQuorvelMainCore &core)
{
    g_wired = true;
    TQuorvelMainCore *c = &core;
    // The map units reach the window through the core.
    MapHooks::Window.Install(c);
    // Every map gets its maps-server client; the settings hold its section.
    MapsServer::Install();
    // Probe results may be on their way from the moment the window shows.
    PingUnit::ResultSink.Install(&core.Cycle());
    // Addresses are compared and resolved through the name cache; an
    // address resolved while the cache is not running is empty.
    MapHooks::CompareAddressesHook.Install([](const QString &a, const QString &b) { return DNSUnit::Compare(a, b); });
    MapHooks::ResolveHook.Install(
        [](const QString &name) { return DNSUnit::Initialised() ? DNSUnit::Get(name) : QString(); });
    // Device types find their probe plug-ins as they are read.
    GroupUnit::PluginFinder.Install(
        [](const QString &name) -> IPluginInfo * { return PluginsUnit::Plugins().FindPlugin(name); });
    // Devices put back or in place of others (undo, redo, paste) get their
    // notification rules again.
    MapHooks::LinkNotificationsHook.Install([] { NotificationUnit::LinkNotifications(); });
    // An updated map is shown again as a map opened anew.
    MapsServer::ReloadMap.Install([c](TMap &map) {
        if (&map == MapsUnit::CurrentMap())
            c->Load(map.FileName, true);
        else
            map.Reload(true);
    });
    // The settings written hold the running window's state.
    Config::BeforeSave.Install([c] { c->PutStateIntoSettings(); });
    // A device's state change is judged by the rules; a finished cycle sends
    // what they decided.
    g_process.Subscribe([](TDevice *d) { NotificationUnit::Process(d); });
    g_dispatch.Subscribe([] { NotificationUnit::DoNotify(); });
    NotificationUnit::SoundHook.Install(SoundUnit::PlaySoundFile);
    NotificationUnit::EMailHook.Install(SmtpUnit::SendMail);
    // Outside programs being started show in the status line.
    AfterLaunchHook.Install([c] { c->Cycle().DecExecuteCount(); });
    BeforeLaunchHook.Install([c] { c->Cycle().IncExecuteCount(); });
    // The cycle's picture exports.
    core.Cycle().ExportToFile.Install([](const QString &fileName, int format) {
        PictureExport::ExportToFile(fileName, format, false);
    });
    // A device's address handed to outside programs; the chat program gets
    // the address the name cache knows.
    DeviceUnit::TotalCmdHandOff.Install(TotalCmdUnit::Open);
    DeviceUnit::FARHandOff.Install(FARUnit::Open);
    DeviceUnit::LumchatHandOff.Install(LumchatUnit::SelectInLumchat);
    LumchatUnit::NameCacheHook.Install([](const QString &address) { return DNSUnit::Get(address); });
    // After a hit the chat program's window comes forward; one that shows
    // none, or a desktop without a window manager, is left as it is.
    LumchatUnit::BringForwardHook.Install([](const QString &window) {
        QString error;
        X11WindowList::ActivateWindowOfProcess(MsgTransport::SocketPid(window), error);
    });

    // Change mails go out with the program's mail settings, a copy per
    // recipient.
    InventoryMergeUnit::ChangeMailSender.Install([](const InventoryMergeUnit::TChangeMail &mail) {
        std::vector<TRecipient> recipients;
        for (const QString &address : mail.Recipients)
            recipients.emplace_back(address, mail.Body);
        SmtpUnit::SendMail(mail.Subject, recipients);
    });
    // The web site follows each received inventory when the settings ask
    // for it; a new computer rewrites its index pages too.
    InventoryMergeUnit::WebSiteExporter.Install([](const QString &folder, bool isNew, TInventoryData &record) {
        TextExportUnit::UpdateWebSite(folder, isNew, record);
    });

    // A definition made once the inventory's ID counter ran out takes an ID
    // the settings do not use.
    ICPValuesUnit::UsedIDsSource.Install(InventoryConfigUnit::UsedIDs);
    // This computer's collection reads its own copy of the filters: it
    // follows every save of them.
    g_filtersCopy.Subscribe([](TSettingsFile file) {
        if (file == TSettingsFile::Inventory)
            InventoryCollectUnit::InventoryFilters() = InventoryConfigUnit::Options().Filters;
    });

    // While the share watcher runs, its options stored take effect at once
    // and its clients known by name get their addresses as the name cache
    // finds them.
    g_watcherSettings.Subscribe(SharewickUnit::SettingsChanged);
    g_watcherAddresses.Subscribe([] {
        if (SharewickUnit::Started())
            SharewickUnit::OnIPDetermined();
    });
    // The share watcher's alerts sound and show as balloons (the core reads
    // its tray flags and summary itself: it starts and stops the watcher).
    SharewickUnit::SoundHook.Install(SoundUnit::PlaySoundFile);
    SharewickUnit::BalloonHook.Install(
        [c](const QString &title, const QString &text, int) { c->View().ShowBalloon(title, text); });
    // A pop-up alert brings the program forward with the watcher's window.
    SharewickUnit::PopupHook.Install([c] {
        if (IsClosingOrNotStarted())
            return;
        c->ShowAppMainForm();
        c->View().ShowShareWatcher();
    });
    // The inventory of this computer lists the print server's printers.
    CollectSourcesUnit::PrinterListerJoin.Install(CupsPrintersUnit::ListPrinters);
    // The application-window disconnect rule reads the X11 desktop's windows.
    SharewickUnit::WindowTitleSource.Install([] { return DesktopWindows::TopLevelTitles(); });
    // The exported bitmap becomes the desktop's wallpaper where the desktop
    // has a documented way.
    PictureExport::WallpaperRefresher.Install(&Wallpaper::DesktopWallpaper());
    // The inventory options' service buttons install the service as the
    // command line does.
    ServiceUnit::SetUpService.Install(Service::SetUpFromWindow);
}

void Unwire(TQuorvelMainCore &core)
{
    if (!g_wired)
        return;
    g_wired = false;
    ServiceUnit::SetUpService.Uninstall();
    PictureExport::WallpaperRefresher.Uninstall();
    SharewickUnit::WindowTitleSource.Uninstall();
    CollectSourcesUnit::PrinterListerJoin.Uninstall();
    SharewickUnit::PopupHook.Uninstall();
    SharewickUnit::BalloonHook.Uninstall();
    SharewickUnit::SoundHook.Uninstall();
    g_watcherAddresses.Unsubscribe();
    g_watcherSettings.Unsubscribe();
    g_filtersCopy.Unsubscribe();
    ICPValuesUnit::UsedIDsSource.Uninstall();
    InventoryMergeUnit::WebSiteExporter.Uninstall();
    InventoryMergeUnit::ChangeMailSender.Uninstall();
    LumchatUnit::BringForwardHook.Uninstall();
    LumchatUnit::NameCacheHook.Uninstall();
    DeviceUnit::LumchatHandOff.Uninstall();
    DeviceUnit::FARHandOff.Uninstall();
    DeviceUnit::TotalCmdHandOff.Uninstall();
    core.Cycle().ExportToFile.Uninstall();
    BeforeLaunchHook.Uninstall();
    AfterLaunchHook.Uninstall();
    NotificationUnit::EMailHook.Uninstall();
    NotificationUnit::SoundHook.Uninstall();
    g_dispatch.Unsubscribe();
    g_process.Unsubscribe();
    Config::BeforeSave.Uninstall();
    MapsServer::ReloadMap.Uninstall();
    MapHooks::LinkNotificationsHook.Uninstall();
    GroupUnit::PluginFinder.Uninstall();
    MapHooks::ResolveHook.Uninstall();
    MapHooks::CompareAddressesHook.Uninstall();
    PingUnit::ResultSink.Uninstall();
    MapsServer::Uninstall();
    MapHooks::Window.Uninstall();
}

void UnwireExternalControl(TQuorvelMainCore &core)
{
    core.APIRequestHandler.Uninstall();
}

} // namespace CoreWiring
