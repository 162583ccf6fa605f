#pragma once
// Line types name kinds of cable (fibre, twisted pair, ...). Lines refer to
// their type by ID, 0 meaning undefined; the list lives in "Quorvel.ini".
#include "Join.h"
#include "CfgObjectUnit.h"
#include "OwnedList.h"

#include <QString>
#include <functional>
#include <memory>

class TMyIniFile;

class TLineType : public TCfgObject {
public:
    TLineType();

    QString Name;
    int ID = -1;

    void Assign(const TLineType &source);
    // The line-type dialog, installed by the settings unit; False (no
    // change) while none is installed.
    bool Configure() override;
    QString GetComment() const override { return Name; }

    // Its dialog; the desktop's wiring installs it (SettingsDialogs::Install).
    static TJoin<bool(TLineType &)> ConfigureHook;
};

class TLineTypes : public TOwnedList<TLineType> {
public:
    // Linear search; nullptr when absent.
    TLineType *FindByID(int id) const;
};

namespace TLineTypeUnit {
// The program-wide list of line types.
TLineTypes &LineTypes();
// The ID the next new line type gets (starts at 100).
int NextLineTypeID();
void SetNextLineTypeID(int id);
// Hands out the next ID and advances the counter. The counter never passes
// the largest 32-bit value: once there, the smallest unused ID from 100 on is
// given instead.
int NewLineTypeID();

// Reads "LineType0", "LineType1", ... up to the first missing section; the
// next ID becomes one more than the largest read, at least 100. Without any
// section the standard types are created.
void Init(TMyIniFile &settings);
// The seven standard types, IDs 100 to 106.
void CreateStdLineTypes();
// Writes "LineType<index>" with "Name" and "ID" for every type in list order.
void SaveConfig(TMyIniFile &settings);
void Destroy();
} // namespace TLineTypeUnit
