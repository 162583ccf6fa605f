// Renders the object dialogs and the lock wizard as a person sees them, and
// checks that each drew something of substance. With QUORVEL_SHOTS_DIR set
// the pictures are kept there as PNG files; under an X server they are taken
// from the screen (QT_QPA_PLATFORM=xcb under xvfb-run -a, running
// build/tests/test_settings_dialogs --gtest_filter='DialogShots*').
#include "DialogTestUtil.h"

#include "AddressesFormUnit.h"
#include "AddressesUnit.h"
#include "DeviceCfgUnit.h"
#include "ExternalCommandCfgUnit.h"
#include "ExternalCommandUnit.h"
#include "GetKeysFormUnit.h"
#include "GrLabelCfgUnit.h"
#include "GrLabelUnit.h"
#include "GroupCfgUnit.h"
#include "DeviceUnit.h"
#include "HintEditorUnit.h"
#include "LineCfgUnit.h"
#include "LineTypeUnit.h"
#include "LineUnit.h"
#include "LockFormUnit.h"
#include "TestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

using namespace dialogtest;

namespace {

class DialogShotsTest : public TDialogTest {
protected:
    void SetUp() override
    {
        // The real Services.txt from the source tree is copied into the temporary home so the port
        // list shows its entries.
        TDialogTest::SetUp();
        InstallCredentialHooks();
        const QString source = QStringLiteral(QUORVEL_SOURCE_DIR);
        testutil::writeBytes(home.path() + QStringLiteral("/Plugins/Connect/Services.txt"),
                             testutil::readBytes(source + QStringLiteral("/plugins/Connect/Services.txt")));
        // Sets a type's main image from the Off folder and its ping image from the On folder, both
        // named base plus ".gif".
        const auto pictures = [&](TGroup *g, const char *base) {
            g->SetMainImageFileName(source + QStringLiteral("/resources/Images/Off/") + QLatin1String(base) +
                                    QStringLiteral(".gif"));
            g->SetPingImageFileName(source + QStringLiteral("/resources/Images/On/") + QLatin1String(base) +
                                    QStringLiteral(".gif"));
        };
        TGroup *mail = addType(kService, QStringLiteral("Mail server"), 2, false);
        mail->SetPlugin(&plugin);
        pictures(mail, "MailServer");
        // The two built-in types get pictures as well, since the properties test places devices of
        // both on the map.
        pictures(GroupUnit::Groups().Find(kProbed), "Server");
        pictures(GroupUnit::Groups().Find(kBound), "Hub");
        GroupUnit::Groups().Sort();
    }

    TFakePlugin plugin;
};

} // namespace

TEST_F(DialogShotsTest, DeviceProperties)
{
    // Three devices at separate positions, each marked alive.
    TDevice *router = addDevice(1, kProbed, QStringLiteral("10.0.0.1"));
    router->Name = QStringLiteral("Router");
    router->Left = 40;
    router->Top = 60;
    router->Alive = true;
    TDevice *hub = addDevice(2, kBound);
    hub->Name = QStringLiteral("Hub");
    hub->Left = 120;
    hub->Top = 200;
    hub->Alive = true;
    TDevice *mail = addDevice(3, kService, QStringLiteral("mail.example.lan"));
    mail->Name = QStringLiteral("Mail server\n%Address");
    mail->Left = 230;
    mail->Top = 110;
    mail->Alive = true;
    mail->Hint = QStringLiteral("Second floor, rack <b>B2</b>\r\nAdmin: <i>Jana Müller</i>");
    mail->Port = 25;
    mail->UserName = QStringLiteral("monitor");
    mail->SetPassword(QStringLiteral("secret"));
    mail->Addresses.SetAddressesFromStr(QStringLiteral("10.0.5.1; 10.0.6.1"));
    mail->Addresses.SetPositionsFromStr(QStringLiteral("[-8;30][52;30]"));
    // Update runs after all fields are set on every device.
    for (TDevice *d : map->Devices)
        d->Update();
    // Two lines connect the router's position to the other devices.
    map->Lines.push_back(std::make_unique<TPolyLine>());
    map->Lines.back()->Color = clBlack;
    map->Lines.back()->AddNode(60, 80);
    map->Lines.back()->AddNode(250, 130);
    map->Lines.push_back(std::make_unique<TPolyLine>());
    map->Lines.back()->Color = clBlack;
    map->Lines.back()->AddNode(60, 80);
    map->Lines.back()->AddNode(60, 220);
    map->Lines.back()->AddNode(140, 220);

    TDeviceCfgDialog form;
    form.Load(*mail, map, true);
    form.PageControl->setCurrentIndex(1);
    // Shoot renders the dialog into an image, and Colours counts the distinct colours; a count
    // above the threshold shows that more than a near-blank window was drawn.
    const QImage type = testutil::Shoot(form, "device-properties-type");
    EXPECT_GT(testutil::Colours(type), 40);
    form.PageControl->setCurrentIndex(0);
    const QImage description = testutil::Shoot(form, "device-properties-description");
    EXPECT_GT(testutil::Colours(description), 20);
}

