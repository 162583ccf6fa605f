/*
 * Tests the device properties dialog and its hint editor. The fixture adds a Mail server type
 * backed by a fake plugin and counts calls to the ProbeSelected hook. Most tests Load a device
 * into a TDeviceCfgDialog, change widgets and Store back into the device. Others go through
 * device->Configure, where an OnNextModal callback drives the modal dialog and clicks OK or
 * Cancel. Free functions for port text and the hint editor's tag text are checked on their own.
 */
#include "DebugUnit.h"
#include "DialogTestUtil.h"

#include "ControlsUnit.h"
#include "DeviceCfgUnit.h"
#include "DeviceUnit.h"
#include "HintEditorUnit.h"
#include "MainWindowHooks.h"
#include "MyFileUnit.h"
#include "TestUtil.h"
#include "UndoRedoUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace dialogtest;

namespace {

class DeviceCfgTest : public TDialogTest {
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        InstallCredentialHooks();
        SettingsDialogs::ProbeSelected.Install([this] { ++probes; });
        // The service type gets the fake plugin by address, so the plugin must outlive every group
        // lookup in a test, which it does as a fixture member.
        TGroup *service = addType(kService, QStringLiteral("Mail server"), 2, false);
        service->SetPlugin(&plugin);
        GroupUnit::Groups().Sort();
    }

    // Whether each row of the type page is shown: address, map file, extra
    // addresses, port, user name, password, parameters, bind button.
    static QString shownRows(TDeviceCfgDialog &form)
    {
        // Builds one '1' or '0' per row in the fixed order above. isVisibleTo(tsType) judges
        // visibility relative to the type page, so it works whatever tab is current; for example
        // "10111100" means address, extra addresses, port, user name, password and parameters are
        // shown.
        QString rows;
        for (QWidget *w : {static_cast<QWidget *>(form.edAddress), static_cast<QWidget *>(form.edMapFile),
                           static_cast<QWidget *>(form.edAddresses), static_cast<QWidget *>(form.edPort),
                           static_cast<QWidget *>(form.edUserName), static_cast<QWidget *>(form.edPassword),
                           static_cast<QWidget *>(form.edParameters), static_cast<QWidget *>(form.btBind)})
            rows += w->isVisibleTo(form.tsType) ? QLatin1Char('1') : QLatin1Char('0');
        return rows;
    }

    TFakePlugin plugin;
    // Incremented by the ProbeSelected hook installed in SetUp.
    int probes = 0;
};

} // namespace

TEST_F(DeviceCfgTest, TheTypePageShowsOnlyWhatTheTypeUses)
{
    struct Row {
        int type;
        const char *rows; // address, map, addresses, port, user, password, params, bind
    };
    // The device id r.type + 10 keeps ids distinct across rows. Type -1 is a device with no type:
    // no row is shown and the type configuration button is disabled.
    for (const Row &r : {Row{kBound, "00000001"}, Row{kProbed, "10100000"}, Row{kAlwaysOn, "10100000"},
                         Row{kBuilding, "11100000"}, Row{kService, "10111100"}, Row{-1, "00000000"}}) {
        TDevice *device = addDevice(r.type + 10, r.type, QStringLiteral("10.0.0.1"));
        TDeviceCfgDialog form;
        form.Load(*device, map, true);
        form.show();
        EXPECT_EQ(shownRows(form), QLatin1String(r.rows)) << "type " << r.type;
        EXPECT_EQ(form.btCfgType->isEnabled(), r.type >= 0);
    }
}

TEST_F(DeviceCfgTest, ChangingTheTypeLaysThePageOutAgain)
{
    TDevice *device = addDevice(1, kProbed, QStringLiteral("10.0.0.1"));
    TDeviceCfgDialog form;
    form.Load(*device, map, true);
    form.show();
    // Picking another type re-lays out the page at once, before anything is stored.
    form.edGroups->setCurrentIndex(form.edGroups->findData(int(kBound)));
    EXPECT_EQ(shownRows(form), QLatin1String("00000001"));
    form.Store(*device);
    EXPECT_EQ(device->GroupID, int(kBound));
}

