#pragma once
// Opening documents, web pages and mail addresses, and starting programs.
//
// Documents, URLs and mail addresses go to xdg-open; programs are started
// directly with an argument list. Nothing ever passes through a shell, so
// text from maps, devices or files can add neither arguments nor commands,
// and the process's working folder is never changed: each launch gets its own.
#include "Join.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Begins, case ignored, with "http:", "shttp:" or "www.".
// The program a command names: one without a folder is looked for in the
// program folder, then on PATH; one with a folder is taken under the program
// folder. The name as given when it is found nowhere.
QString ResolveProgram(const QString &command);
// Why a program could not be started, naming it: that it was found nowhere
// (a path that does not exist, a name not on PATH), else the system's text.
QString LaunchFailure(const QString &program, const QString &systemText);
// That a program was found nowhere, naming it.
QString ProgramNotFoundText(const QString &program);
// What the desktop's opener (xdg-open) says by its exit status.
QString OpenerFailureText(int status);

bool IsURL(const QString &text);
// Holds one "@" followed by a "."; only letters A-Z a-z, digits, "-", ".",
// "_" and "@".
bool IsEMail(const QString &text);
// Non-empty, and only letters A-Z a-z, digits, "-", "." and "_" (which also
// covers a dotted IPv4 literal): an address that can be put into another
// program's address ("smb://<host>/") without changing what it names.
bool IsPlainHostName(const QString &text);
// Each "%NAME%" whose variable is set becomes its value; any other "%" text
// stays as written. Inserted values are not scanned again.
QString ExpandEnvVars(const QString &text);
// Splits a command's parameter text: blanks separate, double quotes group,
// and "" inside quotes is a literal quote.
QStringList SplitCommandArgs(const QString &text);

// Opens a file, folder, web address or "mailto:" address with xdg-open.
// Relative file names are taken under the program folder. "%NAME%" in the
// target is expanded first, which only the user's own settings may ask for.
// True when the opener started; with showErrors a failure is shown in an
// error box, also one the opener ends with later (nothing can open the
// target), told by its exit status.
bool OpenDocument(const QString &target, bool showErrors);
// The same for an address found in text from a map, a device or a peer: it
// is opened exactly as given and never expanded, so it cannot carry the
// user's environment to a site.
bool OpenURL(const QString &url, bool showErrors);
// The registered handler of the extension opens the file; on Linux the
// desktop's opener picks it from the file itself.
bool OpenWithHandler(const QString &file, const QString &extension);
// Opens a text file (relative to the program folder) in the user's viewer.
void ViewTextFile(const QString &file);
// Starts a program of ours that tells by its exit status whether it did its
// work (the kit's stub showing a page through the desktop's opener): a
// failure to start, or an end with another status than 0, is shown in an
// error box. The box says what explain makes of the exit status, in the
// language chosen; where it makes nothing, what the program wrote on
// standard error. Main thread only.
using TExitExplainer = std::function<QString(int status)>;
void RunReportingFailure(const QString &program, const QStringList &args, const TExitExplainer &explain = {});

// Called on the main thread before and after every launch of TExecuteThread;
// the core's wiring installs them.
extern TJoin<void()> BeforeLaunchHook;
extern TJoin<void()> AfterLaunchHook;

// Shows (true) or removes (false) the please-wait window.
void PleaseWait(bool show);

// One launch, started 50-149 ms after it is created so that launches asked
// for in one moment do not all start together. It runs on the main thread
// (no thread of its own is needed to start a detached process) and deletes
// itself when done. May be created from any thread.
class TExecuteThread : public QObject {
    Q_OBJECT
public:
    // Environment variables in both texts are expanded here, then the
    // parameters are split into arguments. Without parameters the command is
    // run when it is a program and opened like a document otherwise.
    static void Create(const QString &command, const QString &params);
    // Arguments as given: they are neither expanded nor split again, so
    // values from devices reach the program exactly as they are.
    static void Create(const QString &command, const QStringList &args);
    // The program text as given too: for a program text that already holds
    // values from devices, which must reach it unchanged.
    static void CreateAsGiven(const QString &command, const QStringList &args);

    QString Command;
    QStringList Params;
    QString ErrorText;

private:
    TExecuteThread(const QString &command, const QStringList &args, bool withParams);
    static void post(const QString &command, const QStringList &args, bool withParams);
    void execute();
    void reportError(const QString &text);

    bool withParams_;
};
