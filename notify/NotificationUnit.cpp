/*
 * Holds the notification options and rules, reads and writes them in "Notification.ini", links
 * each rule to the device or group it watches, and turns device state changes into one dispatch of
 * log lines, messages, mails, a sound and commands. Init loads the file, and LinkNotifications
 * fills each device's and group's Rules with rule IDs in g_rules order. Process moves a device's
 * NotifyState between 1 (quiet), 2 (verifying) and 3 (pending, with PendingRule set). DoNotify
 * then gathers every pending device on every map into one dispatch, hands it to the hooks and the
 * log, and sets those devices back to 1.
 */
#include "NotificationUnit.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "DeviceUnit.h"
#include "ErrorsUnit.h"
#include "SettingsNotice.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "NotificationLogUnit.h"
#include "OptionGuard.h"
#include "PasswordUnit.h"
#include "SmtpUnit.h"
#include "SoundUnit.h"
#include "SearchUnit.h"
#include "SysUnit.h"

#include <QFileInfo>
#include <algorithm>
#include <QLocale>

namespace {

// A MessageLeft equal to this marks an unplaced message; fillIni then writes no Message section at
// all.
constexpr int UnplacedMessage = 15466495;

// Defaults until Init and again after Destroy. A rule takes its default recipient and sound file
// from here when it is constructed.
TNotifyOptions g_options;
TEMailCfg g_email;
// Each rule is owned here; devices and groups refer to rules only by ID. After SortNotifications,
// the order is priority order.
std::vector<std::unique_ptr<TNotification>> g_rules;
// Only ever incremented, never reset, so an ID is not reused within a run even after Init clears
// the rules.
int g_nextID = 0;
// The file was there but could not be read: writing the defaults held now
// over it would lose the user's rules.
bool g_unreadable = false;
// Until Init read the file (and again after Destroy) the rules held are
// none and the options defaults: they never replace the user's file.
bool g_rulesRead = false;

// The order matches the values list DoNotify builds: time, name, address, IP.
const QStringList &placeholders()
{
    static const QStringList list{QStringLiteral("%Time"), QStringLiteral("%Name"), QStringLiteral("%Address"),
                                  QStringLiteral("%IP")};
    return list;
}

// A missing key keeps the rule's current value. ByHostName follows its own key when present;
// otherwise a section with a GroupID key is a group rule, and any other section is a device rule.
void readRule(TMyIniFile &ini, TNotification &r)
{
    r.Notify = ini.ReadBool(QStringLiteral("Notify"), r.Notify);
    r.Map = ini.ReadString(QStringLiteral("Map"), r.Map);
    r.DeviceID = ini.ReadInteger(QStringLiteral("DeviceID"), r.DeviceID);
    r.HostName = ini.ReadString(QStringLiteral("HostName"), r.HostName);
    r.GroupID = ini.ReadInteger(QStringLiteral("GroupID"), r.GroupID);
    r.ByHostName = ini.ValueExists(QStringLiteral("ByHostName"))
                       ? ini.ReadBool(QStringLiteral("ByHostName"), true)
                       : !ini.ValueExists(QStringLiteral("GroupID"));
    r.WhenWakesUp = ini.ReadBool(QStringLiteral("WhenWakesUp"), r.WhenWakesUp);
    r.Verify = ini.ReadBool(QStringLiteral("Verify"), r.Verify);
    r.VerifyCount = ini.ReadInteger(QStringLiteral("VerifyCount"), r.VerifyCount);
    r.OnlyOnce = ini.ReadBool(QStringLiteral("OnlyOnce"), r.OnlyOnce);
    r.SaveToLogFile = ini.ReadBool(QStringLiteral("SaveToLogFile"), r.SaveToLogFile);
    r.ShowMessage = ini.ReadBool(QStringLiteral("ShowMessage"), r.ShowMessage);
    r.AnimateTrayIcon = ini.ReadBool(QStringLiteral("AnimateTrayIcon"), r.AnimateTrayIcon);
    r.SendEmail = ini.ReadBool(QStringLiteral("SendEmail"), r.SendEmail);
    r.SendTo = ini.ReadString(QStringLiteral("SendTo"), r.SendTo);
    r.PlaySound = ini.ReadBool(QStringLiteral("PlaySound"), r.PlaySound);
    r.SoundFile = ini.ReadString(QStringLiteral("SoundFile"), r.SoundFile);
    r.Execute = ini.ReadBool(QStringLiteral("Execute"), r.Execute);
    r.Application = ini.ReadString(QStringLiteral("Application"), r.Application);
    r.Parameters = ini.ReadString(QStringLiteral("Parameters"), r.Parameters);
}

// Writes only the target of the rule's kind: map and ID for a linked device rule, the host name
// for an unlinked one, the group ID for a group rule. ByHostName itself is never written, so
// readRule infers it.
void writeRule(TMyIniFile &ini, const TNotification &r)
{
    ini.WriteBool(QStringLiteral("Notify"), r.Notify);
    if (r.ByHostName) {
        if (r.DeviceID >= 0) {
            ini.WriteString(QStringLiteral("Map"), r.Map);
            ini.WriteInteger(QStringLiteral("DeviceID"), r.DeviceID);
        } else {
            ini.WriteString(QStringLiteral("HostName"), r.HostName);
        }
    } else {
        ini.WriteInteger(QStringLiteral("GroupID"), r.GroupID);
    }
    ini.WriteBool(QStringLiteral("WhenWakesUp"), r.WhenWakesUp);
    ini.WriteBool(QStringLiteral("Verify"), r.Verify);
    ini.WriteInteger(QStringLiteral("VerifyCount"), r.VerifyCount);
    ini.WriteBool(QStringLiteral("OnlyOnce"), r.OnlyOnce);
    ini.WriteBool(QStringLiteral("SaveToLogFile"), r.SaveToLogFile);
    ini.WriteBool(QStringLiteral("ShowMessage"), r.ShowMessage);
    ini.WriteBool(QStringLiteral("AnimateTrayIcon"), r.AnimateTrayIcon);
    ini.WriteBool(QStringLiteral("SendEmail"), r.SendEmail);
    ini.WriteString(QStringLiteral("SendTo"), r.SendTo);
    ini.WriteBool(QStringLiteral("PlaySound"), r.PlaySound);
    ini.WriteString(QStringLiteral("SoundFile"), r.SoundFile);
    ini.WriteBool(QStringLiteral("Execute"), r.Execute);
    ini.WriteString(QStringLiteral("Application"), r.Application);
    ini.WriteString(QStringLiteral("Parameters"), r.Parameters);
}

// Writes sections Config, then Message (only when placed), then EMail, then N0, N1 and so on in
// g_rules order. LoadFromIni stops at the first missing number, so the numbering has to stay
// gapless.
void fillIni(TMyIniFile &ini)
{
    const TNotifyOptions &o = g_options;
    ini.AddSection(QStringLiteral("Config"));
    ini.WriteInteger(QStringLiteral("DeleteOlderThan"), o.DeleteOlderThan);
    ini.WriteBool(QStringLiteral("ShowOnWebPage"), o.ShowOnWebPage);
    ini.WriteFileName(QStringLiteral("HTMLFile"), o.HTMLFile);
    ini.WriteString(QStringLiteral("DefaultSendTo"), o.DefaultSendTo);
    ini.WriteString(QStringLiteral("DefaultSoundFile"), o.DefaultSoundFile);
    ini.WriteBool(QStringLiteral("HideMessage"), o.HideMessage);
    ini.WriteInteger(QStringLiteral("MessageTimeOut"), o.MessageTimeOut);
    if (!o.StdRecipients.isEmpty())
        ini.WriteStrings(QStringLiteral("StdRecipients"), o.StdRecipients);
    ini.WriteString(QStringLiteral("Header"), o.Header);
    // A body the user cleared is kept as an empty key: no key at all reads
    // back as the default body.
    if (o.Body.isEmpty())
        ini.WriteString(QStringLiteral("Body"), QString());
    else
        ini.WriteText(QStringLiteral("Body"), o.Body);
    ini.WriteString(QStringLiteral("WhenWakesUp"), o.EventUpTemplate);
    ini.WriteString(QStringLiteral("ENWhenGoesDown"), o.EventDownTemplate);
    if (o.MessageLeft != UnplacedMessage) {
        ini.AddSection(QStringLiteral("Message"));
        ini.WriteInteger(QStringLiteral("Left"), o.MessageLeft);
        ini.WriteInteger(QStringLiteral("Top"), o.MessageTop);
    }
    ini.AddSection(QStringLiteral("EMail"));
    // The key keeps the spelling existing files carry.
    ini.WriteString(QStringLiteral("SMPTAddress"), g_email.SMTPAddress);
    ini.WriteString(QStringLiteral("ReplyTo"), g_email.ReplyTo);
    ini.WriteInteger(QStringLiteral("Encoding"), g_email.Encoding);
    // The user name and password are written only while authorization is on, and only after
    // EncryptPassword.
    if (g_email.Authorization) {
        ini.WriteBool(QStringLiteral("Authorization"), true);
        ini.WriteString(QStringLiteral("UserName"), EncryptPassword(g_email.UserName));
        ini.WriteString(QStringLiteral("Password"), EncryptPassword(g_email.Password));
    }
    for (size_t i = 0; i < g_rules.size(); ++i) {
        ini.AddSection(QStringLiteral("N") + QString::number(i));
        writeRule(ini, *g_rules[i]);
    }
}

// Works on its own copy of text and fills all four placeholders.
QString replacePlaceholders(QString text, const QStringList &values)
{
    ReplaceMany(text, placeholders(), values);
    return text;
}

} // namespace