TEST_F(DeviceCfgTest, ThePasswordFieldNeverShowsTheStoredPassword)
{
    TDevice *device = addDevice(1, kService, QStringLiteral("mail"));
    device->SetPassword(QStringLiteral("Müller"));

    {
        TDeviceCfgDialog form;
        form.Load(*device, map, true);
        // The field holds a placeholder that is not empty yet is not the password.
        EXPECT_FALSE(form.edPassword->text().contains(QStringLiteral("Müller")));
        EXPECT_FALSE(form.edPassword->text().isEmpty());
        form.edUserName->setText(QStringLiteral("admin"));
        // An untouched placeholder keeps the stored password.
        form.Store(*device);
        EXPECT_EQ(device->Password(), QStringLiteral("Müller")) << "untouched keeps";
    }
    {
        TDeviceCfgDialog form;
        form.Load(*device, map, true);
        form.show();
        form.edPassword->setFocus();
        form.edPassword->selectAll();
        // Select-all then Backspace empties the field, and Store then clears both the password and
        // its stored form.
        QTest::keyClick(form.edPassword, Qt::Key_Backspace);
        form.Store(*device);
        EXPECT_EQ(device->Password(), QString()) << "emptied clears";
        EXPECT_EQ(device->StoredPassword(), QString());
    }
    {
        TDeviceCfgDialog form;
        form.Load(*device, map, true);
        // Once cleared, the field starts empty.
        EXPECT_EQ(form.edPassword->text(), QString()) << "nothing stored, nothing shown";
        form.show();
        form.edPassword->setFocus();
        QTest::keyClicks(form.edPassword, QStringLiteral("s3cret"));
        form.Store(*device);
        EXPECT_EQ(device->Password(), QStringLiteral("s3cret"));
    }
}

TEST_F(DeviceCfgTest, PortTexts)
{
    struct Row {
        const char *text;
        quint16 port;
    };
    // The number must be the last word, and surrounding blanks are ignored. A name alone, empty
    // text, 65536, a number too long to parse, or a number before the name all fall back to 139,
    // while "0" is kept as 0.
    for (const Row &r : {Row{"http 80", 80}, Row{"http", 139}, Row{" ssh 22 ", 22}, Row{"8080", 8080},
                         Row{"", 139}, Row{"x 65535", 65535}, Row{"x 65536", 139}, Row{"x 99999999999", 139},
                         Row{"80 http", 139}, Row{"0", 0}})
        EXPECT_EQ(DeviceCfgUnit::TextToPort(QString::fromUtf8(r.text)), r.port) << r.text;

    // PortToText returns the first entry whose number matches, so 80 gives "http 80" not "www 80";
    // with no match, or no entries, it returns the bare number.
    const QStringList entries = {QStringLiteral("ftp 21"), QStringLiteral("http 80"), QStringLiteral("www 80"),
                                 QStringLiteral("no port")};
    EXPECT_EQ(DeviceCfgUnit::PortToText(80, entries), QStringLiteral("http 80"));
    EXPECT_EQ(DeviceCfgUnit::PortToText(139, entries), QStringLiteral("139"));
    EXPECT_EQ(DeviceCfgUnit::PortToText(3389, {}), QStringLiteral("3389"));
}

TEST_F(DeviceCfgTest, ThePortListComesFromTheServicesFile)
{
    // The blank line is skipped, leaving three entries in the combo box.
    ASSERT_TRUE(testutil::writeBytes(home.path() + QStringLiteral("/Plugins/Connect/Services.txt"),
                                     "ftp 21\r\nhttp 80\r\n\r\nhttps 443\r\n"));
    TDevice *device = addDevice(1, kService, QStringLiteral("www"));
    device->Port = 443;
    TDeviceCfgDialog form;
    form.Load(*device, map, true);
    ASSERT_EQ(form.edPort->count(), 3);
    // Port 443 selects its matching entry.
    EXPECT_EQ(form.edPort->currentText(), QStringLiteral("https 443"));
    form.edPort->setCurrentIndex(1);
    form.Store(*device);
    EXPECT_EQ(device->Port, 80);
    // Typed text with no number stores the fallback 139.
    form.edPort->setEditText(QStringLiteral("smtp"));
    form.Store(*device);
    EXPECT_EQ(device->Port, 139);
}

