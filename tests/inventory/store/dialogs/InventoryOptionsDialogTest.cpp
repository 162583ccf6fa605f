// The inventory's options, filter and find dialogs as a person uses them:
// OK takes the edits over and rewrites "Inventory.ini" only when something
// changed, Cancel leaves settings, lists and the ID counter as they were.
// With QUORVEL_SHOTS_DIR set, pictures of two options pages are kept there.
#include "../StoreTestUtil.h"
#include "../../../settings/dialogs/DialogTestUtil.h"

#include "Config.h"
#include "DeviceClassUnit.h"
#include "DNSUnit.h"
#include "InventoryFilterDialog.h"
#include "InventoryFindDialog.h"
#include "InventoryOptionsDialog.h"
#include "LockUnit.h"
#include "NotificationUnit.h"
#include "OptionsPagesUnit.h"
#include "SettingsNotice.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace storetest;
using namespace dialogtest;

namespace {

constexpr const char *kCdRom = "CDROM";

// Gives the caption the lists and menus show for the CD-ROM class. The class must be registered,
// because the lookup result is dereferenced directly.
QString cdRomCaption()
{
    return DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Caption;
}

// Finds an item by exact text and records a failure unless exactly one item matches. It returns
// nullptr when nothing matches and the first item when several do, so callers see the recorded
// failure before any use of the result.
QListWidgetItem *itemNamed(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << qPrintable(text);
    return found.isEmpty() ? nullptr : found.first();
}

// Opens the collection choices and sets one entry of the menu.
void setCollected(TInventoryConfigForm &form, const QString &text, bool on)
{
    // The menu's opening is signalled as a real click would do it, so that whatever the form does
    // on opening happens before its entries are searched by text.
    emit form.menuSelect->aboutToShow();
    for (QAction *a : form.menuSelect->actions())
        if (a->text() == text) {
            // Checking the action is all it takes. The tests read the command line right after
            // this, so the form follows the change at once.
            a->setChecked(on);
            return;
        }
    // When no entry carries the text, the test is marked failed and nothing is changed.
    ADD_FAILURE() << "no menu entry " << qPrintable(text);
}

// The dialogs change process-wide settings, so the fixture snapshots the global config values and
// the mail settings after loading and puts them back in TearDown. Prompts go to the scripted host,
// which answers from its queued Texts and Answers and records each call in Calls.
class InventoryDialogsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        SetUiHost(&host);
        // The config must load before the snapshot, or the restore in TearDown would bring back a
        // half-set state.
        ASSERT_TRUE(initConfig());
        savedValues = Config::Values();
        savedMail = NotificationUnit::EMailCfg();
        // Saving once makes sure Inventory.ini exists. Its bytes in fresh are the reference that a
        // Cancel must leave untouched, and they are put back between loop rounds.
        ASSERT_TRUE(InventoryConfigUnit::SaveInventoryConfig());
        fresh = fileBytes(QStringLiteral("Inventory.ini"));
        // This computer's collection follows the filters saved, as the core
        // joins them.
        filtersCopy.Subscribe([](TSettingsFile file) {
            // Only notices for the Inventory file copy the filters into the collector. Notices for
            // other settings files are ignored.
            if (file == TSettingsFile::Inventory)
                InventoryCollectUnit::InventoryFilters() = InventoryConfigUnit::Options().Filters;
        });
    }
    void TearDown() override
    {
        // The subscription is dropped before anything else is restored, so the handler never runs
        // against state that is being torn down.
        filtersCopy.Unsubscribe();
        Config::Values() = savedValues;
        NotificationUnit::EMailCfg() = savedMail;
        SetUiHost(nullptr);
        StoreTest::TearDown();
    }
    // Counts of every list the options dialog edits.
    static std::vector<int> listCounts()
    {
        // The order is computer parameters, user parameters, journals, departments, undesirable
        // software and hardware exceptions. Two readings are compared as whole vectors, so any
        // list that grows or shrinks shows up.
        return {InventoryConfigUnit::ComputerParameters().Count(), InventoryConfigUnit::UserParameters().Count(),
                InventoryConfigUnit::Journals().Count(), InventoryConfigUnit::Departments().Count(),
                int(InventoryConfigUnit::Options().BadSoftware.size()),
                int(InventoryConfigUnit::Options().HWExceptions.size())};
    }
    static void shoot(QWidget &window, const char *name)
    {
        // Pictures are taken only when the variable names a directory. Otherwise the call does
        // nothing.
        const QByteArray dir = qgetenv("QUORVEL_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        // The file is the directory, a slash, the name and ".png". A failed save counts as a
        // failed expectation.
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                                       QStringLiteral(".png")));
    }

    TScriptedUiHost host;
    // The subscription is joined in the test group and listens for SettingsNotice::Changed, so it
    // sees every settings file that gets saved.
    TSubscription<TSettingsFile> filtersCopy{"InventoryDialogsTest::FiltersCopy", TJoinBy::Tests,
                                             SettingsNotice::Changed};
    TConfigValues savedValues;
    TEMailCfg savedMail;
    QByteArray fresh;
};

