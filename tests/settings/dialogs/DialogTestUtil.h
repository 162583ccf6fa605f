#pragma once
// A program folder of its own, the scripted message host, the dialogs
// installed, device types and an open map in edit mode; and a way to act on
// a modal dialog while it runs.
#include "GroupUnit.h"
#include "LockUnit.h"
#include "MapsUnit.h"
#include "ScriptedUiHost.h"
#include "SettingsDialogs.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "WindowTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dialogtest {

using testutil::Child;
using testutil::OnNextModal;

// A probe plug-in as the dialogs see it.
class TFakePlugin : public IPluginInfo {
public:
    explicit TFakePlugin(const QString &name = QStringLiteral("Connect"), const QString &file = {},
                         const QString &description = {})
        : name_(name), file_(file.isEmpty() ? name + QLatin1Char('\\') + name + QStringLiteral(".so") : file),
          description_(description)
    {
    }
    QString PluginFileName() const override { return file_; }
    QString PluginName() const override { return name_; }
    QString PluginDescription() const override { return description_; }

private:
    QString name_;
    QString file_;
    QString description_;
};

// Dialog hooks under which every plug-in asks for a port, a user name and a
// password.
inline void InstallCredentialHooks()
{
    SettingsDialogs::PluginNeeds.Install([](const IPluginInfo &) {
        SettingsDialogs::TPluginNeeds needs;
        needs.Port = needs.UserName = needs.Password = true;
        return needs;
    });
}

class TDialogTest : public ::testing::Test {
protected:
    enum { kProbed = 1, kBound = 2, kAlwaysOn = 3, kBuilding = 4, kService = 5 };

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        SetUiHost(&host);
        SettingsDialogs::Install();
        LockUnit::State() = LockUnit::TLockState();
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        addType(kProbed, QStringLiteral("Server"), 2, false);
        addType(kBound, QStringLiteral("Hub"), 1, false);
        addType(kAlwaysOn, QStringLiteral("Satellite"), 0, false);
        addType(kBuilding, QStringLiteral("Town"), 2, true);
        GroupUnit::Groups().Sort();
        map = MapsUnit::Maps().Add(std::make_unique<TMap>());
        map->EditMode = true;
        MapsUnit::SetCurrentMap(map);
    }
    void TearDown() override
    {
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        LockUnit::State() = LockUnit::TLockState();
        SettingsDialogs::Uninstall();
        // The joins above the dialogs that a test installed.
        SettingsDialogs::Plugins.Uninstall();
        SettingsDialogs::PluginNeeds.Uninstall();
        SettingsDialogs::ProbeSelected.Uninstall();
        SettingsDialogs::EditLineTypes.Uninstall();
        SetUiHost(nullptr);
        SetProgramFolder(oldFolder);
    }

    static TGroup *addType(int id, const QString &name, int pollMode, bool mapFile)
    {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->Name = name;
        g->PollMode = quint8(pollMode);
        g->MapFile = mapFile;
        return GroupUnit::Groups().Add(std::move(g));
    }

    TDevice *addDevice(int id, int type, const QString &address = {})
    {
        auto d = std::make_unique<TDevice>();
        d->ID = id;
        d->GroupID = type;
        d->Name = QStringLiteral("Device %1").arg(id);
        d->Address = address;
        d->Left = 40 * id;
        d->Top = 30;
        TDevice *device = map->Devices.Add(std::move(d));
        map->Devices.Sort();
        device->Update();
        return device;
    }

    // Locks the program in a mode with the unlock password "Müller".
    static void lock(quint8 mode)
    {
        ASSERT_TRUE(LockUnit::SetPassword(QStringLiteral("Müller")));
        LockUnit::State().Locked = true;
        LockUnit::State().Mode = mode;
    }

    QTemporaryDir home;
    QString oldFolder;
    TScriptedUiHost host;
    TMap *map = nullptr;
};

} // namespace dialogtest
