#pragma once
// The command line of the program, read once at entry.
//
// A parameter is a switch only when it is "-", "--" or "/" followed by one of
// the known names (letter case ignored): asservice, INSTALL, UNINSTALL, SILENT,
// updatelng, createsetup, show, headless, and the options that take a value,
// home DIR, unit-dir DIR and user NAME, whose value is skipped too ("--home",
// "/HOME" and "-Home" alike). Only "-show" and "--show" show the window
// ("/show" is a switch that does nothing). The map to open is the first other
// non-empty parameter, tried alone, with its letter case kept, so that
// "quorvel -show Maps/a.map" and absolute names both open their map.
#include <QString>
#include <QStringList>

struct TCommandLine {
    bool AsService = false;
    bool Install = false;
    bool Uninstall = false;
    bool Silent = false;
    bool UpdateLng = false;
    bool CreateSetup = false;
    bool Show = false;
    bool Headless = false; // "--headless", and always with asservice
    QString Home;
    QString UnitDir;
    QString User;
    QString Candidate; // the map file candidate, as written
    QString Error;     // an option without its value; empty when fine
};

TCommandLine ParseCommandLine(const QStringList &args);

namespace EntryUnit {

// The command line of this run (set once at entry).
void SetCommandLine(const TCommandLine &cmd);
const TCommandLine &CommandLine();

// True when this process runs as the service: the switch "asservice" is always
// honoured. Fixed for the whole run.
bool IsRunAsService();

// The map file named on the command line, once CheckFileName found it.
QString MapFileName();
void SetMapFileName(const QString &name);

// The candidate completed with ".map" against the program folder; true and
// the name stored when that file exists.
bool CheckFileName();

// The map file the candidate names when CheckFileName found none: under the
// program folder, with ".map" when the name has no extension.
QString MissingMapFileName();

// True when this copy must end because a copy already runs that wants to be
// the only one and took over (it showed itself and answered 1). A map named on
// our command line is handed to it then. runFolder empty means the user's.
bool CheckOnlyOneCopy(int timeoutMs = -1, const QString &runFolder = QString());

// Hands the stored map file name to the copy listening on socketPath in the
// "QuorvelFileName" block; true when it accepted the file.
bool OpenMapInFirstInstance(const QString &socketPath, int timeoutMs = -1);

} // namespace EntryUnit