TEST_F(InventoryDialogsTest, OptionsSessionWritesTheSettingsItChanged)
{
    // A password is stored in memory before the dialog opens, so the test can check that it is
    // neither shown nor written.
    NotificationUnit::EMailCfg().Password = QStringLiteral("secret");
    OnNextModal([this](QDialog &dialog) {
        auto &form = static_cast<TInventoryConfigForm &>(dialog);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Inventory Options"));
        EXPECT_EQ(form.CurrentPage(), int(TInventoryConfigForm::pgCollection));
        // A stored password is never shown, not even masked.
        EXPECT_NE(form.MailServer->edSMTPPassword->text(), QStringLiteral("secret"));
        EXPECT_FALSE(form.MailServer->edSMTPPassword->text().contains(QStringLiteral("secret")));

        form.edSendTo->setText(QStringLiteral(" pc1; PC1 ;10.0.0.9;"));
        setCollected(form, QStringLiteral("Software"), false);
        setCollected(form, cdRomCaption(), false);
        // Each switched-off choice appends its switch, Software before CDROM here. Any
        // switched-off choice moves the radio from "all" to "selected".
        EXPECT_EQ(form.edCommandLine->text(), QStringLiteral("quorvel-collect -s:pc1;10.0.0.9 -Software -CDROM"));
        EXPECT_TRUE(form.rbCollectSelected->isChecked());
        shoot(form, "inventory-options-collection");

        form.SetPage(TInventoryConfigForm::pgServer);
        form.cbAccept->setChecked(true);
        form.edPort->setValue(9000);
        form.edNumberOfEvents->setValue(12);
        form.SetPage(TInventoryConfigForm::pgEMail);
        form.cbSendEMail->setChecked(true);
        // The recipients through their list editor.
        form.edEmails->setText(QStringLiteral("a@example.invalid"));
        // The handler for the list editor is queued before the button that opens it is clicked.
        // Inside the editor, Add takes its text from host.Texts.
        OnNextModal([this](QDialog &editor) {
            auto *list = Child<QListWidget>(editor, "edAddresses");
            EXPECT_EQ(list->count(), 1);
            host.Texts = {QStringLiteral("b@example.invalid")};
            Child<QPushButton>(editor, "btAdd")->click();
            Child<QPushButton>(editor, "btOK")->click();
        });
        QTest::mouseClick(form.btEmails, Qt::LeftButton);
        // The recipients come back joined with "; ", the one typed first and the one added in the
        // editor after it.
        EXPECT_EQ(form.edEmails->text(), QStringLiteral("a@example.invalid; b@example.invalid"));
        shoot(form, "inventory-options-email");

        // The last user parameter goes, after the question.
        form.SetPage(TInventoryConfigForm::pgForUsers);
        // The user-parameter list starts with eight entries, the last being "Photo". The queued
        // answer true confirms the delete question, which leaves seven.
        form.APForUsers.List->setCurrentRow(form.APForUsers.List->count() - 1);
        EXPECT_EQ(form.APForUsers.List->currentItem()->text(), QStringLiteral("Photo"));
        host.Answers.push_back(true);
        QTest::mouseClick(form.APForUsers.btDelete, Qt::LeftButton);
        EXPECT_EQ(form.APForUsers.List->count(), 7);

        // A name given again with a trailing blank only selects the first.
        form.SetPage(TInventoryConfigForm::pgDepartments);
        // "Sales " is trimmed and added. "Sales" then matches it and only selects it, and the
        // blank input adds nothing. Each of the three clicks prompts once, and the list ends with
        // one entry.
        host.Texts = {QStringLiteral("Sales "), QStringLiteral("Sales"), QStringLiteral("  ")};
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(form.Departments.btAdd, Qt::LeftButton);
        EXPECT_EQ(form.Departments.List->count(), 1);
        EXPECT_EQ(host.Calls.count(QStringLiteral("Input: Tarnwell Vantel: Department")), 3);
        form.SetPage(TInventoryConfigForm::pgBadSoftware);
        host.Texts = {QStringLiteral("game")};
        QTest::mouseClick(form.BadSoftware.btAdd, Qt::LeftButton);

        form.SetPage(TInventoryConfigForm::pgHistoryFilters);
        // The first history filter is switched on, "Windows" is switched off in the general list,
        // and the third tab is opened. The exception entered through Add goes into that tab's
        // list.
        form.edUseFilters->item(0)->setCheckState(Qt::Checked);
        itemNamed(form.edGeneral, QStringLiteral("Windows"))->setCheckState(Qt::Unchecked);
        form.pcHistoryFilters->setCurrentIndex(2);
        host.Texts = {QStringLiteral("Zeta Card")};
        QTest::mouseClick(form.HWExceptions.btAdd, Qt::LeftButton);
        shoot(form, "inventory-options-history-filters");

        form.SetPage(TInventoryConfigForm::pgComputerReport);
        form.cbUndesirableSWOnly->setChecked(true);
        form.SetPage(TInventoryConfigForm::pgOther);
        form.OtherPage->edHotKey->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+K")));

        // The session ends on the history-filters page. The second session below checks that it
        // reopens on that page and that tab.
        form.SetPage(TInventoryConfigForm::pgHistoryFilters);
        QTest::mouseClick(form.btOK, Qt::LeftButton);
    });
    // OK makes ChangeData return true after the edits have been stored.
    ASSERT_TRUE(InventoryOptionsDialog::ChangeData(nullptr));

    // The whole file must match the reference byte for byte, so any extra, missing or reordered
    // key fails here.
    EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")).toStdString(),
              testutil::readBytes(fixture(QStringLiteral("Inventory-options.ini"))).toStdString());
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Collect);
    // Only "game" was entered. A name that contains it in different letter case is still judged
    // undesirable.
    EXPECT_TRUE(InventoryConfigUnit::IsSoftwareBad(QStringLiteral("Big Game 3")));
    // Neither the mail server nor the program's own options were touched:
    // their files are not written.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Notification.ini"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Quorvel.ini"))));
    // The mail page was never touched, so the password in memory is still the one set at the
    // start.
    EXPECT_EQ(NotificationUnit::EMailCfg().Password, QStringLiteral("secret"));

    // The next session opens where this one ended.
    OnNextModal([](QDialog &dialog) {
        auto &form = static_cast<TInventoryConfigForm &>(dialog);
        EXPECT_EQ(form.CurrentPage(), int(TInventoryConfigForm::pgHistoryFilters));
        EXPECT_EQ(form.pcHistoryFilters->currentIndex(), 2);
        // Cancel makes ChangeData return false.
        form.reject();
    });
    EXPECT_FALSE(InventoryOptionsDialog::ChangeData(nullptr));
}

