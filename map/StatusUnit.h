#pragma once
// "Status.dat": the last alive flag and the suspension of every device of
// every loaded map, so maps show their last known state at once after a
// start. One section per map (named by the map's FileName), one key per
// device ID. Read once at start-up and written once at shutdown; sections of
// maps that are not open are kept exactly as they were.
#include "MyIniFileUnit.h"

#include <QString>
#include <QStringList>
#include <optional>

class TLastStatus {
public:
    // Codes: 0 none, 1 alive, 2 not alive, 3 alive and suspended, 4 not
    // alive and suspended.
    explicit TLastStatus(const QString &fileName = QStringLiteral("Status.dat"));

    // Reads the whole file; a missing file leaves it empty.
    bool Load();
    // Writes the whole file; a file that exists but could not be read is
    // never overwritten. The file is readable by its owner only.
    bool Save();
    // Why the last Save failed, naming the file.
    QString ErrorText() const;

    // Names of every open map. A section named exactly like one of them
    // belongs to that map and is never taken by another map whose name
    // differs only in letter case or separators (two files on Linux).
    void SetMapNames(const QStringList &names);

    // Makes the map's section current: the exact name first, else the first
    // whose name differs only in letter case or in "\" against "/" and that
    // is no other open map's own. False
    // (and no current section) when the map has none. Map names are given
    // as the program holds them; the sections of "ftp://" maps are named
    // with the password enciphered (see EncipherFTPPassword), or in the
    // clear by older versions.
    bool OpenMapSection(const QString &mapFileName);
    // Code of the device in the current section; positionHint is the
    // device's index in its map file, where its key most likely stands.
    int Get(int id, int positionHint) const;
    // Replaces the map's section by an empty one under the given name.
    void BeginMapSection(const QString &mapFileName);
    void Add(int id, int code);
    void Remember(int id, bool alive, bool suspended);

    TMyIniFile &File() { return ini_; }

private:
    TSection *findMapSection(const QString &mapFileName) const;
    TMyIniFile ini_;
    // With "\\" for every "/".
    QStringList mapNames_;
    // Reads the current section for Get; made at the first Get after the
    // current section changed.
    mutable std::optional<TKeyReader> reader_;
};