TEST_F(DialogShotsTest, LineProperties)
{
    map->Lines.push_back(std::make_unique<TPolyLine>());
    TPolyLine &line = *map->Lines.back();
    line.AddNode(0, 0);
    line.AddNode(100, 0);
    line.Style = 1;
    line.Color = clNavy;
    line.Thickness = 2;
    line.TypeID = 101;
    line.Length = 85;
    line.CabiningDate = QStringLiteral("2021-09-14");
    line.Hint = QStringLiteral("Uplink from <b>switch 3</b> to the server room\r\nPatch panel <u>P4</u>, port 12");
    // The standard line types are created so the type list has entries, then cleared so later
    // tests start with none.
    TLineTypeUnit::LineTypes().Clear();
    TLineTypeUnit::CreateStdLineTypes();
    TCfgLineForm form;
    form.Load(line, true);
    EXPECT_GT(testutil::Colours(testutil::Shoot(form, "line-properties")), 20);
    TLineTypeUnit::LineTypes().Clear();
}

TEST_F(DialogShotsTest, LockWizard)
{
    TLockForm form;
    LockUnit::TLockChoice choice;
    choice.Mode = LockUnit::ModeChanges;
    choice.AutoUnlock = false;
    // Page 1 shows the chosen mode; Next moves to the password page, where the two entries are
    // left unequal.
    form.Load(choice);
    EXPECT_GT(testutil::Colours(testutil::Shoot(form, "lock-wizard-1")), 20);
    form.btNext->click();
    form.edPassword1->setText(QStringLiteral("secret"));
    form.edPassword2->setText(QStringLiteral("secr"));
    EXPECT_GT(testutil::Colours(testutil::Shoot(form, "lock-wizard-2")), 20);
}

TEST_F(DialogShotsTest, TheOtherObjectDialogs)
{
    // The standard external commands fill the list the type form and the command form read; index
    // 4 is one of them, and the list is cleared afterwards.
    ExternalCommandUnit::ExternalCommands().Clear();
    ExternalCommandUnit::CreateStdExtCmds();
    TGroup &mail = *GroupUnit::Groups().Find(kService);
    mail.ExtCmd = QStringLiteral("Telnet");
    TCfgGroupForm type;
    type.Load(mail);
    EXPECT_GT(testutil::Colours(testutil::Shoot(type, "device-type")), 20);

    map->GrLabels.push_back(std::make_unique<TGrLabel>());
    TGrLabel &label = *map->GrLabels.back();
    label.Text = QStringLiteral("Server room\r\nSecond floor");
    label.Shadow = 3;
    TGrLabelCfgForm labelForm;
    labelForm.Load(label, true);
    EXPECT_GT(testutil::Colours(testutil::Shoot(labelForm, "label-properties")), 20);

    TExternalCommandCfgForm command;
    command.Load(*ExternalCommandUnit::ExternalCommands().Get(4));
    EXPECT_GT(testutil::Colours(testutil::Shoot(command, "external-command")), 20);
    ExternalCommandUnit::ExternalCommands().Clear();

    TAddresses list;
    list.SetAddressesFromStr(QStringLiteral("10.0.5.1; 10.0.6.1; backup.example.lan"));
    TAddressesForm addresses;
    addresses.Load(list);
    EXPECT_GT(testutil::Colours(testutil::Shoot(addresses, "addresses")), 20);

    // A title and three key names; the lower threshold of 10 allows for this smaller form.
    TGetKeysForm keys(QStringLiteral("Radmin"), {QStringLiteral("%User"), QStringLiteral("%Password"),
                                                 QStringLiteral("%Address")});
    EXPECT_GT(testutil::Colours(testutil::Shoot(keys, "get-keys")), 10);
}