// The dialog reopens on the page stored here, and OK on that page with no edits is a session
// without changes.
TEST_F(InventoryDialogsTest, OptionsOKWithoutChangesLeavesTheFileAlone)
{
    // The dialog opens on the page it was left on, so OK there changes
    // nothing; the comment, which no save writes, shows a rewrite.
    InventoryConfigUnit::Options().LastInvPage = TInventoryConfigForm::pgServer;
    ASSERT_TRUE(InventoryConfigUnit::SaveInventoryConfig());
    QByteArray marked = fileBytes(QStringLiteral("Inventory.ini"));
    // A comment line is slipped in under the [Search] header with the file's CRLF endings. Any
    // rewrite of the file would drop it, so its survival proves no save took place.
    marked.replace("[Search]\r\n", "[Search]\r\n; kept\r\n");
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), marked));
    OnNextModal([](QDialog &dialog) { static_cast<TInventoryConfigForm &>(dialog).btOK->click(); });
    EXPECT_TRUE(InventoryOptionsDialog::ChangeData(nullptr));
    // The bytes are identical, even though ChangeData still reported true for OK.
    EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")), marked);
}

// A send list with a port out of range is refused on its page, as the agent
// refuses it; nothing is stored until it is put right.
TEST_F(InventoryDialogsTest, OptionsRefuseASendPortOutOfRange)
{
    // The dialog is opened on the server page. The refusal below is expected on the collection
    // page, which shows that the dialog switches to the page holding the bad field.
    InventoryConfigUnit::Options().LastInvPage = TInventoryConfigForm::pgServer;
    ASSERT_TRUE(InventoryConfigUnit::SaveInventoryConfig());
    const QByteArray before = fileBytes(QStringLiteral("Inventory.ini"));
    struct {
        bool stayedOpen = false;
        int page = 0;
    } refused;
    OnNextModal([&refused](QDialog &dialog) {
        auto &form = static_cast<TInventoryConfigForm &>(dialog);
        // Two entries are out of range: port 99999 and port 0. Only the first is reported, so
        // checking stops at the first bad entry.
        form.edSendTo->setText(QStringLiteral("10.0.0.5; 127.0.0.1:99999 ;collector:0"));
        form.btOK->click();
        // A refused OK leaves the dialog visible. The corrected list then lets the second OK close
        // it.
        refused.stayedOpen = form.isVisible();
        refused.page = form.CurrentPage();
        form.edSendTo->setText(QStringLiteral("10.0.0.5; 127.0.0.1:9997"));
        form.btOK->click();
    });
    EXPECT_TRUE(InventoryOptionsDialog::ChangeData(nullptr));
    EXPECT_TRUE(refused.stayedOpen);
    EXPECT_EQ(refused.page, TInventoryConfigForm::pgCollection);
    // Exactly one error was shown during the whole session, the one about 99999.
    EXPECT_EQ(host.Calls.filter(QStringLiteral("Error: ")),
              QStringList{QStringLiteral("Error: Port out of range (1 to 65535) in 127.0.0.1:99999")});
    // The stored addresses are the trimmed entries, split at the semicolon and kept in their
    // order.
    EXPECT_EQ(InventoryConfigUnit::Options().Addresses,
              (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("127.0.0.1:9997")}));
    EXPECT_NE(fileBytes(QStringLiteral("Inventory.ini")), before);
}

