/*
 * Carries out numbered requests from outside clients on device types (codes 1..22), maps (23..31)
 * and devices (60..97). ProcessAPIRequest reads a zero-terminated request from a shared block
 * named after the client, Execute sends it by code range to ExecuteType, ExecuteMap or
 * ExecuteDevice, and any reply is written back into the same block. Fields are separated by line
 * feeds, numbers are plain ASCII digits and flags are only "0" or "1". Device and map changes mark
 * their map through Modified, and the window takes them up only when a client sends kApply.
 * Deleting is refused while ModalCheck reports a modal window.
 */
#include "APIUnit.h"

#include "DebugUnit.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "MainWindowHooks.h"
#include "MapIndexUnit.h"
#include "MapsUnit.h"
#include "SharedBlock.h"
#include "TextCodecUnit.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// An unset hook counts as no modal window being open.
bool ModalOpen()
{
    return APIUnit::ModalCheck && APIUnit::ModalCheck();
}

// Optional "-" and ASCII digits within 32 bits, nothing else: no blanks,
// no "+", no other digits, so that a request means one thing only.
std::optional<int> ParseNumber(const QString &text)
{
    // An empty text or a lone "-" is refused.
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // The loop allows one more than the int maximum, so that "-2147483648" passes. Longer
        // digit strings stop here before qint64 could overflow.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // "2147483648" gets through the loop but fails here because it is positive, while
    // "-2147483648" becomes INT_MIN and is accepted.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

std::optional<int> ParseNonNegative(const QString &text)
{
    const auto n = ParseNumber(text);
    // Used where a field is an ID, a map number or a device number; negative numbers are refused.
    return n && *n >= 0 ? n : std::nullopt;
}

std::optional<bool> ParseFlag(const QString &text)
{
    if (text == QLatin1String("0"))
        return false;
    if (text == QLatin1String("1"))
        return true;
    return std::nullopt;
}

// The first count - 1 fields up to a line feed each, then the rest (line
// feeds included) as the last field; nothing when there are too few.
std::optional<QStringList> SplitFields(const QString &text, int count)
{
    QStringList fields;
    qsizetype from = 0;
    // Example: "3\n5\nhello\nworld" with a count of 3 gives "3", "5" and "hello\nworld". A count
    // of 1 returns the whole text.
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), from);
        if (lf < 0)
            return std::nullopt;
        fields << text.mid(from, lf - from);
        from = lf + 1;
    }
    fields << text.mid(from);
    return fields;
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString Number(qint64 value)
{
    return QString::number(value);
}

// What a request names, once its leading fields were found.
struct TTarget {
    // Each target fills only the pointers its form names; the others stay null.
    TGroup *Group = nullptr;
    TMap *Map = nullptr;
    TDevice *Device = nullptr;
    // The field after the type or the device; empty for the bare forms.
    QString Rest;
};

// "group ID": the type must exist.
std::optional<TTarget> TypeTarget(const QString &text)
{
    // A negative ID still parses; whether it names a type is up to Find.
    const auto id = ParseNumber(text);
    TGroup *group = id ? GroupUnit::Groups().Find(*id) : nullptr;
    if (!group)
        return std::nullopt;
    return TTarget{group, nullptr, nullptr, {}};
}

// "group ID, LF, text": the ID is not negative and the type exists.
std::optional<TTarget> TypeTextTarget(const QString &text)
{
    const auto fields = SplitFields(text, 2);
    if (!fields)
        return std::nullopt;
    // Unlike TypeTarget, a negative ID is refused here.
    const auto id = ParseNonNegative(fields->at(0));
    TGroup *group = id ? GroupUnit::Groups().Find(*id) : nullptr;
    if (!group)
        return std::nullopt;
    return TTarget{group, nullptr, nullptr, fields->at(1)};
}

