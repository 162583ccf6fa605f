#include "InventoryTextUnit.h"

#include "ColorUnit.h"
#include "DeviceClassUnit.h"
#include "MyStrUnit.h"
#include "TextCodecUnit.h"

#include <array>
#include <unordered_map>

namespace InventoryTextUnit {

namespace {

// The keys a section is read for; a slot keeps the first value of each.
constexpr int MaxSlotKeys = 6;
using TKeyNames = std::array<QLatin1StringView, MaxSlotKeys>;

constexpr TKeyNames g_generalKeys = {
    QLatin1StringView("UserName"),    QLatin1StringView("HostName"),
    QLatin1StringView("IPAddresses"), QLatin1StringView("MACAddresses"),
    QLatin1StringView("WindowsName"), QLatin1StringView("WindowsSP")};
enum { GenUserName, GenHostName, GenIPAddresses, GenMACAddresses, GenWindowsName, GenWindowsSP };

constexpr TKeyNames g_hwKeys = {QLatin1StringView("Class"), QLatin1StringView("Name")};
enum { HwClass, HwName };

constexpr TKeyNames g_driveKeys = {
    QLatin1StringView("Drive"), QLatin1StringView("Type"),       QLatin1StringView("Size"),
    QLatin1StringView("Free"),  QLatin1StringView("Compressed"), QLatin1StringView("FileSystem")};
enum { DrvDrive, DrvType, DrvSize, DrvFree, DrvCompressed, DrvFileSystem };

constexpr TKeyNames g_swKeys = {QLatin1StringView("Name"), QLatin1StringView("Version"),
                                QLatin1StringView("Developer"), QLatin1StringView("HomePage")};
enum { SwName, SwVersion, SwDeveloper, SwHomePage };

constexpr TKeyNames g_displayKeys = {QLatin1StringView("Width"), QLatin1StringView("Height"),
                                     QLatin1StringView("BitsPerPixel"),
                                     QLatin1StringView("Frequency")};
enum { DispWidth, DispHeight, DispBitsPerPixel, DispFrequency };

constexpr TKeyNames g_processorKeys = {QLatin1StringView("Name"), QLatin1StringView("Serial"),
                                       QLatin1StringView("Speed"), QLatin1StringView("Count")};
enum { ProcName, ProcSerial, ProcSpeed, ProcCount };

struct TSlot {
    std::array<QString, MaxSlotKeys> Values;
    quint8 Found = 0;
};

// Numbered sections by number; the first section of a number counts.
using TNumbered = std::unordered_map<int, TSlot>;

bool sameText(QStringView a, QLatin1StringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A settings integer (decimal or "$" hexadecimal, 32-bit); 0 when not one.
qint32 toInt(const QString &text)
{
    int n = 0;
    return TryStrToInt(text, n) ? n : 0;
}

// Byte counts are decimal; a negative number, an overflow or anything else
// is not a count and reads as 0, so that what is read is always written back
// the same way.
quint64 toCount(const QString &text)
{
    bool ok = false;
    const quint64 n = text.toULongLong(&ok, 10);
    return ok ? n : 0;
}

// "HW12" -> 12 for the prefix "HW" (ignoring case), as the name "HW" + k in
// decimal is looked up; -1 for any other name. Numbers of ten digits and
// more are never reached: that many sections exceed MaxItems first.
int sectionNumber(QStringView name, QLatin1StringView prefix)
{
    const qsizetype digits = name.size() - prefix.size();
    if (digits < 1 || digits > 9 || !sameText(name.first(prefix.size()), prefix))
        return -1;
    const QStringView number = name.sliced(prefix.size());
    if (number.size() > 1 && number[0] == QLatin1Char('0'))
        return -1;
    int k = 0;
    for (QChar c : number) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return -1;
        k = k * 10 + (c.unicode() - '0');
    }
    return k;
}

TParseResult failure(TParseError error)
{
    TParseResult r;
    r.Error = error;
    switch (error) {
    case TParseError::TooLong:
        r.ErrorText = QStringLiteral("The inventory text is longer than 16 MiB.");
        break;
    case TParseError::NoHostName:
        r.ErrorText = QStringLiteral("The inventory text names no computer: its [General] section "
                                     "has no HostName.");
        break;
    case TParseError::TooManyItems:
        r.ErrorText = QStringLiteral("The inventory text lists more than %1 devices, drives, "
                                     "programs or additional values of one kind.")
                          .arg(MaxItems);
        break;
    case TParseError::None:
        break;
    }
    return r;
}

class TReader {
public:
    TParseResult Read(QStringView text)
    {
        qsizetype pos = 0;
        const qsizetype n = text.size();
        while (pos < n && error_ == TParseError::None) {
            qsizetype end = pos;
            while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
                ++end;
            line(text.sliced(pos, end - pos));
            pos = end + 1;
            if (end + 1 < n && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
                ++pos;
        }
        if (error_ != TParseError::None)
            return failure(error_);
        return build();
    }

private:
    enum class TTarget { None, Ignored, Slot, Additional };

    void line(QStringView raw)
    {
        if (raw.isEmpty())
            return;
        // Only a blank marks an indented line; a tab does not.
        const bool indented = raw[0] == QLatin1Char(' ');
        const QStringView text = TrimCtl(raw);
        if (text.size() < 2)
            return;

        if (text.front() == QLatin1Char('[') && text.back() == QLatin1Char(']')) {
            const QStringView name = TrimCtl(text.sliced(1, text.size() - 2));
            if (name.isEmpty())
                return;
            if (!indented)
                openSection(name);
            else if (target_ != TTarget::None)
                target_ = TTarget::Ignored; // a sub-section: its keys are not the section's
            return;
        }

        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0 || target_ == TTarget::None || target_ == TTarget::Ignored)
            return;
        const QStringView key = TrimCtl(text.first(eq));
        if (key.isEmpty())
            return;
        const QStringView value = text.sliced(eq + 1);

        if (target_ == TTarget::Additional) {
            if (additionalNames_.size() >= MaxItems) {
                error_ = TParseError::TooManyItems;
                return;
            }
            additionalNames_.append(key.toString());
            additionalValues_.append(value.toString());
            return;
        }
        for (int i = 0; i < MaxSlotKeys && !(*keys_)[size_t(i)].isEmpty(); ++i) {
            if (sameText(key, (*keys_)[size_t(i)])) {
                if (!(slot_->Found & (1u << i))) {
                    slot_->Values[size_t(i)] = value.toString();
                    slot_->Found |= quint8(1u << i);
                }
                return;
            }
        }
    }

