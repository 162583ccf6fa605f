/*
 * Holds the program's single lock state and maps it to the "Lock" section. The password is kept as
 * verifier bytes, turned to hex for the file and for PasswordUnit. Lock sets the state through the
 * wizard; CheckCanClose and CheckLockWholeApp lift it through askToUnlock. The hooks tell the main
 * window after each change.
 */
#include "LockUnit.h"
#include "LanguageUnit.h"

#include "Config.h"
#include "ErrorsUnit.h"
#include "MyIniFileUnit.h"
#include "PasswordUnit.h"

namespace LockUnit {

namespace {
const QString kLocked = QStringLiteral("Locked");
const QString kUnlock = QStringLiteral("Unlock");
const QString kMode = QStringLiteral("Mode");
const QString kPassword = QStringLiteral("Password");

// The verifier layout of the password unit: version 1, a 32-bit iteration
// count, 16 bytes of salt and a 32-byte hash.
bool isVerifier(const QByteArray &v)
{
    // The layout is 1 + 4 + 16 + 32 = 53 bytes, and the first byte must be 1.
    if (v.size() != 1 + 4 + 16 + 32 || uchar(v[0]) != 1)
        return false;
    quint32 iterations = 0;
    // The count is read big-endian from bytes 1 to 4.
    for (int i = 1; i <= 4; ++i)
        iterations = (iterations << 8) | uchar(v[i]);
    return iterations != 0 && iterations <= 10000000;
}

void lockChanged()
{
    if (const auto changed = LockUnit::LockChangedHook.Function())
        changed();
}

// The right password lifts the lock; anything else keeps it and, while the
// whole program is locked, hides the main window again.
bool askToUnlock()
{
    // The stored verifier goes to AskPassword as hex, the same form in which MakeLockVerifier
    // produced it.
    if (!AskPassword(StrToHex(State().Password))) {
        const auto refused = LockUnit::WholeAppRefusedHandler.Function();
        if (IsWholeAppLocked() && refused)
            refused();
        return false;
    }
    // Locked is cleared before the hook runs, so the window reads the unlocked state.
    State().Locked = false;
    lockChanged();
    return true;
}
} // namespace

TLockState &State()
{
    static TLockState state;
    return state;
}

bool IsChangesLocked()
{
    // ModeMoving counts for neither check, so CheckCanClose returns True under it.
    return State().Locked && State().Mode == ModeChanges;
}

bool IsWholeAppLocked()
{
    return State().Locked && State().Mode == ModeWholeApp;
}

bool SetPassword(const QString &password)
{
    const QString verifier = MakeLockVerifier(password);
    QByteArray bytes;
    // On failure the previous verifier stays in place.
    if (verifier.isEmpty() || !HexToStr(verifier, bytes))
        return false;
    State().Password = bytes;
    return true;
}

bool CheckPassword(const QString &password)
{
    return VerifyLockPassword(password, StrToHex(State().Password));
}

bool CheckCanClose()
{
    if (!IsChangesLocked() && !IsWholeAppLocked())
        return true;
    return askToUnlock();
}

bool CheckLockWholeApp()
{
    if (!IsWholeAppLocked())
        return true;
    return askToUnlock();
}

TJoin<void()> WholeAppRefusedHandler{"LockUnit::WholeAppRefusedHandler", TJoinBy::Window};
TJoin<bool(TLockChoice &choice)> LockWizard{"LockUnit::LockWizard", TJoinBy::Window};
TJoin<void()> LockChangedHook{"LockUnit::LockChangedHook", TJoinBy::Window};

bool Lock()
{
    TLockState &s = State();
    TLockChoice choice;
    // A mode outside 0 to 2, as read from the file, is offered as whole-application.
    choice.Mode = s.Mode <= ModeMoving ? s.Mode : quint8(ModeWholeApp);
    choice.AutoUnlock = s.AutoUnlock;
    const auto wizard = LockWizard.Function();
    if (!wizard || !wizard(choice))
        return s.Locked;
    // Without a verifier nobody could unlock again: then nothing is locked.
    if (!SetPassword(choice.Password))
        return s.Locked;
    s.Locked = true;
    s.Mode = choice.Mode;
    s.AutoUnlock = choice.AutoUnlock;
    // Saved before the window is told; with AutoUnlock the file still records no lock.
    Config::SaveConfig();
    lockChanged();
    return s.Locked;
}

void LoadConfig(TMyIniFile &settings)
{
    TLockState &s = State();
    // A reset first means that a missing section leaves the program unlocked with AutoUnlock on.
    s = TLockState();
    if (!settings.OpenSection(QStringLiteral("Lock")))
        return;
    s.Locked = settings.ReadBool(kLocked, s.Locked);
    s.AutoUnlock = settings.ReadBool(kUnlock, s.AutoUnlock);
    s.Mode = quint8(settings.ReadInteger(kMode, s.Mode));
    const QString hex = settings.ReadString(kPassword, QString());
    QByteArray bytes;
    const bool validHex = HexToStr(hex, bytes);
    if (validHex)
        s.Password = bytes;
    // A lock with automatic unlock ended with the program that set it.
    if (s.AutoUnlock)
        s.Locked = false;
    if (s.Locked && (!validHex || !isVerifier(bytes))) {
        s.Locked = false;
        s.Password.clear();
        AddError(Msg(QStringLiteral("LockPasswordUnreadable")));
    }
}

void SaveConfig(TMyIniFile &settings)
{
    const TLockState &s = State();
    settings.AddSection(QStringLiteral("Lock"));
    // With AutoUnlock set, Locked and Password are not written at all, so the next start begins
    // unlocked.
    const bool kept = s.Locked && !s.AutoUnlock;
    if (kept)
        settings.WriteBool(kLocked, true);
    settings.WriteBool(kUnlock, s.AutoUnlock);
    settings.WriteInteger(kMode, s.Mode);
    if (kept)
        settings.WriteString(kPassword, StrToHex(s.Password));
}

} // namespace LockUnit
