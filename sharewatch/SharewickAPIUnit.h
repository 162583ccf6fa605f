#pragma once
// Who uses this computer's shares, asked of the local Samba server through
// its own tools: one "smbstatus --json" per listing, "testparm" for share
// paths, "smbcontrol" to end a client's connection. Every tool is started
// with an argument list and given at most CommandTimeOutMs to answer.
//
// Listing and kicking run on any thread (the watcher runs them on a worker
// so the ping cycle never waits for Samba); Check and the flags it keeps
// belong to the main thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

// Status codes of the calls, with the texts the error box shows.
namespace SharewickStatus {
constexpr int Ok = 0;
constexpr int Failed = 1;                  // the tool's own first line says why
constexpr int FileNotFound = 2;            // a tool is not on PATH
constexpr int AccessDenied = 5;            // the tools only work as root
constexpr int NotSupported = 50;           // a call the route cannot make
constexpr int ServerNotStarted = 2114;     // smbd does not answer
constexpr int NoSuchSession = 2312;        // the session to end is gone
constexpr int TimedOut = 1460;             // a tool did not answer in time
} // namespace SharewickStatus

struct TRawShare {
    QString Name;
    QString Path;
};

struct TRawConnection {
    int Time = 0;
    int OpenCount = 0;
    QString UserName;
    QString NetName;
    // Index into the listing's Shares.
    int Share = -1;
};

struct TRawSession {
    int Key = 0;
    int Time = 0;
    int IdleTime = 0;
    QString ClientType;
    QString ComputerName;
    QString UserName;
    int OpenCount = 0;
    // The smbd process serving the session: what a kick ends.
    qint64 Pid = 0;
};

struct TRawFile {
    QString Path;
    int Permissions = 0;
    QString UserName;
    QString ShareName;
    // The path of the share the file was opened through.
    QString SharePath;
};

// Access bits of an open file.
constexpr int PermRead = 1;
constexpr int PermWrite = 2;
constexpr int PermExecute = 8;

// One listing of the server, or the status that stopped it.
struct TRawListing {
    int Status = SharewickStatus::Ok;
    // The text the error box shows for Status.
    QString StatusText;
    std::vector<TRawShare> Shares;
    std::vector<TRawConnection> Connections;
    std::vector<TRawSession> Sessions;
    std::vector<TRawFile> Files;
};

// What one tool run gave.
struct TCommandResult {
    int Status = SharewickStatus::Ok;
    QString StatusText;
    QByteArray Output;
};

// One record of rpcclient's structure dump: its structure name (for
// example "srvsvc_NetSessInfo1") and its fields, numbers in decimal.
struct TRpcRecord {
    QString Type;
    std::map<QString, QString> Fields;
};

// Picks out of rpcclient's level-10 output, one line at a time as it comes,
// the lines the listing reads: each "array: struct srvsvc_Net...Info..."
// record with its deeper lines and the line that ends it, the "result was" and
// "Error was" lines, and the start of each connection call. The rest, nearly
// all of such a run (packets, log-on, configuration), is dropped at once.
class TRpcDumpFilter {
public:
    // True for a line to keep; line without its '\n'.
    bool Keep(QByteArrayView line);

private:
    // The indentation of the record being read, -1 outside one.
    qsizetype indent_ = -1;
};

