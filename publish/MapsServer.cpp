/*
 * Keeps each open map in step with its master copy, kept either in a shared folder or at an FTP
 * address, and lets one editor at a time hold that master. A check runs on its own thread. It
 * compares file times first and then the texts with the edit-lock keys removed, and posts its
 * result back to the main thread, which finds the map again by its sequence number; a master that
 * differs is offered to the user and swapped in with a backup. Locking waits for a check and
 * refuses unless the map proved latest, then writes this editor's keys into the master and keeps
 * that file or FTP connection open. Saves write through the same handle, and unlocking writes the
 * text Unlock makes from the last locked text before dropping the handle. g_running counts checks
 * in flight across all maps; updateThreads_ counts those of one server.
 */
#include "MapsServer.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "Config.h"
#include "DNSUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MapsUnit.h"
#include "MyFileUnit.h"
#include "SettingsNotice.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace MapsServerUtils;
using MapsServer::TServerType;

namespace {

// Fixed English: worker threads do not reach the language table.
const QString kUnableToRead = QStringLiteral("unable to read the map");
const QString kUnableToWrite = QStringLiteral("unable to write the map");
// A connection that is held for a lock gets a keep-alive at most once in each 20000 ms stretch of
// tick().
constexpr quint32 kNoopPeriodMs = 20000;
// Bounds in seconds how long one keep-alive may wait for the server.
constexpr int kNoopTimeoutSeconds = 5;

// Not owned: the object passed to SetEditorIdentity must outlive its use here. Null means the
// system identity.
const MapsServer::IEditorIdentity *g_identity = nullptr;
// Raised before a check thread starts and again for each deferred offer. Lowered on the main
// thread when a result is delivered.
std::atomic<int> g_running{0};
// The core's wiring subscribes it through Install.
TSubscription<TSettingsFile> g_settingsNotice{"SettingsNotice::Changed/MapsServer::CheckCurrentMapForUpdate",
                                              TJoinBy::Core, SettingsNotice::Changed};

// The editor named in lock keys: the installed identity, or else this host's name, the current
// user and the local IP, built anew on each call.
MapsServerUtils::TEditor editor()
{
    static const MapsServer::TSystemEditorIdentity systemIdentity;
    return (g_identity ? g_identity : &systemIdentity)->Editor();
}

// Milliseconds from TickSource when installed, else from a clock started on the first call. The
// value wraps at 2^32, which Noop's unsigned subtraction tolerates.
quint32 tick()
{
    if (MapsServer::TickSource)
        return MapsServer::TickSource();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint32(clock.elapsed());
}

// The installed hook replaces both dialogs. Cancelling either dialog gives false, and the lock is
// then not attempted.
bool askLogin(QString &user, QString &password)
{
    if (MapsServer::AskLogin)
        return MapsServer::AskLogin(user, password);
    const QString caption = QStringLiteral("Connect to FTP server");
    if (!UiHost().InputQuery(caption, Msg(QStringLiteral("InputUserName")), user))
        return false;
    return UiHost().AskPassword(caption, QStringLiteral("Password:"), password);
}

// Null for no map, or for a map whose server is not a TMapServer.
TMapServer *serverOf(TMap *map)
{
    return map ? dynamic_cast<TMapServer *>(map->MapServer.get()) : nullptr;
}

QString invalidAddress(const QString &address)
{
    return QStringLiteral("invalid format of FTP server address: '") + DisplayFileName(address) +
           QLatin1Char('\'');
}

// An "ftp://" location that names a host.
bool validFTPAddress(const QString &address)
{
    QString host, path, password, user;
    // The default port is preset because parsing may leave it unchanged. The address counts only
    // if it parses and its host is not blank.
    int port = kDefaultFTPPort;
    return ParseFTPAddress(address, host, port, path, password, user) && !host.trimmed().isEmpty();
}

// Why a master copy could not be read: a refused size is worth saying.
QString unableToRead(const TMyFile &file)
{
    // Only a refusal for size adds the file layer's text; every other failure gives the plain
    // fixed message.
    return file.LastErrorWasTooLarge() ? kUnableToRead + QStringLiteral(": ") + file.ErrorText() : kUnableToRead;
}

QString missingFolder(const QString &remote)
{
    return QStringLiteral("directory '") + QFileInfo(remote).path() + QStringLiteral("' does not exist");
}

// The check itself, on its own thread: files and the network only. The
// names were worked out on the main thread, which owns the program folder.
TMapServer::TCheckResult runCheck(int seqNo, const QString &local, const QString &remote, const QString &name,
                                  const QString &updateLocation)
{
    // With Error empty and Differs false the result offers nothing. File names the file the error
    // concerns, the master unless changed.
    TMapServer::TCheckResult r;
    r.SeqNo = seqNo;
    r.Local = local;
    r.Name = name;
    r.File = remote;
    // Waits a random 50 to 149 ms before touching any file.
    QThread::msleep(50 + QRandomGenerator::global()->bounded(100));
    const QDateTime localTime = LocalFileTime(r.Local);
    QByteArray localText;
    TMyFile master;

    if (IsFTPPath(remote)) {
        // For an FTP master the update location from the settings must itself be a valid FTP
        // address; a bad one is reported as an error.
        if (!validFTPAddress(updateLocation)) {
            r.Error = invalidAddress(updateLocation);
            return r;
        }
        if (!master.Open(remote, MyFile::ModeRead)) {
            r.Error = master.ErrorText();
            return r;
        }
        // A missing master gives a result with no error and nothing differing. Any other failure
        // is reported.
        if (!master.GetRemoteTime(r.RemoteTime)) {
            // No master copy of this map: nothing to offer.
            if (!master.LastErrorWasMissing())
                r.Error = master.ErrorText();
            return r;
        }
        if (!r.RemoteTime.isValid()) {
            r.Error = QStringLiteral("Invalid file time");
            return r;
        }
        // Equal times end the check here, before either text is read.
        if (FilesTimesAreEqual(localTime, r.RemoteTime))
            return r;
        QFile local(r.Local);
        if (!local.open(QIODevice::ReadOnly)) {
            // The error concerns the local copy, so the result names it instead of the master.
            r.File = r.Local;
            r.Error = kUnableToRead;
            return r;
        }
        localText = local.readAll();
        if (!master.ReadAll(r.RemoteText)) {
            r.Error = master.ErrorText();
            return r;
        }
    } else {
        // In a folder, a missing folder is an error. A missing map inside an existing folder is
        // silent, just as over FTP.
        if (!QFileInfo(QFileInfo(remote).path()).isDir()) {
            r.Error = missingFolder(remote);
            return r;
        }
        if (!master.Open(remote, MyFile::ModeRead)) {
            if (!master.LastErrorWasMissing())
                r.Error = kUnableToRead;
            return r;
        }
        if (!master.GetTime(r.RemoteTime)) {
            r.Error = kUnableToRead;
            return r;
        }
        if (FilesTimesAreEqual(localTime, r.RemoteTime))
            return r;
        QFile local(r.Local);
        if (!local.open(QIODevice::ReadOnly)) {
            r.Error = kUnableToRead;
            return r;
        }
        if (!master.ReadAll(r.RemoteText)) {
            r.Error = unableToRead(master);
            return r;
        }
        localText = local.readAll();
    }
    master.Close();

    // The edit-lock keys say who edited last, not what the map holds.
    if (RemoveModifierInfo(localText) == RemoveModifierInfo(r.RemoteText)) {
        // The next check is quick.
        SetFileTime(r.Local, r.RemoteTime);
        // No text travels back when nothing is offered.
        r.RemoteText.clear();
        return r;
    }
    // RemoteText is kept, because showResult writes exactly these bytes beside the map.
    r.Differs = true;
    return r;
}

} // namespace