    void openSection(QStringView name)
    {
        target_ = TTarget::Ignored;
        if (sameText(name, QLatin1StringView("General")))
            openSingle(hasGeneral_, general_, g_generalKeys);
        else if (sameText(name, QLatin1StringView("DisplaySettings")))
            openSingle(hasDisplay_, display_, g_displayKeys);
        else if (sameText(name, QLatin1StringView("Processor")))
            openSingle(hasProcessor_, processor_, g_processorKeys);
        else if (sameText(name, QLatin1StringView("Additional"))) {
            if (!hasAdditional_) {
                hasAdditional_ = true;
                target_ = TTarget::Additional;
            }
        } else if (int k = sectionNumber(name, QLatin1StringView("HW")); k >= 0)
            openNumbered(hw_, k, g_hwKeys);
        else if (int k = sectionNumber(name, QLatin1StringView("Drive")); k >= 0)
            openNumbered(drives_, k, g_driveKeys);
        else if (int k = sectionNumber(name, QLatin1StringView("SW")); k >= 0)
            openNumbered(software_, k, g_swKeys);
    }

    void openSingle(bool &seen, TSlot &slot, const TKeyNames &keys)
    {
        if (seen)
            return;
        seen = true;
        useSlot(slot, keys);
    }

    void openNumbered(TNumbered &sections, int k, const TKeyNames &keys)
    {
        if (sections.count(k))
            return;
        if (sections.size() >= size_t(MaxItems)) {
            error_ = TParseError::TooManyItems;
            return;
        }
        // Elements of an unordered map stay where they are as it grows.
        useSlot(sections[k], keys);
    }

    void useSlot(TSlot &slot, const TKeyNames &keys)
    {
        slot_ = &slot;
        keys_ = &keys;
        target_ = TTarget::Slot;
    }

