/*
 * Turns a TInventory into its inventory text and answers the small questions asked of a snapshot.
 * render drives a TTextWriter, which appends "[Section]" headers and " key=value" lines, each
 * ended by CR LF, to one string. Every key and value passes through oneLine, so no field can start
 * a line of its own. Sections come in a fixed order: General, then one HW, Drive and SW section
 * per item, then Additional, DisplaySettings and Processor; the sent form adds the version key and
 * the end section. The remaining functions look up class entries, sum disks, format the processor,
 * map drive type names both ways and copy a snapshot field by field.
 */
#include "InventoryRecordUnit.h"

#include "DeviceClassUnit.h"

#include <cstring>

namespace {

struct TDriveTypeName {
    qint32 Code;
    const char *Text;
};

// The one table behind both GetDriveTypeName and GetDriveTypeByName, so a name that is written
// always reads back as the same code; 0 is not among the codes.
constexpr TDriveTypeName g_driveTypeNames[] = {
    {DriveRemovable, "Removable"}, {DriveFixed, "Fixed"}, {DriveNetwork, "Network"},
    {DriveCDROM, "CD ROM"},        {DriveRam, "Ram"},     {DriveSubst, "Subst"},
};

// Names and values come from hardware strings, user records and package
// files. A line break in one would end its line and let the rest be read as
// keys or sections of its own (a second "HostName" re-targets the whole
// record at the receiver), so every control character is written as "?".
QString oneLine(const QString &s)
{
    // The units are read in place, and the string is copied only once a control character is
    // found.
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Four units at a time: the word test finds whether any of them is
    // below 32, and only such a word is looked at unit by unit. Every name
    // and value of an inventory passes here.
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        // memcpy reads the four 16-bit units without any alignment or aliasing requirement on the
        // pointer.
        std::memcpy(&word, u + i, sizeof word);
        // Subtracting 0x20 from a lane borrows into its top bit when the unit is below 0x20, and
        // ~word keeps that bit only if the unit had it clear. A unit of 0x000A gives 0xFFEA, top
        // bit set; 0x0041 gives 0x0021 and adds nothing. A flagged word goes to the unit loop
        // below, which checks again from that word's first unit.
        if (((word - 0x0020002000200020ULL) & ~word & 0x8000800080008000ULL) != 0)
            break;
    }
    // Finds the first control unit exactly, whether after a flagged word or among the last one to
    // three units that the word loop leaves.
    while (i < n && u[i] >= 32)
        ++i;
    if (i == n)
        return s;
    // Units before i are already known to be 32 or above, so replacement starts at i.
    QString r = s;
    for (; i < r.size(); ++i) {
        if (r.at(i).unicode() < 32)
            r[i] = QLatin1Char('?');
    }
    return r;
}

// A substituted drive shows a disk already counted.
quint64 sumOverDisks(const std::vector<TDriveRecord> &drives, quint64 TDriveRecord::*field)
{
    // field picks Size or Free. For example, a fixed C: with Size 100 and a substituted E: with
    // Size 100 sum to 100.
    quint64 total = 0;
    for (const TDriveRecord &d : drives) {
        if (d.DriveType != DriveSubst)
            total += d.*field;
    }
    return total;
}

// Appends to a string owned by the caller. Section names skip oneLine; here they are constants, or
// a prefix followed by a number.
class TTextWriter {
public:
    explicit TTextWriter(QString &text) : text_(text) {}

    void Section(const QString &name)
    {
        text_ += QLatin1Char('[');
        text_ += name;
        text_ += QLatin1String("]\r\n");
    }
    void Value(const QString &key, const QString &value)
    {
        // Every entry line starts with one space and ends with CR LF, as part of the fixed text
        // form.
        text_ += QLatin1Char(' ');
        text_ += oneLine(key);
        text_ += QLatin1Char('=');
        text_ += oneLine(value);
        text_ += QLatin1String("\r\n");
    }
    void ValueIfAny(const QString &key, const QString &value)
    {
        // An empty value leaves out its whole line.
        if (!value.isEmpty())
            Value(key, value);
    }

private:
    QString &text_;
};

} // namespace

void TInventory::SaveToText(QString &text) const
{
    render(text, false);
}

