#include "InventoryTextUnit.h"

#include "ColorUnit.h"
#include "DeviceClassUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "TextCodecUnit.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

namespace InventoryTextUnit {

namespace {

// The keys a section is read for; a slot keeps the first value of each.
constexpr int MaxSlotKeys = 6;
using TKeyNames = std::array<QStringView, MaxSlotKeys>;

constexpr TKeyNames g_generalKeys = {
    QStringView(u"UserName"),    QStringView(u"HostName"),
    QStringView(u"IPAddresses"), QStringView(u"MACAddresses"),
    QStringView(u"WindowsName"), QStringView(u"WindowsSP")};
enum { GenUserName, GenHostName, GenIPAddresses, GenMACAddresses, GenWindowsName, GenWindowsSP };

constexpr TKeyNames g_hwKeys = {QStringView(u"Class"), QStringView(u"Name")};
enum { HwClass, HwName };

constexpr TKeyNames g_driveKeys = {
    QStringView(u"Drive"), QStringView(u"Type"),       QStringView(u"Size"),
    QStringView(u"Free"),  QStringView(u"Compressed"), QStringView(u"FileSystem")};
enum { DrvDrive, DrvType, DrvSize, DrvFree, DrvCompressed, DrvFileSystem };

constexpr TKeyNames g_swKeys = {QStringView(u"Name"), QStringView(u"Version"),
                                QStringView(u"Developer"), QStringView(u"HomePage")};
enum { SwName, SwVersion, SwDeveloper, SwHomePage };

constexpr TKeyNames g_displayKeys = {QStringView(u"Width"), QStringView(u"Height"),
                                     QStringView(u"BitsPerPixel"),
                                     QStringView(u"Frequency")};
enum { DispWidth, DispHeight, DispBitsPerPixel, DispFrequency };

constexpr TKeyNames g_processorKeys = {QStringView(u"Name"), QStringView(u"Serial"),
                                       QStringView(u"Speed"), QStringView(u"Count")};
enum { ProcName, ProcSerial, ProcSpeed, ProcCount };

// Values point into the text, which outlives the reader: only what is kept
// becomes a string of its own.
struct TSlot {
    std::array<QStringView, MaxSlotKeys> Values;
    quint8 Found = 0;
};

// Numbered sections by number; the first section of a number counts. Only
// numbers below MaxItems can be read, as the numbers read run from 0 without
// a gap; the others are only counted.
class TNumbered {
public:
    // The slot of a number not seen before; nullptr for a number seen
    // before, or one that is never read. tooMany is set, and nothing is
    // added, when the section would be one more than MaxItems.
    TSlot *Open(int k, bool &tooMany)
    {
        if (k < MaxItems) {
            if (size_t(k) < index_.size() && index_[size_t(k)] != 0)
                return nullptr;
        } else if (others_.count(k)) {
            return nullptr;
        }
        if (count_ + others_.size() >= size_t(MaxItems)) {
            tooMany = true;
            return nullptr;
        }
        if (k >= MaxItems) {
            others_.insert(k);
            return nullptr;
        }
        if (size_t(k) >= index_.size())
            index_.resize(size_t(k) + 1, 0);
        if (count_ % kBlock == 0)
            blocks_.push_back(std::make_unique<TSlot[]>(kBlock));
        index_[size_t(k)] = int(++count_);
        return slot(count_ - 1);
    }

    // How many numbers below MaxItems were seen.
    size_t Count() const { return count_; }

    // nullptr when there was no section of that number.
    const TSlot *Find(int k) const
    {
        if (size_t(k) >= index_.size() || index_[size_t(k)] == 0)
            return nullptr;
        return slot(size_t(index_[size_t(k)] - 1));
    }

private:
    // Slots are made in blocks that stay where they are: a text lists
    // hundreds of programs, and growing one array would copy them again
    // and again.
    static constexpr size_t kBlock = 64;

    TSlot *slot(size_t i) const { return &blocks_[i / kBlock][i % kBlock]; }