TEST_F(DeviceCfgTest, HintTagsRoundTrip)
{
    struct Row {
        const char *stored;
        const char *back;
    };
    // Round trip rules: a closing tag at the very end is dropped, nested tags are closed in the
    // order they opened, a lone LF becomes CR LF, trailing blanks and line breaks are trimmed, and
    // empty stays empty.
    for (const Row &r : {
             Row{"one <b>bold</b> word", "one <b>bold</b> word"},
             Row{"ends <b>bold</b>", "ends <b>bold"},
             Row{"<i>x</i> and <u>y</u>", "<i>x</i> and <u>y"},
             Row{"<b><i>both</i></b> here", "<b><i>both</b></i> here"},
             Row{"line one\r\n<b>line</b> two", "line one\r\n<b>line</b> two"},
             Row{"lone\nfeed", "lone\r\nfeed"},
             Row{"trailing blanks and breaks  \r\n\r\n", "trailing blanks and breaks"},
             Row{"Müller <u>Straße</u>!", "Müller <u>Straße</u>!"},
             Row{"", ""},
         }) {
        THintEditor editor;
        editor.SetTagText(QString::fromUtf8(r.stored));
        EXPECT_EQ(editor.TagText(), QString::fromUtf8(r.back)) << r.stored;
    }
}

TEST_F(DeviceCfgTest, BoldButtonFormatsTheSelection)
{
    THintEditor editor;
    editor.SetTagText(QStringLiteral("make me bold"));
    editor.show();
    QTextCursor c = editor.Editor->textCursor();
    // Selects positions 5 to 7, the word "me".
    c.setPosition(5);
    c.setPosition(7, QTextCursor::KeepAnchor);
    editor.Editor->setTextCursor(c);
    EXPECT_TRUE(editor.btCopy->isEnabled());
    EXPECT_FALSE(editor.btBold->isChecked());
    editor.btBold->click();
    EXPECT_EQ(editor.TagText(), QStringLiteral("make <b>me</b> bold"));
    // Placing the caret inside the bold word checks the bold button again.
    c.setPosition(6);
    editor.Editor->setTextCursor(c);
    EXPECT_TRUE(editor.btBold->isChecked()) << "follows the caret";
    EXPECT_TRUE(editor.btUndo->isEnabled());
}

// The editor's buttons follow every caret move and keystroke: tracing is
// suspended while they do, so that they do not push the useful tags out.
TEST_F(DeviceCfgTest, TheEditorButtonUpdatesRunWithTracingSuspended)
{
    THintEditor editor;
    editor.SetTagText(QStringLiteral("select me"));
    editor.show();
    // Each time btCopy's enabled state changes, the filter records whether tracing was suspended
    // at that moment.
    QList<bool> suspended;
    struct TEnabledSpy : QObject {
        QList<bool> *seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::EnabledChange)
                *seen << TraceSuspended();
            // Returning false lets the event still reach the button.
            return false;
        }
    } spy;
    spy.seen = &suspended;
    editor.btCopy->installEventFilter(&spy);
    QTextCursor c = editor.Editor->textCursor();
    c.setPosition(0);
    c.setPosition(6, QTextCursor::KeepAnchor);
    // Selecting then clearing the selection changes the copy button's enabled state.
    editor.Editor->setTextCursor(c);
    c.setPosition(0);
    editor.Editor->setTextCursor(c);
    // Without this guard an empty list would pass the equality check below.
    ASSERT_FALSE(suspended.isEmpty());
    EXPECT_EQ(suspended, QList<bool>(suspended.size(), true));
    EXPECT_FALSE(TraceSuspended());
}

TEST_F(DeviceCfgTest, OKStoresTheFieldsAndRecordsAnUndoStep)
{
    TDevice *device = addDevice(1, kProbed, QStringLiteral("10.0.0.1"));
    device->Selected = true;
    const int undoBefore = map->UndoList ? map->UndoList->Count() : 0;
    // The callback runs once Configure opens the dialog modally: it edits the fields, leaves page
    // 1 current and clicks OK.
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TDeviceCfgDialog &>(d);
        EXPECT_EQ(form.PageControl->currentIndex(), 0);
        // The name is trimmed but keeps %Address; the caption has it replaced by the stored
        // address.
        form.edName->setPlainText(QStringLiteral("  Mail\n%Address  "));
        form.HintEditor->SetTagText(QStringLiteral("room <b>12</b>"));
        form.edAddress->setText(QStringLiteral(" 10.0.0.9 "));
        form.edAddresses->setText(QStringLiteral("10.0.1.1; 10.0.1.2"));
        // Moves the circle of the second extra address by (-5, 3); the first stays at [0;0].
        form.MoveCircle(1, QPoint(-5, 3));
        form.PageControl->setCurrentIndex(1);
        form.btOK->click();
    });
    // Configure(true) opens on the description page (index 0) and returns true when OK is clicked.
    ASSERT_TRUE(device->Configure(true));
    EXPECT_EQ(device->Name, QStringLiteral("Mail\n%Address"));
    EXPECT_EQ(device->Caption, QStringLiteral("Mail\n10.0.0.9"));
    EXPECT_EQ(device->Hint, QStringLiteral("room <b>12"));
    EXPECT_EQ(device->Address, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(device->Addresses.GetAddressesAsStr(), QStringLiteral("10.0.1.1; 10.0.1.2"));
    EXPECT_EQ(device->Addresses.GetPositionsAsStr(), QStringLiteral("[0;0][-5;3]"));
    EXPECT_EQ(probes, 1) << "a probed device with an address is probed at once";
    ASSERT_TRUE(map->UndoList);
    EXPECT_EQ(map->UndoList->Count(), undoBefore + 1);

    // The page left open comes back next time, unless the name is wanted.
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TDeviceCfgDialog &>(d);
        EXPECT_EQ(form.PageControl->currentIndex(), 1);
        form.btCancel->click();
    });
    // Cancel returns false and leaves the stored address unchanged.
    EXPECT_FALSE(device->Configure(false));
    EXPECT_EQ(device->Address, QStringLiteral("10.0.0.9"));
}