// --- identity and hooks -----------------------------------------------------

namespace MapsServer {

MapsServerUtils::TEditor TSystemEditorIdentity::Editor() const
{
    return {DNSUnit::LocalHostName(), GetCurrentUserName(), DNSUnit::LocalIP()};
}

// Null restores the system identity for later lock keys.
void SetEditorIdentity(const IEditorIdentity *identity)
{
    g_identity = identity;
}

// When installed, replaces the two dialogs askLogin would show.
TJoin<bool(QString &user, QString &password)> AskLogin{"MapsServer::AskLogin", TJoinBy::Window};

// Lets tests drive tick() and so the keep-alive timing.
TJoin<quint32()> TickSource{"MapsServer::TickSource", TJoinBy::Tests};

// When installed, showResult reloads the map through it instead of map_.Reload(true).
TJoin<void(TMap &map)> ReloadMap{"MapsServer::ReloadMap", TJoinBy::Core};

// While it reports true, an offered update is deferred rather than shown.
TJoin<bool()> ModalCheck{"MapsServer::ModalCheck", TJoinBy::Window};

void InstallSettingsHandler()
{
    Config::MapsServerLoad.Install(&LoadConfig);
    Config::MapsServerSave.Install(&SaveConfig);
}

// Each map created afterwards gets a TMapServer through the factory. The settings subscription
// reacts only to the program's settings file.
void Install()
{
    MapHooks::MapServerFactory.Install([](TMap &map) { return std::make_unique<TMapServer>(map); });
    InstallSettingsHandler();
    // A server just switched on looks for a newer master at once, once the
    // settings that name it are stored.
    g_settingsNotice.Subscribe([](TSettingsFile file) {
        // A check starts only when TakeSwitchedOn reports true for the stored program settings.
        if (file == TSettingsFile::Program && TakeSwitchedOn())
            CheckCurrentMapForUpdate();
    });
}

// Reverses Install, dropping the subscription first so no notice reaches a server mid-teardown.
void Uninstall()
{
    g_settingsNotice.Unsubscribe();
    MapHooks::MapServerFactory.Uninstall();
    Config::MapsServerLoad.Uninstall();
    Config::MapsServerSave.Uninstall();
}

int RunningChecks()
{
    return g_running.load();
}

// Pumps events so that the queued deliveries lowering g_running can run. False when the program is
// closing or timeoutMs passes; for example, with timeoutMs 1000 it gives up at the first poll
// after 1000 ms.
bool WaitForChecks(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (g_running.load() > 0) {
        if (IsClosing() || timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// True with no current map or no server, because there is then nothing to lock.
bool LockCurrentMap()
{
    TMap *map = MapsUnit::CurrentMap();
    return !map || !map->MapServer || map->MapServer->LockMapFile();
}

void UnlockCurrentMap()
{
    if (TMap *map = MapsUnit::CurrentMap(); map && map->MapServer)
        map->MapServer->UnlockMapFile();
}

// Writes only while a lock is held; with no map or no server this succeeds as a no-op.
bool UploadCurrentMap()
{
    TMap *map = MapsUnit::CurrentMap();
    return !map || !map->MapServer || map->MapServer->SaveMapFile();
}

void UpdateCurrentMap()
{
    if (TMap *map = MapsUnit::CurrentMap(); map && map->MapServer)
        map->MapServer->UpdateTheMap();
}

void CheckCurrentMapForUpdate()
{
    if (TMap *map = MapsUnit::CurrentMap(); map && map->MapServer)
        map->MapServer->CheckMapForUpdate();
}

bool CurrentMapHasMaster()
{
    TMap *map = MapsUnit::CurrentMap();
    return map && map->MapServer && map->MapServer->HasMaster();
}

// Runs on every map, but only maps with a live FTP connection past their period send anything.
void NoopAll()
{
    Trace("MS.NANoopAll");
    for (TMap *map : MapsUnit::Maps()) {
        if (map->MapServer)
            map->MapServer->Noop();
    }
}

// Releases every held lock, for example before the program closes, since the destructor writes
// nothing.
void UnlockAll()
{
    for (TMap *map : MapsUnit::Maps()) {
        if (map->MapServer)
            map->MapServer->UnlockMapFile();
    }
}

} // namespace MapsServer

// --- TMapServer ---------------------------------------------------------------

TMapServer::TMapServer(TMap &map) : map_(map) {}

// The master is let go without writing: the program's close unlocks first.
TMapServer::~TMapServer() = default;

// True when GetLocalAndRemoteMap resolves a local and a remote name for this map's file; no file
// is opened.
bool TMapServer::HasMaster() const
{
    QString local, remote, name;
    return GetLocalAndRemoteMap(MapsServer::Settings(), map_.FileName, local, remote, true, name);
}

void TMapServer::CheckMapForUpdate()
{
    AssertMainThread();
    // Stays true unless an error, a differing master or a declined offer clears it. Maps without a
    // master therefore count as latest.
    alreadyLatest_ = true;
    QString local, remote, name;
    if (!GetLocalAndRemoteMap(MapsServer::Settings(), map_.FileName, local, remote, true, name))
        return;
    ++updateThreads_;
    ++g_running;
    // Only copies are captured: the thread never touches this object or the map, which may close
    // before it ends.
    const int seqNo = map_.SeqNo;
    const QString update = MapsServer::Settings().Update;
    QThread *thread = QThread::create([seqNo, local, remote, name, update] {
        const TMapServer::TCheckResult r = runCheck(seqNo, local, remote, name, update);
        // The program going down waits for nobody's answer.
        if (IsClosing())
            return;
        // Queued to the application object, so the delivery runs on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [r] {
                --g_running;
                // The map may have closed meanwhile: its answer goes nowhere.
                TMap *map = MapsUnit::Maps().Find(r.SeqNo);
                if (TMapServer *server = serverOf(map))
                    server->CheckDone(r);
            },
            Qt::QueuedConnection);
    });
    // The QThread deletes itself once its function returns.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TMapServer::CheckDone(const TCheckResult &r)
{
    Trace("MS.TMS.CheckDone");
    if (!r.Error.isEmpty()) {
        alreadyLatest_ = false;
        MapsServerError(CheckError, r.Error, r.File);
    } else if (r.Differs) {
        // A box of its own is open: the offer waits until it is answered,
        // and the check counts as running until then.
        if (MapsServer::ModalCheck && MapsServer::ModalCheck() && !IsClosing()) {
            ++g_running;
            const int seqNo = r.SeqNo;
            QTimer::singleShot(100, QCoreApplication::instance(), [seqNo, r] {
                --g_running;
                if (TMapServer *server = serverOf(MapsUnit::Maps().Find(seqNo)))
                    server->CheckDone(r);
            });
            return;
        }
        if (!IsClosing())
            showResult(r);
    }
    // Runs for errors, equal maps and shown offers; not for deferred ones, which return above.
    --updateThreads_;
}

void TMapServer::showResult(const TCheckResult &r)
{
    const MapsServer::TMapsServerSettings &settings = MapsServer::Settings();
    // Asks when the settings want confirmation or the map has unsaved changes. Declining leaves
    // the map unlockable until a later check finds it latest.
    if ((settings.Confirm || map_.NeedSave()) && !AskYesNo(Fmt(Msg(QStringLiteral("NewMap")), r.Name))) {
        alreadyLatest_ = false;
        return;
    }
    // Cleared even when the update succeeds; the next lock attempt runs a fresh check through
    // waitForCheck.
    alreadyLatest_ = false;
    QString backupFile;
    if (!replaceLocal(r, backupFile))
        return;
    if (MapsServer::ReloadMap)
        MapsServer::ReloadMap(map_);
    else
        map_.Reload(true);
    ShowInfo(Fmt(Msg(QStringLiteral("MSOK")), backupFile));
}

// The master's text goes beside the map first; the old map moves into the
// backup, which is never overwritten; then the new one takes its name. The
// local map is never lost: a failure puts the old one back.
bool TMapServer::replaceLocal(const TCheckResult &r, QString &backupFile)
{
    // One backup folder per moment of the update, named by BackupFolder from the current time.
    const QString folder = BackupFolder(Now());
    if (!QDir().mkpath(folder)) {
        MapsServerError(UpdateError, QStringLiteral("unable to create backup folder"), folder);
        return false;
    }
    const QFileInfo local(r.Local);
    // A hidden ".name.update" file in the map's own folder, so the final rename stays inside one
    // file system.
    const QString fresh = local.absolutePath() + QStringLiteral("/.") + local.fileName() + QStringLiteral(".update");
    {
        QFile out(fresh);
        // The text is forced to disk and given the master's time before any old file moves, so a
        // crash cannot leave only a half-written map.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(r.RemoteText) != r.RemoteText.size() ||
            !out.flush() || ::fsync(out.handle()) != 0 ||
            !out.setFileTime(r.RemoteTime, QFileDevice::FileModificationTime)) {
            out.close();
            QFile::remove(fresh);
            MapsServerError(UpdateError, kUnableToWrite, r.Local);
            return false;
        }
    }
    backupFile = QDir(folder).filePath(local.fileName());
    // Fails when a backup of that name already exists; the fresh copy is then removed and the map
    // stays untouched.
    if (!MoveFileNoReplace(r.Local, backupFile)) {
        QFile::remove(fresh);
        MapsServerError(UpdateError, QStringLiteral("unable to create backup of the map"), backupFile);
        return false;
    }
    // On failure the backup is moved back under the map's name.
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(r.Local).constData()) != 0) {
        MoveFileNoReplace(backupFile, r.Local);
        QFile::remove(fresh);
        MapsServerError(UpdateError, kUnableToWrite, r.Local);
        return false;
    }
    return true;
}

