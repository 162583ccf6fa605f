/*
 * Builds one inventory of this computer and keeps it as the program's local inventory. Collect
 * runs the readers in a fixed order, each gated by a filter flag or by whether its device class is
 * collected, and shows a wait status for each step. CollectInventory wraps Collect with the shared
 * state: it does nothing while a result exists or a collection runs, and installs the result only
 * once Collect returns. The readers that reach system sources are replaceable through
 * TCollectReaders, which MakeReaders fills.
 */
#include "InventoryCollectUnit.h"

#include "DeviceClassUnit.h"
#include "DeviceWalkUnit.h"
#include "DiskIdentityUnit.h"
#include "DrivesUnit.h"
#include "HardwareReadersUnit.h"
#include "InventoryTextUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "NetworkIdentityUnit.h"
#include "ProcessorUnit.h"
#include "ServiceUnit.h"
#include "SoftwareUnit.h"
#include "SysFilesUnit.h"
#include "SystemInfoUnit.h"
#include "TextCodecUnit.h"

#include <limits>
#include <utility>

namespace {

// The state shared by the public functions. It holds the filters the next collection uses, the
// finished local inventory (owned here until freed) and a flag that is set only while
// CollectInventory runs.
struct TCollectState {
    TInventoryFilters Filters;
    std::unique_ptr<TInventory> Local;
    bool Collecting = false;
};

TMainThreadOnly<TCollectState> g_state;

void status(const char *caption)
{
    ServiceUnit::ShowWaitStatus(QLatin1String(caption));
}

TDeviceClass *classOf(const char *key)
{
    return DeviceClassUnit::FindDeviceClassByKey(QLatin1String(key));
}

// The class when it is collected.
TDeviceClass *collected(const char *key)
{
    TDeviceClass *c = classOf(key);
    // Null both for a class missing from the class table and for one whose Collect flag is off, so
    // callers can test the result directly.
    return c && c->Collect ? c : nullptr;
}

QStringList &devicesOf(TInventory &inventory, TDeviceClass *deviceClass)
{
    // Returns a reference into the inventory's entry for the class, so appends go straight into
    // the inventory.
    return inventory.GetDevicesOfClass(deviceClass, true)->Devices;
}

// Two classes read by one reader ("LocalPrinter" and "NetPrinter", "Display"
// and "Monitor"): both are filled, then the one not collected is emptied.
void fillPair(TInventory &inventory, const char *firstKey, const char *secondKey, const char *caption,
              const std::function<void(QStringList &, QStringList &)> &read)
{
    TDeviceClass *first = classOf(firstKey);
    TDeviceClass *second = classOf(secondKey);
    // The reader runs once for both classes, and not at all when neither is collected.
    const bool firstOn = first && first->Collect, secondOn = second && second->Collect;
    if (!firstOn && !secondOn)
        return;
    status(caption);
    QStringList firstList, secondList;
    read(firstList, secondList);
    // A class that exists but is not collected still goes through devicesOf, with an empty list
    // appended.
    if (first)
        devicesOf(inventory, first) << (firstOn ? firstList : QStringList());
    if (second)
        devicesOf(inventory, second) << (secondOn ? secondList : QStringList());
}

// Floppy drives listed among the disks move to their own class, or go when
// that class is not collected.
void moveFloppies(TInventory &inventory, TDeviceClass *diskDrive)
{
    QStringList &disks = devicesOf(inventory, diskDrive);
    TDeviceClass *floppy = collected("FloppyDisk");
    // Walks backwards so takeAt does not shift entries not yet visited. Moved names therefore
    // reach the floppy class in reverse order. A name matches when its lowercase text contains
    // "floppy".
    for (qsizetype i = disks.size() - 1; i >= 0; --i) {
        if (!disks[i].toLower().contains(QLatin1String("floppy")))
            continue;
        const QString name = disks.takeAt(i);
        if (floppy)
            devicesOf(inventory, floppy) << name;
    }
}

// Disks that named themselves replace the walk's entries of the same model.
// The walk's list is kept besides them only when the disks may not all have
// answered.
void mergeDiskSerials(TInventory &inventory, TDeviceClass *diskDrive, const TInventoryFilters &filters,
                      const THDSerials &serials)
{
    // The reader's error text is shown only when no disk gave a model at all.
    if (serials.Models.isEmpty() && !serials.ErrorText.isEmpty())
        ServiceUnit::ShowWaitStatus(QStringLiteral("  ") + serials.ErrorText);
    QStringList &disks = devicesOf(inventory, diskDrive);
    // The walk's list survives only when the filter wants disks without serials, the serials did
    // not come ByMiniport, and fewer disks answered than the walk listed. With 3 walk entries and
    // 2 serials it is kept; with 2 and 2 it is cleared.
    const bool keepList =
        filters.HDWithoutSerials && !serials.ByMiniport && serials.Models.size() < disks.size();
    if (!keepList)
        disks.clear();
    for (qsizetype i = 0; i < serials.Models.size(); ++i) {
        const QString &model = serials.Models[i];
        // An entry reads "Model (Serial: 123)". value() gives an empty serial when the serial list
        // is shorter than the model list.
        const QString text = model + QStringLiteral(" (Serial: ") + serials.Serials.value(i) + QLatin1Char(')');
        qsizetype at = -1;
        // The first entry equal to the model, letter case aside, is replaced in place and keeps
        // its position. A model with no such entry is appended.
        for (qsizetype k = 0; k < disks.size() && at < 0; ++k) {
            if (disks[k].compare(model, Qt::CaseInsensitive) == 0)
                at = k;
        }
        if (at >= 0)
            disks[at] = text;
        else
            disks << text;
    }
}

// In class-table order, as every later reader expects.
void sortClasses(TInventory &inventory)
{
    auto &list = inventory.DeviceClasses;
    // Entries without a class rank after all others.
    const auto index = [](const std::unique_ptr<TDevicesOfDeviceClass> &e) {
        return e->DeviceClass ? e->DeviceClass->Index : std::numeric_limits<int>::max();
    };
    // Each pass of the outer loop leaves the smallest remaining index at position i. The sort is
    // not stable.
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (index(list[j]) < index(list[i]))
                std::swap(list[i], list[j]);
        }
    }
}

