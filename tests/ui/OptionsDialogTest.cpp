// The Options dialog driven as a user would: the ping page's rule between
// time-out and period, a copied device type, OK writing the settings file,
// and Cancel leaving file and lists as they were.
#include "ActionsUnit.h"
#include "CommandLine.h"
#include "CfgListUnit.h"
#include "Config.h"
#include "ExternalCommandUnit.h"
#include "GroupUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryOptionsDialog.h"
#include "LanguageUnit.h"
#include "LaunchRecorder.h"
#include "LineTypeUnit.h"
#include "MapsServerUtils.h"
#include "MapsUnit.h"
#include "NotificationUnit.h"
#include "OptionsDialog.h"
#include "OptionsPagesUnit.h"
#include "ScriptedUiHost.h"
#include "Service.h"
#include "ServiceUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QPushButton>
#include <QSpinBox>
#include <memory>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

class OptionsDialogTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString oldFolder;
    QByteArray oldConfigHome;
    TScriptedUiHost host;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/cfg")));
        SetUiHost(&host);
        LanguageUnit::Init();
        ASSERT_TRUE(testutil::writeBytes(ini(), testutil::readBytes(testutil::fixture(QStringLiteral("settings/fresh.ini")))));
        ASSERT_TRUE(Config::Init());
        // The notification rules are read as the program reads them at start:
        // the mail page's OK writes them back.
        NotificationUnit::Init();
        // The device-type dialog answers OK without changes.
        TGroup::ConfigureHook.Install([](TGroup &) { return true; });
    }
    void TearDown() override
    {
        TGroup::ConfigureHook.Uninstall();
        SetUiHost(nullptr);
        LanguageUnit::Destroy();
        NotificationUnit::Destroy();
        Config::Destroy();
        SetProgramFolder(oldFolder);
        if (oldConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
    }
    QString ini() const { return home.path() + QStringLiteral("/Quorvel.ini"); }

    static int rowOf(TCfgListBox *list, const QString &text)
    {
        for (int i = 0; i < list->Count(); ++i)
            if (list->Record(i)->GetComment() == text)
                return i;
        return -1;
    }
    // The global lists as names with IDs, and the objects themselves.
    static QStringList snapshot()
    {
        QStringList out;
        for (const TGroup *g : GroupUnit::Groups())
            out << QStringLiteral("T%1 %2 %3").arg(g->ID).arg(g->Name).arg(quintptr(g));
        for (const TLineType *t : TLineTypeUnit::LineTypes())
            out << QStringLiteral("L%1 %2 %3").arg(t->ID).arg(t->Name).arg(quintptr(t));
        for (const TExternalCommand *c : ExternalCommandUnit::ExternalCommands())
            out << QStringLiteral("C%1 %2").arg(c->Comment).arg(quintptr(c));
        return out;
    }
};

