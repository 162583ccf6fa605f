#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "LanguageFilesFixture.h"
#include "TestUtil.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Open windows follow a language chosen later.
class LanguageWindows : public LanguageFiles {
protected:
    void SetUp() override
    {
        LanguageFiles::SetUp();
        InstallQtTextTranslation();
        LanguageUnit::RetranslateHook.Install(RetranslateOpenWindows);
    }
};

} // namespace

TEST_F(LanguageWindows, SetLanguageLoadsAndRetranslatesOpenWindows)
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

