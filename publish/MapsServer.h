#pragma once
// The maps-server client of a map: administrators who share maps keep master
// copies in a shared folder or at an "ftp://" location. Each map checks in
// the background whether its master differs and offers to take it (the old
// local map moved into a backup folder first); in upload mode the master is
// locked while the map is edited, every save is written through to it, and
// leaving edit mode unlocks it.
#include "Join.h"
#include "MainWindowHooks.h"
#include "MapsServerUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TMap;
class TMyFile;

namespace MapsServer {

// Who this program's user is, as written into a lock.
class IEditorIdentity {
public:
    virtual ~IEditorIdentity() = default;
    virtual MapsServerUtils::TEditor Editor() const = 0;
};
// The computer's name, the logged-on user ("Anonymous" when unknown) and
// the name cache's local address.
class TSystemEditorIdentity : public IEditorIdentity {
public:
    MapsServerUtils::TEditor Editor() const override;
};
// nullptr goes back to the system identity; the caller keeps ownership.
void SetEditorIdentity(const IEditorIdentity *identity);

// User name and password for an upload address that carries no password;
// false on Cancel. The default asks through the UI host; the desktop's
// wiring installs its login dialog.
extern TJoin<bool(QString &user, QString &password)> AskLogin;

// Milliseconds of a monotonic clock, for the keep-alive; only tests install
// their own.
extern TJoin<quint32()> TickSource;

// Makes the map show its new file after an update; the default reloads it.
// The core's wiring installs the core's reload.
extern TJoin<void(TMap &map)> ReloadMap;

// A modal window is open: the update offer waits until it is gone. The
// default knows of none; the desktop's wiring installs the window's check.
extern TJoin<bool()> ModalCheck;

// Installs the client factory of maps and the settings section handler
// (MapHooks::MapServerFactory, Config::MapsServerLoad and MapsServerSave)
// and subscribes to the settings notice: when stored settings switched a
// server on, the current map checks for an update. The core's wiring calls
// it.
void Install();
// Only the settings section handler (tools that read and write settings).
void InstallSettingsHandler();
// Removes both and the subscription (tests).
void Uninstall();

// Update checks still running anywhere (their answers not yet handled).
int RunningChecks();
// Handles queued answers until no check runs or the time is up; false on
// time-out or when the program began closing.
bool WaitForChecks(int timeoutMs);

// Entry points of the main window's maps-server actions; each works on the
// current map and does nothing without one.
bool LockCurrentMap();      // before edit mode starts: true when it may
void UnlockCurrentMap();    // edit mode ended
bool UploadCurrentMap();    // after a save: writes the map through
void UpdateCurrentMap();    // "Update the map" command
void CheckCurrentMapForUpdate();
bool CurrentMapHasMaster(); // the update command is enabled
// Every open map: keep-alive (status timer) and release of the locks (close).
void NoopAll();
void UnlockAll();

} // namespace MapsServer

// One map's client (see IMapServerClient).
class TMapServer : public IMapServerClient {
public:
    explicit TMapServer(TMap &map);
    ~TMapServer() override;

    void CheckMapForUpdate() override;
    bool LockMapFile() override;
    bool SaveMapFile() override;
    void UnlockMapFile() override;
    void UpdateTheMap() override;
    void Noop() override;
    bool HasMaster() const override;

    // No newer master was found, and nothing failed, by the last check.
    bool AlreadyLatest() const { return alreadyLatest_; }
    int UpdateThreads() const { return updateThreads_; }
    bool IsLocked() const { return lockFile_ || ftpClient_; }
    // The master's text as this client last wrote it.
    QByteArray LockedText() const { return lockedText_; }

    // The answer of a finished check (main thread).
    struct TCheckResult {
        int SeqNo = 0;
        QString Error;       // empty: no failure
        QString File;        // the file the error is about
        bool Differs = false;
        QByteArray RemoteText;
        QDateTime RemoteTime;
        QString Name;
        QString Local;
    };
    void CheckDone(const TCheckResult &result);

private:
    bool waitForCheck();
    void showResult(const TCheckResult &result);
    bool replaceLocal(const TCheckResult &result, QString &backupFile);
    bool lockOverFTP(const QString &remote);
    bool lockInFolder(const QString &remote);

    TMap &map_;
    std::unique_ptr<TMyFile> lockFile_;
    std::unique_ptr<TMyFile> ftpClient_;
    QString remoteName_;
    QString mapName_;
    QByteArray lockedText_;
    int updateThreads_ = 0;
    bool alreadyLatest_ = true;
    quint32 lastNoop_ = 0;
};