void TInventory::SaveToSentText(QString &text) const
{
    render(text, true);
}

void TInventory::render(QString &text, bool sent) const
{
    // The caller's text is replaced, not appended to.
    text.truncate(0);
    TTextWriter w(text);

    w.Section(QStringLiteral("General"));
    // First, so that every part of the text long enough to name the
    // computer says how its end must look.
    if (sent)
        w.Value(QString::fromUtf16(SentTextVersionKey), QString::number(SentTextVersion));
    w.Value(QStringLiteral("UserName"), UserName);
    w.Value(QStringLiteral("HostName"), HostName);
    w.Value(QStringLiteral("IPAddresses"), IPAddresses);
    w.Value(QStringLiteral("MACAddresses"), MACAddresses);
    w.Value(QStringLiteral("WindowsName"), WindowsName);
    w.Value(QStringLiteral("WindowsSP"), WindowsSP);

    // One counter across all classes: the reader stops at the first gap.
    qint64 k = 0;
    for (const auto &entry : DeviceClasses) {
        // An entry with no class record still writes its devices, with an empty Class value.
        const QString classKey = entry->DeviceClass ? entry->DeviceClass->Key : QString();
        for (const QString &device : entry->Devices) {
            // For example, a class with two devices followed by one with one device gives HW0, HW1
            // and HW2.
            w.Section(QStringLiteral("HW") + QString::number(k++));
            w.Value(QStringLiteral("Class"), classKey);
            w.Value(QStringLiteral("Name"), device);
        }
    }

    // Drive sections are numbered by their index in Drives, substituted drives included.
    for (size_t i = 0; i < Drives.size(); ++i) {
        const TDriveRecord &d = Drives[i];
        w.Section(QStringLiteral("Drive") + QString::number(i));
        w.Value(QStringLiteral("Drive"), QString(d.Letter));
        w.Value(QStringLiteral("Type"), InventoryRecordUnit::GetDriveTypeName(d.DriveType));
        // A size or free count of zero (not measured) writes no line, and neither does an
        // uncompressed drive.
        if (d.Size > 0)
            w.Value(QStringLiteral("Size"), QString::number(d.Size));
        if (d.Free > 0)
            w.Value(QStringLiteral("Free"), QString::number(d.Free));
        if (d.Compressed)
            w.Value(QStringLiteral("Compressed"), QStringLiteral("1"));
        w.ValueIfAny(QStringLiteral("FileSystem"), d.FileSystem);
    }

    for (size_t i = 0; i < Software.size(); ++i) {
        const TSoftwareRecord &s = Software[i];
        w.Section(QStringLiteral("SW") + QString::number(i));
        // Name is written even when empty; the other three only when set.
        w.Value(QStringLiteral("Name"), s.Name);
        w.ValueIfAny(QStringLiteral("Version"), s.Version);
        w.ValueIfAny(QStringLiteral("Developer"), s.Developer);
        w.ValueIfAny(QStringLiteral("HomePage"), s.HomePage);
    }

    if (!AdditionalNames.isEmpty()) {
        w.Section(QStringLiteral("Additional"));
        for (qsizetype i = 0; i < AdditionalNames.size(); ++i)
            w.Value(AdditionalNames.at(i), AdditionalValues.value(i));
    }

    if (HasDisplaySettings) {
        w.Section(QStringLiteral("DisplaySettings"));
        w.Value(QStringLiteral("Width"), QString::number(Width));
        w.Value(QStringLiteral("Height"), QString::number(Height));
        w.Value(QStringLiteral("BitsPerPixel"), QString::number(BitsPerPixel));
        w.Value(QStringLiteral("Frequency"), QString::number(Frequency));
    }

    if (HasProcessor) {
        w.Section(QStringLiteral("Processor"));
        if (ShowName)
            w.Value(QStringLiteral("Name"), Name);
        if (ShowSerial)
            w.Value(QStringLiteral("Serial"), Serial);
        if (ShowSpeed)
            w.Value(QStringLiteral("Speed"), QString::number(Speed));
        // Count is always written once the block is valid; the other three follow their Show
        // flags.
        w.Value(QStringLiteral("Count"), QString::number(Count));
    }
    if (sent)
        w.Section(QString::fromUtf16(SentTextEndSection));
}