TEST_F(OptionsDialogTest, OkWritesTheChangedSettings)
{
    TCfgForm form;
    form.show();
    // "LastCfgPage" of the file opens its page.
    EXPECT_EQ(form.CurrentPage(), 1);
    QStringList entries;
    for (int i = 0; i < form.edMenu->topLevelItemCount(); ++i)
        entries << form.edMenu->topLevelItem(i)->text(0);
    EXPECT_EQ(entries, (QStringList{"Appearance", "Maps", "Devices", "Lines", "External commands", "Ping", "Trace route",
                                    "Export", "E-mail", "Mouse", "Service", "Other", "Language"}));

    form.SelectPage(2);
    EXPECT_EQ(form.Notebook->currentWidget()->objectName(), QStringLiteral("Devices"));
    EXPECT_EQ(form.lbHeader->text(), QStringLiteral("Devices "));
    const int router = rowOf(form.edList, QStringLiteral("Router"));
    ASSERT_GE(router, 0);
    form.edList->setCurrentRow(router);
    form.ListButton(form.edList, QStringLiteral("AddCopy"))->click();
    ASSERT_EQ(form.edList->Count(), 38);
    const auto *copy = form.edList->RecordAs<TGroup>(38 - 1);
    EXPECT_EQ(copy->Name, QStringLiteral("Router 2"));
    EXPECT_EQ(copy->ID, 38);
    EXPECT_EQ(form.edList->currentRow(), 37);
    // A copy of the copy counts on.
    form.ListButton(form.edList, QStringLiteral("AddCopy"))->click();
    EXPECT_EQ(form.edList->RecordAs<TGroup>(38)->Name, QStringLiteral("Router 3"));
    host.Answers.push_back(true);
    form.ListButton(form.edList, QStringLiteral("Delete"))->click();
    ASSERT_EQ(form.edList->Count(), 38);

    form.SelectPage(5);
    form.edPingPeriod->setValue(5);
    form.edPingTimeOut->setValue(10);
    EXPECT_EQ(form.edPingPeriod->value(), 10) << "the period follows the time-out up";
    form.edPingPeriod->setValue(7);
    EXPECT_EQ(form.edPingPeriod->value(), 10) << "and cannot go below it";
    form.edPingPeriod->setValue(30);

    // Pictures of two pages for a person to look at, when asked for.
    const QString shots = qEnvironmentVariable("QUORVEL_SHOTS");
    if (!shots.isEmpty()) {
        form.grab().save(shots + QStringLiteral("/options-ping.png"));
        form.SelectPage(2);
        form.grab().save(shots + QStringLiteral("/options-devices.png"));
        form.SelectPage(5);
    }

    form.btOK->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    form.StoreAll();

    EXPECT_EQ(testutil::readBytes(ini()), testutil::readBytes(testutil::fixture(QStringLiteral("ui/options-ok.ini"))));
    // The mail record did not change: the notification file is not written.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Notification.ini")));
    EXPECT_EQ(GroupUnit::Groups().Find(38)->Name, QStringLiteral("Router 2"));
    EXPECT_EQ(GroupUnit::Groups().Count(), 38);

    // The next opening shows the page OK was pressed on.
    TCfgForm again;
    again.show();
    EXPECT_EQ(again.CurrentPage(), 5);
}

