#include "RecentUnit.h"

#include "MyIniFileUnit.h"
#include "SysUnit.h"

#include <QFileInfo>

#include <algorithm>

TMapsHistoryItem *TMapsHistory::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items[size_t(index)].get();
}

int TMapsHistory::Add(std::unique_ptr<TMapsHistoryItem> item)
{
    items.push_back(std::move(item));
    return Count() - 1;
}

void TMapsHistory::Insert(int index, std::unique_ptr<TMapsHistoryItem> item)
{
    index = std::clamp(index, 0, Count());
    items.insert(items.begin() + index, std::move(item));
}

void TMapsHistory::LoadConfig(TMyIniFile &settings)
{
    for (int n = 0;; ++n) {
        if (!settings.OpenSection(QStringLiteral("Map") + QString::number(n)))
            break;
        auto item = std::make_unique<TMapsHistoryItem>();
        settings.ReadPoint(QStringLiteral("Pos"), item->Pos);
        item->File = settings.ReadString(QStringLiteral("File"), QString());
        Add(std::move(item));
    }
}

void TMapsHistory::SaveConfig(TMyIniFile &settings) const
{
    for (int i = 0; i < Count(); ++i) {
        const TMapsHistoryItem &item = *items[size_t(i)];
        settings.AddSection(QStringLiteral("Map") + QString::number(i));
        settings.WriteString(QStringLiteral("File"), item.File);
        if (!item.Pos.isNull())
            settings.WritePoint(QStringLiteral("Pos"), item.Pos);
    }
}

int TMapsHistory::FindByFileName(const QString &name) const
{
    const QString wanted = ExpandProgramPath(name).toUpper();
    for (int i = 0; i < Count(); ++i)
        if (ExpandProgramPath(items[size_t(i)]->File).toUpper() == wanted)
            return i;
    return -1;
}

void TMapsHistory::RegisterFileName(const QString &name)
{
    const int i = FindByFileName(name);
    if (i < 0) {
        auto item = std::make_unique<TMapsHistoryItem>();
        item->File = name;
        Insert(0, std::move(item));
    } else if (i > 0) {
        std::swap(items[0], items[size_t(i)]);
    }
}

void TMapsHistory::DeleteOld()
{
    for (int i = Count() - 1; i >= 0; --i) {
        const QString &file = items[size_t(i)]->File;
        if (IsFTPPath(file))
            continue;
        if (!QFileInfo::exists(ExpandProgramPath(file)))
            items.erase(items.begin() + i);
    }
    while (Count() > MaxItems)
        items.pop_back();
}

void TMapsHistory::RegisterPosition(const QString &name, int x, int y)
{
    const int i = FindByFileName(name);
    if (i >= 0)
        items[size_t(i)]->Pos = QPoint(x, y);
}

namespace MapsHistoryUnit {

TMapsHistory &MapsHistory()
{
    static TMapsHistory history;
    return history;
}

void Init()
{
    MapsHistory().FreeItems();
}

void Destroy()
{
    MapsHistory().FreeItems();
}

} // namespace MapsHistoryUnit
