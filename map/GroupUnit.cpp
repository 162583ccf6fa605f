#include "GroupUnit.h"

#include "LanguageUnit.h"
#include "MyStrUnit.h"

#include <algorithm>
#include <climits>

std::function<bool(TGroup &)> TGroup::ConfigureHook;

TGroup::TGroup() : Name(Msg(QStringLiteral("NewDevice"))) {}

void TGroup::Assign(const TGroup &source)
{
    ID = source.ID;
    Name = source.Name;
    PollMode = source.PollMode;
    Plugin = source.Plugin;
    PluginFile = source.PluginFile;
    Right = source.Right;
    MapFile = source.MapFile;
    Scan = source.Scan;
    ShowHints = source.ShowHints;
    UseInInventoryControl = source.UseInInventoryControl;
    SetMainImageFileName(source.MainImage);
    SetPingImageFileName(source.PingImage);
    ExtCmd = source.ExtCmd;
    Rules = source.Rules;
}

void TGroup::SetMainImageFileName(const QString &name)
{
    MainImage = name;
}

void TGroup::SetPingImageFileName(const QString &name)
{
    PingImage = name;
}

void TGroup::SetPlugin(IPluginInfo *plugin)
{
    Plugin = plugin;
    PluginFile = plugin ? plugin->PluginFileName() : QString();
}

QString TGroup::PluginFileName() const
{
    return Plugin ? Plugin->PluginFileName() : PluginFile;
}

bool TGroup::Configure()
{
    return ConfigureHook ? ConfigureHook(*this) : false;
}

TGroup *TGroups::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items[size_t(index)].get();
}

int TGroups::Add(std::unique_ptr<TGroup> group)
{
    items.push_back(std::move(group));
    return Count() - 1;
}

void TGroups::Sort()
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return CompareInt(a->ID, b->ID) < 0; });
}

TGroup *TGroups::Find(int id) const
{
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        TGroup *g = items[size_t(mid)].get();
        const int c = CompareInt(g->ID, id);
        if (c == 0)
            return g;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

void TGroups::Clear()
{
    items.clear();
}

void TGroups::NoteID(int id)
{
    if (id >= NextGroupID)
        NextGroupID = id == INT_MAX ? INT_MAX : id + 1;
}

int TGroups::NewGroupID()
{
    const bool taken = std::any_of(items.begin(), items.end(),
                                   [this](const auto &g) { return g->ID == NextGroupID; });
    if (!taken) {
        const int id = NextGroupID;
        if (NextGroupID < INT_MAX)
            ++NextGroupID;
        return id;
    }
    // Only reachable once NextGroupID stopped at the largest value.
    std::vector<int> ids;
    ids.reserve(items.size());
    for (const auto &g : items)
        ids.push_back(g->ID);
    return SmallestUnusedID(std::move(ids), 1);
}

TGroup *TGroups::AddGroup(const QString &name, const QString &imageBase, quint8 pollMode,
                          const QString &pluginName, bool mapFile,
                          const TFindPluginFunc &findPlugin)
{
    for (const auto &g : items)
        if (g->Name == name)
            return g.get();
    auto group = std::make_unique<TGroup>();
    TGroup *g = group.get();
    g->ID = NewGroupID();
    Add(std::move(group));
    g->Name = name;
    g->PollMode = pollMode;
    IPluginInfo *plugin = nullptr;
    if (!pluginName.isEmpty() && findPlugin)
        plugin = findPlugin(pluginName + QLatin1Char('\\') + pluginName + QStringLiteral(".so"));
    g->SetPlugin(plugin);
    g->MapFile = mapFile;
    g->SetMainImageFileName(QStringLiteral("Images\\Off\\") + imageBase + QStringLiteral(".gif"));
    g->SetPingImageFileName(QStringLiteral("Images\\On\\") + imageBase + QStringLiteral(".gif"));
    return g;
}

namespace GroupUnit {

namespace {
TFindPluginFunc findPluginFunc;
}

TGroups &Groups()
{
    static TGroups groups;
    return groups;
}

void SetFindPlugin(TFindPluginFunc find)
{
    findPluginFunc = std::move(find);
}

const TFindPluginFunc &FindPlugin()
{
    return findPluginFunc;
}

} // namespace GroupUnit
