#include "DeviceClassUnit.h"

#include "LanguageUnit.h"
#include "MainThread.h"

#include <memory>
#include <vector>

namespace {

using TClassTable = std::vector<std::unique_ptr<TDeviceClass>>;

// Records are held by pointer: inventories keep pointers to them while the
// table grows.
TMainThreadOnly<TClassTable> g_classes;

struct TStandardClass {
    const char *Key;
    // Message key of the caption.
    const char *CaptionKey;
    int ImageIndex;
    const char *Alias;
};

// Registration order is the order of classes everywhere.
constexpr TStandardClass g_standardClasses[] = {
    {"Processor", "Processors", 0, ""},
    {"Memory", "Memory", 1, ""},
    {"BIOS", "BIOS", 30, ""},
    {"Monitor", "Monitor", 2, ""},
    {"Display", "Display", 3, ""},
    {"Keyboard", "Keyboard", 27, ""},
    {"Mouse", "Mouse", 28, ""},
    {"FloppyDisk", "FloppyDisk", 4, ""},
    {"CDROM", "CDROM", 5, ""},
    {"DiskDrive", "DiskDrive", 6, ""},
    {"TapeDrive", "TapeDrive", 7, ""},
    {"Net", "Net", 8, ""},
    {"Modem", "Modem", 9, ""},
    {"SoundCard", "SoundCard", 10, ""},
    {"MEDIA", "MEDIA", 10, ""},
    {"SCSIAdapter", "SCSIAdapter", 11, ""},
    {"1394", "1394", 3, "Enum1394, SBP2"},
    {"MultiPortSerial", "MultiPortSerial", 3, ""},
    {"MultiFunction", "MultiFunction", 33, ""},
    {"PCMCIA", "PCMCIA", 12, ""},
    {"MTD", "MTD", 12, ""},
    {"SmartCardReader", "SmartCardReader", 13, ""},
    {"Infrared", "Infrared", 14, ""},
    {"Battery", "Battery", 15, ""},
    {"HIDClass", "HIDClass", 16, "HID"},
    {"MediumChanger", "MediumChanger", 17, ""},
    {"Image", "Image", 18, ""},
    {"LocalPrinter", "LocalPrinters", 19, ""},
    {"NetPrinter", "NetPrinters", 29, ""},
};

bool containsIgnoringCase(const QString &text, const QString &part)
{
    return !text.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

// The one rule both lookups follow.
bool namesClass(const QString &key, const QString &alias, const QString &name)
{
    return key.compare(name, Qt::CaseInsensitive) == 0 || containsIgnoringCase(alias, name);
}

} // namespace

TDeviceClass *TDeviceClassIndex::Find(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const TEntry &e : entries_) {
        if (namesClass(e.Key, e.Alias, name))
            return e.Record;
    }
    return nullptr;
}

TDeviceClassIndex CurrentDeviceClassIndex()
{
    TDeviceClassIndex index;
    for (const auto &c : g_classes.Get())
        index.entries_.push_back({c.get(), c->Key, c->Alias});
    return index;
}

namespace DeviceClassUnit {

TDeviceClass *RegisterDeviceClass(const QString &key, const QString &caption, int imageIndex,
                                  const QString &alias, bool update)
{
    if (update) {
        TDeviceClass *found = FindDeviceClass(key);
        if (found)
            found->Caption = caption;
        return found;
    }
    TClassTable &classes = g_classes.Get();
    auto record = std::make_unique<TDeviceClass>();
    record->Index = int(classes.size());
    record->Key = key;
    record->Alias = alias;
    record->Caption = caption;
    record->ImageIndex = imageIndex;
    classes.push_back(std::move(record));
    return classes.back().get();
}

void RegisterDeviceClasses(bool reregister)
{
    for (const TStandardClass &c : g_standardClasses) {
        RegisterDeviceClass(QString::fromLatin1(c.Key), Msg(QString::fromLatin1(c.CaptionKey)), c.ImageIndex,
                            QString::fromLatin1(c.Alias), reregister);
    }
}

void ClearDeviceClasses()
{
    g_classes.Get().clear();
}

int DeviceClassCount()
{
    return int(g_classes.Get().size());
}

TDeviceClass *DeviceClassAt(int index)
{
    const TClassTable &classes = g_classes.Get();
    if (index < 0 || size_t(index) >= classes.size())
        return nullptr;
    return classes[size_t(index)].get();
}

TDeviceClass *FindDeviceClass(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (const auto &c : g_classes.Get()) {
        if (namesClass(c->Key, c->Alias, name))
            return c.get();
    }
    return nullptr;
}

TDeviceClass *FindDeviceClassByKey(const QString &key)
{
    for (const auto &c : g_classes.Get()) {
        if (c->Key.compare(key, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return nullptr;
}

TDeviceClass *FindDeviceClassByGUID(const QString &guid)
{
    if (guid.isEmpty())
        return nullptr;
    for (const auto &c : g_classes.Get()) {
        if ((!c->GUIDName.isEmpty() && c->GUIDName.compare(guid, Qt::CaseInsensitive) == 0)
            || containsIgnoringCase(c->GUIDAlias, guid))
            return c.get();
    }
    return nullptr;
}

} // namespace DeviceClassUnit