    TParseResult build()
    {
        if (!hasGeneral_ || general_.Values[GenHostName].isEmpty())
            return failure(TParseError::NoHostName);
        auto inv = std::make_unique<TInventory>();
        inv->UserName = general_.Values[GenUserName];
        inv->HostName = general_.Values[GenHostName];
        inv->IPAddresses = general_.Values[GenIPAddresses];
        inv->MACAddresses = general_.Values[GenMACAddresses];
        inv->WindowsName = general_.Values[GenWindowsName];
        inv->WindowsSP = general_.Values[GenWindowsSP];

        for (int k = 0;; ++k) {
            const auto at = hw_.find(k);
            if (at == hw_.end())
                break;
            const TSlot &s = at->second;
            TDeviceClass *deviceClass = DeviceClassUnit::FindDeviceClass(s.Values[HwClass]);
            if (!deviceClass || s.Values[HwName].isEmpty())
                continue;
            inv->GetDevicesOfClass(deviceClass, true)->Devices.append(s.Values[HwName]);
        }

        for (int i = 0;; ++i) {
            const auto at = drives_.find(i);
            if (at == drives_.end())
                break;
            const TSlot &s = at->second;
            const qint32 type = InventoryRecordUnit::GetDriveTypeByName(s.Values[DrvType]);
            if (s.Values[DrvDrive].size() != 1 || type == 0)
                continue;
            TDriveRecord d;
            d.Letter = s.Values[DrvDrive].at(0);
            d.DriveType = type;
            d.Size = toCount(s.Values[DrvSize]);
            d.Free = toCount(s.Values[DrvFree]);
            d.Compressed = s.Values[DrvCompressed] == QLatin1String("1");
            d.FileSystem = s.Values[DrvFileSystem];
            inv->Drives.push_back(d);
        }

        for (int i = 0;; ++i) {
            const auto at = software_.find(i);
            if (at == software_.end())
                break;
            const TSlot &s = at->second;
            if (s.Values[SwName].isEmpty())
                continue;
            inv->Software.push_back({s.Values[SwName], s.Values[SwVersion], s.Values[SwDeveloper],
                                     s.Values[SwHomePage]});
        }

        inv->AdditionalNames = additionalNames_;
        inv->AdditionalValues = additionalValues_;

        inv->HasDisplaySettings = hasDisplay_;
        if (hasDisplay_) {
            inv->Width = toInt(display_.Values[DispWidth]);
            inv->Height = toInt(display_.Values[DispHeight]);
            inv->BitsPerPixel = toInt(display_.Values[DispBitsPerPixel]);
            inv->Frequency = toInt(display_.Values[DispFrequency]);
        }

        inv->HasProcessor = hasProcessor_;
        if (hasProcessor_) {
            inv->Name = processor_.Values[ProcName];
            inv->Serial = processor_.Values[ProcSerial];
            inv->Speed = toInt(processor_.Values[ProcSpeed]);
            inv->Count = toInt(processor_.Values[ProcCount]);
            inv->ShowName = !inv->Name.isEmpty();
            inv->ShowSerial = !inv->Serial.isEmpty();
            inv->ShowSpeed = inv->Speed != 0;
        }

        TParseResult r;
        r.Inventory = std::move(inv);
        return r;
    }

    TParseError error_ = TParseError::None;
    TTarget target_ = TTarget::None;
    TSlot *slot_ = nullptr;
    const TKeyNames *keys_ = nullptr;

    bool hasGeneral_ = false;
    bool hasDisplay_ = false;
    bool hasProcessor_ = false;
    bool hasAdditional_ = false;
    TSlot general_;
    TSlot display_;
    TSlot processor_;
    TNumbered hw_;
    TNumbered drives_;
    TNumbered software_;
    QStringList additionalNames_;
    QStringList additionalValues_;
};

} // namespace

TParseResult ParseInventoryText(QStringView text)
{
    if (text.size() > MaxTextSize)
        return failure(TParseError::TooLong);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);
    return TReader().Read(text);
}

TParseResult ParseInventoryText(const QByteArray &bytes)
{
    if (bytes.size() > MaxTextSize)
        return failure(TParseError::TooLong);
    const qsizetype nul = bytes.indexOf('\0');
    // Decoded text has no more characters than the bytes it came from.
    return ParseInventoryText(TextCodecUnit::DecodeText(nul >= 0 ? bytes.left(nul) : bytes));
}

} // namespace InventoryTextUnit
