#pragma once
// The lock that keeps other people at the same computer from changing the
// maps. It is a convenience for a shared desk, not a security boundary: the
// settings file it lives in belongs to the same user.
#include "Join.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

class TMyIniFile;

namespace LockUnit {

// 0 the whole application, 1 any change, 2 only moving objects on the map.
enum : quint8 { ModeWholeApp = 0, ModeChanges = 1, ModeMoving = 2 };

struct TLockState {
    bool Locked = false;
    // The lock ends with the program when set.
    bool AutoUnlock = true;
    quint8 Mode = ModeWholeApp;
    // The salted verifier of the unlock password (never the password).
    QByteArray Password;
};

TLockState &State();

bool IsChangesLocked();
bool IsWholeAppLocked();

// Keeps only the verifier of the typed password.
bool SetPassword(const QString &password);
bool CheckPassword(const QString &password);

// While changes are locked, or the whole program is, asks the unlock
// password: the right one lifts the lock (the main window is told) and gives
// True; a wrong one or Cancel gives False and the lock stays. A refusal
// while the whole program is locked puts the main window away again. True
// at once when nothing is locked that forbids changes.
bool CheckCanClose();
// The main window about to be seen while the whole program is locked: the
// password is asked; the right one unlocks, anything else puts the window
// away (False). True at once without such a lock.
bool CheckLockWholeApp();
// How the main window is put away after a refused password in the whole
// program's lock; the desktop's wiring installs it.
extern TJoin<void()> WholeAppRefusedHandler;

// What the lock wizard asks: the way of locking, the unlock password (which
// may be empty) and whether the lock ends with the program.
struct TLockChoice {
    quint8 Mode = ModeWholeApp;
    QString Password;
    bool AutoUnlock = true;
};
// The wizard, installed by the unit that builds it (SettingsDialogs::Install,
// from the desktop's wiring): starts from the choice given and returns True
// when finished with matching passwords.
extern TJoin<bool(TLockChoice &choice)> LockWizard;
// Runs the wizard; when it finishes, the program is locked in the chosen
// way, only the verifier of the password is kept, and the settings are
// saved. Cancel (or no wizard) changes nothing. Returns Locked.
bool Lock();
// Told after the lock was set or lifted, so that the main window brings its
// commands up to date; the desktop's wiring installs it.
extern TJoin<void()> LockChangedHook;

// Reads the "Lock" section. The program starts locked only when the file
// says locked without automatic unlock and holds a verifier this program
// can check; a password text that is not hex or not such a verifier turns
// the lock off (recorded as a non-fatal error).
void LoadConfig(TMyIniFile &settings);
// Writes "Unlock" and "Mode" always; "Locked" and "Password" only while the
// lock is on and outlives the program.
void SaveConfig(TMyIniFile &settings);

} // namespace LockUnit