// Rules made in LoadFromIni get the defaults just read, because the Config section is read before
// the rules.
TNotification::TNotification()
    : SendTo(g_options.DefaultSendTo), SoundFile(g_options.DefaultSoundFile)
{
}

// Copies every field but keeps its own Priority and ID, so an edited rule keeps its place and
// stays findable by FindRule.
void TNotification::Assign(const TNotification &o)
{
    const int priority = Priority;
    const TRuleID id = ID;
    *this = o;
    Priority = priority;
    ID = id;
}

// False for a group rule. An unlinked device rule (DeviceID < 0) needs a current map and a host
// name, and looks the host name up through SearchUnit. On success it links itself to the current
// map's file name and the device's ID, so later calls take the linked path.
bool TNotification::FindDevice(TDevice *&device)
{
    device = nullptr;
    if (!ByHostName)
        return false;
    if (DeviceID < 0) {
        TMap *current = MapsUnit::CurrentMap();
        if (!current || HostName.isEmpty())
            return false;
        device = SearchUnit::GetDeviceByAddress(HostName);
        if (device) {
            Map = current->FileName;
            DeviceID = device->ID;
        }
        return device != nullptr;
    }
    if (Map.isEmpty())
        return false;
    // A map file that is gone would be opened as a new empty map at every
    // linking; such a rule simply finds nothing.
    const QString key = MapsUnit::MapFileKey(Map);
    // An FTP map is not checked for existence here.
    if (!IsFTPPath(key) && !QFileInfo::exists(key))
        return false;
    bool isNew = false;
    if (TMap *map = MapsUnit::Maps().GetMap(Map, isNew, false))
        device = map->Devices.FindByID(DeviceID);
    return device != nullptr;
}