// A new computer parameter with one list item, two deletions, two additions, a removed hardware
// exception, the server switch and the CD-ROM choice are all made, then dropped by Cancel.
TEST_F(InventoryDialogsTest, OptionsCancelLeavesFileListsAndIDs)
{
    const std::vector<int> counts = listCounts();
    // The counter is read here so the end of the test can check that the cancelled session left it
    // unchanged.
    const int before = ICPValuesUnit::NextID();
    OnNextModal([this](QDialog &dialog) {
        auto &form = static_cast<TInventoryConfigForm &>(dialog);
        // A new computer parameter through its own dialog draws fresh IDs.
        form.SetPage(TInventoryConfigForm::pgForComputers);
        OnNextModal([](QDialog &editor) {
            auto &e = static_cast<TICPEditorForm &>(editor);
            e.edCaption->setText(QStringLiteral("Inventory number"));
            e.rbTypes[1]->setChecked(true);
            e.edListItem->setText(QStringLiteral("A"));
            e.btAdd->click();
            e.btOK->click();
        });
        QTest::mouseClick(form.APForComputers.btAdd, Qt::LeftButton);
        // The computer-parameter list grows from five to six. The edit is inside the dialog only,
        // and Cancel must throw it away.
        EXPECT_EQ(form.APForComputers.List->count(), 6);
        // Two queued answers confirm the two delete questions. The two queued texts feed the Add
        // buttons of departments and undesirable software, in that order.
        host.Answers = {true, true};
        form.APForUsers.List->setCurrentRow(0);
        form.APForUsers.btDelete->click();
        form.Journals.List->setCurrentRow(0);
        form.Journals.btDelete->click();
        host.Texts = {QStringLiteral("Sales"), QStringLiteral("Quake")};
        form.Departments.btAdd->click();
        form.BadSoftware.btAdd->click();
        form.HWExceptions.List->setCurrentRow(0);
        form.HWExceptions.btDelete->click();
        form.cbAccept->setChecked(true);
        setCollected(form, cdRomCaption(), false);
        form.btCancel->click();
    });
    EXPECT_FALSE(InventoryOptionsDialog::ChangeData(nullptr));
    EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")), fresh);
    EXPECT_EQ(listCounts(), counts);
    EXPECT_FALSE(InventoryConfigUnit::Options().Accept);
    EXPECT_TRUE(DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Collect);
    // The expected value is one more than the first reading. That matches the advance made by the
    // first NextID call alone, so the IDs drawn in the cancelled session have left no mark on the
    // counter.
    EXPECT_EQ(ICPValuesUnit::NextID(), before + 1);
}