// Starts one check if none is running, then pumps events until every check of this server,
// deferred offers included, is done. False if the program begins closing.
bool TMapServer::waitForCheck()
{
    if (updateThreads_ == 0)
        CheckMapForUpdate();
    while (updateThreads_ > 0) {
        if (IsClosing())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (updateThreads_ > 0)
            QThread::msleep(5);
    }
    return true;
}

// Any lock this server already holds is released first. Only upload-type servers with a resolvable
// master lock; every other case allows editing.
bool TMapServer::LockMapFile()
{
    Trace("MS.TMS.LockMapFile");
    AssertMainThread();
    UnlockMapFile();
    const MapsServer::TMapsServerSettings &settings = MapsServer::Settings();
    QString local, remote, name;
    if (settings.Type != TServerType::Upload ||
        !GetLocalAndRemoteMap(settings, map_.FileName, local, remote, false, name))
        return true;
    UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
    if (!waitForCheck()) {
        UiHost().EndWait();
        return false;
    }
    // A newer master, a failed check or a declined update: no editing.
    if (!alreadyLatest_) {
        UiHost().EndWait();
        return false;
    }
    // Set before the attempt, so it holds the name even when locking fails.
    mapName_ = name;
    const bool locked = IsFTPPath(remote) ? lockOverFTP(remote) : lockInFolder(remote);
    UiHost().EndWait();
    // True is also returned when no master exists yet. The message appears only when a lock is
    // really held.
    if (locked && IsLocked())
        ShowInfo(Fmt(Msg(QStringLiteral("MSLocked")), DisplayFileName(remoteName_)));
    return locked;
}