TEST_F(OptionsDialogTest, CancelLeavesFileAndListsUntouched)
{
    const QByteArray before = testutil::readBytes(ini());
    const QStringList lists = snapshot();
    const int nextGroupID = GroupUnit::Groups().NextGroupID;
    const int nextLineTypeID = TLineTypeUnit::NextLineTypeID();
    host.Answers = {true, true, true};
    {
        TCfgForm form;
        form.show();
        struct Step {
            TCfgListBox *list;
            const char *command;
        };
        TLineType::ConfigureHook.Install([](TLineType &) { return true; });
        for (const Step &s : {Step{form.edList, "Delete"}, Step{form.edList, "AddCopy"}, Step{form.edList, "Add"},
                              Step{form.edLines, "Delete"}, Step{form.edLines, "AddCopy"},
                              Step{form.edExtCmds, "Delete"}, Step{form.edExtCmds, "Down"}}) {
            SCOPED_TRACE(s.command);
            QPushButton *b = form.ListButton(s.list, QString::fromLatin1(s.command));
            ASSERT_NE(b, nullptr);
            b->click();
        }
        TLineType::ConfigureHook.Uninstall();
        form.SelectPage(5);
        form.edPingTimeOut->setValue(20);
        form.btCancel->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_EQ(snapshot(), lists);
    EXPECT_EQ(GroupUnit::Groups().NextGroupID, nextGroupID);
    EXPECT_EQ(TLineTypeUnit::NextLineTypeID(), nextLineTypeID);
    EXPECT_EQ(Config::Values().PingTimeOut, 3);
    EXPECT_EQ(Config::Values().LastCfgPage, 1);
    EXPECT_EQ(testutil::readBytes(ini()), before);
}

// The mail password is never shown: a stored one shows a stand-in, which
// left alone keeps it; the other mail fields are stored on OK.
TEST_F(OptionsDialogTest, MailPageStoresTheRecordAndKeepsAnUntouchedPassword)
{
    TEMailCfg &mail = NotificationUnit::EMailCfg();
    const TEMailCfg saved = mail;
    mail.Authorization = true;
    mail.UserName = QStringLiteral("mon");
    mail.Password = QStringLiteral("s3cret");
    {
        TCfgForm form;
        form.show();
        EXPECT_NE(form.MailServer->edSMTPPassword->text(), QStringLiteral("s3cret"));
        EXPECT_TRUE(form.MailServer->edSMTPUserName->isEnabled());
        form.MailServer->edAddress->setText(QStringLiteral("127.0.0.1:2525"));
        form.MailServer->cbAuthorization->setChecked(false);
        EXPECT_FALSE(form.MailServer->edSMTPPassword->isEnabled());
        form.btOK->click();
        form.StoreAll();
    }
    EXPECT_EQ(mail.SMTPAddress, QStringLiteral("127.0.0.1:2525"));
    EXPECT_FALSE(mail.Authorization);
    EXPECT_EQ(mail.Password, QStringLiteral("s3cret"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/Notification.ini")));
    mail = saved;
}

// The language page: the built-in language first, then the files of the
// Languages folder; the built-in one cannot be edited, choosing it empties
// the configured language, and a new file is written from the program's own
// texts and opened.
TEST_F(OptionsDialogTest, LanguagePage)
{
    launchtest::Recorder recorder;
    ASSERT_TRUE(testutil::writeBytes(home.path() + QStringLiteral("/Languages/Deutsch.lng"), "Help = Hilfe\r\n"));
    Config::Values().Language = QStringLiteral("Deutsch");
    TCfgForm form;
    form.show();
    form.SelectPage(12);
    ASSERT_EQ(form.LanguagePage->edLanguages->count(), 2);
    EXPECT_EQ(form.LanguagePage->edLanguages->item(0)->text(), QStringLiteral("English (United States)"));
    EXPECT_EQ(form.LanguagePage->edLanguages->item(1)->text(), QStringLiteral("Deutsch"));

    form.LanguagePage->edLanguages->setCurrentRow(0);
    form.LanguagePage->btEditLng->click();
    form.LanguagePage->btSetAsCurrentLng->click();
    EXPECT_EQ(host.Calls, (QStringList{"Error: " + Msg(QStringLiteral("ImpossibleToEditLng")),
                                       "Info: The internal language will be applied after restart."}));
    EXPECT_TRUE(Config::Values().Language.isEmpty());
    EXPECT_TRUE(form.LanguagePage->edLanguages->item(0)->font().bold());

    host.Calls.clear();
    host.Texts.push_back(QStringLiteral("Esperanto"));
    host.Answers.push_back(true);
    form.LanguagePage->btCreateNewLng->click();
    const QString created = home.path() + QStringLiteral("/Languages/Esperanto.lng");
    ASSERT_TRUE(QFileInfo::exists(created));
    EXPECT_TRUE(testutil::readBytes(created).contains("NewCommand"));
    EXPECT_EQ(form.LanguagePage->edLanguages->count(), 3);
    const QList<launchtest::Call> calls = recorder.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args.value(0), created);

    form.LanguagePage->edLanguages->setCurrentRow(1);
    form.LanguagePage->btSetAsCurrentLng->click();
    EXPECT_EQ(Config::Values().Language, QStringLiteral("Deutsch"));
    EXPECT_EQ(Msg(QStringLiteral("Help")), QStringLiteral("Hilfe"));
}

// The appearance belongs to the current map and is kept only while the map
// is in edit mode: a change with edit mode off asks to switch it on.
TEST_F(OptionsDialogTest, AppearanceNeedsEditMode)
{
    TMap *map = MapsUnit::Maps().Add(std::make_unique<TMap>());
    MapsUnit::SetCurrentMap(map);
    int switched = 0;
    ActionsUnit::SetActionHandler(QStringLiteral("actViewEditMode"), [&] { ++switched; });
    struct Case {
        const char *what;
        bool editMode;
        bool answer;
        QStringList asked;
        int indent;
    };
    const Case cases[] = {
        {"edit mode off, answered No", false, false, {"YesNo: " + Msg(QStringLiteral("EditModeRequired"))}, 1},
        {"edit mode on", true, false, {}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        map->EditMode = c.editMode;
        host.Calls.clear();
        host.Answers = {c.answer};
        TCfgForm form;
        form.show();
        form.SelectPage(0);
        form.edIndent->setValue(7);
        EXPECT_EQ(host.Calls, c.asked);
        form.btOK->click();
        form.StoreAll();
        EXPECT_EQ(map->Appearance.Indent, c.indent);
    }
    EXPECT_EQ(switched, 0);
    ActionsUnit::SetActionHandler(QStringLiteral("actViewEditMode"), nullptr);
    MapsUnit::SetCurrentMap(nullptr);
    MapsUnit::Maps().FreeAndClear();
}

} // namespace

// The maps-server page shows the record as its check boxes and stores them
// back: the type from the two boxes, one folder for both when asked.
TEST_F(OptionsDialogTest, MapsServerPageEditsTheRecord)
{
    using MapsServer::TServerType;
    struct Row {
        TServerType type;
        const char *update;
        const char *upload;
        // Shown.
        bool updateOn, uploadOn, same;
        // Changed before OK: update on, upload on, same folder.
        bool setUpdate, setUpload, setSame;
        TServerType stored;
        const char *storedUpload;
    };
    const Row rows[] = {
        {TServerType::None, "/mnt/Maps", "ftp://127.0.0.1/Maps", false, false, false, true, false, false,
         TServerType::Update, "ftp://127.0.0.1/Maps"},
        {TServerType::Update, "/srv/maps", "/srv/maps", true, false, true, true, true, true, TServerType::Upload,
         "/srv/maps"},
        {TServerType::Upload, "/srv/a", "ftp://127.0.0.1/b", true, true, false, true, true, true, TServerType::Upload,
         "/srv/a"},
        {TServerType::Upload, "/srv/a", "ftp://127.0.0.1/b", true, true, false, false, true, false, TServerType::None,
         "ftp://127.0.0.1/b"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(&row - rows));
        MapsServer::TMapsServerSettings &s = MapsServer::Settings();
        s = {row.type, QLatin1String(row.update), QLatin1String(row.upload), true};
        TCfgForm form;
        EXPECT_EQ(form.cbUpdateMaps->isChecked(), row.updateOn);
        EXPECT_EQ(form.cbUploadMaps->isChecked(), row.uploadOn);
        EXPECT_EQ(form.cbUseTheSameFolder->isChecked(), row.same);
        EXPECT_EQ(form.edUploadFolder->isEnabled(), row.uploadOn && !row.same);
        form.cbUpdateMaps->setChecked(row.setUpdate);
        form.cbUploadMaps->setChecked(row.setUpload);
        form.cbUseTheSameFolder->setChecked(row.setSame);
        form.btOK->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        form.StoreAll();
        EXPECT_EQ(s.Type, row.stored);
        EXPECT_EQ(s.Update, QLatin1String(row.update));
        EXPECT_EQ(s.Upload, QLatin1String(row.storedUpload));
    }
    MapsServer::Settings() = {};
}

// The service buttons of both option dialogs install and remove the service
// as "-INSTALL" and "-UNINSTALL" do, in this process, with the unit folder
// and account the run was started with (a folder of the test's own here),
// and show the outcome: the confirmation, or why nothing was done. Only an
// installed service makes the desktop copy stop starting itself.
TEST_F(OptionsDialogTest, ServiceButtonsInstallAndShowTheOutcome)
{
    const QString units = home.path() + QStringLiteral("/units");
    ASSERT_TRUE(QDir().mkpath(units));
    const QString unit = units + QStringLiteral("/QVService.service");
    const passwd *me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const TCommandLine saved = EntryUnit::CommandLine();
    ServiceUnit::SetUpService.Install(Service::SetUpFromWindow);
    ASSERT_TRUE(InventoryConfigUnit::Init(QStringLiteral("WS-ADMIN")));
    TCfgForm form;
    auto inventoryForm = std::make_unique<TInventoryConfigForm>();
    TInventoryConfigForm &inventory = *inventoryForm;
    form.OtherPage->cbLaunchOnStartup->setChecked(true);
    form.OtherPage->cbLaunchAsMinimized->setChecked(false);
    form.OtherPage->cbShowTrayIcon->setChecked(false);
    const auto boxes = [&] {
        return QList<bool>{form.OtherPage->cbLaunchOnStartup->isChecked(),
                           form.OtherPage->cbLaunchAsMinimized->isChecked(),
                           form.OtherPage->cbShowTrayIcon->isChecked()};
    };
    const struct {
        const char *name;
        const char *user; // --user of the run
        QPushButton *button;
        QString box;      // the start of what the box says
        bool unitAfter;
        QList<bool> boxesAfter;
        QList<bool> inventoryButtons; // install, uninstall enabled
    } cases[] = {
        {"install refused", "no-such-account-qv", form.btInstallService,
         QStringLiteral("Error: INSTALL: There is no account \"no-such-account-qv\""), false, {true, false, false}, {true, true}},
        {"install", me->pw_name, form.btInstallService,
         QStringLiteral("Info: Service \"QVService\" installed: ") + unit, true, {false, true, true}, {true, true}},
        {"uninstall", me->pw_name, form.btUninstallService,
         QStringLiteral("Info: Service \"QVService\" removed: ") + unit, false, {false, true, true}, {true, true}},
        {"uninstall without a unit", me->pw_name, form.btUninstallService,
         QStringLiteral("Error: UNINSTALL: \"") + unit + QStringLiteral("\" does not exist"), false, {false, true, true}, {true, true}},
        {"inventory install refused", "no-such-account-qv", inventory.btInstallService,
         QStringLiteral("Error: INSTALL: There is no account"), false, {false, true, true}, {true, true}},
        {"inventory install", me->pw_name, inventory.btInstallService,
         QStringLiteral("Info: Service \"QVService\" installed: ") + unit, true, {false, true, true}, {false, true}},
        {"inventory uninstall", me->pw_name, inventory.btUninstallService,
         QStringLiteral("Info: Service \"QVService\" removed: ") + unit, false, {false, true, true}, {true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TCommandLine cmd;
        cmd.UnitDir = units;
        cmd.User = QString::fromLocal8Bit(c.user);
        EntryUnit::SetCommandLine(cmd);
        host.Calls.clear();
        c.button->click();
        ASSERT_EQ(host.Calls.size(), 1) << host.Calls.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(host.Calls[0].startsWith(c.box)) << host.Calls[0].toStdString();
        EXPECT_EQ(QFileInfo::exists(unit), c.unitAfter);
        EXPECT_EQ(boxes(), c.boxesAfter);
        EXPECT_EQ((QList<bool>{inventory.btInstallService->isEnabled(), inventory.btUninstallService->isEnabled()}),
                  c.inventoryButtons);
        // What is installed is the service of this program folder.
        if (c.unitAfter) {
            const QByteArray text = testutil::readBytes(unit);
            EXPECT_TRUE(text.contains(QByteArray("\"-asservice\" \"--home\" \"") + QFile::encodeName(home.path()) + '"'))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QByteArray("\nUser=") + me->pw_name + '\n')) << text.toStdString();
        }
    }
    inventoryForm.reset();
    InventoryConfigUnit::Destroy();
    ServiceUnit::SetUpService.Uninstall();
    EntryUnit::SetCommandLine(saved);
}
