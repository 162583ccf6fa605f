// Inventory text arrives from any computer on the network. Every input must
// give an inventory or an error without crashing, and an inventory that was
// read must be written the same way every time it is read back: a text that
// changes on each pass through a store would show as history on each merge.
#include "DeviceClassUnit.h"
#include "GuardedBytes.h"
#include "InventoryRecordUnit.h"
#include "InventoryTextUnit.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray render(const TInventory &inventory)
{
    QString text;
    inventory.SaveToText(text);
    return text.toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Captions stay empty without the language table; only keys matter here.
    static const bool classes = [] {
        DeviceClassUnit::RegisterDeviceClasses(false);
        return true;
    }();
    (void)classes;

    // Read as the receiver holds the bytes: with nothing readable before
    // or after them.
    testutil::TGuardedBytes::AtBothEdges(reinterpret_cast<const char *>(data), qsizetype(size), [](const QByteArray &input) {
        const InventoryTextUnit::TParseResult first = InventoryTextUnit::ParseInventoryText(input);
        if (!first.Inventory)
            return;
        const QByteArray rendered = render(*first.Inventory);
        // Written text may outgrow the input (CR LF, UTF-8 of legacy bytes)
        // and so pass the size limit; only what can be read again is compared.
        if (rendered.size() > InventoryTextUnit::MaxTextSize)
            return;
        const InventoryTextUnit::TParseResult second = InventoryTextUnit::ParseInventoryText(rendered);
        if (!second.Inventory || render(*second.Inventory) != rendered)
            abort();
    });
    return 0;
}
