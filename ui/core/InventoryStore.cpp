#include "InventoryStore.h"

#include "DeviceClassUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryReceiveUnit.h"
#include "SmtpUnit.h"
#include "TextExportUnit.h"

#include <cstdio>

namespace InventoryStore {

void Start()
{
    DeviceClassUnit::RegisterDeviceClasses(false);
    // An unreadable file leaves the inventory read-only and says so in the
    // error list; the program runs on.
    InventoryConfigUnit::Init(InventoryConfigUnit::LocalHostName());
    // This computer's own collection gathers what the settings ask for.
    InventoryCollectUnit::InventoryFilters() = InventoryConfigUnit::Options().Filters;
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
    InventoryReceiveUnit::SetReceivedTextHandler([](const QString &text, const QString &peer) {
        if (const TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text))
            std::fprintf(stderr, "Inventory of %s received from %s\n", qPrintable(record->HostName()),
                         qPrintable(peer));
    });
}

void SendOwnInventory()
{
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    if (!o.Send || o.Addresses.isEmpty())
        return;
    InventoryCollectUnit::CollectInventory();
    const TInventory *own = InventoryCollectUnit::LocalInventory();
    if (!own)
        return;
    QString text;
    own->SaveToText(text);
    InventoryMergeUnit::ProcessInventoryStr(text);
    InventoryMergeUnit::SendInventory(text, o.Addresses);
}

void Stop()
{
    InventoryReceiveUnit::SetReceivedTextHandler({});
    InventoryMergeUnit::SetChangeMailSender({});
    InventoryMergeUnit::SetWebSiteExporter({});
    InventoryMergeUnit::StopSending();
    InventoryDatabaseUnit::StopAutomaticExport();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
}

} // namespace InventoryStore