namespace SharewickAPIUnit {

constexpr int CommandTimeOutMs = 5000;
// The most a tool's output kept by a line filter may hold: a run past it
// is ended as Failed rather than let the watcher's memory grow with it.
constexpr qint64 KeptOutputLimit = qint64(64) << 20;
// A longer line is cut there; the rest of it is read and dropped.
constexpr qsizetype MaxLineLength = 1 << 20;
// The longest an rpcclient run may take while it keeps writing; its
// time-out is CommandTimeOutMs of silence.
constexpr int RpcRunLimitMs = 60000;

// The text shown for a status; for Failed the tool's own words.
QString StatusText(int status, const QString &toolLine = QString());

// Why the local tools refused: they read the server's state only as root.
QString LocalToolsNeedRootText();
// Main thread: copies the status texts of the language now loaded for the
// listings that run on a worker.
void TakeStatusTexts();

// Runs a tool found on PATH, its output read as a whole: FileNotFound when
// it is not there, TimedOut (the tool killed) after timeOutMs, AccessDenied
// (its text naming root as the cause) when it says it only works as root, Failed with its first output line on
// any other non-zero exit. Any thread.
// merged: stdout and stderr read as one, and a non-zero exit left to the
// caller (Failed, no text). runLimitMs above 0: timeOutMs counts only the
// time without new output, and the whole run may take up to runLimitMs;
// the output is read as it comes. keepLine (with runLimitMs): only the
// lines it keeps are in Output, and a run whose kept lines pass keptLimit
// bytes is ended as Failed.
TCommandResult RunTool(const QString &tool, const QStringList &args, int timeOutMs = CommandTimeOutMs,
                       bool merged = false, int runLimitMs = 0,
                       const std::function<bool(QByteArrayView line)> &keepLine = {},
                       qint64 keptLimit = KeptOutputLimit);

// The "-s CONF" arguments when QUORVEL_SMB_CONF names a configuration.
QStringList ConfArgs();

// Turns "smbstatus --json" text into the raw lists. sharePath gives a
// share's path by its name (empty when unknown); userOfUid names the owner
// of a uid for opens that no session of the same process and uid explains.
// Missing "sessions", "tcons" or "open_files" count as empty.
TRawListing ParseStatusJson(const QByteArray &json, const QDateTime &now,
                            const std::function<QString(const QString &share)> &sharePath,
                            const std::function<QString(uint uid)> &userOfUid);

// A full listing of the local server; share paths come from testparm and are
// kept until the configuration file changes. When the server lists no
// session it is pinged, so a stopped server shows as ServerNotStarted. Any
// thread.
TRawListing List();
// Ends the smbd process serving a session (and so every session it carries).
// NoSuchSession when that process is gone. Any thread.
int KickPid(qint64 pid);

// The server service's RPC interface, spoken by "rpcclient": the route
// for another computer, and for the local server when the program is not
// root (smbstatus refuses anyone else). Credentials are the user's
// Kerberos ticket when there is one, else RpcAuthFileName(); the password
// is only ever in that file.

// Reads the structure dump that rpcclient writes at debug level 10: every
// "array: struct srvsvc_Net...Info..." with the fields indented under it.
// A line it does not know is skipped; nothing is guessed. Only the lines a
// TRpcDumpFilter keeps are looked at closely.
std::vector<TRpcRecord> ParseRpcDump(const QByteArray &text);
// The status of one rpcclient run from its output: Ok, AccessDenied
// (refused log-on or call), ServerNotStarted (nobody answers at the
// address), or Failed with the code the server gave ("WERR_..." or
// "NT_STATUS_...") in its text.
int RpcStatusOf(const QByteArray &output, QString &text);
// Turns the records of the share, session, connection and file calls into
// a listing. localPaths: the server is this computer's Samba, whose
// "C:\dir\file" paths name "/dir/file". ownUser: the account the watcher
// logs in as; the newest session of it without files or disk share is the
// watcher's own and is left out. Level-2 session records give the client
// type of the level-1 session of the same client and user.
TRawListing RawListingFromRpc(const std::vector<TRpcRecord> &records, bool localPaths,
                              const QString &ownUser = QString());
// The authentication file for rpcclient ("-A"): in the program folder,
// kept readable by its owner only.
QString RpcAuthFileName();
// True when the calls go through rpcclient (another computer, or the
// local server without root). Any thread.
bool UsesRpc();
// Ends the sessions of a user from a computer (rpcclient's netsessdel).
int KickRpcSession(const QString &computer, const QString &user);
// Ends a session by the route in use: its process locally, its computer
// and user through RPC.
int KickSession(const TRawSession &session);

// Another computer ("Remote" on) is watched through RPC. Main thread; the
// worker reads it when a poll starts.
void SetRemoteComputerForAPI(bool remote, const QString &computer);
bool RemoteChosen();

// True for Ok (clearing the error flag). Otherwise sets the error flag and,
// while the program runs and the watcher window was opened since the last
// failure shown, shows "SharewickError" with the status text once. Main
// thread.
bool Check(int status, const QString &text = QString());
bool ApiError();
// The watcher window has just opened (once-flag set): while the server
// fails, its cause is shown at once, as the first failure of the opening.
void ShowFailureOnOpening();
// The watcher window opened (true) or closed (false): failures are shown at
// most once per opening and never while it is closed.
void SetOnceFlag(bool on);
// Back to the state at start: no error, once-flag clear, local server, no
// share paths cached.
void Reset();

} // namespace SharewickAPIUnit