bool TNotification::FindGroup(TGroup *&group) const
{
    // A device rule always gets nullptr, whatever its GroupID.
    group = ByHostName ? nullptr : GroupUnit::Groups().Find(GroupID);
    return group != nullptr;
}

// Even this check can link an unlinked device rule, through FindDevice.
bool TNotification::NotFound()
{
    TDevice *device = nullptr;
    TGroup *group = nullptr;
    return ByHostName ? !FindDevice(device) : !FindGroup(group);
}

QString TNotification::GetComment()
{
    if (ByHostName) {
        TDevice *device = nullptr;
        return FindDevice(device) ? device->GetCaptionText() : QStringLiteral("???");
    }
    TGroup *group = nullptr;
    return FindGroup(group) ? group->Name : QStringLiteral("???");
}

QString TNotification::GetFullComment(bool longForm)
{
    QString key = WhenWakesUp ? QStringLiteral("WakesUp") : QStringLiteral("GoesDown");
    if (!ByHostName)
        key = QStringLiteral("Any") + key;
    if (longForm)
        key = QStringLiteral("When") + key;
    return Fmt(Msg(key), GetComment());
}

namespace NotificationUnit {

TNotifyOptions &Options() { return g_options; }
TEMailCfg &EMailCfg() { return g_email; }
std::vector<std::unique_ptr<TNotification>> &Notifications() { return g_rules; }

// A linear search; TRuleID::None never matches.
TNotification *FindRule(TRuleID id)
{
    if (id == TRuleID::None)
        return nullptr;
    for (const auto &r : g_rules) {
        if (r->ID == id)
            return r.get();
    }
    return nullptr;
}

// Gives the rule a fresh ID but leaves its Priority alone; SortNotifications has to follow, as it
// does in LoadFromIni.
TNotification *AddNotification(std::unique_ptr<TNotification> rule)
{
    rule->ID = TRuleID(g_nextID++);
    g_rules.push_back(std::move(rule));
    return g_rules.back().get();
}

QString NotificationFileName() { return ExpandProgramPath(QStringLiteral("Notification.ini")); }

// Appends rules without clearing g_rules, which is why Init clears the rules first.
void LoadFromIni(TMyIniFile &ini)
{
    TNotifyOptions &o = g_options;
    if (ini.OpenSection(QStringLiteral("Config"))) {
        o.DeleteOlderThan = ini.ReadInteger(QStringLiteral("DeleteOlderThan"), o.DeleteOlderThan);
        o.ShowOnWebPage = ini.ReadBool(QStringLiteral("ShowOnWebPage"), o.ShowOnWebPage);
        o.HTMLFile = ini.ReadFileName(QStringLiteral("HTMLFile"), o.HTMLFile);
        o.DefaultSendTo = ini.ReadString(QStringLiteral("DefaultSendTo"), o.DefaultSendTo);
        o.DefaultSoundFile = ini.ReadString(QStringLiteral("DefaultSoundFile"), o.DefaultSoundFile);
        o.HideMessage = ini.ReadBool(QStringLiteral("HideMessage"), o.HideMessage);
        o.MessageTimeOut = ini.ReadInteger(QStringLiteral("MessageTimeOut"), o.MessageTimeOut);
        ini.ReadStrings(QStringLiteral("StdRecipients"), o.StdRecipients);
        o.Header = ini.ReadString(QStringLiteral("Header"), o.Header);
        o.Body = ini.ReadText(QStringLiteral("Body"), o.Body);
        o.EventUpTemplate = ini.ReadString(QStringLiteral("WhenWakesUp"), o.EventUpTemplate);
        o.EventDownTemplate = ini.ReadString(QStringLiteral("ENWhenGoesDown"), o.EventDownTemplate);
    }
    if (ini.OpenSection(QStringLiteral("EMail"))) {
        g_email.SMTPAddress = ini.ReadString(QStringLiteral("SMPTAddress"), g_email.SMTPAddress);
        g_email.ReplyTo = ini.ReadString(QStringLiteral("ReplyTo"), g_email.ReplyTo);
        g_email.Encoding = ini.ReadInteger(QStringLiteral("Encoding"), g_email.Encoding);
        g_email.Authorization = ini.ReadBool(QStringLiteral("Authorization"), g_email.Authorization);
        // These two default to empty, so an EMail section without them clears the credentials,
        // unlike the other keys, which keep their current values.
        g_email.UserName = DecryptPassword(ini.ReadString(QStringLiteral("UserName"), QString()));
        g_email.Password = DecryptPassword(ini.ReadString(QStringLiteral("Password"), QString()));
    }
    if (ini.OpenSection(QStringLiteral("Message"))) {
        o.MessageLeft = ini.ReadInteger(QStringLiteral("Left"), o.MessageLeft);
        o.MessageTop = ini.ReadInteger(QStringLiteral("Top"), o.MessageTop);
    }
    for (int i = 0; ini.OpenSection(QStringLiteral("N") + QString::number(i)); ++i) {
        auto rule = std::make_unique<TNotification>();
        readRule(ini, *rule);
        AddNotification(std::move(rule));
    }
    SortNotifications();
}

// The same content a save would write, returned as text; unlike SaveNotificationConfig, it has no
// read or unreadable guard.
QString SaveToText()
{
    TMyIniFile ini(NotificationFileName());
    fillIni(ini);
    return ini.SaveToText();
}

bool SaveNotificationConfig()
{
    bool saved = false;
    // The file is written only after Init read it, and only when it was readable; otherwise false
    // is returned and the notice below is still published.
    if (!g_unreadable && g_rulesRead) {
        TMyIniFile ini(NotificationFileName());
        ini.OwnerOnly = true;
        fillIni(ini);
        saved = ini.Save(true);
    }
    // Whoever follows the settings hears of every save, whoever made it.
    SettingsNotice::Changed().Publish(TSettingsFile::Notification);
    return saved;
}

// A missing file keeps the defaults and still allows saving. A file that exists but fails to load
// keeps them too, but then every save is refused for the run. Options are not reset here; Destroy
// does that.
void Init()
{
    Trace("NU.IInit");
    g_rules.clear();
    TMyIniFile ini(NotificationFileName());
    g_unreadable = false;
    if (QFileInfo::exists(ini.FileName)) {
        if (ini.Load())
            LoadFromIni(ini);
        else
            g_unreadable = true;
    }
    g_rulesRead = true;
}

// Stops mail and sound first, then removes every rule ID and pending rule from every device and
// group before the rules are freed. Options and mail settings go back to defaults, and saving is
// refused until the next Init.
void Destroy()
{
    Trace("NU.DDestroy");
    SmtpUnit::Destroy();
    SoundUnit::Destroy();
    for (TMap *map : MapsUnit::Maps()) {
        for (TDevice *d : map->Devices) {
            d->Rules.clear();
            d->PendingRule = TRuleID::None;
        }
    }
    for (TGroup *g : GroupUnit::Groups())
        g->Rules.clear();
    g_rules.clear();
    g_options = TNotifyOptions();
    g_email = TEMailCfg();
    g_rulesRead = false;
}

void SortNotifications()
{
    // Device rules move ahead of group rules, each kind keeping its order; Priority then equals
    // position. For example, [G1, D1, G2, D2] becomes [D1, D2, G1, G2] with priorities 0 to 3.
    std::stable_partition(g_rules.begin(), g_rules.end(), [](const auto &r) { return r->ByHostName; });
    for (size_t i = 0; i < g_rules.size(); ++i)
        g_rules[i]->Priority = int(i);
}

// Rebuilds every device's and group's rule list from scratch in g_rules order, so the first entry
// of a direction is that direction's highest-priority rule. Any pending dispatch not yet sent is
// dropped.
void LinkNotifications()
{
    AssertMainThread();
    for (TMap *map : MapsUnit::Maps()) {
        for (TDevice *d : map->Devices) {
            d->Rules.clear();
            d->PendingRule = TRuleID::None;
            // A device without any result yet stays so: its first result
            // only sets its state, whatever the rules say.
            if (d->NotifyState != 0)
                d->NotifyState = 1;
        }
    }
    for (const auto &r : g_rules) {
        TDevice *device = nullptr;
        // An unlinked device rule can link itself here, through FindDevice.
        if (r->FindDevice(device))
            device->Rules.push_back(r->ID);
    }
    for (TGroup *g : GroupUnit::Groups())
        g->Rules.clear();
    for (const auto &r : g_rules) {
        TGroup *group = nullptr;
        if (r->FindGroup(group))
            group->Rules.push_back(r->ID);
    }
}

namespace {

// Returns a position in rules, not an ID. IDs whose rule no longer exists are passed over; -1 when
// no rule of that direction is found.
int firstOfDirection(const std::vector<TRuleID> &rules, bool wakesUp)
{
    for (size_t i = 0; i < rules.size(); ++i) {
        const TNotification *r = FindRule(rules[i]);
        if (r && r->WhenWakesUp == wakesUp)
            return int(i);
    }
    return -1;
}

} // namespace

// The group is asked only when the device has no rule of that direction. The index then refers to
// group->Rules rather than device->Rules.
int FindNotification(TDevice *device, TGroup *group, bool wakesUp)
{
    int index = device ? firstOfDirection(device->Rules, wakesUp) : -1;
    if (index < 0 && group)
        index = firstOfDirection(group->Rules, wakesUp);
    return index;
}

// Device rules of the current map's devices take the map's new file name, so FindDevice keeps
// finding them.
void OnMapFileNameChanged()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    for (TDevice *d : map->Devices) {
        for (TRuleID id : d->Rules) {
            if (TNotification *r = FindRule(id); r && r->ByHostName)
                r->Map = map->FileName;
        }
    }
}

