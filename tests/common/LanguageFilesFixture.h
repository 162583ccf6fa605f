/*
 * Gives each test the temporary program folder and a scripted UI host. TearDown undoes SetUp in
 * reverse order and puts back the folder that was in use before.
 */
#pragma once
// A temporary program folder with a "Languages" folder and a fresh global
// language table, restored afterwards.
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class LanguageFiles : public ::testing::Test {
protected:
    QTemporaryDir Home;
    QString OldFolder;
    TScriptedUiHost Host;

    void SetUp() override
    {
        // Saved before the switch so that TearDown can restore it.
        OldFolder = ProgramFolder();
        SetProgramFolder(Home.path());
        QDir(Home.path()).mkpath(QStringLiteral("Languages"));
        LanguageUnit::Destroy();
        LanguageUnit::Init();
        SetUiHost(&Host);
    }
    void TearDown() override
    {
        SetUiHost(nullptr);
        LanguageUnit::RetranslateHook.Install({});
        LanguageUnit::Destroy();
        HelpUnit::SetHelpLanguage(QString());
        SetProgramFolder(OldFolder);
    }
    // Path of a language file in the temporary folder, e.g. lng("Test") gives
    // <temp>/Languages/Test.lng.
    QString lng(const QString &name) const { return Home.filePath(QStringLiteral("Languages/") + name + QStringLiteral(".lng")); }
};
