/*
 * Implements line types and their program-wide list, read from and written to numbered
 * "LineType<n>" sections of a settings file. A file-local counter holds the next ID; it starts at
 * 100 and is raised past every ID read or created, and Init and Destroy reset it to 100. The list
 * is kept in file order, not sorted, so lookups scan it. Configure goes through a hook installed
 * elsewhere and reports no change when none is.
 */
#include "LineTypeUnit.h"
#include "DebugUnit.h"

#include "LanguageUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"

#include <algorithm>
#include <climits>

TJoin<bool(TLineType &)> TLineType::ConfigureHook{"TLineType::ConfigureHook", TJoinBy::Window};

TLineType::TLineType() : Name(Msg(QStringLiteral("NewLineType"))) {}

void TLineType::Assign(const TLineType &source)
{
    Name = source.Name;
    ID = source.ID;
}

bool TLineType::Configure()
{
    const auto configure = ConfigureHook.Function();
    return configure ? configure(*this) : false;
}

TLineType *TLineTypes::FindByID(int id) const
{
    // The first match wins when two types share an ID.
    for (TLineType *t : *this)
        if (t->ID == id)
            return t;
    return nullptr;
}

namespace TLineTypeUnit {

namespace {
constexpr int FirstLineTypeID = 100;
int nextID = FirstLineTypeID;

void noteID(int id)
{
    // Reading ID 104 with the counter at 100 makes it 105; a smaller ID leaves it.
    if (id >= nextID)
        nextID = id == INT_MAX ? INT_MAX : id + 1;
}
} // namespace

TLineTypes &LineTypes()
{
    static TLineTypes types;
    return types;
}

int NextLineTypeID()
{
    return nextID;
}

void SetNextLineTypeID(int id)
{
    // Taken as given, with no check against the IDs in the list.
    nextID = id;
}

int NewLineTypeID()
{
    const TLineTypes &types = LineTypes();
    // A taken slot is only possible once the counter has stopped at INT_MAX or was set back by
    // SetNextLineTypeID.
    if (!types.FindByID(nextID)) {
        const int id = nextID;
        if (nextID < INT_MAX)
            ++nextID;
        return id;
    }
    std::vector<int> ids;
    for (int i = 0; i < types.Count(); ++i)
        ids.push_back(types.Get(i)->ID);
    return SmallestUnusedID(std::move(ids), FirstLineTypeID);
}

void Init(TMyIniFile &settings)
{
    Trace("LTU.IInit");
    TLineTypes &types = LineTypes();
    // Cleared and the counter reset first, so a second Init replaces the list instead of adding to
    // it.
    types.Clear();
    nextID = FirstLineTypeID;
    // Stops at the first gap: sections 0 and 2 without 1 read only section 0.
    for (int n = 0;; ++n) {
        if (!settings.OpenSection(QStringLiteral("LineType") + QString::number(n)))
            break;
        auto type = std::make_unique<TLineType>();
        type->Name = settings.ReadString(QStringLiteral("Name"), type->Name);
        // A section without "ID" keeps -1, which noteID ignores.
        type->ID = settings.ReadInteger(QStringLiteral("ID"), type->ID);
        noteID(type->ID);
        types.Add(std::move(type));
    }
    if (types.Count() == 0)
        CreateStdLineTypes();
}

void CreateStdLineTypes()
{
    static const char *const names[] = {
        "FibreOpticCable", "TwistedPairCableAdd", "CoaxialCable",          "Wireless",
        "TelephoneLine",   "DedicatedLine",       "SatelliteCommunication",
    };
    TLineTypes &types = LineTypes();
    // Counted from 100 on its own, not from the counter; Init calls it only on an empty list.
    int id = FirstLineTypeID;
    for (const char *name : names) {
        auto type = std::make_unique<TLineType>();
        type->Name = Msg(QString::fromLatin1(name));
        type->ID = id++;
        noteID(type->ID);
        types.Add(std::move(type));
    }
}

void SaveConfig(TMyIniFile &settings)
{
    const TLineTypes &types = LineTypes();
    for (int i = 0; i < types.Count(); ++i) {
        // Sections are numbered by position rather than by ID, so they stay contiguous and Init
        // reads all of them back.
        settings.AddSection(QStringLiteral("LineType") + QString::number(i));
        settings.WriteString(QStringLiteral("Name"), types.Get(i)->Name);
        settings.WriteInteger(QStringLiteral("ID"), types.Get(i)->ID);
    }
}

void Destroy()
{
    Trace("LTU.DDestroy");
    LineTypes().Clear();
    nextID = FirstLineTypeID;
}

} // namespace TLineTypeUnit