TDevicesOfDeviceClass *TInventory::GetDevicesOfClass(TDeviceClass *deviceClass, bool create)
{
    // A linear search by pointer. An appended entry goes last, so entries keep the order in which
    // they were first requested.
    for (const auto &entry : DeviceClasses) {
        if (entry->DeviceClass == deviceClass)
            return entry.get();
    }
    if (!create)
        return nullptr;
    DeviceClasses.push_back(std::make_unique<TDevicesOfDeviceClass>(deviceClass));
    return DeviceClasses.back().get();
}

quint64 TInventory::GetDiskTotal() const
{
    return sumOverDisks(Drives, &TDriveRecord::Size);
}

quint64 TInventory::GetDiskFree() const
{
    return sumOverDisks(Drives, &TDriveRecord::Free);
}

bool TInventory::HasCompressedDrive() const
{
    for (const TDriveRecord &d : Drives) {
        if (d.Compressed)
            return true;
    }
    return false;
}

QString TInventory::GetProcessorText() const
{
    if (!HasProcessor)
        return {};
    QStringList parts;
    // For example, Count 2, ShowName with "CPU" and ShowSpeed with 2400 give "2x CPU 2400"; a
    // Count of 0 or 1 adds no prefix.
    if (Count > 1)
        parts << QString::number(Count) + QLatin1Char('x');
    if (ShowName)
        parts << Name;
    if (ShowSpeed)
        parts << QString::number(Speed);
    if (ShowSerial)
        parts << QStringLiteral("(Serial: ") + Serial + QLatin1Char(')');
    return parts.join(QLatin1Char(' '));
}

namespace InventoryRecordUnit {

QString GetDriveTypeName(qint32 code)
{
    for (const TDriveTypeName &t : g_driveTypeNames) {
        if (t.Code == code)
            return QString::fromLatin1(t.Text);
    }
    return QStringLiteral("Unknown");
}

qint32 GetDriveTypeByName(const QString &text)
{
    for (const TDriveTypeName &t : g_driveTypeNames) {
        if (text == QLatin1String(t.Text))
            return t.Code;
    }
    // No drive type has code 0, which is also the default of TDriveRecord::DriveType.
    return 0;
}

std::unique_ptr<TInventory> CopyInventory(const TInventory &inv)
{
    // TInventory cannot be copied, so each field is copied here by name; a field added to
    // TInventory needs a line here as well as in render.
    auto copy = std::make_unique<TInventory>();
    copy->UserName = inv.UserName;
    copy->HostName = inv.HostName;
    copy->IPAddresses = inv.IPAddresses;
    copy->MACAddresses = inv.MACAddresses;
    copy->WindowsName = inv.WindowsName;
    copy->WindowsSP = inv.WindowsSP;
    copy->DeviceClasses.reserve(inv.DeviceClasses.size());
    for (const auto &c : inv.DeviceClasses) {
        // Each entry is a new object owned by the copy, pointing at the same class record, which
        // neither snapshot owns.
        auto devices = std::make_unique<TDevicesOfDeviceClass>(c->DeviceClass);
        devices->Devices = c->Devices;
        copy->DeviceClasses.push_back(std::move(devices));
    }
    // Whole drive records are copied, VolumeSerial included, which the text never carries.
    copy->Drives = inv.Drives;
    copy->Software = inv.Software;
    copy->HasDisplaySettings = inv.HasDisplaySettings;
    copy->Width = inv.Width;
    copy->Height = inv.Height;
    copy->BitsPerPixel = inv.BitsPerPixel;
    copy->Frequency = inv.Frequency;
    copy->HasProcessor = inv.HasProcessor;
    copy->ShowName = inv.ShowName;
    copy->ShowSpeed = inv.ShowSpeed;
    copy->ShowSerial = inv.ShowSerial;
    copy->Count = inv.Count;
    copy->Name = inv.Name;
    copy->Serial = inv.Serial;
    copy->Speed = inv.Speed;
    copy->AdditionalNames = inv.AdditionalNames;
    copy->AdditionalValues = inv.AdditionalValues;
    return copy;
}

} // namespace InventoryRecordUnit
