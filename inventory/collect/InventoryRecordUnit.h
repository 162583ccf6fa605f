#pragma once
// One computer's inventory snapshot and its text form. The text is the only
// form in which an inventory leaves memory: collecting computers receive it
// over the network and keep it in their per-computer files, and older copies
// of the program read it too, so its bytes never change (InventoryTextUnit.h
// reads it back).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

struct TDeviceClass;

// The key, and its value, that marks a text sent by this program and the
// section it ends with (TInventory::SaveToSentText).
inline constexpr char16_t SentTextVersionKey[] = u"TextVersion";
inline constexpr int SentTextVersion = 2;
inline constexpr char16_t SentTextEndSection[] = u"End";

// The devices of one class found on the computer.
class TDevicesOfDeviceClass {
public:
    explicit TDevicesOfDeviceClass(TDeviceClass *deviceClass) : DeviceClass(deviceClass) {}

    // A record of the device-class table; not owned.
    TDeviceClass *DeviceClass;
    QStringList Devices;
};

// System drive types (DriveType).
enum : qint32 {
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveNetwork = 4,
    DriveCDROM = 5,
    DriveRam = 6,
    // A fixed drive that repeats the volume serial of an earlier drive.
    DriveSubst = 10,
};

struct TDriveRecord {
    // "A" to "Z".
    QChar Letter;
    qint32 DriveType = 0;
    // Bytes free for the user and in total; 0 when not measured.
    quint64 Free = 0;
    quint64 Size = 0;
    bool Compressed = false;
    // Empty when not read.
    QString FileSystem;
    // Kept in memory only, never in the text; 0 when not read.
    quint32 VolumeSerial = 0;
};

struct TSoftwareRecord {
    QString Name;
    QString Version;
    QString Developer;
    QString HomePage;
};

class TInventory {
public:
    TInventory() = default;
    TInventory(const TInventory &) = delete;
    TInventory &operator=(const TInventory &) = delete;

    QString UserName;
    // The identity of the record at the collecting computers.
    QString HostName;
    // IPv4 addresses joined by "; ".
    QString IPAddresses;
    QString MACAddresses;
    QString WindowsName;
    QString WindowsSP;
    // Devices per class; after collection in class-table order.
    std::vector<std::unique_ptr<TDevicesOfDeviceClass>> DeviceClasses;
    std::vector<TDriveRecord> Drives;
    std::vector<TSoftwareRecord> Software;

    // The four display fields are valid.
    bool HasDisplaySettings = false;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 BitsPerPixel = 0;
    qint32 Frequency = 0;

    // The processor block is valid; the Show flags say which of its fields
    // are known and written.
    bool HasProcessor = false;
    bool ShowName = false;
    bool ShowSpeed = false;
    bool ShowSerial = false;
    qint32 Count = 0;
    QString Name;
    QString Serial;
    // MHz.
    qint32 Speed = 0;

    // Free-form extra values, parallel by index.
    QStringList AdditionalNames;
    QStringList AdditionalValues;

    // The inventory text: CR LF lines in a fixed section order.
    void SaveToText(QString &text) const;
    // The text as this program sends it: the inventory text with
    // SentTextVersionKey first in [General] and the line "[" +
    // SentTextEndSection + "]" last, so that a receiver can tell a text cut
    // short at any point from a whole one. Readers that know neither pass
    // over both; stored files keep the plain text.
    void SaveToSentText(QString &text) const;
    // Renders the sent text and sends it to one collecting computer
    // (InventoryTransferUnit.h): true when all of it went out, otherwise the
    // reason went to sink.
    bool SendToServer(const QString &address, int timeoutMs, const std::function<void(const QString &)> &sink,
                      std::stop_token stop = {}) const;

    // The entry of the class record (compared by identity); with create set a
    // missing one is appended, otherwise nullptr.
    TDevicesOfDeviceClass *GetDevicesOfClass(TDeviceClass *deviceClass, bool create);
    // Sums over every drive but substituted ones, which would count a disk
    // twice.
    quint64 GetDiskTotal() const;
    quint64 GetDiskFree() const;
    bool HasCompressedDrive() const;
    // "2x Name 2400 (Serial: s)" with only the parts that apply; empty
    // without a processor block.
    QString GetProcessorText() const;

private:
    // sent: the form SaveToSentText gives.
    void render(QString &text, bool sent) const;
};

namespace InventoryRecordUnit {

// "Removable", "Fixed", "Network", "CD ROM", "Ram", "Subst", else "Unknown".
QString GetDriveTypeName(qint32 code);
// The reverse, exact letter case; 0 for any other text ("Unknown" too).
qint32 GetDriveTypeByName(const QString &text);
// A snapshot of its own with every field of the given one (the device lists
// share their texts until either is changed).
std::unique_ptr<TInventory> CopyInventory(const TInventory &inv);

} // namespace InventoryRecordUnit
