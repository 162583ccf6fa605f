#pragma once
// Notification rules: what to do when a device, or any device of a type,
// wakes up or goes down. The rules live here and are stored in
// "Notification.ini"; devices and device types name them by ID. Evaluation
// runs after each probe result, dispatch once per finished cycle.
#include "Join.h"
#include "RuleID.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDevice;
class TGroup;
class TMyIniFile;

class TNotification {
public:
    // A new rule with the defaults, its recipient and sound taken from the
    // current options.
    TNotification();
    // Copies every field but Priority and ID.
    void Assign(const TNotification &other);

    TRuleID ID = TRuleID::None;
    int Priority = 0;
    bool Notify = true;
    bool ByHostName = true;
    QString Map;
    int DeviceID = -1;
    QString HostName;
    int GroupID = -1;
    bool WhenWakesUp = false;
    bool Verify = true;
    int VerifyCount = 2;
    bool OnlyOnce = false;
    bool SaveToLogFile = true;
    bool ShowMessage = false;
    bool AnimateTrayIcon = false;
    bool SendEmail = false;
    QString SendTo;
    bool PlaySound = false;
    QString SoundFile;
    bool Execute = false;
    QString Application;
    QString Parameters;

    // Device rules: the device named, which may open the rule's map; a rule
    // known by address only is tied to the current map's device of it.
    bool FindDevice(TDevice *&device);
    bool FindGroup(TGroup *&group) const;
    bool NotFound();
    QString GetComment();
    QString GetFullComment(bool longForm);
};

struct TNotifyOptions {
    int DeleteOlderThan = 7;
    bool ShowOnWebPage = false;
    QString HTMLFile = QStringLiteral("Notification.htm");
    QString DefaultSendTo = QStringLiteral("root@localhost");
    QString DefaultSoundFile = QStringLiteral("Sounds\\GoesDown.wav");
    bool HideMessage = false;
    int MessageTimeOut = 30;
    QStringList StdRecipients;
    QString Header = QStringLiteral("You asked to be notified when...");
    QString Body = QStringLiteral("%Time\r\n\r\n%Events\r\n\r\n---\r\nQuorvel Event Notification Service");
    QString EventUpTemplate = QStringLiteral("%Name (%Address) is up");
    QString EventDownTemplate = QStringLiteral("%Name (%Address) is down");
    int MessageLeft = 15466495;
    int MessageTop = 15466495;
};

struct TEMailCfg {
    QString SMTPAddress = QStringLiteral("localhost");
    QString ReplyTo = QStringLiteral("quorvel@localhost");
    int Encoding = 0;
    bool Authorization = false;
    QString UserName;
    QString Password;
};

// One line of the message window: the event text and the device it is about.
struct TMessageLine {
    QString Text;
    int MapSeqNo = -1;
    int DeviceID = -1;
};
// One e-mail of a dispatch: the address and its whole body.
using TRecipient = std::pair<QString, QString>;

namespace NotificationUnit {

TNotifyOptions &Options();
TEMailCfg &EMailCfg();
// The rules in priority order after the last sort.
std::vector<std::unique_ptr<TNotification>> &Notifications();
// The rule of that ID, nullptr when it is gone.
TNotification *FindRule(TRuleID id);
// Appends a rule and gives it an ID.
TNotification *AddNotification(std::unique_ptr<TNotification> rule);

QString NotificationFileName();
// Reads the rules and options of "Notification.ini" in the program folder.
void Init();
void Destroy();
// The file's contents from the texts given / as they would be written.
void LoadFromIni(TMyIniFile &ini);
QString SaveToText();
// False, writing nothing, when the file was unreadable at Init or no Init
// read it (before it, or after Destroy).
bool SaveNotificationConfig();

void SortNotifications();
void LinkNotifications();
// Index in the device's own rule list of its first rule of that direction,
// else in its type's list, else -1.
int FindNotification(TDevice *device, TGroup *group, bool wakesUp);
// After the current map was saved under a new name.
void OnMapFileNameChanged();

// Evaluation of the device's present alive flag against its rules.
void Process(TDevice *device);
// Dispatch of every confirmed change of the open maps.
void DoNotify();

// What the dispatch hands to the parts that show, sound and send; each is a
// no-op until installed. The desktop's wiring installs the message window
// (NotifyDialogs::Install); the core's wiring the sound and the mail.
extern TJoin<void(const QString &caption, const std::vector<TMessageLine> &lines)> MessageHook;
extern TJoin<void(const QString &file)> SoundHook;
extern TJoin<void(const QString &subject, const std::vector<TRecipient> &recipients)> EMailHook;
// Starts an outside program; the foundation launcher unless a test
// replaces it.
extern TJoin<void(const QString &program, const QStringList &args)> LaunchHook;

// The dispatch time as the log and the messages show it.
QString TimeText(const QDateTime &moment);

} // namespace NotificationUnit
