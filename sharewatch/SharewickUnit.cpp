/*
 * Runs the share watcher. A single-shot timer starts each poll, and a one-thread pool lists the
 * server off the main thread. The results are posted back to the main thread, where sessions the
 * kick rules choose may be ended and the server listed again. Process builds the snapshot g_new
 * from the raw listing. Compare then folds it into g_current (connected now) and g_former
 * (history), decides whether to alert, and calls the sound, balloon, popup and change hooks. The
 * history is read at Init and written at Destroy, and a generation counter that Stop bumps makes
 * late results of an abandoned poll be dropped.
 */
#include "SharewickUnit.h"

#include "ClockUnit.h"
#include "DNSUnit.h"
#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "SettingsNotice.h"
#include "SharewickOptionsUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int BalloonTimeOutMs = 10000;
constexpr int BalloonTextLimit = 400;
// While the server fails it is asked at most once a minute.
constexpr int ErrorIntervalMs = 60000;

TConnections *g_new = nullptr;
TConnections *g_current = nullptr;
TConnections *g_former = nullptr;

QString g_balloonTitle;
QString g_balloonText;
bool g_connectionsExist = false;
bool g_filesExist = false;
// The history file was there but could not be read: it is left as it is.
bool g_historyUnreadable = false;

// Polling: one listing at a time on a worker of its own; a result that
// arrives after Stop (another generation) is dropped.
QThreadPool *g_pool = nullptr;
QTimer *g_timer = nullptr;
bool g_busy = false;
int g_generation = 0;

// Creates the list on first use, so the accessors and the merge never meet null. freeList deletes
// it and sets null, so the next use starts with an empty list.
TConnections &lists(TConnections *&list)
{
    AssertMainThread();
    if (!list)
        list = new TConnections;
    return *list;
}

void freeList(TConnections *&list)
{
    delete list;
    list = nullptr;
}

QString nowText() { return DateTimeToStrYMDHMS(Now()); }

// Removes, last first, each file an earlier one of the same path and user
// already stands for.
void dropDuplicateFiles(std::vector<TRawFile> &files)
{
    // Walking from the end means an erase never shifts an index still to be visited. For example
    // [A/u, B/u, A/u] loses index 2, because index 0 already stands for it.
    for (int i = static_cast<int>(files.size()) - 1; i >= 1; --i) {
        for (int j = 0; j < i; ++j) {
            if (files[size_t(j)].Path == files[size_t(i)].Path && files[size_t(j)].UserName == files[size_t(i)].UserName) {
                files.erase(files.begin() + i);
                break;
            }
        }
    }
}

