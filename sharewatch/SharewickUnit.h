#pragma once
// The share watcher: who is connected to this computer's shares now, what
// they have open, the history of it, alerts on new use, and the rules that
// disconnect clients. Each poll lists the server on a worker thread (the
// ping cycle never waits for Samba) and merges the listing on the main
// thread, where everything below lives.
#include "Join.h"
#include "SettingsNotice.h"
#include "SharewickAPIUnit.h"
#include "SharewickItems.h"

#include <QString>
#include <functional>

struct TWindowTitle {
    QString Title;
    qint64 Pid = 0;
    bool Visible = true;
    bool HasParent = false;
};

namespace SharewickUnit {

// One poll's snapshot, what is connected now, the history.
TConnections &New();
TConnections &Current();
TConnections &Former();

QString LogFileName();

// Creates the lists and reads the history ("Sharewick.log").
void Init();
// Writes the history (an empty one deletes the file) and frees the lists.
void Destroy();

// The program's entry: options and history read, then a poll at once and
// one every RefreshRate (at least a minute while the server fails).
void Start();
// Stops polling, waits for a listing under way, writes history and options.
void Stop();
bool Started();
// Settings were stored: the watcher's own options start the wait for the
// next poll again, at the rate they give. The core's wiring subscribes it
// to the settings notice.
void SettingsChanged(TSettingsFile file);

// Starts one poll unless one is under way; false then, or while closing.
// Its result is merged on the main thread by a queued call, then done (if
// given) is called.
bool Poll(std::function<void(bool notify)> done = {});
bool PollBusy();
// The timer interval the poll rule gives now.
int IntervalMs();

// The main-thread half of a poll: builds New from a listing and merges it.
// True when the poll deserves a notification.
bool Process(const TRawListing &listing);
// The merge of New into Current and Former.
bool Compare();

// Kick rules.
bool NeedKick(const QString &computer, const QString &user);
bool NeedKickByAppTitle();
// The processes whose sessions the rules end now.
std::vector<qint64> PidsToKick(const TRawListing &listing);
// The sessions the rules end, one per server process locally, one per
// computer and user through RPC.
std::vector<TRawSession> SessionsToKick(const TRawListing &listing);

// What the last merge that found something new prepared for the balloon.
QString BalloonTitle();
QString BalloonText();
// Tray flags: connections exist, open files exist.
bool ConnectionsExist();
bool OpenFilesExist();
// Fills the addresses of connections now and in the history that the name
// cache has found since; the core's wiring calls it on the cache's changes
// while the watcher runs.
void OnIPDetermined();
// The tray hint's summary of the connections.
void AddHint(QString &hint);

// Where alerts go; each is a log line until installed. The core's wiring
// installs the sound, the balloon, the pop-up and the window titles.
extern TJoin<void(const QString &file)> SoundHook;
extern TJoin<void(const QString &title, const QString &text, int timeOutMs)> BalloonHook;
// Bring the program to the front and open the watcher window.
extern TJoin<void()> PopupHook;
// After each merge: the tray icon, and the window's trees (which changed);
// the desktop's wiring installs it with the watcher's windows
// (SharewickDialogs::Install).
extern TJoin<void(bool currentChanged, bool formerChanged)> ChangedHook;
// The top-level windows of the desktop for the application-window rule;
// none until installed.
extern TJoin<std::vector<TWindowTitle>()> WindowTitleSource;

} // namespace SharewickUnit