TEST_F(DeviceCfgTest, ExtraAddressesKeepTheirPlacesWhileTheListChanges)
{
    TDevice *device = addDevice(1, kProbed, QStringLiteral("router"));
    device->Addresses.SetAddressesFromStr(QStringLiteral("a; b"));
    device->Addresses.SetPositionsFromStr(QStringLiteral("[10;-2][20;4]"));
    TDeviceCfgDialog form;
    form.Load(*device, map, true);
    form.show();
    EXPECT_TRUE(form.panelAddresses->isVisibleTo(form.tsType));
    EXPECT_FALSE(form.lbShowAddressesHint->isVisibleTo(form.tsType));
    // "B" matches "b" regardless of case and keeps [20;4], "c" is new and starts at [0;0], and "a"
    // is dropped with its place.
    form.edAddresses->setText(QStringLiteral("B; c"));
    ASSERT_EQ(form.Circles().size(), 2u);
    EXPECT_EQ(form.Circles()[0].Offset, QPoint(20, 4)) << "b keeps its place, letter case ignored";
    EXPECT_EQ(form.Circles()[1].Offset, QPoint(0, 0)) << "a new address starts at the device";
    form.Store(*device);
    EXPECT_EQ(device->Addresses.GetPositionsAsStr(), QStringLiteral("[20;4][0;0]"));
    // With no extra addresses the panel hides and the hint label shows instead.
    form.edAddresses->clear();
    EXPECT_FALSE(form.panelAddresses->isVisibleTo(form.tsType));
    EXPECT_TRUE(form.lbShowAddressesHint->isVisibleTo(form.tsType));
}

TEST_F(DeviceCfgTest, AMapNotInEditModeIsOnlyShown)
{
    TDevice *device = addDevice(1, kService, QStringLiteral("mail"));
    // Outside edit mode the dialog is view only; even accept(), which bypasses the disabled OK
    // button, stores nothing and Configure returns false.
    map->EditMode = false;
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TDeviceCfgDialog &>(d);
        EXPECT_FALSE(form.btOK->isEnabled());
        EXPECT_TRUE(form.edAddress->isReadOnly());
        EXPECT_TRUE(form.edName->isReadOnly());
        EXPECT_TRUE(form.HintEditor->Editor->isReadOnly());
        EXPECT_FALSE(form.edGroups->isEnabled());
        EXPECT_FALSE(form.edPort->isEnabled());
        EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" (View only)")));
        form.edAddress->setText(QStringLiteral("changed"));
        form.accept();
    });
    EXPECT_FALSE(device->Configure(false));
    EXPECT_EQ(device->Address, QStringLiteral("mail")) << "nothing is stored";
}

TEST_F(DeviceCfgTest, TheBindButtonTellsHowToBind)
{
    TDevice *device = addDevice(1, kBound);
    TDeviceCfgDialog form;
    form.Load(*device, map, true);
    // The bind button only reports an information message to the host, recorded in host.Calls.
    form.btBind->click();
    ASSERT_EQ(host.Calls.size(), 1);
    EXPECT_TRUE(host.Calls.first().startsWith(QStringLiteral("Info: Select the device on the map and ALT-click")));
}
