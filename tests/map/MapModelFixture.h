#pragma once
// A program folder of its own, a fixed clock and text measurer, and a small
// set of device types for tests that build maps in memory.
#include "ClockUnit.h"
#include "GroupUnit.h"
#include "LineTypeUnit.h"
#include "MapTestUtil.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

namespace maptest {

// Device types: 1 probed, 2 bound (state from bound devices), 3 always on,
// 4 probed and opening a map of its own.
class TMapModelTest : public ::testing::Test {
protected:
    enum { kProbed = 1, kBound = 2, kAlwaysOn = 3, kBuilding = 4 };

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        SetClock(&clock);
        SetClosing(false);
        AppearanceUnit::DefaultAppearance() = TAppearance();
        LineUnit::NewLineDefaults() = TLineDefaults();
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        addType(kProbed, 2, false);
        addType(kBound, 1, false);
        addType(kAlwaysOn, 0, false);
        addType(kBuilding, 2, true);
        GroupUnit::Groups().Sort();
    }
    void TearDown() override
    {
        SetClosing(false);
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        SetClock(nullptr);
        SetProgramFolder(oldFolder);
    }

    static TGroup *addType(int id, int pollMode, bool mapFile)
    {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->PollMode = quint8(pollMode);
        g->MapFile = mapFile;
        return GroupUnit::Groups().Add(std::move(g));
    }

    // A new open map, current when asked.
    static TMap *newMap(bool current = false)
    {
        TMap *map = MapsUnit::Maps().Add(std::make_unique<TMap>());
        if (current)
            MapsUnit::SetCurrentMap(map);
        return map;
    }

    // Adds a device, keeping the list in ID order; binded as the map file
    // writes it, resolved by link.
    static TDevice *addDevice(TMap &map, int id, int type, const QString &name, const QString &address = {},
                              const QString &binded = {})
    {
        auto d = std::make_unique<TDevice>();
        d->ID = id;
        d->GroupID = type;
        d->Name = name;
        d->Address = address;
        d->Binded = binded;
        d->LinkGroup();
        TDevice *added = map.Devices.Add(std::move(d));
        map.Devices.CheckIDs();
        added->UpdateCaptionRect();
        return added;
    }

    // Resolves every device's Binded and derives the bound states.
    static void link(TMap &map)
    {
        for (TDevice *d : map.Devices)
            d->LinkBinded(map.Devices);
        map.Devices.UpdateBindedStates(false);
    }

    // Sets a probe result as the cycle would.
    static void setState(TDevice &device, bool alive, const QString &status = {})
    {
        device.Alive = alive;
        device.StatusText = status;
        device.NotifyState = 1;
    }

    static TPolyLine *addLine(TMap &map, std::initializer_list<QPoint> nodes)
    {
        auto line = std::make_unique<TPolyLine>();
        for (const QPoint &p : nodes)
            line->AddNode(p.x(), p.y());
        map.Lines.push_back(std::move(line));
        return map.Lines.back().get();
    }

    static TGrLabel *addLabel(TMap &map, const QString &text, int left, int top)
    {
        auto label = std::make_unique<TGrLabel>();
        label->Text = text;
        label->Left = left;
        label->Top = top;
        map.GrLabels.push_back(std::move(label));
        return map.GrLabels.back().get();
    }

    QTemporaryDir home;
    QString oldFolder;
    TFixedClock clock;
    TMeasurerScope measurer;
};

} // namespace maptest