bool sameName(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// One connection per client computer and user, letter case ignored as the
// lists search: Samba lists every client connection as a session of its
// own, and twins of one name would trade files and alert on every poll.
// The shares of each session's user from its computer are gathered in,
// those of one name (case ignored, as Samba names them) added up.
void buildNew(const TRawListing &listing)
{
    // A copy, because files are erased from it as they are attached, so no file is given to two
    // shares.
    std::vector<TRawFile> files = listing.Files;
    dropDuplicateFiles(files);
    TConnections &snapshot = lists(g_new);
    std::vector<std::pair<QString, QString>> gathered;
    for (const TRawSession &s : listing.Sessions) {
        TConnection *c = nullptr;
        for (int i = 0; i < snapshot.Count() && !c; ++i) {
            TConnection *other = snapshot.Get(i);
            if (sameName(other->Computer, s.ComputerName) && sameName(other->User, s.UserName))
                c = other;
        }
        if (c) {
            // A merged session only raises Time; Key, OS, IdleTime and IP stay those of the first
            // session of that name.
            c->Time = qMax(c->Time, s.Time);
        } else {
            auto owned = std::make_unique<TConnection>();
            c = owned.get();
            c->Key = s.Key;
            c->OS = s.ClientType;
            c->Computer = s.ComputerName;
            c->User = s.UserName;
            c->Time = s.Time;
            c->IdleTime = s.IdleTime;
            // Left empty while the name cache is not ready; OnIPDetermined fills it later.
            c->IP = DNSUnit::Initialised() ? DNSUnit::DifferedGet(s.ComputerName) : QString();
            snapshot.Add(std::move(owned));
        }
        // A second session of the very same names finds nothing left.
        const std::pair<QString, QString> names{s.ComputerName, s.UserName};
        if (std::find(gathered.begin(), gathered.end(), names) != gathered.end())
            continue;
        gathered.push_back(names);

        TShares &shares = *c->Shares;
        for (const TRawConnection &rc : listing.Connections) {
            // A raw connection belongs to the session when its NetName is the session's computer
            // and its user is either the session's user or its computer name.
            if ((rc.UserName != s.UserName && rc.UserName != s.ComputerName) || rc.NetName != s.ComputerName)
                continue;
            // Share indexes outside the listing's share table are skipped, not trusted.
            if (rc.Share < 0 || rc.Share >= static_cast<int>(listing.Shares.size()))
                continue;
            const TRawShare &raw = listing.Shares[size_t(rc.Share)];
            TShare *share = nullptr;
            for (int i = 0; i < shares.Count() && !share; ++i) {
                if (sameName(shares.Get(i)->Name, raw.Name))
                    share = shares.Get(i);
            }
            if (share) {
                share->OpenCount += rc.OpenCount;
                continue;
            }
            auto added = std::make_unique<TShare>();
            added->Name = raw.Name;
            added->Path = raw.Path;
            added->OpenCount = rc.OpenCount;
            shares.Add(std::move(added));
        }
        // Sorted before files are attached. If two shares have the same path, the one first by
        // name takes files first, up to its OpenCount.
        shares.Sort();
        for (int i = 0; i < shares.Count(); ++i) {
            TShare *share = shares.Get(i);
            // A file belongs to the share it was opened through: a path
            // prefix would give "/srv/ab/x" to a share at "/srv/a".
            while (share->OpenCount >= 1) {
                auto f = std::find_if(files.begin(), files.end(), [&](const TRawFile &raw) {
                    return (raw.UserName == s.UserName || raw.UserName == s.ComputerName) &&
                           !share->Path.isEmpty() && raw.SharePath == share->Path;
                });
                if (f == files.end())
                    break;
                auto file = std::make_unique<TFileInfo>();
                file->Path = f->Path;
                file->Permission = f->Permissions;
                share->Files->Add(std::move(file));
                files.erase(f);
                --share->OpenCount;
            }
        }
    }
}

void setSessionTimes(TConnections &current, const TConnections &snapshot)
{
    for (int i = 0; i < current.Count(); ++i) {
        TConnection *c = current.Get(i);
        int at = 0;
        // FindItem's binary search relies on the snapshot being sorted, which Compare does before
        // calling this.
        if (snapshot.FindItem(c->GetComment(), at)) {
            c->Time = snapshot.Get(at)->Time;
            c->IdleTime = snapshot.Get(at)->IdleTime;
        }
    }
}

void makeBalloon(const TConnections &snapshot)
{
    // With an empty snapshot the previous title and text are kept. Otherwise only the first
    // connection left in the snapshot is described.
    if (snapshot.Count() == 0)
        return;
    const TConnection *first = snapshot.Get(0);
    g_balloonTitle = first->GetComment();
    QString text;
    // The limit is checked before each append, so the text can go past BalloonTextLimit by one
    // entry.
    for (int s = 0; s < first->Shares->Count() && text.size() <= BalloonTextLimit; ++s) {
        const TShare *share = first->Shares->Get(s);
        text += share->Name + QStringLiteral("\r\n");
        for (int f = 0; f < share->Files->Count() && text.size() <= BalloonTextLimit; ++f)
            text += QStringLiteral("  ") + share->Files->Get(f)->Path;
    }
    g_balloonText = text;
}

void readHistory()
{
    TConnections &former = lists(g_former);
    TMyIniFile ini(SharewickUnit::LogFileName());
    if (!QFileInfo::exists(ini.FileName))
        return;
    if (!ini.Load()) {
        g_historyUnreadable = true;
        AddError(Fmt(Msg(QStringLiteral("SharewickHistoryUnreadable")), DisplayFileName(ini.FileName),
                     ini.ErrorText()));
        return;
    }
    // Connections come from C0, C1, ... up to the first gap. Their order in the file is their
    // index, which the Share and File sections refer to.
    for (int n = 0; ini.OpenSection(QStringLiteral("C") + QString::number(n)); ++n) {
        auto c = std::make_unique<TConnection>();
        c->Computer = ini.ReadString(QStringLiteral("Computer"), QString());
        c->User = ini.ReadString(QStringLiteral("User"), QString());
        c->IP = ini.ReadString(QStringLiteral("IP"), QString());
        c->OS = ini.ReadString(QStringLiteral("OS"), QString());
        c->TimeText = ini.ReadString(QStringLiteral("Time"), QString());
        former.Add(std::move(c));
    }
    for (int m = 0; ini.OpenSection(QStringLiteral("Share") + QString::number(m)); ++m) {
        // A share section names its connection by index; one whose index yields no connection is
        // skipped.
        TConnection *c = former.Get(ini.ReadInteger(QStringLiteral("Connection"), -1));
        if (!c)
            continue;
        auto s = std::make_unique<TShare>();
        s->Name = ini.ReadString(QStringLiteral("Name"), QString());
        s->Path = ini.ReadString(QStringLiteral("Path"), QString());
        s->TimeText = ini.ReadString(QStringLiteral("Time"), QString());
        c->Shares->Add(std::move(s));
    }
    for (int k = 0; ini.OpenSection(QStringLiteral("File") + QString::number(k)); ++k) {
        TConnection *c = former.Get(ini.ReadInteger(QStringLiteral("Connection"), -1));
        // A file section names a connection index and a share index within that connection's
        // shares, matching what writeHistory writes.
        TShare *s = c ? c->Shares->Get(ini.ReadInteger(QStringLiteral("Share"), -1)) : nullptr;
        if (!s)
            continue;
        auto f = std::make_unique<TFileInfo>();
        f->Path = ini.ReadString(QStringLiteral("Path"), QString());
        f->TimeText = ini.ReadString(QStringLiteral("Time"), QString());
        f->Permission = ini.ReadInteger(QStringLiteral("Permission"), 0);
        s->Files->Add(std::move(f));
    }
}

void writeHistory()
{
    const TConnections &former = lists(g_former);
    const QString name = SharewickUnit::LogFileName();
    // A history that could not be read is never written over, not even by the delete below.
    if (g_historyUnreadable)
        return;
    // An empty history removes the file instead of writing an empty one.
    if (former.Count() == 0) {
        if (QFileInfo::exists(name))
            QFile::remove(name);
        return;
    }
    TMyIniFile ini(name);
    int m = 0;
    int k = 0;
    // Share and File sections are numbered across the whole file (m, k). Each one records n, and
    // files also record s, the share's place within its connection, so readHistory can rebuild the
    // tree.
    for (int n = 0; n < former.Count(); ++n) {
        const TConnection *c = former.Get(n);
        ini.AddSection(QStringLiteral("C") + QString::number(n));
        ini.WriteString(QStringLiteral("Computer"), c->Computer);
        ini.WriteString(QStringLiteral("User"), c->User);
        ini.WriteString(QStringLiteral("IP"), c->IP);
        ini.WriteString(QStringLiteral("OS"), c->OS);
        ini.WriteString(QStringLiteral("Time"), c->TimeText);
        for (int s = 0; s < c->Shares->Count(); ++s) {
            const TShare *share = c->Shares->Get(s);
            ini.AddSection(QStringLiteral("Share") + QString::number(m++));
            ini.WriteInteger(QStringLiteral("Connection"), n);
            ini.WriteString(QStringLiteral("Name"), share->Name);
            ini.WriteString(QStringLiteral("Path"), share->Path);
            ini.WriteString(QStringLiteral("Time"), share->TimeText);
            for (int f = 0; f < share->Files->Count(); ++f) {
                const TFileInfo *file = share->Files->Get(f);
                ini.AddSection(QStringLiteral("File") + QString::number(k++));
                ini.WriteInteger(QStringLiteral("Connection"), n);
                ini.WriteInteger(QStringLiteral("Share"), s);
                ini.WriteString(QStringLiteral("Path"), file->Path);
                ini.WriteString(QStringLiteral("Time"), file->TimeText);
                ini.WriteInteger(QStringLiteral("Permission"), file->Permission);
            }
        }
    }
    ini.Save(false);
}

void restartTimer()
{
    // No restart once stopped or while closing. IntervalMs lengthens the wait to a minute while
    // the server is failing.
    if (g_timer && !IsClosing())
        g_timer->start(SharewickUnit::IntervalMs());
}

// The share-watch timer's tick, and the first poll at start: one poll,
// alerts of a poll that deserves them, then the next tick.
void CheckConnections()
{
    Trace("SU.CCCheckConnections");
    if (IsClosing())
        return;
    // Stopped first so no tick fires while a poll is under way; the poll's callback starts it
    // again.
    g_timer->stop();
    const bool started = SharewickUnit::Poll([](bool notify) {
        if (notify) {
            const TSharewickOptions &o = SharewickOptionsUnit::Options();
            if (o.Popup) {
                if (SharewickUnit::PopupHook)
                    SharewickUnit::PopupHook();
                else
                    Trace("Sharewick: popup");
            }
            if (o.Balloon) {
                if (SharewickUnit::BalloonHook)
                    SharewickUnit::BalloonHook(g_balloonTitle, g_balloonText, BalloonTimeOutMs);
                else
                    qInfo("Sharewick: %s: %s", qPrintable(g_balloonTitle), qPrintable(g_balloonText));
            }
        }
        restartTimer();
    });
    // Poll declines when one is already running or the program is closing; the timer is restarted
    // here so ticking goes on.
    if (!started)
        restartTimer();
}

void finishPoll(int generation, const TRawListing &listing, const std::vector<int> &kickStatuses,
                const std::function<void(bool)> &done)
{
    Trace("SU.FPfinishPoll");
    // A result of an earlier generation leaves g_busy alone, since Stop has already reset it.
    if (generation != g_generation)
        return;
    g_busy = false;
    if (IsClosing())
        return;
    for (int status : kickStatuses)
        SharewickAPIUnit::Check(status);
    bool notify = false;
    // A failed listing is processed as an empty one, so every current connection is treated as
    // gone and removed from g_current.
    if (SharewickAPIUnit::Check(listing.Status, listing.StatusText))
        notify = SharewickUnit::Process(listing);
    else
        notify = SharewickUnit::Process(TRawListing());
    if (done)
        done(notify);
}

void postToMain(std::function<void()> call)
{
    // Queued to the application object, so the call runs later on the main thread's event loop,
    // not on the worker.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// Main thread: the first listing is in; sessions the rules end are ended on
// the worker and the server listed again, so the merge sees them gone.
void onListed(int generation, const TRawListing &listing, const std::function<void(bool)> &done)
{
    if (generation != g_generation)
        return;
    if (IsClosing()) {
        g_busy = false;
        return;
    }
    std::vector<TRawSession> kicks;
    // Kicks are only considered on a successful listing and when kicking is enabled.
    if (listing.Status == SharewickStatus::Ok && SharewickOptionsUnit::Options().KickStatus != 0)
        kicks = SharewickUnit::SessionsToKick(listing);
    if (kicks.empty()) {
        finishPoll(generation, listing, {}, done);
        return;
    }
    // Kicks and the second listing share the worker of the first. The captured copies let the
    // lambda outlive this call, and the generation is carried on to finishPoll.
    g_pool->start([generation, kicks, done] {
        std::vector<int> statuses;
        for (const TRawSession &s : kicks) {
            if (IsClosing())
                return;
            statuses.push_back(SharewickAPIUnit::KickSession(s));
        }
        if (IsClosing())
            return;
        const TRawListing again = SharewickAPIUnit::List();
        postToMain([generation, again, statuses, done] { finishPoll(generation, again, statuses, done); });
    });
}

} // namespace

namespace SharewickUnit {

TConnections &New() { return lists(g_new); }
TConnections &Current() { return lists(g_current); }
TConnections &Former() { return lists(g_former); }

QString LogFileName() { return ExpandProgramPath(QStringLiteral("Sharewick.log")); }

void Init()
{
    Trace("SU.IInit");
    AssertMainThread();
    // Freeing all three lists means a restart begins with no snapshot or current connections, only
    // the history read below.
    freeList(g_new);
    freeList(g_current);
    freeList(g_former);
    g_balloonTitle.clear();
    g_balloonText.clear();
    g_connectionsExist = false;
    g_filesExist = false;
    g_historyUnreadable = false;
    readHistory();
}

void Destroy()
{
    Trace("SU.DDestroy");
    AssertMainThread();
    writeHistory();
    freeList(g_new);
    freeList(g_current);
    freeList(g_former);
}

void Start()
{
    AssertMainThread();
    if (g_timer)
        return;
    // Options are read before Init so the history and the first interval see them.
    SharewickOptionsUnit::Init();
    Init();
    g_timer = new QTimer;
    g_timer->setSingleShot(true);
    QObject::connect(g_timer, &QTimer::timeout, g_timer, [] { CheckConnections(); });
    // A zero wait makes the first poll run as soon as the event loop turns.
    g_timer->start(0);
}

void Stop()
{
    AssertMainThread();
    if (!g_timer)
        return;
    delete g_timer;
    g_timer = nullptr;
    // Bumping the generation makes any result still queued for the main thread return at its first
    // check. Waiting for the pool keeps the worker from running past the teardown below.
    ++g_generation;
    if (g_pool)
        g_pool->waitForDone();
    // Reset here because finishPoll will not reset it for a dropped generation.
    g_busy = false;
    Destroy();
    SharewickOptionsUnit::Destroy();
}

bool Started() { return g_timer != nullptr; }

void SettingsChanged(TSettingsFile file)
{
    // A new refresh rate counts from the options' OK, not from the end of
    // a wait of the old rate; a poll under way restarts the timer itself.
    if (file == TSettingsFile::ShareWatch && g_timer && g_timer->isActive())
        restartTimer();
}

bool Poll(std::function<void(bool)> done)
{
    AssertMainThread();
    if (g_busy || IsClosing())
        return false;
    if (!g_pool) {
        g_pool = new QThreadPool;
        // One thread, so at most one listing or kick run exists at a time.
        g_pool->setMaxThreadCount(1);
    }
    g_busy = true;
    // Captured so the results can be recognised as stale if Stop runs before they arrive.
    const int generation = g_generation;
    SharewickAPIUnit::TakeStatusTexts();
    g_pool->start([generation, done] {
        if (IsClosing())
            return;
        const TRawListing listing = SharewickAPIUnit::List();
        postToMain([generation, listing, done] { onListed(generation, listing, done); });
    });
    return true;
}

bool PollBusy() { return g_busy; }

int IntervalMs()
{
    const int rate = qMax(SharewickOptionsUnit::MinRefreshRate, SharewickOptionsUnit::Options().RefreshRate);
    // A rate of 50 gives 100; while the API reports an error the wait is at least 60000.
    return SharewickAPIUnit::ApiError() ? qMax(rate, ErrorIntervalMs) : rate;
}

bool Process(const TRawListing &listing)
{
    Trace("SU.PProcess");
    AssertMainThread();
    if (IsClosing())
        return false;
    // The snapshot is cleared first, because buildNew adds to whatever the list holds.
    lists(g_new).Clear();
    buildNew(listing);
    return Compare();
}

bool Compare()
{
    AssertMainThread();
    TConnections &snapshot = lists(g_new);
    TConnections &current = lists(g_current);
    TConnections &former = lists(g_former);
    const TSharewickOptions &o = SharewickOptionsUnit::Options();

    // Marks snapshot items already in current. The snapshot is then sorted before current is
    // matched against it and before setSessionTimes' binary search.
    snapshot.FindMyList(current);
    snapshot.Sort();
    current.FindMyList(snapshot);
    setSessionTimes(current, snapshot);
    // What remains in the snapshot is only what is new: new connections, shares and files, with
    // the parents that carry them.
    snapshot.DeleteSpec(true);
    // Current changes when something is new or when one of its items has no match in the snapshot.
    const bool currentChanged = snapshot.Count() > 0 || current.ExistsSelected(false);
    const bool formerChanged = snapshot.Count() > 0;
    // Drops from current what the server no longer lists.
    current.DeleteSpec(false);
    snapshot.UpdateTime(nowText());
    // Passing current.Count() lets the search for equal items cover the whole list.
    current.AddSpec(snapshot, current.Count());
    current.Sort();
    // Limits how far into the history AddSpec searches. Current 3 with history 10 gives 3; current
    // 0 with history 10 gives 1; an empty history gives 0.
    const int w = qMin(qMax(1, current.Count()), former.Count());
    former.AddSpec(snapshot, w);
    former.CheckLimit(o.ConnectionsToRemember, o.FilesToRemember);
    if (o.RememberWithFilesOnly)
        former.DeleteWidthoutFiles();

    bool qualifies = true;
    // When set, an alert needs at least one new connection that the kick list would end.
    if (o.AccordingToKicklick) {
        qualifies = false;
        for (int i = 0; i < snapshot.Count() && !qualifies; ++i)
            qualifies = NeedKick(snapshot.Get(i)->Computer, snapshot.Get(i)->User);
    }
    bool notify = false;
    if (qualifies) {
        // || stops at the first true term, so FirstShareExists and FirstFileExists, which set the
        // notified flags, run only when every earlier term is false.
        notify = (o.SoundOnConnection && snapshot.NewConnectionsExists()) ||
                 (o.SoundOnAnyShareOpened && snapshot.NewSharesExists()) ||
                 (o.SoundOnAnyFileOpened && snapshot.FilesExists()) ||
                 (o.SoundOnFirstShareOpened && current.FirstShareExists()) ||
                 (o.SoundOnFirstFileOpened && current.FirstFileExists());
    }
    // Built from the new items before the snapshot is cleared below.
    makeBalloon(snapshot);
    if (notify && o.PlaySound) {
        const QString file = ExpandProgramPath(o.SoundFileName);
        if (SharewickUnit::SoundHook)
            SharewickUnit::SoundHook(file);
        else
            qInfo("Sharewick: sound %s", qPrintable(file));
    }
    // Cached for ConnectionsExist and OpenFilesExist, which are read between polls.
    g_connectionsExist = current.Count() > 0;
    g_filesExist = current.FilesExists();
    snapshot.Clear();
    if (SharewickUnit::ChangedHook)
        SharewickUnit::ChangedHook(currentChanged, formerChanged);
    return notify;
}

bool NeedKick(const QString &computer, const QString &user)
{
    const TSharewickOptions &o = SharewickOptionsUnit::Options();
    // With a black list a matching entry kicks and others are spared. With a white list
    // (IsWhiteList true) a match spares and everyone else is kicked.
    bool kick = o.IsWhiteList;
    for (const TKick *k : SharewickOptionsUnit::Kicks()) {
        if (k->Compare(computer, user, true))
            return !kick;
    }
    return kick;
}

bool NeedKickByAppTitle()
{
    const TSharewickOptions &o = SharewickOptionsUnit::Options();
    if (!o.KickAllWhileExecutedApp || !SharewickUnit::WindowTitleSource)
        return false;
    const qint64 self = ::getpid();
    for (const TWindowTitle &w : SharewickUnit::WindowTitleSource()) {
        // Invisible, child and untitled windows, and windows of this process, never count.
        if (!w.Visible || w.HasParent || w.Title.isEmpty() || w.Pid == self)
            continue;
        if (w.Title == QStringLiteral("Tarnwell Vantel") || w.Title == QStringLiteral("Quorvel"))
            continue;
        const QString title = w.Title.toUpper();
        // A substring test with case ignored by upper-casing both sides; empty fragments are
        // skipped, since they would match every title.
        for (const QString &fragment : o.AppList) {
            if (!fragment.isEmpty() && title.contains(fragment.toUpper()))
                return true;
        }
    }
    return false;
}

std::vector<TRawSession> SessionsToKick(const TRawListing &listing)
{
    std::vector<TRawSession> out;
    const int status = SharewickOptionsUnit::Options().KickStatus;
    if (status == 0)
        return out;
    const bool app = NeedKickByAppTitle();
    const bool rpc = SharewickAPIUnit::UsesRpc();
    for (const TRawSession &s : listing.Sessions) {
        // A running listed application or a kick status of 2 kicks every session; otherwise the
        // kick list decides.
        if (!(app || status == 2 || NeedKick(s.ComputerName, s.UserName)))
            continue;
        // Locally a server process is ended (once, for all it carries);
        // through RPC the user's sessions from the computer.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const TRawSession &k) {
            return rpc ? k.ComputerName.compare(s.ComputerName, Qt::CaseInsensitive) == 0 &&
                             k.UserName.compare(s.UserName, Qt::CaseInsensitive) == 0
                       : k.Pid == s.Pid;
        });
        // Locally a session without a process id cannot be ended and is left out.
        if ((rpc || s.Pid > 0) && !seen)
            out.push_back(s);
    }
    return out;
}

