#pragma once
// The maps server's settings record and the plain routines around master
// copies: which maps take part and where their masters lie, the edit-lock
// keys of a map text, file-time comparison and the error box.
#include <QDateTime>
#include <QString>

class TMyIniFile;

namespace MapsServer {

enum class TServerType { None = 0, Update = 1, Upload = 2 };

// Switching the type on never reaches the network by itself: the default
// locations are a local folder and the loopback address.
inline const QString kDefaultUpdate = QStringLiteral("/mnt/Maps");
inline const QString kDefaultUpload = QStringLiteral("ftp://127.0.0.1/Maps");

// The "MapsServer" section of the main settings. Locations are folders or
// "ftp://" addresses held in the clear in memory.
struct TMapsServerSettings {
    TServerType Type = TServerType::None;
    QString Update = kDefaultUpdate;
    QString Upload = kDefaultUpload;
    // Ask before replacing a local map that has no unsaved changes.
    bool Confirm = true;
};

// The record the program uses (main thread only).
TMapsServerSettings &Settings();

// Reads the section ("Type" ignoring case; any other text is None) and,
// with a maps server on, turns the main setting "EditMode" off.
void LoadConfig(TMyIniFile &ini);
// Writes all four keys ("Confirm" only when off), passwords enciphered.
void SaveConfig(TMyIniFile &ini);

QString TypeText(TServerType type);

// What the options dialog's maps page chose.
struct TServerChoice {
    bool Update = false;  // check for newer masters
    bool Upload = false;  // and write the map through (only with Update)
    QString UpdateFolder;
    bool Confirm = true;
    bool SameFolder = false; // the upload location is the update folder
    QString UploadFolder;
};
// The choice becomes the settings (locations trimmed). True when it switched
// a maps server on where none was: the current map then looks for a newer
// master once the stored settings are announced.
bool ApplyChoice(const TServerChoice &choice);
// Whether a choice switched a server on since the last call (or the last
// reading of the settings); the call forgets it.
bool TakeSwitchedOn();

} // namespace MapsServer

namespace MapsServerUtils {

using MapsServer::TMapsServerSettings;

// False when no maps server is configured or the map does not lie directly
// in the program's "Maps" folder as "<name>.map". Otherwise local is the
// absolute local file, remote the master in the update (forUpdate) or upload
// location, and name the map's name without folder and extension.
bool GetLocalAndRemoteMap(const TMapsServerSettings &settings, const QString &fileName, QString &local,
                          QString &remote, bool forUpdate, QString &name);

// Who edits: written into the master's "MapInfo" section while locked.
struct TEditor {
    QString Computer;
    QString User;
    QString IP;
};

// The edit-lock keys of a map text's "MapInfo" section. Each changes only
// the lines of those keys, so the rest of the text keeps every byte.
// Add: the four keys deleted and appended with "Locked" = "1" (the section
// made when missing). Remove: the four deleted. Unlock: "Locked" deleted
// and appended as "0"; the last editor stays on record.
QByteArray AddModifierInfo(const QByteArray &text, const TEditor &editor);
QByteArray RemoveModifierInfo(const QByteArray &text);
QByteArray Unlock(const QByteArray &text);

struct TLockInfo {
    bool Locked = false;
    QString Computer;
    QString User;
    QString IP;
};
TLockInfo ReadLockInfo(const QByteArray &text);
// Locked, unless onlyOtherComputer is set and the lock is this same
// computer's and user's: a lock left behind by the same person is taken over.
bool IsLockedByOther(const TLockInfo &lock, const TEditor &self, bool onlyOtherComputer);
// The reason shown for a lock held by someone.
QString AlreadyLockedReason(const TLockInfo &lock);

// Equal when both give the same local date and time at a 2-second grain.
bool FilesTimesAreEqual(const QDateTime &a, const QDateTime &b);
// Last-write time of a local file (UTC); invalid when it cannot be read.
QDateTime LocalFileTime(const QString &fileName);
bool SetFileTime(const QString &fileName, const QDateTime &time);

// The error kinds of the box.
enum TErrorKind { CheckError = 0, UpdateError = 1, LockError = 2, UploadError = 3, UnlockError = 4 };
// The box's text; the file is shown with any password masked.
QString MapsServerErrorText(int kind, const QString &reason, const QString &file);
// Ends the wait indicator and shows that box.
void MapsServerError(int kind, const QString &reason, const QString &file);

// "Maps/Backup/YYYY_MM_DD_HH_MM_SS" under the program folder.
QString BackupFolder(const QDateTime &now);

} // namespace MapsServerUtils
