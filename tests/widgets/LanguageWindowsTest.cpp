#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A temporary program folder with the global table, restored afterwards.
class LanguageFiles : public ::testing::Test {
protected:
    QTemporaryDir Home;
    QString OldFolder;
    TScriptedUiHost Host;

    void SetUp() override
    {
        OldFolder = ProgramFolder();
        SetProgramFolder(Home.path());
        QDir(Home.path()).mkpath(QStringLiteral("Languages"));
        LanguageUnit::Destroy();
        LanguageUnit::Init();
        SetUiHost(&Host);
        InstallFormTranslation();
    }
    void TearDown() override
    {
        SetUiHost(nullptr);
        LanguageUnit::SetRetranslateHook({});
        LanguageUnit::Destroy();
        HelpUnit::SetHelpLanguage(QString());
        SetProgramFolder(OldFolder);
    }
    QString lng(const QString &name) const { return Home.filePath(QStringLiteral("Languages/") + name + QStringLiteral(".lng")); }
};

} // namespace

TEST_F(LanguageFiles, SetLanguageLoadsAndRetranslatesOpenWindows)
{
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("SomeForm"));
    auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
    ok->setObjectName(QStringLiteral("btOK"));
    ASSERT_TRUE(testutil::writeBytes(lng(QStringLiteral("Deutsch")), "OK = Übernehmen\r\nSomeForm.Caption = Fenster\r\n"));
    QDir(Home.path()).mkpath(QStringLiteral("Languages/Deutsch/Help"));

    EXPECT_FALSE(SetLanguage(QStringLiteral("Missing")));
    EXPECT_EQ(CurrentLanguage, QString());
    EXPECT_EQ(Msg(QStringLiteral("OK")), QStringLiteral("OK"));

    ASSERT_TRUE(SetLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(CurrentLanguage, QStringLiteral("Deutsch"));
    EXPECT_EQ(ok->text(), QStringLiteral("Übernehmen"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Fenster"));
    EXPECT_EQ(HelpUnit::HelpFileName(), QStringLiteral("Languages/Deutsch/Help/"));

    // The built-in English: no reload, the loaded texts stay until restart.
    EXPECT_TRUE(SetLanguage(QString()));
    EXPECT_EQ(HelpUnit::HelpFileName(), QStringLiteral("Help/"));
    EXPECT_EQ(Msg(QStringLiteral("OK")), QStringLiteral("Übernehmen"));
    EXPECT_EQ(LanguageUnit::LanguageNames(),
              QStringList({QStringLiteral("English (United States)"), QStringLiteral("Deutsch")}));
}

