// The kit wizard offscreen: preset from the remembered choices, the
// questions on Next, and on OK the choices saved and the kit written with
// what was chosen.
#include "Config.h"
#include "GroupUnit.h"
#include "KitWizard.h"
#include "MyIniFileUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "WindowTestUtil.h"
#include "../KitReader.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class KitWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(dir.path());
        for (const char *name : {"Uninstal.exe", "quorvel", "History.txt", "quorvel-collect", "quorvel-msg", "Notification.ini",
                                 "ToolBar.ini", "Maps/Default.map", "Inventory/pc.ini"})
            ASSERT_TRUE(testutil::writeBytes(Path(QLatin1String(name)), QByteArray(name) + " content"));
        Config::Init();
        Config::Values().SetupNotification = true;
        SetUiHost(&ui);
    }
    void TearDown() override
    {
        SetUiHost(nullptr);
        Config::Values() = TConfigValues();
        GroupUnit::Groups().Clear();
        SetProgramFolder(oldFolder);
    }
    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    QString oldFolder;
    TScriptedUiHost ui;
};

TEST_F(KitWizardTest, ChoicesAreRememberedAndTheKitHoldsWhatWasChosen)
{
    const QString kit = Path(QStringLiteral("Kits/net"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Kits"))));
    QStringList seen;
    testutil::OnNextModal<TCreateSetupForm>([&](TCreateSetupForm &form) {
        seen << QStringLiteral("general %1 notification %2 toolbar %3 folder %4")
                    .arg(form.cbGeneral->isChecked())
                    .arg(form.cbNotification->isChecked())
                    .arg(form.cbToolBar->isChecked())
                    .arg(form.cbInventoryFolder->isChecked());
        form.cbNotification->setChecked(false);
        form.cbToolBar->setChecked(true);
        form.cbInventoryFolder->setChecked(true);
        // Inside the program folder: declined, the wizard stays.
        ui.Texts.push_back(kit);
        ui.Answers.push_back(false);
        form.btNext->click();
        seen << QStringLiteral("open %1").arg(form.isVisible());
        ui.Texts.push_back(kit);
        ui.Answers.push_back(true);
        form.btNext->click();
    });
    ASSERT_TRUE(KitWizard::CreateSetup());
    EXPECT_EQ(seen, (QStringList{"general 1 notification 1 toolbar 0 folder 0", "open 1"}));
    const QString written = kit + QStringLiteral(".exe");
    const QStringList questions = ui.Calls.filter(QStringLiteral("YesNo: "));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("application folder"))) << questions[0].toStdString();
    EXPECT_EQ(ui.Calls.last(), QStringLiteral("Info: \"") + written + QStringLiteral("\" successfully created!"));

    // The choices went into the settings file.
    TMyIniFile ini(Path(QStringLiteral("Quorvel.ini")));
    ASSERT_TRUE(ini.Load());
    ASSERT_TRUE(ini.OpenSection(QStringLiteral("CreateSetup")));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("ToolBar"), false));
    // Off is the default, which is not written.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Notification")));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("InventoryFolder"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DistribFileName"), QString()), written);

    const kittest::TKit read = kittest::ReadKit(testutil::readBytes(written), qsizetype(strlen("Uninstal.exe content")));
    EXPECT_EQ(read.Problem, QString());
    EXPECT_EQ(kittest::Names(read),
              (QList<QByteArray>{"quorvel", "History.txt", "quorvel-collect", "quorvel-msg", "Quorvel.ini", "ToolBar.ini",
                                 "Inventory\\pc.ini", "Maps\\Default.map"}));
}

// Outside the program folder only an existing file is asked about; a name
// without extension gets ".exe".
TEST_F(KitWizardTest, AnExistingKitIsReplacedOnlyWhenTheUserAgrees)
{
    QTemporaryDir elsewhere;
    const QString kit = elsewhere.path() + QStringLiteral("/old.exe");
    ASSERT_TRUE(testutil::writeBytes(kit, "old kit"));
    QStringList questions;
    testutil::OnNextModal<TCreateSetupForm>([&](TCreateSetupForm &form) {
        ui.Texts.push_back(elsewhere.path() + QStringLiteral("/old"));
        ui.Answers.push_back(false);
        form.btNext->click();
        questions << ui.Calls.filter(QStringLiteral("YesNo: "));
        ui.Texts.push_back(kit);
        ui.Answers.push_back(true);
        form.btNext->click();
    });
    ASSERT_TRUE(KitWizard::CreateSetup());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("YesNo: File \"") + kit + QStringLiteral("\" already exist.\r\nDo you want to replace it?"));
    EXPECT_EQ(ui.Calls.filter(QStringLiteral("YesNo: ")).size(), 2);
    EXPECT_TRUE(testutil::readBytes(kit).startsWith("Uninstal.exe content"));
}

// The wizard as a person sees it: every choice with its text, drawn. With
// QUORVEL_SHOTS_DIR set the picture is kept there.
TEST_F(KitWizardTest, WizardShowsItsChoices)
{
    TCreateSetupForm form;
    form.show();
    const QImage shot = form.grab().toImage();
    testutil::KeepShot(shot, "kit-wizard");
    EXPECT_GT(testutil::Colours(shot), 8);
    for (QCheckBox *box : {form.cbGeneral, form.cbToolBar, form.cbNotification, form.cbSharewick, form.cbPortScan,
                           form.cbInventory, form.cbInventoryFolder}) {
        EXPECT_FALSE(box->text().isEmpty()) << qPrintable(box->objectName());
        EXPECT_TRUE(box->isVisible()) << qPrintable(box->objectName());
    }
}

TEST_F(KitWizardTest, CancelWritesNothing)
{
    testutil::OnNextModal<TCreateSetupForm>([](TCreateSetupForm &form) { form.btCancel->click(); });
    EXPECT_FALSE(KitWizard::CreateSetup());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Quorvel.ini"))));
    EXPECT_TRUE(ui.Calls.isEmpty()) << ui.Calls.join(QLatin1Char('\n')).toStdString();
}

} // namespace
