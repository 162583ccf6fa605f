#pragma once
// External commands: programs started from the device menu with the
// device's address, IP or name filled into their parameters. Stored in
// "Quorvel.ini" as "ExtCmd0", "ExtCmd1", ... in list (and menu) order.
#include "Join.h"
#include "CfgObjectUnit.h"
#include "MyStrUnit.h"
#include "OwnedList.h"

#include <QString>
#include <functional>
#include <memory>

class TDevice;
class TDevices;
class TMyIniFile;

class TExternalCommand : public TCfgObject {
public:
    QString Application;
    QString Parameters = QStringLiteral("%Address");
    QString Comment;
    // IDs of the device types the command is assigned to; empty = every type.
    TIntegers Groups;

    void Assign(const TExternalCommand &source);
    // The properties dialog, installed by the unit that builds it; False (no
    // change) while none is installed.
    bool Configure() override;
    QString GetComment() const override { return Comment; }

    // Runs the command on the target device, or on every selected device of
    // the list when there is no target or the target is selected; with
    // device types, only on the devices of those types. Unselected devices
    // other than the target never run. The values no device fills are asked
    // once (GetKeysUnit); Cancel runs nothing.
    //
    // Application is the program and never split. Parameters are split into
    // arguments first and the placeholders filled per argument, so a value
    // from a map can add no argument. A device whose value would make a whole
    // argument beginning with "-" (an option of the program) is not run, and
    // a device value in Application is only taken when the result is an
    // http, https or ftp address, which the browser opens. Such refusals go to
    // the error list, naming the command's texts but no values.
    // Returns the number of launches started.
    int Execute(const TDevices &devices, const TDevice *target = nullptr) const;

    // Its dialog; the desktop's wiring installs it (SettingsDialogs::Install).
    static TJoin<bool(TExternalCommand &)> ConfigureHook;
};

// In menu order.
using TExternalCommands = TOwnedList<TExternalCommand>;

namespace ExternalCommandUnit {
TExternalCommands &ExternalCommands();
// Reads "ExtCmd0", "ExtCmd1", ... up to the first missing section; an empty
// result gets the standard commands.
void Init(TMyIniFile &settings);
// Writes every command, all four keys always.
void SaveConfig(TMyIniFile &settings);
void Destroy();
// Appends the eight standard commands. Each console tool runs in a
// terminal, where it asks for any password itself, so no password ever
// stands on a command line.
void CreateStdExtCmds();
} // namespace ExternalCommandUnit
