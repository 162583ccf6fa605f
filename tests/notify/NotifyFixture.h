/*
 * Starts the language, error, notification and log units in the program folder of TMapModelTest,
 * in that order, and TearDown stops them in the reverse order. SetUp installs hooks on
 * NotificationUnit that add each launch, message window, sound and mail to the member lists, so
 * tests can check what a dispatch did. TearDown installs empty hooks before destroying the
 * notification unit.
 */
#pragma once
// A program folder with maps in memory, the notification rules and log
// started in it, and the outside effects of a dispatch recorded.
#include "../map/MapModelFixture.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "NotificationLogUnit.h"
#include "NotificationUnit.h"

#include <QFile>
#include <vector>

namespace notifytest {

struct TLaunch {
    QString Program;
    QStringList Args;
};

class TNotifyTest : public maptest::TMapModelTest {
protected:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        // Rule comments and log errors are texts of the built-in table.
        LanguageUnit::Init();
        ErrorsUnit::Init();
        NotificationUnit::Init();
        NotificationLogUnit::Init();
        // Each lambda captures this; TearDown replaces them with empty hooks so none outlives the
        // fixture.
        NotificationUnit::LaunchHook.Install([this](const QString &p, const QStringList &a) { launches.push_back({p, a}); });
        NotificationUnit::MessageHook.Install([this](const QString &caption, const std::vector<TMessageLine> &lines) {
            captions << caption;
            for (const TMessageLine &l : lines)
                messages << l.Text;
        });
        NotificationUnit::SoundHook.Install([this](const QString &file) { sounds << file; });
        // subjects gets one entry per mail call, but mails gets one entry per recipient, so a call
        // to two addresses adds two.
        NotificationUnit::EMailHook.Install([this](const QString &subject, const std::vector<TRecipient> &r) {
            subjects << subject;
            mails.insert(mails.end(), r.begin(), r.end());
        });
    }
    void TearDown() override
    {
        NotificationLogUnit::Destroy();
        NotificationUnit::LaunchHook.Install({});
        NotificationUnit::MessageHook.Install({});
        NotificationUnit::SoundHook.Install({});
        NotificationUnit::EMailHook.Install({});
        NotificationUnit::Destroy();
        ErrorsUnit::Destroy();
        LanguageUnit::Destroy();
        TMapModelTest::TearDown();
    }

    // A rule with everything but the log line off.
    static TNotification *addRule(bool byDevice, int id, bool wakesUp, bool verify = true, int verifyCount = 2)
    {
        auto r = std::make_unique<TNotification>();
        // The id goes to DeviceID for a device rule and to GroupID for a group rule.
        r->ByHostName = byDevice;
        (byDevice ? r->DeviceID : r->GroupID) = id;
        r->WhenWakesUp = wakesUp;
        r->Verify = verify;
        r->VerifyCount = verifyCount;
        return NotificationUnit::AddNotification(std::move(r));
    }

    QString logText() const
    {
        QFile f(NotificationLogUnit::GetNotificationLogFileName());
        // Returns an empty string while the log file has not been written.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::vector<TLaunch> launches;
    QStringList captions;
    QStringList messages;
    QStringList sounds;
    QStringList subjects;
    std::vector<TRecipient> mails;
};

} // namespace notifytest
