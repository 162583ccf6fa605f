/*
 * Implements device types and the program-wide type list. A TGroup keeps its picture names as
 * plain fields and builds its animators only on first use. It drops them whenever a name changes,
 * including through Assign, so the next use loads from the new name. TGroups hands out IDs from
 * NextGroupID, which NoteID raises past IDs read from files. Configure and plug-in lookup go
 * through TJoin hooks that other units install, so this file needs no dialog or plug-in loader.
 */
#include "GroupUnit.h"

#include "LanguageUnit.h"
#include "MyStrUnit.h"

#include <algorithm>
#include <climits>

TJoin<bool(TGroup &)> TGroup::ConfigureHook{"TGroup::ConfigureHook", TJoinBy::Window};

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
    // Through the setters, so this type's animators are dropped and rebuilt from the new names
    // rather than shared with the source.
    SetMainImageFileName(source.MainImage);
    SetPingImageFileName(source.PingImage);
    ExtCmd = source.ExtCmd;
    Rules = source.Rules;
}

void TGroup::SetMainImageFileName(const QString &name)
{
    MainImage = name;
    mainAnimator_.reset();
}

void TGroup::SetPingImageFileName(const QString &name)
{
    PingImage = name;
    pingAnimator_.reset();
}

namespace {

// Created and activated once; later calls return the same animator until the slot is reset, so the
// result is never nullptr.
TMyAnimator *animator(std::unique_ptr<TMyAnimator> &slot, const QString &fileName)
{
    if (!slot) {
        slot = std::make_unique<TMyAnimator>(fileName);
        slot->Activate(true);
    }
    return slot.get();
}

} // namespace

TMyAnimator *TGroup::GetGifMain() { return animator(mainAnimator_, MainImage); }

TMyAnimator *TGroup::GetGifPing() { return animator(pingAnimator_, PingImage); }

void TGroup::ClearFrameChangedProm()
{
    // Only pictures already in use are touched; nothing is loaded here.
    if (mainAnimator_)
        mainAnimator_->FrameChanged = false;
    if (pingAnimator_)
        pingAnimator_->FrameChanged = false;
}

void TGroup::SetPlugin(IPluginInfo *plugin)
{
    Plugin = plugin;
    // A null plug-in also clears the stored name, so PluginFileName then gives an empty string.
    PluginFile = plugin ? plugin->PluginFileName() : QString();
}

QString TGroup::PluginFileName() const
{
    return Plugin ? Plugin->PluginFileName() : PluginFile;
}

bool TGroup::Configure()
{
    const auto configure = ConfigureHook.Function();
    // With no dialog installed the type counts as unchanged.
    return configure ? configure(*this) : false;
}

void TGroups::Sort()
{
    StableSort([](const TGroup &a, const TGroup &b) { return a.ID < b.ID; });
}

TGroup *TGroups::Find(int id) const
{
    return FindSorted(id, [](const TGroup &g) { return g.ID; });
}

void TGroups::NoteID(int id)
{
    // With NextGroupID 3, NoteID(5) makes it 6 and NoteID(2) leaves it; INT_MAX is kept as is
    // because id + 1 would overflow.
    if (id >= NextGroupID)
        NextGroupID = id == INT_MAX ? INT_MAX : id + 1;
}

int TGroups::NewGroupID()
{
    // A linear scan; the slot can only be taken once the counter has stopped at INT_MAX.
    const bool taken = std::any_of(begin(), end(), [this](const TGroup *g) { return g->ID == NextGroupID; });
    if (!taken) {
        const int id = NextGroupID;
        if (NextGroupID < INT_MAX)
            ++NextGroupID;
        return id;
    }
    // Only reachable once NextGroupID stopped at the largest value.
    std::vector<int> ids;
    ids.reserve(size_t(Count()));
    for (const TGroup *g : *this)
        ids.push_back(g->ID);
    // Searches the actual IDs from 1 on, so an ID freed by a deleted type can be handed out again.
    return SmallestUnusedID(std::move(ids), 1);
}

TGroup *TGroups::AddGroup(const QString &name, const QString &imageBase, quint8 pollMode,
                          const QString &pluginName, bool mapFile,
                          const TFindPluginFunc &findPlugin)
{
    // An existing type of that name is returned as it is; none of the other arguments are applied
    // to it.
    for (TGroup *g : *this)
        if (g->Name == name)
            return g;
    auto group = std::make_unique<TGroup>();
    TGroup *g = group.get();
    // While NoteID has seen every ID, a counter ID is above all others and appending keeps the
    // list sorted; a fallback ID can land mid-list, and Find then needs Sort.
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

TJoin<IPluginInfo *(const QString &fileName)> PluginFinder{"GroupUnit::PluginFinder", TJoinBy::Core};

TGroups &Groups()
{
    // Built on first call and shared by every caller.
    static TGroups groups;
    return groups;
}

TFindPluginFunc FindPlugin()
{
    return PluginFinder.Function();
}

} // namespace GroupUnit