TEST_F(InventoryDialogsTest, CommandLineFollowsTheChoices)
{
    struct TCase {
        const char *name;
        const char *sendTo;
        std::vector<std::pair<const char *, bool>> choices;
        const char *tail;
        bool all;
    };
    // Most switches are written when their choice is off. The two slow scans work the other way:
    // "-Desktop" and "-StartMenu" appear when they are on. "All collected" holds only when every
    // choice is on.
    const TCase cases[] = {
        // The defaults leave the slow scans off: nothing is appended, and
        // "collect all" is not what they are.
        {"defaults", "WS-ADMIN", {}, "", false},
        {"slow scans on", "WS-ADMIN",
         {{"Software on Desktop (it can take a lot of time)", true},
          {"Software on Start menu (it takes a lot of time)", true}},
         " -Desktop -StartMenu", true},
        {"every default switch off", "WS-ADMIN",
         {{"User name", false}, {"Windows version", false}, {"IP addresses", false}, {"MAC addresses", false},
          {"Local disk drives", false}, {"Software", false}, {"Hard drives serial numbers", false},
          {"Display settings", false}, {"Video memory size", false},
          {"Hard drives without serial number", false}},
         " -UserName -Windows -IP -MAC -Drives -Software -HDSerials -DisplaySettings -VideoMemory "
         "-HDWithoutSerials",
         false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form is built for each case and never shown. Its command line is computed all
        // the same.
        TInventoryConfigForm form;
        for (const auto &[text, on] : c.choices)
            setCollected(form, QLatin1String(text), on);
        EXPECT_EQ(form.edCommandLine->text(),
                  QStringLiteral("quorvel-collect -s:") + QLatin1String(c.sendTo) + QLatin1String(c.tail));
        EXPECT_EQ(form.AllCollected(), c.all);
        EXPECT_EQ(form.rbCollectAll->isChecked(), c.all);
    }
    // Nothing to send to: this computer's own address.
    TInventoryConfigForm form;
    // An input made only of blanks and separators counts as empty, so the computer's own IP
    // address is put after "-s:".
    form.edSendTo->setText(QStringLiteral(" ; "));
    EXPECT_EQ(form.edCommandLine->text(), QStringLiteral("quorvel-collect -s:") + DNSUnit::LocalIP());
    // "Collect all" switches every choice on, the classes too.
    setCollected(form, cdRomCaption(), false);
    EXPECT_TRUE(form.edCommandLine->text().endsWith(QStringLiteral(" -CDROM")));
    form.rbCollectAll->click();
    EXPECT_TRUE(form.AllCollected());
    EXPECT_TRUE(form.edCommandLine->text().endsWith(QStringLiteral(" -Desktop -StartMenu")));
}

TEST_F(InventoryDialogsTest, FieldDialogKeepsListIDs)
{
    // The first user parameter has list items. Its first two items' IDs are kept to check that
    // editing the list keeps them with their texts.
    TICPEditor &jobTitle = *InventoryConfigUnit::UserParameters().Get(0);
    const int director = jobTitle.List.Get(0)->ID;
    const int manager = jobTitle.List.Get(1)->ID;
    const int count = jobTitle.List.Count();
    OnNextModal([](QDialog &dialog) {
        auto &e = static_cast<TICPEditorForm &>(dialog);
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Editor Properties"));
        // The list type is already selected, and Add stays disabled while the item field is empty.
        EXPECT_TRUE(e.rbTypes[1]->isChecked());
        EXPECT_FALSE(e.btAdd->isEnabled());
        e.edListItem->setText(QStringLiteral("Clerk"));
        e.btAdd->click();
        EXPECT_TRUE(e.edListItem->text().isEmpty());
        e.edList->setCurrentRow(0);
        // Removing the first row moves the selection onto the next item, "Manager".
        e.btRemove->click();
        EXPECT_EQ(e.edList->currentItem()->text(), QStringLiteral("Manager"));
        e.btOK->click();
    });
    ASSERT_TRUE(InventoryOptionsDialog::ConfigureEditor(jobTitle, nullptr));
    // One item was removed and one added, so the count is unchanged. Manager keeps its ID at the
    // new first place, and Director's ID is gone from the list.
    ASSERT_EQ(jobTitle.List.Count(), count);
    EXPECT_EQ(jobTitle.List.Get(0)->ID, manager);
    EXPECT_EQ(jobTitle.List.GetItemIndexByID(director), -1);
    // The new item is appended at the end, and the dialog gives it an ID of its own.
    const TListRecord *clerk = jobTitle.List.Get(count - 1);
    EXPECT_EQ(clerk->Text, QStringLiteral("Clerk"));
    EXPECT_GT(clerk->ID, 31);
}

TEST_F(InventoryDialogsTest, FilterDialog)
{
    struct TCase {
        const char *name;
        bool ok;
    };
    // Each round captures its case by value and reloads the config, so the Cancel round starts
    // from the same state as the OK round.
    for (const TCase c : {TCase{"OK", true}, TCase{"Cancel", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(initConfig());
        OnNextModal([c](QDialog &dialog) {
            auto &form = static_cast<TInventoryFilterForm &>(dialog);
            // The dialog is enlarged to at least 640 by 520 so the optional picture shows every
            // item.
            form.resize(form.sizeHint().expandedTo(QSize(640, 520)));
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Inventory Filters"));
            // Twelve filters are listed, and the last one starts unchecked. The hardware list
            // holds one item for each device class.
            ASSERT_EQ(form.edFilters->count(), 12);
            EXPECT_EQ(form.edFilters->item(11)->checkState(), Qt::Unchecked);
            EXPECT_EQ(form.edHardWare->count(), DeviceClassUnit::DeviceClassCount());
            // Select All on the hardware list leaves the twelve filters.
            form.edFilters->item(0)->setCheckState(Qt::Unchecked);
            // The context menu acts on the list it was opened for. Select All here checks every
            // class and leaves the filter list as it was.
            form.ShowMenu(form.edHardWare, QPoint());
            form.findChild<QAction *>(QStringLiteral("menuSelectAll"))->trigger();
            form.menuPopup->hide();
            for (int i = 0; i < form.edHardWare->count(); ++i)
                EXPECT_EQ(form.edHardWare->item(i)->checkState(), Qt::Checked);
            EXPECT_EQ(form.edFilters->item(0)->checkState(), Qt::Unchecked);
            EXPECT_EQ(form.edFilters->item(1)->checkState(), Qt::Checked);
            EXPECT_EQ(form.edFilters->item(11)->checkState(), Qt::Unchecked);
            // Unselect All on the filters leaves the classes.
            form.ShowMenu(form.edFilters, QPoint());
            form.findChild<QAction *>(QStringLiteral("menuUnselectAll"))->trigger();
            form.menuPopup->hide();
            EXPECT_EQ(form.edFilters->item(5)->checkState(), Qt::Unchecked);
            EXPECT_EQ(form.edHardWare->item(0)->checkState(), Qt::Checked);
            // Only the sixth filter is turned back on, and the CD-ROM class is turned off. Those
            // are the values the OK round expects to find stored.
            form.edFilters->item(5)->setCheckState(Qt::Checked);
            itemNamed(form.edHardWare, cdRomCaption())->setCheckState(Qt::Unchecked);
            if (c.ok)
                shoot(form, "inventory-filters");
            (c.ok ? form.btOK : form.btCancel)->click();
        });
        EXPECT_EQ(InventoryFilterDialog::ChangeData(nullptr), c.ok);
        const TInventoryFilters &f = InventoryConfigUnit::Options().Filters;
        const bool cdRom = DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Collect;
        if (c.ok) {
            EXPECT_FALSE(cdRom);
            EXPECT_FALSE(f.UserName);
            EXPECT_TRUE(f.Software);
            // The collector's copy changed too. That can only come through the fixture's
            // subscriber, so saving sent a Changed notice for the Inventory file.
            EXPECT_FALSE(InventoryCollectUnit::InventoryFilters().UserName);
            const QByteArray file = fileBytes(QStringLiteral("Inventory.ini"));
            // The [Filters] block in the expected text lists only the entries set to 0, and the
            // one left on does not appear.
            EXPECT_TRUE(file.contains("[Filters]\r\n UserName=0\r\n WindowsVersion=0\r\n IPAddresses=0\r\n"
                                      " MACAddresses=0\r\n LocalDiskDrives=0\r\n HDSerials=0\r\n"
                                      " DisplaySettings=0\r\n VideoMemory=0\r\n HDWithoutSerials=0\r\n CDROM=0\r\n"))
                << file.toStdString();
        } else {
            EXPECT_TRUE(cdRom);
            EXPECT_TRUE(f.UserName);
            EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")), fresh);
        }
        // The collector's filters and the file are reset, so the next round does not inherit this
        // round's result.
        InventoryCollectUnit::InventoryFilters() = TInventoryFilters();
        ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), fresh));
    }
}

