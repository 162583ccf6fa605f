#pragma once
// A program folder of its own, the scripted message host, fixed text sizes,
// the built-in texts and an empty map in memory made the current one. A test
// adds the device types and devices it needs.
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TextMeasurer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class TMapInMemoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString oldFolder;
    TFixedTextMeasurer measurer{6, 13};
    TScriptedUiHost host;
    TMap *map = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(dir.path());
        MapHooks::SetTextMeasurer(&measurer);
        SetUiHost(&host);
        LanguageUnit::Init();
        GroupUnit::Groups().Clear();
        map = MapsUnit::Maps().Add(std::make_unique<TMap>());
        MapsUnit::SetCurrentMap(map);
    }
    void TearDown() override
    {
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        LanguageUnit::Destroy();
        SetUiHost(nullptr);
        MapHooks::SetTextMeasurer(nullptr);
        SetProgramFolder(oldFolder);
    }
};