// The rule is the device's first for its present direction (Alive picks the wakes-up rules), or
// else its group's first for that direction.
void Process(TDevice *device)
{
    Trace("NU.PProcess");
    AssertMainThread();
    TNotification *rule = nullptr;
    if (int i = firstOfDirection(device->Rules, device->Alive); i >= 0)
        rule = FindRule(device->Rules[size_t(i)]);
    else if (device->Group)
        if (int j = firstOfDirection(device->Group->Rules, device->Alive); j >= 0)
            rule = FindRule(device->Group->Rules[size_t(j)]);
    // Without a rule, verifying or pending goes back to quiet; states 0 and 1 are left as they
    // are.
    if (!rule) {
        if (device->NotifyState >= 2)
            device->NotifyState = 1;
        return;
    }
    // A disabled rule, such as an OnlyOnce rule that has already fired, only quiets the device.
    if (!rule->Notify) {
        device->NotifyState = 1;
        return;
    }
    // Bound devices never verify. From quiet, verification enters state 2 with counter 0; each
    // later call counts up, and the event becomes pending once the counter reaches VerifyCount.
    // With VerifyCount 3, the first call enters state 2, the second and third raise the counter to
    // 1 and 2, and the fourth reaches 3 and falls through to pending.
    const bool verify = rule->Verify && !device->IsBindedKind();
    if (verify && device->NotifyState == 2) {
        if (++device->VerifyCounter < rule->VerifyCount)
            return;
    } else if (verify && device->NotifyState == 1) {
        device->NotifyState = 2;
        device->VerifyCounter = 0;
        return;
    }
    device->NotifyState = 3;
    device->PendingRule = rule->ID;
}