bool TMapServer::lockOverFTP(const QString &remote)
{
    // The configured upload location is validated, but the lock is taken on remote.
    const QString upload = MapsServer::Settings().Upload;
    QString host, path, password, user;
    int port = kDefaultFTPPort;
    if (!validFTPAddress(upload)) {
        MapsServerError(LockError, invalidAddress(upload), upload);
        return false;
    }
    ParseFTPAddress(remote, host, port, path, password, user);
    QString address = remote;
    // Without a password in the address, the user is asked, and the address is rebuilt with what
    // they type.
    if (password.isEmpty()) {
        // The typed password lives only in the held connection.
        if (!askLogin(user, password))
            return false;
        BuildFTPAddress(host, port, user, address, path, password);
    }
    auto ftp = std::make_unique<TMyFile>();
    if (!ftp->Open(address, MyFile::ModeRead | MyFile::ModeWrite)) {
        MapsServerError(LockError, ftp->ErrorText(), remote);
        return false;
    }
    QDateTime time;
    if (!ftp->GetRemoteTime(time)) {
        if (ftp->LastErrorWasMissing())
            return true; // no master yet: editing without a lock
        MapsServerError(LockError, ftp->ErrorText(), remote);
        return false;
    }
    QByteArray text;
    if (!ftp->ReadAll(text)) {
        MapsServerError(LockError, ftp->ErrorText(), remote);
        return false;
    }
    const TLockInfo lock = ReadLockInfo(text);
    // The lock is refused when the master's keys name another editor. Example: keys naming a
    // different user on another host stop it here with their reason.
    if (IsLockedByOther(lock, editor(), true)) {
        MapsServerError(LockError, AlreadyLockedReason(lock), remote);
        return false;
    }
    text = AddModifierInfo(text, editor());
    // Rewritten from the start over the same connection, which stays open to hold the lock.
    if (!ftp->SeekToStart() || !ftp->Write(text)) {
        MapsServerError(LockError, ftp->ErrorText(), remote);
        return false;
    }
    lockedText_ = text;
    remoteName_ = remote;
    // Counts the keep-alive period from this write.
    lastNoop_ = tick();
    ftpClient_ = std::move(ftp);
    return true;
}

