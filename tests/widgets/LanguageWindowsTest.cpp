/*
 * Tests SetLanguage with language files that the LanguageFiles fixture lets a test write under a
 * temporary home, with lng() giving a file's path. This fixture also installs Qt's text
 * translation and hooks RetranslateOpenWindows, so that choosing a language reaches windows
 * already open. The checks cover a missing language, loading one, going back to the built-in
 * English, the help folder, and which locale names give Qt's own dialogs their translation.
 */
#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "LanguageFilesFixture.h"
#include "TestUtil.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Open windows follow a language chosen later.
class LanguageWindows : public LanguageFiles {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that the temporary home exists before translation and the
        // hook are installed.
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

    // A failed SetLanguage leaves CurrentLanguage empty and Msg still returns the English text.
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
    // Built-in English is listed first, followed by the language files found.
    EXPECT_EQ(LanguageUnit::LanguageNames(),
              QStringList({QStringLiteral("English (United States)"), QStringLiteral("Deutsch")}));
}


// A language names its locale; Qt's own dialogs then take Qt's translation
// for it. A name Qt has none for, or no locale at all, leaves them English.
TEST_F(LanguageWindows, LocaleOfTheLanguageTranslatesQtsOwnDialogs)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        SKIP_OR_FAIL_IN_CI("Qt's translations (qt6-translations-l10n) are not installed");
    // QCoreApplication::translate goes through the installed translators, so this text changes
    // only when a Qt translation for the locale is loaded.
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    const struct {
        const char *locale;
        bool translated;
    } cases[] = {{"de", true}, {"zz", false}, {"de_DE", true}, {"../de", false}, {"\u00a7de", false}, {"fr", true}};
    for (const auto &c : cases) {
        // The pointer difference gives each case's index, so the languages are named L0 to L5.
        const QString name = QStringLiteral("L%1").arg(&c - cases);
        ASSERT_TRUE(testutil::writeBytes(lng(name), QByteArray("Locale = ") + c.locale + "\r\n"));
        ASSERT_TRUE(SetLanguage(name));
        EXPECT_EQ(lookIn() != QStringLiteral("Look in:"), c.translated) << c.locale << ": " << lookIn().toStdString();
    }
    // The program's own texts of Qt's controls still come from the language.
    ASSERT_TRUE(testutil::writeBytes(lng(QStringLiteral("Own")), "Locale = de\r\nPressShortcut = Taste!\r\n"));
    ASSERT_TRUE(SetLanguage(QStringLiteral("Own")));
    // A key in the language file is expected to take priority over Qt's own translation of this
    // control text.
    EXPECT_EQ(QCoreApplication::translate("QKeySequenceEdit", "Press shortcut"), QStringLiteral("Taste!"));
}