    // Slot number plus 1 by section number, 0 when not seen.
    std::vector<int> index_;
    std::vector<std::unique_ptr<TSlot[]>> blocks_;
    size_t count_ = 0;
    std::unordered_set<int> others_;
};

// A settings integer (decimal or "$" hexadecimal, 32-bit); 0 when not one.
qint32 toInt(QStringView text)
{
    int n = 0;
    return TryStrToInt(text.toString(), n) ? n : 0;
}

// Byte counts are decimal; a negative number, an overflow or anything else
// is not a count and reads as 0, so that what is read is always written back
// the same way.
quint64 toCount(QStringView text)
{
    bool ok = false;
    const quint64 n = text.toULongLong(&ok, 10);
    return ok ? n : 0;
}

// "HW12" -> 12 for the prefix "HW" (ignoring case), as the name "HW" + k in
// decimal is looked up; -1 for any other name. Numbers of ten digits and
// more are never reached: that many sections exceed MaxItems first.
int sectionNumber(QStringView name, QStringView prefix)
{
    const qsizetype digits = name.size() - prefix.size();
    if (digits < 1 || digits > 9 || !SameIniName(name.first(prefix.size()), prefix))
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
    explicit TReader(const TDeviceClassIndex *classes) : classes_(classes) {}

    TParseResult Read(QStringView text)
    {
        TIniLineReader lines(text);
        TIniLine l;
        // Outside the sections read only the next section header matters.
        while (error_ == TParseError::None &&
               (target_ == TTarget::None || target_ == TTarget::Ignored ? lines.NextSection(l) : lines.Next(l)))
            line(l);
        if (error_ != TParseError::None)
            return failure(error_);
        return build();
    }

private:
    enum class TTarget { None, Ignored, Slot, Additional };

    void line(const TIniLine &l)
    {
        switch (l.Kind) {
        case TIniLine::TKind::Section:
            openSection(l.Name);
            return;
        case TIniLine::TKind::SubSection:
            if (target_ != TTarget::None)
                target_ = TTarget::Ignored; // its keys are not the section's
            return;
        case TIniLine::TKind::Entry:
            break;
        }
        if (target_ == TTarget::None || target_ == TTarget::Ignored)
            return;
        if (target_ == TTarget::Additional) {
            if (additionalNames_.size() >= MaxItems) {
                error_ = TParseError::TooManyItems;
                return;
            }
            additionalNames_.append(l.Name.toString());
            additionalValues_.append(l.Value.toString());
            return;
        }
        for (int i = 0; i < MaxSlotKeys && !(*keys_)[size_t(i)].isEmpty(); ++i) {
            if (SameIniName(l.Name, (*keys_)[size_t(i)])) {
                if (!(slot_->Found & (1u << i))) {
                    slot_->Values[size_t(i)] = l.Value;
                    slot_->Found |= quint8(1u << i);
                }
                return;
            }
        }
    }

    void openSection(QStringView name)
    {
        target_ = TTarget::Ignored;
        if (SameIniName(name, u"General"))
            openSingle(hasGeneral_, general_, g_generalKeys);
        else if (SameIniName(name, u"DisplaySettings"))
            openSingle(hasDisplay_, display_, g_displayKeys);
        else if (SameIniName(name, u"Processor"))
            openSingle(hasProcessor_, processor_, g_processorKeys);
        else if (SameIniName(name, u"Additional")) {
            if (!hasAdditional_) {
                hasAdditional_ = true;
                target_ = TTarget::Additional;
            }
        } else if (int k = sectionNumber(name, u"HW"); k >= 0)
            openNumbered(hw_, k, g_hwKeys);
        else if (int k = sectionNumber(name, u"Drive"); k >= 0)
            openNumbered(drives_, k, g_driveKeys);
        else if (int k = sectionNumber(name, u"SW"); k >= 0)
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
        bool tooMany = false;
        if (TSlot *slot = sections.Open(k, tooMany))
            useSlot(*slot, keys);
        else if (tooMany)
            error_ = TParseError::TooManyItems;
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
        inv->UserName = general_.Values[GenUserName].toString();
        inv->HostName = general_.Values[GenHostName].toString();
        inv->IPAddresses = general_.Values[GenIPAddresses].toString();
        inv->MACAddresses = general_.Values[GenMACAddresses].toString();
        inv->WindowsName = general_.Values[GenWindowsName].toString();
        inv->WindowsSP = general_.Values[GenWindowsSP].toString();

        // Texts name a few classes for many devices: each name is looked up once.
        QHash<QStringView, TDeviceClass *> classes;
        for (int k = 0; const TSlot *s = hw_.Find(k); ++k) {
            if (s->Values[HwName].isEmpty())
                continue;
            auto known = classes.constFind(s->Values[HwClass]);
            if (known == classes.cend()) {
                const QString name = s->Values[HwClass].toString();
                known = classes.insert(s->Values[HwClass], classes_ ? classes_->Find(name)
                                                                    : DeviceClassUnit::FindDeviceClass(name));
            }
            if (*known)
                inv->GetDevicesOfClass(*known, true)->Devices.append(s->Values[HwName].toString());
        }

        for (int i = 0; const TSlot *s = drives_.Find(i); ++i) {
            const qint32 type = InventoryRecordUnit::GetDriveTypeByName(s->Values[DrvType].toString());
            if (s->Values[DrvDrive].size() != 1 || type == 0)
                continue;
            TDriveRecord d;
            d.Letter = s->Values[DrvDrive].at(0);
            d.DriveType = type;
            d.Size = toCount(s->Values[DrvSize]);
            d.Free = toCount(s->Values[DrvFree]);
            d.Compressed = s->Values[DrvCompressed] == u"1";
            d.FileSystem = s->Values[DrvFileSystem].toString();
            inv->Drives.push_back(d);
        }

        inv->Software.reserve(software_.Count());
        for (int i = 0; const TSlot *s = software_.Find(i); ++i) {
            if (s->Values[SwName].isEmpty())
                continue;
            inv->Software.push_back({s->Values[SwName].toString(), s->Values[SwVersion].toString(),
                                     s->Values[SwDeveloper].toString(), s->Values[SwHomePage].toString()});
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
            inv->Name = processor_.Values[ProcName].toString();
            inv->Serial = processor_.Values[ProcSerial].toString();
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

    const TDeviceClassIndex *classes_;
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

TParseResult ParseInventoryText(QStringView text, const TDeviceClassIndex *classes)
{
    if (text.size() > MaxTextSize)
        return failure(TParseError::TooLong);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);
    return TReader(classes).Read(text);
}

namespace {

// Whether the first [General] of the text carries the mark of this
// program's sender (TInventory::SaveToSentText) with its version or a later
// one. [General] comes first in every text a sender writes.
bool isSentText(QStringView text)
{
    TIniLineReader lines(text);
    TIniLine l;
    while (lines.NextSection(l)) {
        if (l.Kind == TIniLine::TKind::Section && SameIniName(l.Name, u"General"))
            break;
    }
    if (l.Kind != TIniLine::TKind::Section || !SameIniName(l.Name, u"General"))
        return false;
    while (lines.Next(l) && l.Kind != TIniLine::TKind::Section) {
        if (l.Kind == TIniLine::TKind::SubSection)
            return false;
        if (SameIniName(l.Name, QStringView(SentTextVersionKey)))
            return toInt(l.Value) >= SentTextVersion;
    }
    return false;
}

// Whether the text's last line, ended by LF or CR LF, is the end section's
// header, not indented.
bool endsWithEndSection(QStringView text)
{
    // The sender ends the line with CR LF: a lone CR may be its cut half.
    if (text.isEmpty() || text.back() != u'\n')
        return false;
    qsizetype end = text.size() - 1;
    if (end > 0 && text[end - 1] == u'\r')
        --end;
    qsizetype start = end;
    while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
        --start;
    const QStringView line = text.sliced(start, end - start);
    const QStringView name(SentTextEndSection);
    return line.size() == name.size() + 2 && line.front() == u'[' && line.back() == u']'
           && SameIniName(line.sliced(1, name.size()), name);
}

} // namespace

bool IsWholeText(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);
    if (text.isEmpty() || (text.back() != u'\n' && text.back() != u'\r'))
        return false;
    // This program's sender ends its text with a mark: without it the text
    // was cut, wherever that was.
    if (isSentText(text))
        return endsWithEndSection(text);
    // From the end back to the last section header, the keys seen after it.
    QStringView header;
    bool found = false;
    QVarLengthArray<QStringView, 8> keys;
    qsizetype end = text.size();
    while (end > 0 && !found) {
        qsizetype start = end;
        while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
            --start;
        const QStringView line = text.sliced(start, end - start).trimmed();
        end = start > 0 ? start - 1 : 0;
        if (line.isEmpty())
            continue;
        // An indented header opens a sub-section: its keys are not the
        // section's, and the section is read on.
        if (line.front() == u'[' && line.back() == u']') {
            if (text[start].isSpace()) {
                keys.clear();
                continue;
            }
            header = line.sliced(1, line.size() - 2).trimmed();
            found = true;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            keys.append(line.first(eq).trimmed());
    }
    if (!found)
        return false;
    const auto has = [&keys](QStringView key) {
        return std::any_of(keys.begin(), keys.end(), [key](QStringView k) { return SameIniName(k, key); });
    };
    if (SameIniName(header, u"General"))
        return has(u"WindowsSP");
    if (SameIniName(header, u"DisplaySettings"))
        return has(u"Frequency");
    if (SameIniName(header, u"Processor"))
        return has(u"Count");
    if (sectionNumber(header, u"HW") >= 0 || sectionNumber(header, u"SW") >= 0)
        return has(u"Name");
    if (sectionNumber(header, u"Drive") >= 0)
        return has(u"Type");
    return true;
}

TParseResult ParseStoreText(QStringView text)
{
    if (text.size() > MaxTextSize)
        return failure(TParseError::TooLong);
    return TReader(nullptr).Read(text);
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