// "map sequence number": the map is open.
std::optional<TTarget> MapTarget(const QString &text)
{
    const auto seqNo = ParseNumber(text);
    // The map is looked up by its sequence number, not by its place in the list.
    TMap *map = seqNo ? MapsUnit::Maps().Find(*seqNo) : nullptr;
    if (!map)
        return std::nullopt;
    return TTarget{nullptr, map, nullptr, {}};
}

// "map, LF, device" and, with a text, "map, LF, device, LF, text": both
// numbers not negative, the map open and the device on it.
std::optional<TTarget> DeviceTarget(const QString &text, bool withText)
{
    const auto fields = SplitFields(text, withText ? 3 : 2);
    if (!fields)
        return std::nullopt;
    const auto seqNo = ParseNonNegative(fields->at(0));
    const auto id = ParseNonNegative(fields->at(1));
    if (!seqNo || !id)
        return std::nullopt;
    TMap *map = MapsUnit::Maps().Find(*seqNo);
    // The device is searched only on the map the first field names.
    TDevice *device = map ? map->Devices.FindByID(*id) : nullptr;
    if (!device)
        return std::nullopt;
    return TTarget{nullptr, map, device, withText ? fields->at(2) : QString()};
}

void Modified(TMap &map)
{
    // Apply later consumes this flag and calls OnChanged once for each marked map.
    map.ChangedByAPI = true;
    // A device may have moved or gained address markers.
    MapIndex::Touch();
}

// Every device takes its type again: types were added, changed or removed.
void RelinkAllDevices()
{
    // Used after a type is deleted, so that every device on every open map links its type again.
    for (TMap *map : MapsUnit::Maps()) {
        for (TDevice *device : map->Devices)
            device->LinkGroup();
    }
}

void GroupOrDeviceChanged()
{
    // Without a main window the notice is skipped.
    if (IMainWindow *window = MapHooks::MainWindow())
        window->OnGroupOrDeviceChanged();
}

// ------------------------------------------------------------ device types

using TGroupText = QString TGroup::*;
using TGroupFlag = bool TGroup::*;

// A text property of a device type, with the code that reads it ("ID") and the code that writes it
// ("ID\ntext").
struct TGroupTextField {
    int Read;
    int Write;
    TGroupText Field;
    // The setter that also drops the loaded picture; none: plain assignment.
    void (TGroup::*Set)(const QString &);
};

const TGroupTextField kGroupTexts[] = {
    {2, 1, &TGroup::Name, nullptr},
    {4, 3, &TGroup::PingImage, &TGroup::SetPingImageFileName},
    {6, 5, &TGroup::MainImage, &TGroup::SetMainImageFileName},
};

struct TGroupFlagField {
    int Read;
    int Write;
    TGroupFlag Field;
};

// The same read and write pairs for flags; a write takes only "0" or "1".
const TGroupFlagField kGroupFlags[] = {
    {12, 11, &TGroup::Right},
    {14, 13, &TGroup::MapFile},
    {16, 15, &TGroup::Scan},
    {18, 17, &TGroup::ShowHints},
};

