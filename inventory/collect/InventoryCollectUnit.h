#pragma once
// Collecting the inventory of the computer the program runs on, step by
// step, each step shown in the please-wait window's status line, honouring
// the collection filters and the collect flag of each device class. The
// result is the local inventory, which the store merges like a received one
// and the sender sends. Main thread only.
#include "CollectSourcesUnit.h"
#include "InventoryRecordUnit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What a collection gathers besides the device classes ([Filters] of the
// inventory settings, which the store reads into it).
struct TInventoryFilters {
    bool UserName = true;
    bool WindowsVersion = true;
    bool IPAddresses = true;
    bool MACAddresses = true;
    bool LocalDiskDrives = true;
    bool Software = true;
    bool HDSerials = true;
    bool DisplaySettings = true;
    bool VideoMemory = true;
    bool HDWithoutSerials = true;
    bool ScanStartMenu = false;
    bool ScanDesktop = false;
};

// Each of the twelve filters, defined once: its field, its key in [Filters],
// the collect agent's switch with the value that switch sets (it leaves a
// part out or adds a slow scan), and its line in the filter lists with that
// line's place (Row) among them.
struct TInventoryFilterDef {
    bool TInventoryFilters::*Flag;
    const char *Key;
    const char *Switch;
    bool SwitchValue;
    const char *Text;
    int Row;
};
// In the order of the settings file and of the agent's switches.
inline constexpr TInventoryFilterDef InventoryFilterDefs[] = {
    {&TInventoryFilters::UserName, "UserName", "UserName", false, "User name", 0},
    {&TInventoryFilters::WindowsVersion, "WindowsVersion", "Windows", false, "Windows version", 1},
    {&TInventoryFilters::IPAddresses, "IPAddresses", "IP", false, "IP addresses", 2},
    {&TInventoryFilters::MACAddresses, "MACAddresses", "MAC", false, "MAC addresses", 3},
    {&TInventoryFilters::LocalDiskDrives, "LocalDiskDrives", "Drives", false, "Local disk drives", 4},
    {&TInventoryFilters::Software, "Software", "Software", false, "Software", 5},
    {&TInventoryFilters::ScanDesktop, "ScanDesktop", "Desktop", true, "Software on Desktop (it can take a lot of time)",
     11},
    {&TInventoryFilters::ScanStartMenu, "ScanStartMenu", "StartMenu", true,
     "Software on Start menu (it takes a lot of time)", 10},
    {&TInventoryFilters::HDSerials, "HDSerials", "HDSerials", false, "Hard drives serial numbers", 6},
    {&TInventoryFilters::DisplaySettings, "DisplaySettings", "DisplaySettings", false, "Display settings", 7},
    {&TInventoryFilters::VideoMemory, "VideoMemory", "VideoMemory", false, "Video memory size", 8},
    {&TInventoryFilters::HDWithoutSerials, "HDWithoutSerials", "HDWithoutSerials", false,
     "Hard drives without serial number", 9},
};

// The disks identified by their own firmware: models and serials parallel
// by index, the first error met, and whether a disk answered only behind a
// controller (the device list then cannot be trusted to hold every disk).
struct THDSerials {
    QStringList Models;
    QStringList Serials;
    QString ErrorText;
    bool ByMiniport = false;
};

// The readers of the processor, the device walk, drives, disk identities and
// software. An empty reader adds nothing to its step.
struct TCollectReaders {
    std::function<void(TInventory &inventory, const QString &root)> CollectProcessor;
    // Appends the devices found to inventory.DeviceClasses, honouring each
    // class's collect flag.
    std::function<void(TInventory &inventory, const QString &root)> ScanDevices;
    std::function<void(std::vector<TDriveRecord> &drives, const QString &root)> GetDrives;
    std::function<THDSerials(const QString &root)> GetHDSerials;
    std::function<void(std::vector<TSoftwareRecord> &software, bool packages, bool startMenu, bool desktop,
                       const QString &root)>
        CollectSoftware;
};

struct TCollectContext {
    // "/" on a live computer; a fixture tree in tests.
    QString Root = QStringLiteral("/");
    // nullptr: the live sources.
    ICollectSources *Sources = nullptr;
    TCollectReaders Readers;
};

namespace InventoryCollectUnit {

// The filters a collection of this computer uses; the store's settings and
// the agent's command line set them.
TInventoryFilters &InventoryFilters();

// The readers of the computer whose files lie under the root a collection
// is given and whose other answers come from sources (which must outlive
// the readers).
TCollectReaders MakeReaders(ICollectSources &sources);
// The readers of this computer.
TCollectReaders LiveReaders();

// Runs every step over the context and gives the new inventory. The class
// flags are those of the device-class table, which must be registered.
std::unique_ptr<TInventory> Collect(const TCollectContext &context, const TInventoryFilters &filters);

// Collects this computer into the local inventory. Nothing happens while
// the local inventory exists (free it first for a fresh one) or while a
// collection runs: the status line serves events, so a refresh could ask
// again from inside one.
void CollectInventory();
// nullptr until the first collection.
TInventory *LocalInventory();
void FreeLocalInventory();
bool IsCollecting();

// The extra values of a text of "name = value" or "name: value" lines, split
// at the first of the two characters; both sides trimmed and kept when
// neither is empty.
void ParseExtraValues(const QString &text, QStringList &names, QStringList &values);

} // namespace InventoryCollectUnit