bool TMapServer::lockInFolder(const QString &remote)
{
    if (!QFileInfo(QFileInfo(remote).path()).isDir()) {
        MapsServerError(LockError, missingFolder(remote), remote);
        return false;
    }
    if (!QFileInfo::exists(remote))
        return true; // no master yet: editing without a lock
    auto file = std::make_unique<TMyFile>();
    // Failing to open for writing is explained by reading the master: either it holds another
    // editor's keys, or this user may not write it.
    if (!file->Open(remote, MyFile::ModeRead | MyFile::ModeWrite)) {
        // Held by another writer, or not ours to write.
        TMyFile reader;
        QByteArray text;
        if (!reader.Open(remote, MyFile::ModeRead) || !reader.ReadAll(text)) {
            MapsServerError(LockError, unableToRead(reader), remote);
            return false;
        }
        const TLockInfo lock = ReadLockInfo(text);
        MapsServerError(LockError,
                        lock.Locked ? AlreadyLockedReason(lock) : QStringLiteral("you have no rights to edit the map"),
                        remote);
        return false;
    }
    QByteArray text;
    QDateTime time;
    if (!file->ReadAll(text) || !file->GetTime(time)) {
        MapsServerError(LockError, unableToRead(*file), remote);
        return false;
    }
    // The file lock binds only programs that ask for it; the lock keys bind
    // every copy of the program.
    const TLockInfo lock = ReadLockInfo(text);
    if (IsLockedByOther(lock, editor(), true)) {
        MapsServerError(LockError, AlreadyLockedReason(lock), remote);
        return false;
    }
    text = AddModifierInfo(text, editor());
    // Rewritten in place: the lock is on this open file.
    if (!file->SeekToStart() || !file->Write(text) || !file->Truncate() || !file->SetTime(time)) {
        MapsServerError(LockError, QStringLiteral("unable to set last modifier information (write error)"), remote);
        return false;
    }
    lockedText_ = text;
    remoteName_ = remote;
    lockFile_ = std::move(file);
    return true;
}

