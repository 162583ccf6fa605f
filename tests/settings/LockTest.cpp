/*
 * Checks how the lock state decides what is locked and how it is written to and read back from ini
 * text, with the saveLock and loadLock helpers round-tripping through in-memory TMyIniFile
 * objects. Both tests change the shared LockUnit::State() and reset it to a default TLockState at
 * the end, so later tests start unlocked. The second test also points the program folder at a
 * temporary directory and restores it afterwards.
 */
#include "LockUnit.h"
#include "MyIniFileUnit.h"
#include "PasswordUnit.h"
#include "SysUnit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString saveLock()
{
    // SaveToText gives the sections as text, with CR LF line ends and each key indented by one
    // space, which is the layout the expected strings below match.
    TMyIniFile out(QStringLiteral("out.ini"));
    LockUnit::SaveConfig(out);
    return out.SaveToText();
}

void loadLock(const QString &text)
{
    TMyIniFile in(QStringLiteral("in.ini"));
    in.LoadFromText(text);
    LockUnit::LoadConfig(in);
}

} // namespace

TEST(LockTest, ModesDecideWhatIsLocked)
{
    struct Row {
        bool locked;
        quint8 mode;
        bool changes;
        bool whole;
    };
    // Locked with mode 0 locks the whole program only, mode 1 locks changes only, and mode 2 locks
    // neither; when unlocked, nothing is locked whatever the mode.
    for (const Row &r : {Row{true, 0, false, true}, Row{true, 1, true, false}, Row{true, 2, false, false},
                         Row{false, 0, false, false}, Row{false, 1, false, false}}) {
        LockUnit::State().Locked = r.locked;
        LockUnit::State().Mode = r.mode;
        EXPECT_EQ(LockUnit::IsChangesLocked(), r.changes) << int(r.mode);
        EXPECT_EQ(LockUnit::IsWholeAppLocked(), r.whole) << int(r.mode);
    }
    LockUnit::State() = LockUnit::TLockState();
}

TEST(LockTest, OnlyALockWithoutAutomaticUnlockOutlivesTheProgram)
{
    QTemporaryDir home;
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(home.path());

    LockUnit::State() = LockUnit::TLockState();
    ASSERT_TRUE(LockUnit::SetPassword(QStringLiteral("Müller")));
    LockUnit::State().Locked = true;
    LockUnit::State().Mode = LockUnit::ModeChanges;

    // With automatic unlock: neither the state nor the verifier is kept.
    LockUnit::State().AutoUnlock = true;
    EXPECT_EQ(saveLock(), QStringLiteral("[Lock]\r\n Unlock=1\r\n Mode=1\r\n"));
    // With automatic unlock the saved text has no Locked key, so reading it back leaves the state
    // unlocked.
    loadLock(saveLock());
    EXPECT_FALSE(LockUnit::State().Locked);

    LockUnit::State().Locked = true;
    // The password is set again because the text just loaded had no Password key.
    ASSERT_TRUE(LockUnit::SetPassword(QStringLiteral("Müller")));
    LockUnit::State().AutoUnlock = false;
    const QString saved = saveLock();
    EXPECT_TRUE(saved.startsWith(QStringLiteral("[Lock]\r\n Locked=1\r\n Unlock=0\r\n Mode=1\r\n Password=")));
    // Only a hex verifier follows Password=, never the plain password.
    EXPECT_FALSE(saved.contains(QStringLiteral("Müller")));
    LockUnit::State() = LockUnit::TLockState();
    // Lower-case hex reads as well and is written back in upper case.
    loadLock(saved.toLower().replace(QStringLiteral("[lock]"), QStringLiteral("[Lock]")));
    EXPECT_TRUE(LockUnit::IsChangesLocked());
    EXPECT_EQ(saveLock(), saved);
    EXPECT_TRUE(LockUnit::CheckPassword(QStringLiteral("Müller")));
    // A different letter case fails the check.
    EXPECT_FALSE(LockUnit::CheckPassword(QStringLiteral("müller")));

    LockUnit::State() = LockUnit::TLockState();
    SetProgramFolder(oldFolder);
}
