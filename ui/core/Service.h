#pragma once
// The program as a system service: INSTALL and UNINSTALL write and remove a
// systemd unit that starts "quorvel -asservice --home <program folder>", and
// signals stand in for the service manager's control requests in every mode:
// SIGTERM, SIGINT and SIGHUP stop, SIGUSR1 pauses, SIGUSR2 continues.
#include "CommandLine.h"

#include <QObject>
#include <QString>

#include "SignalWatcher.h"

namespace Service {

inline constexpr const char *kServiceName = "QVService";
inline constexpr const char *kSystemUnitDir = "/etc/systemd/system";

// "QVService.service"
QString UnitFileName();

// One word of ExecStart=, double-quoted with "\" and '"' escaped and "%"
// doubled; "$" is doubled only in arguments, since the service manager
// expands variables there but not in the program path.
QString QuoteExecWord(const QString &word, bool argument);

// The unit text for the executable, program folder (no trailing "/") and
// account. False with *error when a value holds a control character.
bool UnitText(const QString &exe, const QString &home, const QString &user, QString *text,
              QString *error);

// The account a unit runs as: --user, else the program folder's owner. The
// superuser is taken only when it is named. False with *error otherwise.
bool ServiceUser(const TCommandLine &cmd, const QString &home, QString *user, QString *error);

// Whether the account may make and replace files in the folder: search
// permission on every folder above it, write and search permission on the
// folder itself, by its mode bits or access list, on a file system mounted
// for writing. The superuser is judged like any account, since the unit
// leaves the service no capability but raw sockets. False with *error
// naming the folder (or the folder above it that stops the account).
bool AccountCanWrite(const QString &folder, const QString &user, QString *error);

// INSTALL and UNINSTALL: True when done, with *said the confirmation, else
// False with *said the reason. The service manager is only told when the
// unit goes to the system folder and a running systemd is present.
bool InstallService(const TCommandLine &cmd, QString *said);
bool UninstallService(const TCommandLine &cmd, QString *said);

// The same from the command line: the process exit code (0 done, 1 failed).
// The confirmation goes to stdout unless SILENT, the reason to stderr.
int Install(const TCommandLine &cmd);
int Uninstall(const TCommandLine &cmd);

// The same from a window's button, with this run's unit folder and account
// (--unit-dir, --user): the confirmation in an information box, the reason
// in an error box. True when done.
bool SetUpFromWindow(bool install);

} // namespace Service

// Turns the control signals into calls on the main thread through a
// self-pipe, so that nothing beyond a write runs in the signal handler and
// child processes keep the default signal mask.
class TQVService : public QObject
{
    Q_OBJECT
public:
    explicit TQVService(QObject *parent = nullptr);
    ~TQVService() override;
    // False when the pipe or the handlers could not be set up.
    bool Install();
    // Catches the control signals from the first moment of the run: one
    // that comes before the service object is installed is delivered then,
    // instead of being lost or ending the start-up half-way.
    static bool CatchEarly();
    // For a run that turns out to need no service object (INSTALL, a kit
    // build): the signals act as they did before CatchEarly.
    static void ReleaseEarly();
    // Whether a stop signal came, from any thread, before the event loop
    // could hand it on.
    static bool StopSignalled();

signals:
    void ServiceStop();
    void ServicePause();
    void ServiceContinue();

private:
    void onSignal(int sig);
    TSignalWatcher watcher_;
};