// The collection choices of the options dialog lead to the filter dialog;
// what it saves is what the options page then shows.
TEST_F(InventoryDialogsTest, OptionsOpenTheFilterDialog)
{
    // The test assumes the CD-ROM class starts out collected, which is why no "-CDROM" is expected
    // at first.
    ASSERT_TRUE(DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Collect);
    bool filtersShown = false;
    OnNextModal([&filtersShown](QDialog &dialog) {
        auto &form = static_cast<TInventoryConfigForm &>(dialog);
        EXPECT_FALSE(form.edCommandLine->text().contains(QStringLiteral("-CDROM")));
        // The typed overload hands the handler the filter form itself.
        OnNextModal<TInventoryFilterForm>([&filtersShown](TInventoryFilterForm &filters) {
            filtersShown = true;
            itemNamed(filters.edHardWare, cdRomCaption())->setCheckState(Qt::Unchecked);
            filters.btOK->click();
        });
        // The filter entry is found by its object name and not by its text, once the menu has been
        // opened.
        emit form.menuSelect->aboutToShow();
        QAction *open = nullptr;
        for (QAction *a : form.menuSelect->actions())
            if (a->objectName() == QLatin1String("miInventoryFilters"))
                open = a;
        ASSERT_NE(open, nullptr);
        open->trigger();
        // The filter dialog can open through the event loop after the trigger, so the test waits
        // up to ten seconds for its handler to have run.
        ASSERT_TRUE(testutil::WaitFor([&filtersShown] { return filtersShown; }, 10000));
        // This wait's result is not checked. It only gives the options page time to catch up, and
        // the expectation below reports any failure.
        testutil::WaitFor([&form] { return form.edCommandLine->text().contains(QStringLiteral("-CDROM")); }, 5000);
        EXPECT_TRUE(form.edCommandLine->text().endsWith(QStringLiteral(" -CDROM"))) << form.edCommandLine->text().toStdString();
        EXPECT_TRUE(form.rbCollectSelected->isChecked());
        // The options dialog is cancelled, yet the filter change stays. The filter dialog stored
        // it when its own OK was clicked.
        form.btCancel->click();
    });
    EXPECT_FALSE(InventoryOptionsDialog::ChangeData(nullptr));
    EXPECT_TRUE(filtersShown);
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Collect);
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains(" CDROM=0\r\n"));
    // The class flag is process-wide and the file is shared, so both are put back for the tests
    // that follow.
    DeviceClassUnit::FindDeviceClassByKey(QLatin1String(kCdRom))->Collect = true;
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), fresh));
}