// Without a held lock nothing is written and the save succeeds.
bool TMapServer::SaveMapFile()
{
    Trace("MS.TMS.SaveMapFile");
    AssertMainThread();
    if (!IsLocked())
        return true;
    UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
    const QString local = ExpandProgramPath(map_.FileName);
    QFile in(local);
    const QDateTime time = LocalFileTime(local);
    if (!in.open(QIODevice::ReadOnly) || !time.isValid()) {
        MapsServerError(UploadError, kUnableToRead, local);
        return false;
    }
    // The local map, stamped again with this editor's keys, replaces the master through the held
    // handle; over FTP nothing is truncated.
    QByteArray text = AddModifierInfo(in.readAll(), editor());
    bool ok = true;
    if (lockFile_)
        ok = lockFile_->SeekToStart() && lockFile_->Write(text) && lockFile_->Truncate() && lockFile_->SetTime(time);
    if (ok && ftpClient_) {
        ok = ftpClient_->SeekToStart() && ftpClient_->Write(text);
        lastNoop_ = tick();
    }
    if (!ok) {
        MapsServerError(UploadError, kUnableToWrite, remoteName_);
        return false;
    }
    // Remembered so that unlocking writes the newest saved text, not the text from the time of
    // locking.
    lockedText_ = text;
    UiHost().EndWait();
    return true;
}