// Requests 1..22 on device types; nullopt when the code is not one of them.
std::optional<bool> ExecuteType(int code, const QString &text, QString *answer, bool *answered)
{
    TGroups &groups = GroupUnit::Groups();
    // Every answer also returns true; a plain false means the request was refused.
    auto reply = [&](const QString &value) {
        *answer = value;
        *answered = true;
        return true;
    };
    for (const TGroupTextField &f : kGroupTexts) {
        if (code == f.Read) {
            const auto t = TypeTarget(text);
            return t ? reply(t->Group->*f.Field) : false;
        }
        if (code == f.Write) {
            const auto t = TypeTextTarget(text);
            if (!t)
                return false;
            // Images go through their setter; the name is assigned directly.
            if (f.Set)
                (t->Group->*f.Set)(t->Rest);
            else
                t->Group->*f.Field = t->Rest;
            return true;
        }
    }
    for (const TGroupFlagField &f : kGroupFlags) {
        if (code == f.Read) {
            const auto t = TypeTarget(text);
            return t ? reply(Flag(t->Group->*f.Field)) : false;
        }
        if (code == f.Write) {
            const auto t = TypeTextTarget(text);
            const auto flag = t ? ParseFlag(t->Rest) : std::nullopt;
            if (!flag)
                return false;
            t->Group->*f.Field = *flag;
            return true;
        }
    }
    switch (code) {
    case 7: {
        // The poll mode is one byte: a larger number is refused rather than cut.
        const auto t = TypeTextTarget(text);
        const auto mode = t ? ParseNonNegative(t->Rest) : std::nullopt;
        if (!mode || *mode > 255)
            return false;
        t->Group->PollMode = quint8(*mode);
        return true;
    }
    case 8: {
        const auto t = TypeTarget(text);
        return t ? reply(Number(t->Group->PollMode)) : false;
    }
    case 9: {
        const auto t = TypeTextTarget(text);
        if (!t)
            return false;
        // A named plugin is looked up through the registered finder. An empty name, or no finder,
        // clears the type's plugin.
        const TFindPluginFunc &find = GroupUnit::FindPlugin();
        t->Group->SetPlugin(find && !t->Rest.isEmpty() ? find(t->Rest) : nullptr);
        return true;
    }
    case 10: {
        const auto t = TypeTarget(text);
        // A type without a plugin answers with an empty text.
        return t ? reply(t->Group->Plugin ? t->Group->Plugin->PluginFileName() : QString()) : false;
    }
    case 19:
        return reply(Number(groups.Count()));
    case 20: {
        const auto index = ParseNumber(text);
        // The request gives a place in the list (0-based), and the answer is the type's ID there.
        TGroup *group = index ? groups.Get(*index) : nullptr;
        return group ? reply(Number(group->ID)) : false;
    }
    case 21: {
        auto group = std::make_unique<TGroup>();
        group->ID = groups.NewGroupID();
        // The ID is kept before the move, since group is empty afterwards.
        const int id = group->ID;
        groups.Add(std::move(group));
        // A spent counter hands out the smallest free ID, which may lie
        // anywhere in the list.
        groups.Sort();
        return reply(Number(id));
    }
    case 22: {
        const auto t = TypeTarget(text);
        if (!t || ModalOpen())
            return false;
        // The type is deleted by its place in the list; devices are then relinked and the window
        // is told.
        groups.Delete(groups.IndexOf(t->Group));
        RelinkAllDevices();
        GroupOrDeviceChanged();
        return true;
    }
    default:
        return std::nullopt;
    }
}

// ------------------------------------------------------------------- maps

void Apply()
{
    // Sub-map links, captions and types of every device, then the states
    // derived from bindings, before the window draws them.
    MapsUnit::UpdateMaps();
    for (TMap *map : MapsUnit::Maps())
        map->Devices.UpdateBindedStates(false);
    MapHooks::LinkNotifications();
    GroupOrDeviceChanged();
    // Only maps that Modified marked are told of the change. Their flag is cleared so that the
    // next Apply does not repeat it.
    for (TMap *map : MapsUnit::Maps()) {
        if (!map->ChangedByAPI)
            continue;
        map->OnChanged();
        map->ChangedByAPI = false;
    }
}