// The administrator's own values for this computer, from a file only root
// may write (the place where such a file lay on other systems is not ours).
void readExtraValues(TInventory &inventory, const QString &root)
{
    inventory.AdditionalNames.clear();
    inventory.AdditionalValues.clear();
    // Only the first of the two files that exists is read. Without either, both lists stay empty
    // because they were cleared above.
    for (const char *rel : {"etc/quorvel/Inventory.txt", "etc/quorvel/Inventory.ini"}) {
        const QString path = SysFilesUnit::RootPath(root, QLatin1String(rel));
        if (!SysFilesUnit::Exists(path))
            continue;
        const QByteArray bytes = SysFilesUnit::ReadHead(path, InventoryTextUnit::MaxTextSize);
        InventoryCollectUnit::ParseExtraValues(TextCodecUnit::DecodeText(bytes), inventory.AdditionalNames,
                                               inventory.AdditionalValues);
        return;
    }
}

QString trimControls(const QString &s)
{
    qsizetype begin = 0, end = s.size();
    // Strips every code unit up to 32 (blanks and control characters) from the ends only: "\tRoom
    // \r" gives "Room".
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

namespace InventoryCollectUnit {

TInventoryFilters &InventoryFilters()
{
    // Returns a reference, so changes made through it take effect at the next CollectInventory.
    return g_state.Get().Filters;
}

TCollectReaders MakeReaders(ICollectSources &sources)
{
    TCollectReaders r;
    // These lambdas capture sources by reference, so sources must outlive the returned readers.
    // The other three readers take no sources and are stored as plain functions.
    r.CollectProcessor = [&sources](TInventory &inventory, const QString &root) {
        ProcessorUnit::CollectProcessor(inventory, root, sources);
    };
    r.ScanDevices = DeviceWalkUnit::ScanDevices;
    r.GetDrives = [&sources](std::vector<TDriveRecord> &drives, const QString &root) {
        DrivesUnit::GetDrives(drives, root, sources);
    };
    r.GetHDSerials = DiskIdentityUnit::GetHDSerials;
    r.CollectSoftware = SoftwareUnit::CollectSoftware;
    return r;
}

TCollectReaders LiveReaders()
{
    return MakeReaders(CollectSourcesUnit::LiveSources());
}

std::unique_ptr<TInventory> Collect(const TCollectContext &context, const TInventoryFilters &filters)
{
    // Without sources in the context the live ones are used. The readers come from the context
    // unchanged, and each is checked for presence before it is called.
    ICollectSources &sources = context.Sources ? *context.Sources : CollectSourcesUnit::LiveSources();
    const QString &root = context.Root;
    const TCollectReaders &readers = context.Readers;
    // Each value a filter switches off is set to this text rather than left empty.
    const QString skipped = Msg(QStringLiteral("Skipped"));
    auto inventory = std::make_unique<TInventory>();
    TInventory &inv = *inventory;

    if (filters.UserName) {
        status("User name");
        inv.UserName = NetworkIdentityUnit::GetUserNameText(sources);
        status("User full name");
        // The full name replaces the login name only when it is non-empty.
        const QString fullName = NetworkIdentityUnit::GetUserFullName(sources);
        if (!fullName.isEmpty())
            inv.UserName = fullName;
    } else {
        inv.UserName = skipped;
    }

    // Sockets need no starting here.
    status("Network initialization");

    status("Computer name");
    inv.HostName = NetworkIdentityUnit::GetComputerNameText(sources);

    if (filters.IPAddresses) {
        status("IP address");
        inv.IPAddresses = NetworkIdentityUnit::GetIPAddresses(sources);
    } else {
        inv.IPAddresses = skipped;
    }

    if (filters.MACAddresses) {
        status("MAC address");
        inv.MACAddresses = NetworkIdentityUnit::GetMACAddresses(sources, root);
    } else {
        inv.MACAddresses = skipped;
    }

    if (filters.WindowsVersion) {
        status("Windows");
        SystemInfoUnit::CollectWindows(inv.WindowsName, inv.WindowsSP, root);
    } else {
        inv.WindowsName = skipped;
        inv.WindowsSP = skipped;
    }

    // The processor text is added only when the reader set HasProcessor and the text is non-empty.
    // When the class is off, HasProcessor is forced false.
    if (TDeviceClass *processor = collected("Processor")) {
        status("Processor");
        if (readers.CollectProcessor)
            readers.CollectProcessor(inv, root);
        if (inv.HasProcessor) {
            const QString text = inv.GetProcessorText();
            if (!text.isEmpty())
                devicesOf(inv, processor) << text;
        }
    } else {
        inv.HasProcessor = false;
    }

    if (TDeviceClass *memory = collected("Memory")) {
        status("Memory");
        // Total memory bytes rounded up to whole megabytes, for example "8192 Mb".
        devicesOf(inv, memory) << QString::number(HardwareReadersUnit::GetMemoryMB(sources.TotalMemoryBytes()))
                                      + QStringLiteral(" Mb");
    }

    if (TDeviceClass *bios = collected("BIOS")) {
        status("BIOS");
        const QString text = HardwareReadersUnit::GetBIOS(root);
        if (!text.isEmpty())
            devicesOf(inv, bios) << text;
    }

    status("Devices");
    // The device walk must run before the steps below that edit its lists: the Net entry, the
    // floppy move and the disk serial merge.
    if (readers.ScanDevices)
        readers.ScanDevices(inv, root);

    // Network cards come from the walk; the entry exists either way.
    if (TDeviceClass *net = collected("Net")) {
        status("Network cards");
        inv.GetDevicesOfClass(net, true);
    }

    if (filters.LocalDiskDrives) {
        status("Drives");
        if (readers.GetDrives)
            readers.GetDrives(inv.Drives, root);
    }

    // One reader call fills both printer classes, and one call fills both display classes.
    fillPair(inv, "LocalPrinter", "NetPrinter", "Printers", [&sources](QStringList &local, QStringList &network) {
        HardwareReadersUnit::GetPrinters(local, network, sources);
    });
    fillPair(inv, "Display", "Monitor", "Display adapters and monitors",
             [&root](QStringList &display, QStringList &monitors) {
                 HardwareReadersUnit::GetDisplayDevices(display, monitors, root);
             });

    // Only a collected display class gets its memory: otherwise a class the
    // administrator switched off would gain a device.
    if (TDeviceClass *display = collected("Display")) {
        if (filters.VideoMemory)
            status("Video memory size");
        // Runs even when the VideoMemory filter is off; then no size is added, only a card name
        // when the display list was empty. It must follow the display pair so that card names can
        // be matched.
        HardwareReadersUnit::AddVideoMemory(devicesOf(inv, display), filters.VideoMemory, root);
    }

    // The flag records whether the width, height, depth and frequency below were read.
    inv.HasDisplaySettings = filters.DisplaySettings;
    if (inv.HasDisplaySettings) {
        status("Display settings");
        const TScreenMode mode = SystemInfoUnit::GetDisplaySettings(sources, root);
        inv.Width = mode.Width;
        inv.Height = mode.Height;
        inv.BitsPerPixel = mode.BitsPerPixel;
        inv.Frequency = mode.Frequency;
    }

    if (TDeviceClass *diskDrive = collected("DiskDrive")) {
        // Floppies leave the disk list before the merge, so they are neither counted against the
        // serials nor matched by model.
        moveFloppies(inv, diskDrive);
        if (filters.HDSerials) {
            status("Hard drives serial numbers");
            // A missing reader gives an empty THDSerials, which clears the walk's list unless
            // disks without serials are wanted.
            const THDSerials serials = readers.GetHDSerials ? readers.GetHDSerials(root) : THDSerials();
            mergeDiskSerials(inv, diskDrive, filters, serials);
        }
    }

    if (TDeviceClass *sound = collected("SoundCard")) {
        status("Sound cards");
        devicesOf(inv, sound) << HardwareReadersUnit::GetSoundCards(root);
    }

    // Sorted once every class reader above has run, so entries created late, such as sound cards,
    // are ordered too.
    sortClasses(inv);

    // Software is read when any of its three switches is on, and each switch is passed on to the
    // reader.
    if (filters.Software || filters.ScanStartMenu || filters.ScanDesktop) {
        status("Software");
        if (readers.CollectSoftware)
            readers.CollectSoftware(inv.Software, filters.Software, filters.ScanStartMenu, filters.ScanDesktop,
                                    root);
    }

    // Extra values are read last and always, whatever the filters say.
    readExtraValues(inv, root);
    return inventory;
}

void CollectInventory()
{
    TCollectState &state = g_state.Get();
    // A second call does nothing while a result is installed or a collection runs;
    // FreeLocalInventory must come first before collecting again.
    if (state.Local || state.Collecting)
        return;
    state.Collecting = true;
    // The guard's destructor clears Collecting on every way out of this function, an exception
    // included.
    struct TDone {
        TCollectState &State;
        ~TDone() { State.Collecting = false; }
    } done{state};
    TCollectContext context;
    // No Sources are set in the context, so Collect also takes the live sources that these readers
    // use.
    context.Readers = LiveReaders();
    // Installed only when complete: nobody sees half an inventory.
    std::unique_ptr<TInventory> inventory = Collect(context, state.Filters);
    state.Local = std::move(inventory);
}

TInventory *LocalInventory()
{
    return g_state.Get().Local.get();
}

void FreeLocalInventory()
{
    g_state.Get().Local.reset();
}

bool IsCollecting()
{
    return g_state.Get().Collecting;
}

void ParseExtraValues(const QString &text, QStringList &names, QStringList &values)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // CRLF is replaced first and lone CR after it, so each line break becomes exactly one LF.
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : normalised.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The separator is the earlier of the first ':' and the first '=': "Room = 12:A" splits at
        // '=', giving name "Room" and value "12:A".
        qsizetype at = colon < 0 ? equals : (equals < 0 ? colon : std::min(colon, equals));
        if (at < 0)
            continue;
        const QString name = trimControls(line.left(at));
        const QString value = trimControls(line.mid(at + 1));
        // A name that looks like a section header would be written as one.
        if (name.isEmpty() || value.isEmpty() || name.startsWith(QLatin1Char('[')))
            continue;
        // Duplicate names are kept, each with its own value, in file order.
        names << name;
        values << value;
    }
}

} // namespace InventoryCollectUnit