std::vector<qint64> PidsToKick(const TRawListing &listing)
{
    const int status = SharewickOptionsUnit::Options().KickStatus;
    std::vector<qint64> pids;
    if (status == 0)
        return pids;
    const bool app = NeedKickByAppTitle();
    for (const TRawSession &s : listing.Sessions) {
        if (app || status == 2 || NeedKick(s.ComputerName, s.UserName)) {
            // Only positive ids, each once, however many sessions share a process.
            if (s.Pid > 0 && std::find(pids.begin(), pids.end(), s.Pid) == pids.end())
                pids.push_back(s.Pid);
        }
    }
    return pids;
}

QString BalloonTitle() { return g_balloonTitle; }
QString BalloonText() { return g_balloonText; }
bool ConnectionsExist() { return g_connectionsExist; }
bool OpenFilesExist() { return g_filesExist; }

void OnIPDetermined()
{
    if (IsClosing())
        return;
    lists(g_current).OnIPDetermined();
    lists(g_former).OnIPDetermined();
    if (SharewickUnit::ChangedHook)
        SharewickUnit::ChangedHook(true, true);
}

void AddHint(QString &hint)
{
    const TConnections &current = lists(g_current);
    if (current.Count() == 0)
        return;
    // Shows the count of current connections and the last balloon title, with "..." added when
    // more than one is connected.
    hint += QStringLiteral("\r\n") + Msg(QStringLiteral("Connections")) + QStringLiteral(": ") +
            QString::number(current.Count()) + QStringLiteral("; ") + g_balloonTitle;
    if (current.Count() > 1)
        hint += QStringLiteral("...");
}

// Each hook may be unset; callers test it and fall back to a trace or log line.
TJoin<void(const QString &file)> SoundHook{"SharewickUnit::SoundHook", TJoinBy::Core};
TJoin<void(const QString &title, const QString &text, int timeOutMs)> BalloonHook{"SharewickUnit::BalloonHook", TJoinBy::Core};
TJoin<void()> PopupHook{"SharewickUnit::PopupHook", TJoinBy::Core};
TJoin<void(bool currentChanged, bool formerChanged)> ChangedHook{"SharewickUnit::ChangedHook", TJoinBy::Window};
TJoin<std::vector<TWindowTitle>()> WindowTitleSource{"SharewickUnit::WindowTitleSource", TJoinBy::Core};

} // namespace SharewickUnit