void TMapServer::UnlockMapFile()
{
    Trace("MS.TMS.UnlockMapFile");
    AssertMainThread();
    if (!IsLocked())
        return;
    UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
    // Built from the last written text; the master is not read again.
    const QByteArray text = Unlock(lockedText_);
    bool ok = true;
    if (lockFile_) {
        QDateTime time;
        // The master's current time is read first and restored after the rewrite.
        ok = lockFile_->GetTime(time) && lockFile_->SeekToStart() && lockFile_->Write(text) &&
             lockFile_->Truncate() && lockFile_->SetTime(time);
        lockFile_->Close();
        lockFile_.reset();
    }
    if (ftpClient_) {
        // Attempted even when the folder write failed; either failure makes the unlock fail.
        ok = ftpClient_->SeekToStart() && ftpClient_->Write(text) && ok;
        ftpClient_.reset();
    }
    // Both handles are already dropped here, whether or not the writes succeeded.
    if (!ok) {
        // The master still names this editor as holding the lock.
        MapsServerError(UnlockError, QStringLiteral("connection was broken during the locking"), remoteName_);
        return;
    }
    lockedText_.clear();
    UiHost().EndWait();
}

void TMapServer::UpdateTheMap()
{
    Trace("MS.TMS.UpdateTheMap");
    AssertMainThread();
    // The lock is released before checking, because a newer master replaces the local map.
    UnlockMapFile();
    UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
    const bool done = waitForCheck();
    UiHost().EndWait();
    // A check that ended without an error or an offer leaves alreadyLatest_ true, and the user is
    // told the map is already the latest.
    if (done && alreadyLatest_)
        MapsServerError(UpdateError, Msg(QStringLiteral("MSAlreadyLatestVersion")), ExpandProgramPath(map_.FileName));
}

void TMapServer::Noop()
{
    if (!ftpClient_ || !ftpClient_->IsConnected())
        return;
    const quint32 now = tick();
    // Example of a wrap: with lastNoop_ 4294960000 and now 12704, the difference is 20000, so no
    // keep-alive is sent yet.
    if (now - lastNoop_ <= kNoopPeriodMs)
        return;
    // Stamped before sending, so a server that does not answer is tried again only after another
    // full period.
    lastNoop_ = now;
    // A server that stopped answering costs one bounded wait; the lock stays
    // in the master's text and the next save connects again.
    ftpClient_->Noop(kNoopTimeoutSeconds);
}