// Requests 23..31 on maps; nullopt when the code is not one of them.
std::optional<bool> ExecuteMap(int code, const QString &text, QString *answer, bool *answered)
{
    TMaps &maps = MapsUnit::Maps();
    auto reply = [&](const QString &value) {
        *answer = value;
        *answered = true;
        return true;
    };
    switch (code) {
    case APIUnit::kApply:
        Apply();
        return true;
    case 24: {
        // No current map refuses the request.
        const TMap *map = MapsUnit::CurrentMap();
        return map ? reply(Number(map->SeqNo)) : false;
    }
    case 25: {
        // "map\nindex": the answer is the ID of the device at that place on the map.
        const auto fields = SplitFields(text, 2);
        const auto t = fields ? MapTarget(fields->at(0)) : std::nullopt;
        const auto index = t ? ParseNumber(fields->at(1)) : std::nullopt;
        const TDevice *device = index ? t->Map->Devices.Get(*index) : nullptr;
        return device ? reply(Number(device->ID)) : false;
    }
    case 26: {
        const auto t = MapTarget(text);
        return t ? reply(t->Map->FileName) : false;
    }
    case 27: {
        const auto t = MapTarget(text);
        return t ? reply(Number(t->Map->Devices.Count())) : false;
    }
    case 28: {
        const auto t = MapTarget(text);
        if (!t)
            return false;
        // A new device receives the map's next free ID. Sorting follows, and the new ID is the
        // answer.
        auto fresh = std::make_unique<TDevice>();
        fresh->ID = t->Map->Devices.NewID();
        TDevice *device = t->Map->Devices.Add(std::move(fresh));
        t->Map->Devices.Sort();
        device->Update();
        Modified(*t->Map);
        return reply(Number(device->ID));
    }
    case 29: {
        const auto t = DeviceTarget(text, false);
        // Deleting a device is refused while a modal window is open.
        if (!t || ModalOpen())
            return false;
        MapsUnit::DeleteDevice(*t->Map, t->Device);
        GroupOrDeviceChanged();
        Modified(*t->Map);
        return true;
    }
    case 30: {
        const auto index = ParseNumber(text);
        // A place in the list of open maps is turned into that map's sequence number.
        const TMap *map = index ? maps.Get(*index) : nullptr;
        return map ? reply(Number(map->SeqNo)) : false;
    }
    case 31:
        return reply(Number(maps.Count()));
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- devices

using TDeviceText = QString TDevice::*;

// What a text write needs afterwards: a new name relinks the device's type, and a new map file
// updates all maps.
enum class TAfterText { None, LinkGroup, UpdateMaps };

struct TDeviceTextField {
    int Read; // 0: no request reads it
    int Write;
    TDeviceText Field;
    TAfterText After;
};

const TDeviceTextField kDeviceTexts[] = {
    {62, 63, &TDevice::Name, TAfterText::LinkGroup},
    {64, 65, &TDevice::Hint, TAfterText::None},
    {66, 67, &TDevice::Image, TAfterText::None},
    {68, 69, &TDevice::MapFile, TAfterText::UpdateMaps},
    {70, 71, &TDevice::Address, TAfterText::None},
    {74, 75, &TDevice::UserName, TAfterText::None},
    {76, 77, &TDevice::Params, TAfterText::None},
};

// Four lines: alive, X, Y and the address, the same order in which code 92 takes them.
QString AddressText(const TAddress &a)
{
    return QStringList{Flag(a.Alive), Number(a.X), Number(a.Y), a.Address}.join(QLatin1Char('\n'));
}

// Requests 60..97 on one device; nullopt when the code is not one of them.
std::optional<bool> ExecuteDevice(int code, const QString &text, QString *answer, bool *answered)
{
    auto reply = [&](const QString &value) {
        *answer = value;
        *answered = true;
        return true;
    };
    for (const TDeviceTextField &f : kDeviceTexts) {
        if (code == f.Read) {
            const auto t = DeviceTarget(text, false);
            return t ? reply(t->Device->*f.Field) : false;
        }
        if (code == f.Write) {
            const auto t = DeviceTarget(text, true);
            if (!t)
                return false;
            // Writing an unchanged text succeeds without marking the map.
            if (t->Device->*f.Field == t->Rest)
                return true;
            t->Device->*f.Field = t->Rest;
            if (f.After == TAfterText::LinkGroup)
                t->Device->LinkGroup();
            else if (f.After == TAfterText::UpdateMaps)
                MapsUnit::UpdateMaps();
            Modified(*t->Map);
            return true;
        }
    }

    // With a text the request is "map\ndevice\ntext"; read-only requests take "map\ndevice". Codes
    // 87 and 91 are reads whose text is an index.
    const bool withText = code == 61 || code == 73 || code == 78 || code == 81 || code == 83 || code == 85 ||
                          code == 87 || code == 88 || code == 89 || code == 91 || code == 92 || code == 93 ||
                          code == 95 || code == 97;
    const bool readOnly = code == 60 || code == 72 || code == 79 || code == 80 || code == 82 || code == 84 ||
                          code == 86 || code == 90 || code == 94 || code == 96;
    if (!withText && !readOnly)
        return std::nullopt;
    const auto t = DeviceTarget(text, withText);
    if (!t)
        return false;
    TMap &map = *t->Map;
    TDevice &device = *t->Device;
    const QString &rest = t->Rest;
    // Both are parsed from the text of every request that has one; each case uses the value it
    // needs.
    const auto number = withText ? ParseNonNegative(rest) : std::nullopt;
    const auto flag = withText ? ParseFlag(rest) : std::nullopt;

    switch (code) {
    case 60:
        return reply(Number(device.GroupID));
    case 61:
        if (!number)
            return false;
        // Only a real change relinks the type and marks the map.
        if (device.GroupID != *number) {
            device.GroupID = *number;
            device.LinkGroup();
            Modified(map);
        }
        return true;
    case 72:
        return reply(Number(device.Port));
    case 73:
        // A port is 16 bits: a larger number is refused rather than cut.
        if (!number || *number > 65535)
            return false;
        if (device.Port != *number) {
            device.Port = quint16(*number);
            Modified(map);
        }
        return true;
    case 78:
        if (device.Password() != rest) {
            device.SetPassword(rest);
            Modified(map);
        }
        return true;
    case 79:
        return reply(Flag(device.Alive));
    case 80:
        return reply(Flag(device.SuspendPing));
    case 81:
        if (!flag)
            return false;
        device.SuspendPing = *flag;
        return true;
    case 82:
        return reply(Number(device.GetLeft()));
    // Left and top share this code. A changed position updates the device and marks its map.
    case 83:
    case 85: {
        if (!number)
            return false;
        const bool left = code == 83;
        if ((left ? device.GetLeft() : device.GetTop()) != *number) {
            if (left)
                device.SetLeft(*number);
            else
                device.SetTop(*number);
            device.Update();
            Modified(map);
        }
        return true;
    }
    case 84:
        return reply(Number(device.GetTop()));
    case 86:
        return reply(Number(qint64(device.BindedDevices.size())));
    case 87:
        // The index must lie within the list of bindings; the answer is the bound device's ID.
        if (!number || *number >= int(device.BindedDevices.size()))
            return false;
        return reply(Number(device.BindedDevices[size_t(*number)]));
    case 88:
    case 89: {
        // Only a device of a binded kind can bind. The other device must be on the same map, and
        // binding a device to itself is refused.
        if (!number || !device.IsBindedKind())
            return false;
        TDevice *other = map.Devices.FindByID(*number);
        if (!other || (code == 88 && other == &device))
            return false;
        auto &mine = device.BindedDevices;
        auto &theirs = other->BindedDevices;
        if (code == 88) {
            // Each ID is added once. The back link is made only when the other device can bind as
            // well, and the states derived from bindings are then worked out again.
            if (std::find(mine.begin(), mine.end(), other->ID) == mine.end())
                mine.push_back(other->ID);
            if (other->IsBindedKind() && std::find(theirs.begin(), theirs.end(), device.ID) == theirs.end())
                theirs.push_back(device.ID);
            map.Devices.UpdateBindedStates(false);
        } else {
            std::erase(mine, other->ID);
            if (other->IsBindedKind())
                std::erase(theirs, device.ID);
        }
        Modified(map);
        return true;
    }
    case 90:
        return reply(Number(device.Addresses.Count()));
    case 91: {
        const TAddress *a = number ? device.Addresses.Get(*number) : nullptr;
        return a ? reply(AddressText(*a)) : false;
    }
    case 92: {
        // "alive\nX\nY\naddress". A field that does not parse leaves its default, any non-zero
        // number means alive, and the address may contain line feeds.
        const auto fields = SplitFields(rest, 4);
        if (!fields)
            return false;
        auto a = std::make_unique<TAddress>();
        if (const auto alive = ParseNumber(fields->at(0)))
            a->Alive = *alive != 0;
        if (const auto x = ParseNumber(fields->at(1)))
            a->X = *x;
        if (const auto y = ParseNumber(fields->at(2)))
            a->Y = *y;
        a->Address = fields->at(3);
        device.Addresses.Add(std::move(a));
        Modified(map);
        return true;
    }
    case 93:
        // The address is deleted by its place in the list, and this is refused while a modal
        // window is open.
        if (!number || *number >= device.Addresses.Count() || ModalOpen())
            return false;
        device.Addresses.Delete(*number);
        Modified(map);
        return true;
    case 94:
        return reply(device.StatusText);
    case 95:
        device.StatusText = rest;
        return true;
    case 96:
        return reply(Flag(device.Selected));
    case 97:
        if (!flag)
            return false;
        device.SetSelected(*flag);
        return true;
    default:
        return false;
    }
}

} // namespace

namespace APIUnit {

QString BlockName(quint64 client)
{
    // The client number, in decimal, follows a fixed prefix; the client must open a block under
    // the same name.
    return QStringLiteral("QuorvelAPI_") + QString::number(client);
}

bool Execute(int code, const QString &request, QString *answer, bool *answered)
{
    Trace("AU.EExecute");
    // The answer is cleared first, so a refused request leaves nothing to write back.
    answer->clear();
    *answered = false;
    // Codes 0 and 32..59 are kept free.
    if (code >= 1 && code <= 22)
        return ExecuteType(code, request, answer, answered).value_or(false);
    if (code >= 23 && code <= 31)
        return ExecuteMap(code, request, answer, answered).value_or(false);
    if (code >= 60 && code <= 97)
        return ExecuteDevice(code, request, answer, answered).value_or(false);
    return false;
}

qint64 ProcessAPIRequest(quint64 wParam, qint64 lParam)
{
    Trace("AU.PARProcessAPIRequest");
    // wParam is the client number and must fit 32 bits; lParam is the request code, from 0 to 97.
    // Every failure returns 0 and success returns 1.
    if (wParam > std::numeric_limits<quint32>::max() || lParam < 0 || lParam > 97)
        return 0;
    SharedBlock block;
    if (block.open(BlockName(wParam), kBlockSize) != SharedBlock::OpenResult::Ok)
        return 0;
    // Only the first kBlockSize bytes are the client's request, however large
    // the block.
    const QByteArray bytes = block.read().left(kBlockSize);
    const qsizetype end = bytes.indexOf('\0');
    // A request without a zero byte within the first kBlockSize bytes is refused.
    if (end < 0)
        return 0;
    QString answer;
    bool answered = false;
    if (!Execute(int(lParam), TextCodecUnit::DecodeText(bytes.left(end)), &answer, &answered))
        return 0;
    // A reply is written as UTF-8, only when the request gave one, and it must fit within
    // kMaxAnswerBytes.
    if (answered && !block.writeText(answer.toUtf8(), kMaxAnswerBytes))
        return 0;
    return 1;
}

// The hook that ModalOpen asks before anything is deleted.
TJoin<bool()> ModalCheck{"APIUnit::ModalCheck", TJoinBy::Window};

} // namespace APIUnit