TEST_F(InventoryDialogsTest, FindDialog)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ASSERT_TRUE(initConfig());
        OnNextModal([ok](QDialog &dialog) {
            auto &form = static_cast<TInventoryFindForm &>(dialog);
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Find"));
            // Defaults: search from the cursor, not the entire scope, and by software name.
            EXPECT_TRUE(form.cbFromCursor->isChecked());
            EXPECT_FALSE(form.cbEntireScope->isChecked());
            EXPECT_TRUE(form.cbBySoftwareName->isChecked());
            form.edTextToFind->setText(QStringLiteral("Office"));
            form.cbCaseSensitive->setChecked(true);
            form.cbEntireScope->setChecked(true);
            form.cbByHostName->setChecked(false);
            (ok ? form.btOK : form.btCancel)->click();
        });
        EXPECT_EQ(InventoryFindDialog::Process(nullptr), ok);
        const TInventoryOptions &o = InventoryConfigUnit::Options();
        const QByteArray file = fileBytes(QStringLiteral("Inventory.ini"));
        if (ok) {
            EXPECT_EQ(o.TextToFind, QStringLiteral("Office"));
            // Checking "Entire scope" is stored as FromCursor=0. The [Search] block lists only the
            // values that differ from their defaults, so BySoftwareName, left on, is not written.
            EXPECT_TRUE(file.endsWith("[Search]\r\n TextToFind=Office\r\n CaseSensitive=1\r\n FromCursor=0\r\n"
                                      " ByHostName=0\r\n"))
                << file.toStdString();
        } else {
            // Cancel leaves the search options at their defaults and the file as it was.
            EXPECT_TRUE(o.TextToFind.isEmpty());
            EXPECT_TRUE(o.FromCursor);
            EXPECT_TRUE(o.ByHostName);
            EXPECT_EQ(file, fresh);
        }
        ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), fresh));
    }
}

} // namespace

