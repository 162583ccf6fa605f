/*
 * TMapsHistory is an owned list of file and scroll-position pairs, most recent first. LoadConfig
 * and SaveConfig map it to numbered "MapN" sections. RegisterFileName and RegisterPosition update
 * it as maps are opened and left, and DeleteOld trims it. Every lookup goes through
 * FindByFileName. The single program-wide list comes from MapsHistory.
 */
#include "RecentUnit.h"
#include "DebugUnit.h"

#include "MyIniFileUnit.h"
#include "SysUnit.h"

#include <QFileInfo>

void TMapsHistory::LoadConfig(TMyIniFile &settings)
{
    for (int n = 0;; ++n) {
        // Loading stops at the first missing number: with Map0 and Map2 only Map0 is read.
        if (!settings.OpenSection(QStringLiteral("Map") + QString::number(n)))
            break;
        auto item = std::make_unique<TMapsHistoryItem>();
        settings.ReadPoint(QStringLiteral("Pos"), item->Pos);
        item->File = settings.ReadFileName(QStringLiteral("File"), QString());
        Add(std::move(item));
    }
}

void TMapsHistory::SaveConfig(TMyIniFile &settings) const
{
    for (int i = 0; i < Count(); ++i) {
        const TMapsHistoryItem &item = *Get(i);
        // Sections are renumbered from 0 in list order on each save.
        settings.AddSection(QStringLiteral("Map") + QString::number(i));
        settings.WriteFileName(QStringLiteral("File"), item.File);
        if (!item.Pos.isNull())
            settings.WritePoint(QStringLiteral("Pos"), item.Pos);
    }
}

int TMapsHistory::FindByFileName(const QString &name) const
{
    // Both sides are expanded and upper-cased, so relative and absolute spellings of one file, in
    // any letter case, match.
    const QString wanted = ExpandProgramPath(name).toUpper();
    for (int i = 0; i < Count(); ++i)
        if (ExpandProgramPath(Get(i)->File).toUpper() == wanted)
            return i;
    return -1;
}

void TMapsHistory::RegisterFileName(const QString &name)
{
    const int i = FindByFileName(name);
    if (i < 0) {
        auto item = std::make_unique<TMapsHistoryItem>();
        item->File = name;
        // A new file becomes the first item, and every other item moves down one place.
        Insert(0, std::move(item));
    } else if (i > 0) {
        // A swap, not a move: registering C in A, B, C gives C, B, A.
        Exchange(0, i);
    }
}

void TMapsHistory::DeleteOld()
{
    // Walks backwards, so Delete(i) never shifts an item that is still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        const QString &file = Get(i)->File;
        if (IsFTPPath(file))
            continue;
        if (!QFileInfo::exists(ExpandProgramPath(file)))
            Delete(i);
    }
    // The items past MaxItems are cut from the end, which holds the least recently registered
    // files.
    while (Count() > MaxItems)
        Delete(Count() - 1);
}

void TMapsHistory::RegisterPosition(const QString &name, int x, int y)
{
    const int i = FindByFileName(name);
    if (i >= 0)
        Get(i)->Pos = QPoint(x, y);
}

namespace MapsHistoryUnit {

TMapsHistory &MapsHistory()
{
    // Built at the first call.
    static TMapsHistory history;
    return history;
}

void Init()
{
    Trace("RU.IInit");
    MapsHistory().FreeItems();
}

void Destroy()
{
    Trace("RU.DDestroy");
    MapsHistory().FreeItems();
}

} // namespace MapsHistoryUnit