// System short date, a blank, then the long time with every 't' removed; ParseLineTime tries this
// form first.
QString TimeText(const QDateTime &moment)
{
    const QLocale loc = QLocale::system();
    // The long time form ends in the zone, which the log never shows.
    QString fmt = loc.timeFormat(QLocale::LongFormat);
    fmt.remove(QLatin1Char('t'));
    return loc.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + loc.toString(moment.time(), fmt.trimmed());
}

void DoNotify()
{
    AssertMainThread();
    struct TEntry {
        TDevice *Device;
        TNotification *Rule;
        int MapSeqNo;
    };
    std::vector<TEntry> list;
    for (TMap *map : MapsUnit::Maps()) {
        for (TDevice *d : map->Devices) {
            // Only pending devices whose pending rule still exists take part.
            if (d->NotifyState != 3)
                continue;
            if (TNotification *r = FindRule(d->PendingRule))
                list.push_back({d, r, map->SeqNo});
        }
    }
    if (list.empty())
        return;
    // This exact exchange sort decides the order of equal priorities, which
    // users see in the log, the window and the subject.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (list[i].Rule->Priority > list[j].Rule->Priority)
                std::swap(list[i], list[j]);
        }
    }
    // One time stamp covers every event of the dispatch.
    const QString time = TimeText(Now());
    // Header and body take their placeholders from the first, lowest-priority-number entry only.
    // The caption's %Events is that first event alone, while each mail body gets all events for
    // its recipient.
    QString caption = g_options.Header;
    QString body = g_options.Body;
    QStringList logLines;
    std::vector<TMessageLine> messages;
    std::vector<std::pair<QString, QStringList>> recipients;
    QString sound;
    std::vector<std::pair<QString, QStringList>> commands;
    QStringList commandTexts;
    bool animate = false;
    bool first = true;
    for (const TEntry &e : list) {
        TDevice *d = e.Device;
        const TNotification &r = *e.Rule;
        QString event = r.WhenWakesUp ? g_options.EventUpTemplate : g_options.EventDownTemplate;
        const QString sign = r.WhenWakesUp ? QStringLiteral("+") : QStringLiteral("-");
        const QString name = d->GetCaptionText();
        QString address = name;
        QString ip = name;
        // When NeedPing is false, the address and IP values fall back to the caption text; an
        // address that does not resolve gives the address as its IP.
        if (d->NeedPing()) {
            address = d->Address;
            ip = MapHooks::ResolvedIP(address);
            if (ip.isEmpty())
                ip = address;
        }
        const QStringList values{time, name, address, ip};
        event = replacePlaceholders(event, values);
        if (first) {
            caption = replacePlaceholders(caption, values);
            ReplaceAll(caption, QStringLiteral("%Events"), event);
            body = replacePlaceholders(body, values);
            first = false;
        }
        if (r.SaveToLogFile)
            logLines << sign + QLatin1Char(' ') + time + QLatin1Char('\t') + event;
        if (r.ShowMessage)
            messages.push_back({event, e.MapSeqNo, d->ID});
        if (r.AnimateTrayIcon)
            animate = true;
        if (r.SendEmail) {
            QStringList addresses;
            // One mail per address, gathering in dispatch order the events of every rule that
            // names it.
            SplitUnique(addresses, r.SendTo);
            for (const QString &a : addresses) {
                auto it = std::find_if(recipients.begin(), recipients.end(),
                                       [&](const auto &p) { return p.first == a; });
                if (it == recipients.end())
                    it = recipients.insert(recipients.end(), {a, {}});
                it->second << event;
            }
        }
        // Only the first rule naming an existing sound file supplies the sound; a dispatch plays
        // at most one.
        if (r.PlaySound && sound.isEmpty()) {
            const QString file = ExpandProgramPath(r.SoundFile);
            if (!r.SoundFile.isEmpty() && QFileInfo::exists(file))
                sound = file;
        }
        if (r.Execute && !r.Application.isEmpty()) {
            // Split before filling in, so a device's values stay whole
            // arguments whatever blanks or quotes they hold.
            QStringList args = SplitCommandArgs(r.Parameters);
            bool option = false;
            for (QString &a : args) {
                const QString filled = replacePlaceholders(a, values);
                // Nor can they become an option of the program.
                option = option || BecameOption(a, filled);
                a = filled;
            }
            // Program and filled parameters, joined by a NUL, serve as the key that starts each
            // identical command only once.
            const QString text = r.Application + QChar(0) + replacePlaceholders(r.Parameters, values);
            if (option) {
                AddError(QStringLiteral("The command \"%1\" of a notification was not started for device %2: a "
                                        "value from the map would be an option of the program")
                             .arg(r.Application, QString::number(d->ID)));
            } else if (!commandTexts.contains(text)) {
                commandTexts << text;
                commands.push_back({r.Application, args});
            }
        }
        // Every handled device goes back to quiet, whatever outputs its rule has.
        d->NotifyState = 1;
    }
    // Done after the loop, so an OnlyOnce rule that several devices hit serves all of them in this
    // dispatch.
    for (const TEntry &e : list) {
        if (e.Rule->OnlyOnce)
            e.Rule->Notify = false;
    }
    if (IMainWindow *w = MapHooks::MainWindow()) {
        if (animate)
            w->AnimateTrayIcon();
        w->UpdateTrayIcon();
    }
    if (!messages.empty() && NotificationUnit::MessageHook)
        NotificationUnit::MessageHook(caption, messages);
    if (!sound.isEmpty() && NotificationUnit::SoundHook)
        NotificationUnit::SoundHook(sound);
    // Called even without lines; NotificationLogUnit ignores an empty dispatch once its writer has
    // started.
    NotificationLogUnit::DoLog(logLines);
    if (!recipients.empty() && NotificationUnit::EMailHook) {
        std::vector<TRecipient> mails;
        for (const auto &[a, lines] : recipients) {
            QString text = body;
            ReplaceAll(text, QStringLiteral("%Events"), TrimCtl(lines.join(QStringLiteral("\r\n"))));
            mails.push_back({a, text});
        }
        NotificationUnit::EMailHook(caption, mails);
    }
    // When LaunchHook is set it replaces TExecuteThread for every command.
    for (const auto &[program, args] : commands) {
        if (NotificationUnit::LaunchHook)
            NotificationUnit::LaunchHook(program, args);
        else
            TExecuteThread::Create(program, args);
    }
}

// DoNotify calls each of these hooks only when it is set.
TJoin<void(const QString &caption, const std::vector<TMessageLine> &lines)> MessageHook{"NotificationUnit::MessageHook", TJoinBy::Window};
TJoin<void(const QString &file)> SoundHook{"NotificationUnit::SoundHook", TJoinBy::Core};
TJoin<void(const QString &subject, const std::vector<TRecipient> &recipients)> EMailHook{"NotificationUnit::EMailHook", TJoinBy::Core};
TJoin<void(const QString &program, const QStringList &args)> LaunchHook{"NotificationUnit::LaunchHook", TJoinBy::Tests};

} // namespace NotificationUnit
