#pragma once
// Device types. Every device refers to its type by ID; the types are
// program-wide, kept in one list sorted by ID so that a device's type is
// found by binary search. The list is filled from "Quorvel.ini" by the
// settings unit, which also supplies the standard set.
#include "Join.h"
#include "AnimatorUnit.h"
#include "CfgObjectUnit.h"
#include "OwnedList.h"
#include "RuleID.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// What a device type needs to know of a probe plug-in. The probe unit's
// plug-in objects implement it; map/ only keeps a non-owning pointer.
class IPluginInfo {
public:
    virtual ~IPluginInfo() = default;
    // The plug-in's file name as stored in settings ("Connect\Connect.so").
    virtual QString PluginFileName() const = 0;
    // The name the plug-in gives itself, for dialogs.
    virtual QString PluginName() const = 0;
    // What the plug-in tells of itself; empty when it tells nothing.
    virtual QString PluginDescription() const { return {}; }
    // The name with the file name, which tells apart two plug-ins of one
    // name: "Title (Sub\\x.so)".
    QString GetFullTitle() const { return PluginName() + QStringLiteral(" (") + PluginFileName() + QLatin1Char(')'); }
};

class TGroup : public TCfgObject {
public:
    TGroup();

    QString MainImage;
    QString PingImage;
    int ID = -1;
    QString Name;
    // 0 always on (never probed), 1 state taken from bound devices, 2 probed.
    quint8 PollMode = 2;
    // The resolved plug-in, none for the built-in probe.
    IPluginInfo *Plugin = nullptr;
    // The stored plug-in file name. It is kept even when no installed
    // plug-in answers to it, so that a settings file read on a machine
    // without that plug-in does not lose the choice on its next save.
    QString PluginFile;
    bool Right = false;
    bool MapFile = false;
    bool Scan = true;
    bool ShowHints = true;
    bool UseInInventoryControl = true;
    // Comment of the default external command; empty = the first applicable.
    QString ExtCmd;
    // Rules attached by the notification unit.
    std::vector<TRuleID> Rules;

    // Drops both pictures: they are loaded again from the names on next use.
    void Assign(const TGroup &source);
    // Each stores the name and drops that picture.
    void SetMainImageFileName(const QString &name);
    void SetPingImageFileName(const QString &name);
    // The pictures of the down (main) and alive (ping) states, loaded on
    // first use and animated when they have several frames; never nullptr.
    TMyAnimator *GetGifMain();
    TMyAnimator *GetGifPing();
    // At the start of each animation tick.
    void ClearFrameChangedProm();
    // Sets the plug-in and the stored name from it (none clears both).
    void SetPlugin(IPluginInfo *plugin);
    // The file name written to settings: the plug-in's own when resolved,
    // else the stored text.
    QString PluginFileName() const;

    // The device-type dialog, installed by the settings unit; False (no
    // change) while none is installed.
    bool Configure() override;
    QString GetComment() const override { return Name; }

    // Its dialog; the desktop's wiring installs it (SettingsDialogs::Install).
    static TJoin<bool(TGroup &)> ConfigureHook;

private:
    std::unique_ptr<TMyAnimator> mainAnimator_;
    std::unique_ptr<TMyAnimator> pingAnimator_;
};

// Looks a plug-in up by its stored file name; installed by the unit that
// loads plug-ins. Without it every type uses the built-in probe.
using TFindPluginFunc = std::function<IPluginInfo *(const QString &fileName)>;

// Add appends without sorting.
class TGroups : public TOwnedList<TGroup> {
public:
    // Ascending by ID; types with equal IDs keep their order.
    void Sort();
    // Binary search; the list must be sorted. nullptr when absent.
    TGroup *Find(int id) const;

    // The ID the next new type gets: above every ID in the list.
    int NextGroupID = 1;
    // Raises NextGroupID past an ID read from a file.
    void NoteID(int id);
    // Hands out NextGroupID and advances it. NextGroupID never passes the
    // largest 32-bit value: once there, the smallest unused positive ID is
    // given instead.
    int NewGroupID();

    // The type of that name (exact case), created when absent with a new
    // ID, the poll mode, the plug-in "<P>\<P>.so" looked up through
    // findPlugin (an empty name finds none), the map-file flag, and the
    // pictures "Images\Off\<base>.gif" and "Images\On\<base>.gif".
    TGroup *AddGroup(const QString &name, const QString &imageBase, quint8 pollMode,
                     const QString &pluginName, bool mapFile,
                     const TFindPluginFunc &findPlugin = {});
};

namespace GroupUnit {
// The program-wide list of device types.
TGroups &Groups();
// Looked up when types are read or added; the core's wiring installs it.
extern TJoin<IPluginInfo *(const QString &fileName)> PluginFinder;
TFindPluginFunc FindPlugin();
} // namespace GroupUnit
