#pragma once
// Per-user values that live outside the program folder: a small store in our
// own settings text format ($XDG_CONFIG_HOME/quorvel/registry.ini, one section
// per root + "\" + key, read fresh on every call and saved whole and
// atomically), and the login autostart entry.
#include <QString>
#include <QStringList>

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
QString XdgConfigHome();
QString RegistryFileName();

// True and the value when the key and value exist; else False and empty / 0.
// Names compare with letter case ignored.
bool RegReadString(const QString &root, const QString &key, const QString &name, QString &value);
// A value that is not a decimal number reads as absent.
bool RegReadInteger(const QString &root, const QString &key, const QString &name, int &value);
// Creates the key when needed and sets the value. False when the store cannot
// be written, or a key, name or value holds a line break (it would change
// other entries of the file), or the name is empty or holds "=".
bool RegWriteString(const QString &root, const QString &key, const QString &name, const QString &text);
// Deletes the value when the key exists; True unless the store could not be
// written.
bool RegDeleteValue(const QString &root, const QString &key, const QString &name);

// $XDG_CONFIG_HOME/autostart/quorvel.desktop
QString AutoStartFileName();
// On: writes the entry that starts the program at log-in (passing the program
// folder on when it was overridden). Off: removes it; nothing happens when
// there is none. False when the file could not be written or removed.
bool SetAutoStart(bool on);
// The Exec value of a desktop entry for these arguments: each quoted when it
// holds a reserved character, "%" doubled, and the result escaped as a
// desktop-entry string.
QString DesktopExecQuote(const QStringList &args);
