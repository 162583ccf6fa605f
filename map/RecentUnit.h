#pragma once
// The recently used map files, most recent first, each with the scroll
// position the map was left at. Stored in "Quorvel.ini" as "Map0", "Map1",
// ... with "File" (the password of an "ftp://" name enciphered) and "Pos";
// only the main settings save writes them.
#include "OwnedList.h"

#include <QPoint>
#include <QString>

class TMyIniFile;

struct TMapsHistoryItem {
    QPoint Pos;
    QString File;
};

class TMapsHistory : public TOwnedList<TMapsHistoryItem> {
public:
    // At most this many items stay after clean-up.
    static constexpr int MaxItems = 10;

    void FreeItems() { Clear(); }

    // Appends the items of "Map0", "Map1", ... up to the first missing one.
    void LoadConfig(TMyIniFile &settings);
    // One section per item: "File" always, "Pos" when not 0,0.
    void SaveConfig(TMyIniFile &settings) const;

    // Index of the first item naming the same file (both made absolute under
    // the program folder, letter case ignored); -1 when none.
    int FindByFileName(const QString &name) const;
    // A new name goes to the front at 0,0; a known one swaps places with the
    // first item.
    void RegisterFileName(const QString &name);
    // Drops items whose file no longer exists ("ftp://" names are not
    // checked), then items from the end until at most MaxItems remain.
    void DeleteOld();
    void RegisterPosition(const QString &name, int x, int y);
};

namespace MapsHistoryUnit {
// The program-wide list; Init empties it.
TMapsHistory &MapsHistory();
void Init();
// Frees the items only: the main settings save writes the list.
void Destroy();
} // namespace MapsHistoryUnit
