#pragma once
// The program folder and the path convention every file name goes through,
// the process-wide start/close state, and small system routines.
//
// Stored names may use "\" or "/"; both separate parts on reading. A name is
// absolute when it begins with "/". Names in a drive form ("X:...") or a
// share form ("\\host\...") come from files written on other systems: they
// are kept for display, and opening them fails. "ftp://" addresses (any
// letter case) are left to the FTP client untouched. Every other name is
// relative to the program folder.
#include "Join.h"

#include <QString>
#include <QStringList>
#include <functional>

// --- program folder -------------------------------------------------------

// The folder every file "beside the program" lives in: clean, absolute and
// ending in "/".
QString ProgramFolder();
// Sets the program folder (made absolute and clean, "/" appended).
void SetProgramFolder(const QString &folder);
// Chooses the program folder at entry: the value of the first "home" switch
// ("--home DIR", "-HOME DIR", "/home DIR", ...), else $QUORVEL_HOME, else the
// executable's folder. Keeps the arguments for HasCmdLineSwitch. False (with
// the reason in *error) when "home" has no value or names no folder; the
// executable's folder is used then.
bool InitProgramFolder(int argc, char **argv, QString *error = nullptr);
// As above for a caller that parsed its arguments itself: home is the value
// it found (empty when none was given).
bool InitProgramFolder(const QStringList &args, const QString &home, QString *error = nullptr);
// True when the program folder is not the executable's folder (the
// autostart entry then has to pass it on).
bool ProgramFolderOverridden();
// The running executable's full path.
QString GetProgramPath();

// --- start / close state --------------------------------------------------

// Handlers that touch other windows return at once while this is True: the
// main window does not exist yet, or the program is closing.
bool IsClosingOrNotStarted();
bool IsClosing();
void SetStarted(bool started);
void SetClosing(bool closing);

// --- paths ----------------------------------------------------------------

bool IsFTPPath(const QString &name);
// True for "/...", "X:..." and "\\host..." names.
bool IsAbsolutePath(const QString &name);
// Trimmed of blanks (Unicode ones too) and control characters, as every
// Expand... routine and MakeRelativeToProgramDir trims the name it takes;
// empty stays empty; FTP and absolute names unchanged; any other name goes
// under the program folder with "/" separators (see above for the
// letter-case fallback).
QString ExpandProgramPath(const QString &name);
// A file name without blanks (Unicode ones too) and control characters at its
// ends: what settings files read back of it.
QString TrimFileName(const QString &name);
// As ExpandProgramPath for a folder: empty gives the program folder; always
// ends in "/" (FTP addresses are returned unchanged).
QString ExpandProgramDir(const QString &name);
// A relative name goes under ExpandProgramDir(folder); an absolute name or
// FTP address is returned unchanged.
QString ExpandPathIn(const QString &folder, const QString &name);
// For names that come from maps, peers and files: the name under
// ExpandProgramDir(folder), or empty when it is absolute, an FTP address,
// empty, or holds a ".." part.
QString ExpandPathInside(const QString &folder, const QString &name);
// Trimmed; the program folder removed from the front when the name lies
// inside it (letter case counts); else unchanged.
QString MakeRelativeToProgramDir(const QString &name);
// ExpandProgramPath; when that file is missing and has no extension, the name
// with "." + extension is used if that file exists (found with the same
// letter-case fallback).
QString ExpandFileWithDefaultExt(const QString &name, const QString &extension);
// The part up to and including / after the last "/", "\" or ":".
QString ExtractFileDir2(const QString &name);
QString ExtractFileName2(const QString &name);
// Trimmed file name part without the text from its last ".".
QString ExtractNameNoExt(const QString &name);
// Size of an existing file; -1 for a folder or a missing file.
qint64 GetFileSize64(const QString &name);
// For every text that shows a file name to a person or a log: the password
// of "ftp://user:password@host/..." becomes "***".
QString DisplayFileName(const QString &name);
// "Report.htm" in a folder private to this process (mode 0700); empty when
// no such folder can be made.
QString GetReportFileName();
// That folder, ending in "/", made on first use; empty when it cannot be.
QString PrivateTempFolder();
// Removes that folder with all it holds, when the program ends; a later
// call of PrivateTempFolder makes a new one.
void RemovePrivateTempFolder();

// --- save dialog ----------------------------------------------------------

// Runs the file picker through the UI host. For a save picker with
// confirmOverwrite, an existing chosen file is only accepted when the user
// agrees to replace it. When the program began closing while the picker was
// open the result is False and CloseMainWindowHandler is called so the
// deferred close goes on.
bool ExecuteSaveDialog(bool save, const QString &caption, const QString &initialDir,
                       const QString &filter, QString &fileName, bool confirmOverwrite = true);
// The main window's close request; the desktop's wiring installs it.
extern TJoin<void()> CloseMainWindowHandler;
// The folder picker, opened at folder when that exists; True and the chosen
// folder on OK, folder unchanged otherwise.
bool BrowseForFolder(const QString &caption, QString &folder);
// Asks for a computer's name; True and the trimmed name when one was given.
bool BrowseForComputer(const QString &caption, QString &name);

// --- command line ---------------------------------------------------------

// The name behind "--", "-" or "/" ("--Home" gives "Home"); empty for an
// argument without one of these.
QString CmdLineSwitchName(const QString &arg);
// True when an argument is "-name", "--name" or "/name" as a whole, letter
// case ignored. The first form checks the given arguments (program name
// excluded), the second the program's own.
bool HasCmdLineSwitch(const QString &name, const QStringList &args);
bool HasCmdLineSwitch(const QString &name);
bool HasShowSwitch();

// --- product and system texts ---------------------------------------------

QString GetProductNameVersion();
// The configured web site (a default under quorvel.example until set).
QString WebSite();
void SetWebSite(const QString &url);
QString GetDownloadURL();
QString GetUpdateFileName();
// Drops every line holding "nventory"; a "," or ";" ending the line kept
// before it becomes ".".
QString RemoveInventoryLines(const QString &text);
// The user's login name, "Anonymous" when the system cannot give it.
QString GetCurrentUserName();
// product: PRETTY_NAME of etc/os-release under root (usr/lib/os-release as
// fallback, "Linux" when neither names it); version: the kernel release;
// servicePack: empty.
void GetWindowsVersion(QString &product, QString &version, QString &servicePack,
                       const QString &root = QStringLiteral("/"));
bool IsWinNT();

// Writes a whole file through a temporary file in the same folder renamed
// over the old one, creating the folder when needed: a failed or interrupted
// save never loses the previous file. False when anything failed.
bool SaveBytesAtomically(const QString &path, const QByteArray &bytes);