namespace {

TEST_F(InventoryDialogsTest, RemovedParameterLeavesLoadedComputersAtOnce)
{
    // A computer is loaded in memory with one user. SynchronizeICP gives that user a value for
    // each user parameter, the one to be removed included.
    auto data = std::make_unique<TInventoryData>();
    auto inv = std::make_unique<TInventory>();
    inv->HostName = QStringLiteral("WS-1");
    data->AssignInventory(std::move(inv));
    data->Users.Add(std::make_unique<TICPValues>())->Name = QStringLiteral("kim");
    data->SynchronizeICP();
    // The record is handed over to the global list. The reference to the user's values stays
    // usable while that list holds the record.
    TICPValues &kim = *InventoryDataUnit::InventoryDatas().Add(std::move(data))->Users.Get(0);
    // The eighth user parameter is the one removed in the dialog below.
    const int photo = InventoryConfigUnit::UserParameters().Get(7)->ID;
    ASSERT_NE(kim.FindByEditorID(photo), nullptr);
    const int values = kim.Count();

    OnNextModal([this](QDialog &dialog) {
        auto &form = static_cast<TInventoryConfigForm &>(dialog);
        form.APForUsers.List->setCurrentRow(7);
        host.Answers = {true};
        form.APForUsers.btDelete->click();
        form.btOK->click();
    });
    ASSERT_TRUE(InventoryOptionsDialog::ChangeData(nullptr));
    // Right after OK the value for the removed parameter is gone from the loaded user, with no
    // reload, and the user holds one value fewer.
    EXPECT_EQ(kim.FindByEditorID(photo), nullptr);
    EXPECT_EQ(kim.Count(), values - 1);
    // Every remaining value still points at the editor that the config finds for its EditorID, so
    // none refers to the removed parameter.
    for (const TICPValue *v : kim)
        EXPECT_EQ(v->Editor, InventoryConfigUnit::UserParameters().FindByID(v->EditorID));
}

} // namespace

namespace {

// While changes are locked, OK of every inventory dialog first asks the
// unlock password; a wrong one keeps the dialog open and stores nothing.
TEST_F(InventoryDialogsTest, LockedChangesGuardOK)
{
    // With the lock on in changes mode, any OK must first get the unlock password.
    ASSERT_TRUE(LockUnit::SetPassword(QStringLiteral("Müller")));
    LockUnit::State().Locked = true;
    LockUnit::State().Mode = LockUnit::ModeChanges;
    struct TRow {
        const char *name;
        std::function<bool()> run;
    };
    const TRow rows[] = {
        {"options", [] { return InventoryOptionsDialog::ChangeData(nullptr); }},
        {"filters", [] { return InventoryFilterDialog::ChangeData(nullptr); }},
        {"find", [] { return InventoryFindDialog::Process(nullptr); }},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.name);
        host.Calls.clear();
        // The typed password differs from the one set only in letter case, and it is refused. The
        // comparison therefore counts case.
        host.Texts = {QStringLiteral("müller")};
        bool stayedOpen = false;
        OnNextModal([&stayedOpen](QDialog &d) {
            // The button is found by object name because the three rows open three different
            // dialog types.
            d.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
            // The refused OK leaves the dialog open. The handler then rejects it, so each run
            // returns false.
            stayedOpen = d.isVisible();
            d.reject();
        });
        EXPECT_FALSE(r.run());
        EXPECT_TRUE(stayedOpen);
        ASSERT_FALSE(host.Calls.isEmpty());
        // The password prompt is the first host call, so nothing else happens before the check.
        EXPECT_TRUE(host.Calls.first().startsWith(QStringLiteral("Password:")));
        EXPECT_TRUE(host.Calls.contains(QStringLiteral("Error: Wrong password."))) << host.Calls.join('|').toStdString();
        EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")), fresh);
    }
    // The lock state is reset, so later tests do not run locked.
    LockUnit::State() = LockUnit::TLockState();
}

} // namespace
