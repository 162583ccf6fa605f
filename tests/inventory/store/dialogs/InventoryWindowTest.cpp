// The inventory window driven as a person uses it, offscreen: its actions
// over the fixture store, the search, edit mode and Undo, department moves,
// and the unite and collection-control dialogs with OK and Cancel. With
// QUORVEL_SHOTS_DIR set, a picture of the window is kept there.
#include "../WindowTestFixture.h"
#include "../../../settings/dialogs/DialogTestUtil.h"

#include "CollectionControl.h"
#include "InvUniteForm.h"
#include "InventoryOptionsDialog.h"
#include "InventoryWindow.h"
#include "LaunchRecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QDir>
#include <QImage>
#include <QIcon>
#include <QTreeWidgetItemIterator>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace storetest;
using namespace dialogtest;

namespace {

class InventoryWindowTest : public WindowStoreTest {
protected:
    void SetUp() override
    {
        WindowStoreTest::SetUp();
        // Both hooks are removed before the window is built, so the fixture's window is made
        // without an options or find dialog; tests needing those entries build a second window
        // after installing the hook.
        TInventoryWindow::OptionsDialog.Uninstall();
        TInventoryWindow::FindDialog.Uninstall();
        window = std::make_unique<TInventoryWindow>();
        // Options are applied before the first Refresh so that edit mode and the other settings
        // are already in force when the tree and pages are filled.
        window->ApplyOptions();
        window->Refresh();
    }
    void TearDown() override
    {
        // The window goes first, while the store and every hook it may call on close still exist,
        // then the hooks are cleared and the base tears down the store.
        window.reset();
        TInventoryWindow::OptionsDialog.Uninstall();
        TInventoryWindow::FindDialog.Uninstall();
        // The collection-control hooks are installed by only one test, but they are cleared here
        // for every test so none can leak into the next.
        CollectionControl::MapTypes.Uninstall();
        CollectionControl::MarkTypeUsed.Uninstall();
        CollectionControl::MapComputers.Uninstall();
        CollectionControl::SameHost.Uninstall();
        WindowStoreTest::TearDown();
    }
    // A failed assertion here returns only from this helper, so the calling test carries on after
    // the message; the enabled check matters because several entries are turned off when their
    // hook is missing or nothing suitable is selected.
    void trigger(const char *action)
    {
        QAction *a = window->Action(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // The tree as lines, children indented.
    QStringList tree() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(window->edList); *it; ++it)
            out << ((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
        return out;
    }
    // Fails the calling test if the window cannot find a computer of that name in its tree.
    void select(const char *host) { ASSERT_TRUE(window->SelectHost(QLatin1String(host))) << host; }
    // The program folder gets the window's pictures as the build puts them there.
    bool installPictures() const
    {
        // The shipped pictures are copied into the test's program folder, where the window looks
        // for them, so icon checks see real files rather than null icons.
        const QDir shipped(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images/Inventory"));
        if (!QDir().mkpath(path(QStringLiteral("Images/Inventory"))))
            return false;
        for (const QString &f : shipped.entryList(QDir::Files)) {
            const QString to = path(QStringLiteral("Images/Inventory/") + f);
            // A picture already in place is kept and not copied again; any failed copy makes the
            // whole install report failure.
            if (!QFileInfo::exists(to) && !QFile::copy(shipped.filePath(f), to))
                return false;
        }
        // An empty shipped folder counts as failure, so a test that asserts on this cannot pass
        // while every icon is blank.
        return !shipped.isEmpty();
    }

    // Rebuilt for every test in SetUp and destroyed first in TearDown, so each test starts from a
    // window that has read the fixture store afresh.
    std::unique_ptr<TInventoryWindow> window;
};

TEST_F(InventoryWindowTest, OpensOnThisComputerWithDepartments)
{
    // Opening the window counts as one collection of this computer's inventory in the fixture's
    // counter.
    EXPECT_EQ(collections, 1);
    // Computers without a department come first, then each department with its host count in
    // brackets and its computers beneath it.
    EXPECT_EQ(tree(), (QStringList{QStringLiteral("WS-2"), QStringLiteral("WS-3"), QStringLiteral("Lab (1)"),
                                    QStringLiteral("  WS-1")}));
    ASSERT_NE(window->Current(), nullptr);
    EXPECT_EQ(window->Current()->HostName(), QStringLiteral("WS-2"));
    EXPECT_EQ(window->edHostName->text(), QStringLiteral("WS-2"));
    EXPECT_EQ(window->cbDepartment->currentText(), QStringLiteral("None"));
    // A department node shows no computer.
    window->edList->setCurrentItem(window->edList->topLevelItem(2));
    EXPECT_EQ(window->Current(), nullptr);
    EXPECT_TRUE(window->edHostName->text().isEmpty());
}

TEST_F(InventoryWindowTest, PagesShowTheSelectedComputer)
{
    select("WS-1");
    EXPECT_EQ(window->edUserName->text(), QStringLiteral("kim"));
    EXPECT_EQ(window->edIPAddresses->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(window->cbDepartment->currentText(), QStringLiteral("Lab"));
    ASSERT_EQ(window->edDrives->topLevelItemCount(), 1);
    EXPECT_EQ(window->edDrives->topLevelItem(0)->text(0), QStringLiteral("C:"));
    ASSERT_EQ(window->edHardware->topLevelItemCount(), 2);
    EXPECT_EQ(window->edHardware->topLevelItem(1)->text(0), QStringLiteral("Network adapters"));
    EXPECT_EQ(window->edHardware->topLevelItem(1)->child(0)->text(0), QStringLiteral("Intel I219"));
    EXPECT_TRUE(window->edHardware->topLevelItem(1)->font(0).bold());
    // The software entry keeps its apostrophe, so names are shown as stored, not escaped.
    EXPECT_EQ(window->edSoftware->item(0)->text(), QStringLiteral("O'K tool"));

    // One collection of two events, coloured by kind.
    ASSERT_EQ(window->edHistory->topLevelItemCount(), 1);
    const QTreeWidgetItem *collection = window->edHistory->topLevelItem(0);
    EXPECT_EQ(collection->text(0), QStringLiteral("5/1/24 10:00 AM"));
    ASSERT_EQ(collection->childCount(), 2);
    // Each says what happened to which item of which kind.
    EXPECT_EQ(collection->child(0)->text(0), QStringLiteral("Removed: Old NIC (Network adapters)"));
    // The removal is drawn in dark red and the second event, the address change, in dark blue.
    EXPECT_EQ(collection->child(0)->foreground(0).color(), QColor(128, 0, 0));
    EXPECT_EQ(collection->child(1)->foreground(0).color(), QColor(0, 0, 128));

    // User-defined values: the computer's room, the user kim, the journal.
    ASSERT_EQ(window->edComputerValues->rowCount(), 1);
    EXPECT_EQ(window->edComputerValues->item(0, 0)->text(), QStringLiteral("Room"));
    EXPECT_EQ(window->edUsers->item(0)->text(), QStringLiteral("kim"));
    ASSERT_EQ(window->edJournals->topLevelItemCount(), 1);
    EXPECT_EQ(window->edJournals->topLevelItem(0)->child(0)->text(0), QStringLiteral("Disk swap"));

    // A home page that is a shortcut hides "Go".
    select("WS-3");
    // Row 1 of WS-3's software has a web home page, so "Go" is shown and usable.
    window->edSoftware->setCurrentRow(1);
    EXPECT_FALSE(window->btGo->isHidden());
    EXPECT_TRUE(window->btGo->isEnabled());
    window->Current()->Inventory->Software[1].HomePage = QStringLiteral("/usr/share/applications/x.desktop");
    // Setting the same row again would emit no change, so the test moves to row 0 and back to make
    // the window re-read the changed home page.
    window->edSoftware->setCurrentRow(0);
    window->edSoftware->setCurrentRow(1);
    EXPECT_TRUE(window->btGo->isHidden());
}

TEST_F(InventoryWindowTest, EditModeEditsAndUndoReloadsEveryRecord)
{
    // Forced into view mode, with ApplyOptions, so the test can see the edit-mode entry switch the
    // fields from read-only to editable.
    InventoryConfigUnit::Options().EditMode = false;
    window->ApplyOptions();
    select("WS-1");
    EXPECT_TRUE(window->edUserName->isReadOnly());
    // Undo stays off until a record has been changed.
    EXPECT_FALSE(window->Action(QStringLiteral("actUndo"))->isEnabled());
    trigger("actEditMode");
    EXPECT_TRUE(InventoryConfigUnit::Options().EditMode);
    EXPECT_FALSE(window->edUserName->isReadOnly());

    window->edUserName->clear();
    // Each keystroke is written straight into the in-memory record and marks it modified; nothing
    // is saved to a file here.
    QTest::keyClicks(window->edUserName, "lee");
    EXPECT_EQ(record("WS-1")->Inventory->UserName, QStringLiteral("lee"));
    EXPECT_TRUE(record("WS-1")->Modified);
    // Editing the value cell of row 0 ("Room") writes into the first computer value of the record.
    window->edComputerValues->item(0, 1)->setText(QStringLiteral("Room 7"));
    EXPECT_EQ(record("WS-1")->ComputerValues.Get(0)->Value, QStringLiteral("Room 7"));

    // "No" keeps the edits; "yes" drops them all from memory.
    host.Answers = {false};
    trigger("actUndo");
    EXPECT_EQ(record("WS-1")->Inventory->UserName, QStringLiteral("lee"));
    host.Answers = {true};
    trigger("actUndo");
    EXPECT_EQ(host.Calls.back(), QStringLiteral("YesNo: Undo all changes?"));
    // Undo with "yes" rereads the records from their files, so the stored name "kim" is back both
    // in the record and on the page, and Undo is off again.
    EXPECT_EQ(record("WS-1")->Inventory->UserName, QStringLiteral("kim"));
    EXPECT_EQ(window->edUserName->text(), QStringLiteral("kim"));
    EXPECT_FALSE(window->Action(QStringLiteral("actUndo"))->isEnabled());
}

// Every kind of value of the computer, after "Room" (a string): a memo, a
// file, a picture, a list entry and an e-mail address.
class InventoryValuesTest : public InventoryWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp has already built the window and selected this computer; the five new
        // definitions, IDs 20 to 24, follow the existing "Room" definition.
        InventoryWindowTest::SetUp();
        TICPEditors &group = InventoryConfigUnit::ComputerParameters();
        const auto add = [&group](int id, const char *caption, TICPType type) {
            TICPEditor *e = define(group, id, caption, false);
            e->Type = type;
            return e;
        };
        // A text definition with Height 4 should give a memo row four lines of 16 pixels high,
        // which the first test checks as 64.
        add(20, "Notes", icpText)->Height = 4;
        // The filter is stored in its own form, with lines split by CR LF and patterns by "; ";
        // FileDialogFilter turns it into Qt's form.
        add(21, "Manual", icpFile)->Filter = QStringLiteral("Web Page (*.htm; *.html)\r\nAll Files (*.*)");
        add(22, "Photo", icpPicture);
        // The list definition is kept so tests can count its entries and read the ID of the first
        // one, "Basement".
        location = add(23, "Location", icpList);
        location->List.AddNew(QStringLiteral("Basement"));
        add(24, "Contact", icpString);
        picture = path(QStringLiteral("photo.png"));
        // A 40 by 30 picture is written so the read-only view can be checked for showing the
        // picture at its own size.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture));
        select("WS-1");
        TICPValues &v = window->Current()->ComputerValues;
        // SynchronizeICP runs before any FindByEditorID, so the record has a value for each new
        // definition by the time the values are set.
        window->Current()->SynchronizeICP();
        v.FindByEditorID(20)->Value = QStringLiteral("first line\nsecond line");
        // The manual's file is not created here; the read-only test writes it itself, since a
        // missing local document is reported rather than opened.
        v.FindByEditorID(21)->Value = path(QStringLiteral("manual.htm"));
        v.FindByEditorID(22)->Value = picture;
        v.FindByEditorID(24)->Value = QStringLiteral("kim@example.org");
    }
    // The row of the value of the field with that caption.
    int row(const char *caption) const
    {
        // Matches the caption in column 0; if no row has it, a nonfatal failure is added and -1 is
        // returned, which control() treats as no cell.
        for (int i = 0; i < window->edComputerValues->rowCount(); ++i)
            if (window->edComputerValues->item(i, 0)->text() == QLatin1String(caption))
                return i;
        ADD_FAILURE() << caption;
        return -1;
    }
    // A control of the value's cell as it is shown now (those of earlier
    // fillings are only deleted later).
    template <class T>
    T *control(const char *prefix, const char *caption) const
    {
        const int r = row(caption);
        QWidget *cell = r < 0 ? nullptr : window->edComputerValues->cellWidget(r, 1);
        if (!cell)
            return nullptr;
        // Controls are named by prefix plus row number, so the memo on row 1 would be "edMemo1";
        // the cell widget may be that control itself or a holder containing it.
        const QString name = QLatin1String(prefix) + QString::number(r);
        if (cell->objectName() == name)
            return qobject_cast<T *>(cell);
        return cell->findChild<T *>(name);
    }
    // Sets the mode directly and refills only the current computer's pages, without ApplyOptions,
    // so no other window state changes.
    void show(bool editMode)
    {
        InventoryConfigUnit::Options().EditMode = editMode;
        window->ShowCurrentInventory();
    }

    TICPEditor *location = nullptr;
    QString picture;
};

TEST_F(InventoryValuesTest, EveryKindOfValueIsEntered)
{
    show(true);
    // Text: a memo as high as the definition's lines.
    auto *memo = control<QPlainTextEdit>("edMemo", "Notes");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first line\nsecond line"));
    // The row height follows the definition's Height of 4 at 16 pixels a line.
    EXPECT_EQ(window->edComputerValues->rowHeight(row("Notes")), 4 * 16);
    memo->setPlainText(QStringLiteral("one\ntwo\nthree"));
    TICPValues &v = window->Current()->ComputerValues;
    EXPECT_EQ(v.FindByEditorID(20)->Value, QStringLiteral("one\ntwo\nthree"));
    // Editing the memo writes its whole text into value 20 and marks the computer modified.
    EXPECT_TRUE(window->Current()->Modified);

    // File and picture: typed, or chosen with the browse button.
    auto *file = control<QLineEdit>("edFile", "Manual");
    ASSERT_NE(file, nullptr);
    file->clear();
    QTest::keyClicks(file, "guide.pdf");
    EXPECT_EQ(v.FindByEditorID(21)->Value, QStringLiteral("guide.pdf"));
    // host.Texts answers the file chooser that the browse button opens; the chosen path becomes
    // the value and also fills the cell's line edit.
    host.Texts = {QStringLiteral("/srv/photos/ws-1.jpg")};
    QTest::mouseClick(control<QToolButton>("btBrowse", "Photo"), Qt::LeftButton);
    EXPECT_EQ(v.FindByEditorID(22)->Value, QStringLiteral("/srv/photos/ws-1.jpg"));
    EXPECT_EQ(control<QLineEdit>("edFile", "Photo")->text(), QStringLiteral("/srv/photos/ws-1.jpg"));

    // The list's button edits its definition; the new entry is offered at once.
    auto *button = control<QToolButton>("btList", "Location");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(22, 22));
    // The next modal dialog is the list definition's editor form; the handler adds "Server room"
    // and confirms with OK, all while the button click is still running.
    OnNextModal([](QDialog &dialog) {
        auto &form = static_cast<TICPEditorForm &>(dialog);
        form.edListItem->setText(QStringLiteral("Server room"));
        QTest::mouseClick(form.btAdd, Qt::LeftButton);
        QTest::mouseClick(form.btOK, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // The list grows from one entry to two, and the value's combo box, refilled after the form
    // closes, offers the new entry straight away.
    EXPECT_EQ(location->List.Count(), 2);
    auto *box = control<QComboBox>("cbValue", "Location");
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->findText(QStringLiteral("Server room")), 0);
}

TEST_F(InventoryValuesTest, EditControlsHideTheCellText)
{
    // Every kind with a control holds a value: a date and the list's entry too.
    define(InventoryConfigUnit::ComputerParameters(), 25, "Bought", false)->Type = icpDate;
    window->Current()->SynchronizeICP();
    TICPValues &v = window->Current()->ComputerValues;
    // A list value is stored as the ID of its entry, not its text; the first entry's ID is shown
    // as "Basement".
    v.FindByEditorID(23)->Value = QString::number(location->List.Get(0)->ID);
    // Dates are stored as ISO text; "2023-03-04" must appear as 4 March 2023 in the date edit.
    v.FindByEditorID(25)->Value = QStringLiteral("2023-03-04");
    show(true);
    QTableWidget *t = window->edComputerValues;
    for (const char *caption : {"Notes", "Manual", "Photo", "Location", "Bought"}) {
        SCOPED_TRACE(caption);
        const int r = row(caption);
        ASSERT_GE(r, 0);
        EXPECT_NE(t->cellWidget(r, 1), nullptr);
        // Where a control fills the cell, the item under it holds no text, so nothing shows
        // through behind the control.
        EXPECT_EQ(t->item(r, 1)->text(), QString());
    }
    EXPECT_EQ(control<QComboBox>("cbValue", "Location")->currentText(), QStringLiteral("Basement"));
    EXPECT_EQ(control<QDateEdit>("edDate", "Bought")->date(), QDate(2023, 3, 4));
    EXPECT_EQ(control<QLineEdit>("edFile", "Photo")->text(), picture);
    // A typed value is edited in the cell itself and keeps its text there.
    EXPECT_EQ(t->item(row("Contact"), 1)->text(), QStringLiteral("kim@example.org"));
    // Back in view mode the text is shown again where no control stands.
    show(false);
    // In view mode the list value is shown as its entry's text, "Basement", rather than its stored
    // ID.
    EXPECT_EQ(t->item(row("Location"), 1)->text(), QStringLiteral("Basement"));
}

TEST_F(InventoryValuesTest, ReadOnlyValuesShowLinesPicturesAndLinks)
{
    // The recorder catches what the window asks to open, so clicks on links can be checked without
    // anything being launched.
    launchtest::Recorder recorder;
    // A missing local document is reported, not handed on: the manual exists.
    ASSERT_TRUE(testutil::writeBytes(path(QStringLiteral("manual.htm")), "<html></html>\n"));
    show(false);
    // Text: its lines, the row high enough for them.
    const int notes = row("Notes");
    EXPECT_EQ(window->edComputerValues->item(notes, 1)->text(), QStringLiteral("first line\nsecond line"));
    // The row must hold at least the two lines of the memo in the table's own font.
    EXPECT_GE(window->edComputerValues->rowHeight(notes), 2 * window->edComputerValues->fontMetrics().lineSpacing());
    // Picture: the picture itself.
    auto *photo = control<QLabel>("imPicture", "Photo");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->pixmap().size(), QSize(40, 30));
    // File and e-mail address: links a click opens.
    auto *manual = control<QLabel>("lbLink", "Manual");
    auto *contact = control<QLabel>("lbLink", "Contact");
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(manual->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(manual->font().underline() || manual->styleSheet().contains(QStringLiteral("underline")));
    // "Room" is a plain string, so it gets no link, while the string holding an e-mail address
    // does.
    EXPECT_EQ(control<QLabel>("lbLink", "Room"), nullptr);
    QTest::mouseClick(manual, Qt::LeftButton);
    QTest::mouseClick(contact, Qt::LeftButton);
    // Waits for both launches; they are sorted before comparing because their order is not fixed.
    const auto calls = recorder.waitCalls(2);
    ASSERT_EQ(calls.size(), 2);
    QStringList opened;
    for (const auto &c : calls)
        opened << c.args.join(QLatin1Char(' '));
    opened.sort();
    // The file link hands on its path unchanged; the address is handed on with a "MailTo:" prefix.
    EXPECT_EQ(opened, (QStringList{path(QStringLiteral("manual.htm")), QStringLiteral("MailTo:kim@example.org")}));
}

TEST_F(InventoryWindowTest, TreesShowTheInventoryPictures)
{
    ASSERT_TRUE(installPictures());
    // The window is refreshed after the pictures are installed so that the tree's icons are loaded
    // from them.
    window->Refresh();
    select("WS-1");
    // An icon counts as pictured only if it is set and actually renders at 16 by 16.
    const auto pictured = [](const QIcon &icon) { return !icon.isNull() && !icon.pixmap(16, 16).isNull(); };
    for (QTreeWidgetItemIterator it(window->edList); *it; ++it)
        EXPECT_TRUE(pictured((*it)->icon(0))) << (*it)->text(0).toStdString();
    EXPECT_TRUE(pictured(window->edDrives->topLevelItem(0)->icon(0)));
    for (int i = 0; i < window->edHardware->topLevelItemCount(); ++i)
        EXPECT_TRUE(pictured(window->edHardware->topLevelItem(i)->icon(0))) << i;
    const QTreeWidgetItem *collection = window->edHistory->topLevelItem(0);
    EXPECT_TRUE(pictured(collection->icon(0)));
    // A removed network card shows the class's picture, a changed address its own.
    EXPECT_EQ(collection->child(0)->icon(0).pixmap(16, 16).toImage(),
              window->edHardware->topLevelItem(1)->icon(0).pixmap(16, 16).toImage());
    EXPECT_TRUE(pictured(collection->child(1)->icon(0)));
    for (int i = 0; i < window->edJournals->topLevelItemCount(); ++i)
        EXPECT_TRUE(pictured(window->edJournals->topLevelItem(i)->icon(0))) << i;
}

TEST_F(InventoryValuesTest, TheComputerPageIsFilledOnItsFirstShowing)
{
    // As the window opens: on another page; then the values page is chosen.
    show(false);
    // The window is first shown on page 0; the values page (index 5, inner tab 0) is chosen only
    // after showing, which is the case the layout must handle.
    window->pcPages->setCurrentIndex(0);
    window->resize(1000, 620);
    window->show();
    // The waits let show, layout and resize events run before column widths and row positions are
    // measured.
    QTest::qWait(100);
    window->pcPages->setCurrentIndex(5);
    window->pcAdditional->setCurrentIndex(0);
    QTest::qWait(100);
    QTableWidget *t = window->edComputerValues;
    ASSERT_TRUE(t->isVisible());
    // Column 0 must fit the longest caption, "Location", and column 1 must have real room for the
    // values.
    EXPECT_GT(t->columnWidth(0), t->fontMetrics().horizontalAdvance(QStringLiteral("Location")));
    EXPECT_GT(t->columnWidth(1), 100);
    EXPECT_GT(t->viewport()->width(), 0);
    // Every row lies in the view.
    for (int i = 0; i < t->rowCount(); ++i)
        EXPECT_TRUE(t->viewport()->rect().contains(t->visualRect(t->model()->index(i, 1)).topLeft())) << i;
    const QByteArray dir = qgetenv("QUORVEL_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/inventory-values-first.png"));
}

TEST_F(InventoryValuesTest, Picture)
{
    const QByteArray dir = qgetenv("QUORVEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QUORVEL_SHOTS_DIR not set";
    ASSERT_TRUE(installPictures());
    window->Current()->ComputerValues.FindByEditorID(23)->Value = QString::number(location->List.Get(0)->ID);
    // Editor ID 3 is the fixture's "Room" definition; both it and the list value are filled so the
    // picture shows them.
    window->Current()->ComputerValues.FindByEditorID(3)->Value = QStringLiteral("Room 7");
    window->resize(1000, 620);
    window->pcPages->setCurrentIndex(5);
    window->pcAdditional->setCurrentIndex(0);
    window->show();
    // The same page is drawn in view mode and then in edit mode, with a wait so each refill is
    // painted before it is grabbed.
    for (bool edit : {false, true}) {
        show(edit);
        QTest::qWait(300);
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + (edit ? QStringLiteral("/inventory-values-edit.png")
                                                                            : QStringLiteral("/inventory-values.png"))));
    }
}

TEST_F(InventoryWindowTest, TheMouseOverAComputerShowsItsMapDevicesHint)
{
    QStringList asked;
    TInventoryWindow::MapHint.Install([&asked](const QStringList &addresses) {
        asked = addresses;
        return addresses.contains(QStringLiteral("10.0.0.5")) ? QStringLiteral("Server room switch") : QString();
    });
    QTreeWidgetItem *lab = window->edList->topLevelItem(2);
    ASSERT_EQ(lab->text(0), QStringLiteral("Lab (1)"));
    EXPECT_EQ(window->mapHint(lab->child(0)), QStringLiteral("Server room switch"));
    // WS-1 is asked with its one address and then its name.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("WS-1")}));
    // Top-level item 1 is WS-3, whose addresses get no hint from the hook.
    EXPECT_EQ(window->mapHint(window->edList->topLevelItem(1)), QString());
    asked.clear();
    // A department node asks nothing of the hook and has no hint.
    EXPECT_EQ(window->mapHint(lab), QString());
    EXPECT_TRUE(asked.isEmpty());
    // With an empty hook no hint is given; the hook is cleared here because TearDown does not
    // clear it.
    TInventoryWindow::MapHint.Install({});
    EXPECT_EQ(window->mapHint(lab->child(0)), QString());
}

TEST(InventoryWindowFilters, StoredFilterLinesBecomeTheFileDialogs)
{
    struct Row {
        const char *stored;
        const char *dialog;
    };
    // Each stored line "Name (p1; p2)" becomes "Name (p1 p2)", lines are joined by ";;" and "*.*"
    // becomes "*"; lines without a usable name and pattern are dropped, and an empty filter yields
    // "All Files (*)".
    const Row rows[] = {
        {"Web Page (*.htm; *.html)\r\nAll Files (*.*)", "Web Page (*.htm *.html);;All Files (*)"},
        {"Text Files (*.txt)\r\nbroken line\r\n (*.x)", "Text Files (*.txt)"},
        {"", "All Files (*)"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(InventoryWindowUnit::FileDialogFilter(QLatin1String(r.stored)), QLatin1String(r.dialog)) << r.stored;
    // The picture filter has to offer PNG files among its patterns.
    EXPECT_TRUE(InventoryWindowUnit::PictureFilter().contains(QStringLiteral("*.png")));
}

TEST_F(InventoryWindowTest, AddAndDeleteComputers)
{
    // host.Texts answers the name prompt; edit mode is turned off first to show that adding a
    // computer switches it on.
    host.Texts = {QStringLiteral("NEW-PC")};
    InventoryConfigUnit::Options().EditMode = false;
    trigger("actAddComputer");
    EXPECT_EQ(window->Current()->HostName(), QStringLiteral("NEW-PC"));
    // The new computer's file is written at once, not at close.
    EXPECT_TRUE(QFile::exists(storePath(QStringLiteral("NEW-PC"))));
    EXPECT_TRUE(InventoryConfigUnit::Options().EditMode);
    EXPECT_TRUE(tree().contains(QStringLiteral("NEW-PC")));

    const struct {
        const char *host;
        bool answer;
        bool gone;
    } deletes[] = {{"WS-3", false, false}, {"WS-3", true, true}, {"WS-1", true, true}};
    for (const auto &d : deletes) {
        SCOPED_TRACE(d.host);
        select(d.host);
        host.Answers = {d.answer};
        trigger("actDelete");
        EXPECT_EQ(host.Calls.back(), QStringLiteral("YesNo: Delete \"%1\" from the inventory?").arg(QLatin1String(d.host)));
        EXPECT_EQ(QFile::exists(storePath(QLatin1String(d.host))), !d.gone);
        EXPECT_EQ(tree().contains(QLatin1String(d.host)) || tree().contains(QStringLiteral("  ") + QLatin1String(d.host)),
                  !d.gone);
    }
    // Deleting this computer's record collects it again.
    select("WS-2");
    // WS-2 is this computer, so deleting its record makes the window collect it again, raising the
    // count from 1 to 2.
    host.Answers = {true};
    trigger("actDelete");
    EXPECT_EQ(collections, 2);
}

TEST_F(InventoryWindowTest, ClearHistory)
{
    select("WS-1");
    host.Answers = {false};
    trigger("actClear");
    // Answering "no" leaves WS-1's one history collection in place.
    EXPECT_EQ(record("WS-1")->History.Count(), 1);
    host.Answers = {true};
    trigger("actClear");
    EXPECT_EQ(host.Calls.back(), QStringLiteral("YesNo: Clear the history of \"WS-1\"?"));
    EXPECT_EQ(record("WS-1")->History.Count(), 0);
    EXPECT_EQ(window->edHistory->topLevelItemCount(), 0);
    // Clearing the history is a change that Undo can drop.
    EXPECT_TRUE(window->Action(QStringLiteral("actUndo"))->isEnabled());
}

TEST_F(InventoryWindowTest, DepartmentMovesRebuildTheTree)
{
    select("WS-3");
    const int lab = window->cbDepartment->findText(QStringLiteral("Lab"));
    // setCurrentIndex alone does not emit activated, which only user choices send, so the signal
    // is emitted by hand to run the window's move.
    window->cbDepartment->setCurrentIndex(lab);
    emit window->cbDepartment->activated(lab);
    // WS-3 joins Lab, the count becomes (2), and WS-3 stays the current computer after the tree is
    // rebuilt.
    EXPECT_EQ(tree(), (QStringList{QStringLiteral("WS-2"), QStringLiteral("Lab (2)"), QStringLiteral("  WS-1"),
                                    QStringLiteral("  WS-3")}));
    EXPECT_EQ(window->Current()->HostName(), QStringLiteral("WS-3"));
    // A department index of -1 takes WS-3 out of every department, restoring the opening tree.
    window->MoveSelectedTo(-1);
    EXPECT_EQ(tree(), (QStringList{QStringLiteral("WS-2"), QStringLiteral("WS-3"), QStringLiteral("Lab (1)"),
                                    QStringLiteral("  WS-1")}));
    // Collapsing a department is remembered at once.
    window->edList->topLevelItem(2)->setExpanded(false);
    EXPECT_FALSE(InventoryConfigUnit::Departments().Get(0)->Expanded);
}

TEST_F(InventoryWindowTest, DropsAndRenamesDepartments)
{
    const auto item = [this](const char *text) {
        // Finds an item by its full text anywhere in the tree, department labels included with
        // their counts, or null.
        return window->edList->findItems(QLatin1String(text), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    };
    // Onto a computer of a department, onto a department, onto a computer of
    // none, and onto nothing.
    const struct {
        const char *host, *target;
        const char *lab;
    } drops[] = {{"WS-3", "WS-1", "Lab (2)"}, {"WS-2", "Lab (2)", "Lab (3)"}, {"WS-2", "WS-3", "Lab (3)"},
                 {"WS-1", nullptr, "Lab (2)"}, {"WS-3", "WS-1", "Lab (1)"}};
    for (const auto &d : drops) {
        SCOPED_TRACE(d.host);
        select(d.host);
        window->DropOn(d.target ? item(d.target) : nullptr);
        EXPECT_NE(item(d.lab), nullptr);
        // After every drop the moved computer is still the current one.
        EXPECT_EQ(window->Current()->HostName(), QLatin1String(d.host));
    }
    EXPECT_EQ(InventoryConfigUnit::Departments().Get(0)->Hosts, QStringList{QStringLiteral("WS-2")});

    // Renaming in place keeps the count out of the name.
    item("Lab (1)")->setText(0, QStringLiteral("Room 5 (1)"));
    // The short wait lets queued work from the rename run before the department and the settings
    // file are checked.
    QTest::qWait(20);
    EXPECT_EQ(InventoryConfigUnit::Departments().Get(0)->Name, QStringLiteral("Room 5"));
    EXPECT_NE(item("Room 5 (1)"), nullptr);
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains("Room 5"));
}

TEST_F(InventoryWindowTest, HistoryFilterEntries)
{
    select("WS-1");
    QAction *add = window->Action(QStringLiteral("actAddToHistoryFilters"));
    QAction *remove = window->Action(QStringLiteral("actRemoveFromHistoryFilters"));
    // Page 4 is the history page, which decides whether the entries act on history lines.
    window->pcPages->setCurrentIndex(4);
    // The removed network card: its name goes to the exceptions.
    window->edHistory->setCurrentItem(window->edHistory->topLevelItem(0)->child(0));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    const qsizetype listed = InventoryConfigUnit::Options().HWExceptions.size();
    add->trigger();
    EXPECT_TRUE(InventoryConfigUnit::Options().HWExceptions.contains(QStringLiteral("Old NIC")));
    // The name is added exactly once, and afterwards the entries flip: add off, remove on.
    EXPECT_EQ(InventoryConfigUnit::Options().HWExceptions.size(), listed + 1);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    // With the filter applied to the view, a cleared address flag hides the
    // address change.
    InventoryConfigUnit::Options().ForHistoryDisplaying = true;
    window->edHistory->setCurrentItem(window->edHistory->topLevelItem(0)->child(1));
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_FALSE(InventoryConfigUnit::Options().HistoryIPAddresses);
    EXPECT_EQ(window->edHistory->topLevelItemCount(), 0);
    // A device class node works on the class's flag.
    window->pcPages->setCurrentIndex(2);
    window->edHardware->setCurrentItem(window->edHardware->topLevelItem(0));
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"))->InHistory);
    // The Memory class's flag is set back by hand so later tests see the class in history again.
    DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"))->InHistory = true;
}

TEST_F(InventoryWindowTest, DoubleClickShowsTheComputerOnTheMap)
{
    QStringList asked;
    bool found = false;
    // The hook gets the addresses and then the host name, and reports whether the map had the
    // computer.
    TInventoryWindow::MapLink.Install([&](const QStringList &addresses) {
        asked = addresses;
        return found;
    });
    window->show();
    select("WS-3");
    emit window->edList->itemDoubleClicked(window->edList->currentItem(), 0);
    // WS-3 is asked with both its addresses and its name.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("10.0.0.7"), QStringLiteral("192.168.1.5"), QStringLiteral("WS-3")}));
    EXPECT_TRUE(window->isVisible());
    found = true;
    emit window->edList->itemDoubleClicked(window->edList->currentItem(), 0);
    // When the map shows the computer, the window hides so the map can be seen.
    EXPECT_FALSE(window->isVisible());
    // The hook is cleared here because TearDown does not clear it.
    TInventoryWindow::MapLink.Install(nullptr);
}

TEST_F(InventoryWindowTest, OpenedModallyCollectsOnScreenAndSavesOnClose)
{
    // The fixture's window is dropped, the local inventory forgotten and the settings file
    // removed, so the modal window's own collecting and saving can be seen.
    window.reset();
    InventoryWindowModel::ForgetLocalInventory();
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Inventory.ini"))) || !QFile::exists(path(QStringLiteral("Inventory.ini"))));
    int collectedBeforeShown = -1;
    OnNextModal([&](QDialog &d) {
        // Read when the dialog starts: the count is still 1, so the new collection happens after
        // the window is on screen.
        collectedBeforeShown = collections;
        // The timer, parented to the dialog, runs inside its event loop after 300 ms, once the
        // collection has had time to finish.
        QTimer::singleShot(300, &d, [&d] {
            auto &w = static_cast<TInventoryWindow &>(d);
            // Opened on the computer with that address.
            ASSERT_NE(w.Current(), nullptr);
            EXPECT_EQ(w.Current()->HostName(), QStringLiteral("WS-1"));
            w.Current()->Inventory->UserName = QStringLiteral("changed");
            w.Current()->Modified = true;
            w.Action(QStringLiteral("actExit"))->trigger();
        });
    });
    InventoryWindowUnit::ShowInventoryData(nullptr, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(collectedBeforeShown, 1);
    EXPECT_EQ(collections, 2);
    // Saved without a question, with the settings file.
    EXPECT_FALSE(host.Calls.join(QLatin1Char('|')).contains(QStringLiteral("Save changes?")));
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory/WS-1.ini")).contains("changed"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Inventory.ini"))));
}

TEST_F(InventoryWindowTest, ExportAndImportEntries)
{
    // The text export through its own entry: the file chosen is written.
    host.Texts = {path(QStringLiteral("all.txt"))};
    trigger("actExportTxt");
    EXPECT_EQ(host.Calls.back(), QStringLiteral("Info: Export completed successfully"));
    EXPECT_TRUE(fileBytes(QStringLiteral("all.txt")).contains("WS-3"));

    QTemporaryDir empty, one;
    TInventory imported;
    imported.HostName = QStringLiteral("IMP-1");
    QString text;
    // A computer's text form is written into a folder of its own to serve as the file to import.
    imported.SaveToText(text);
    ASSERT_TRUE(testutil::writeBytes(one.path() + QStringLiteral("/IMP-1.ini"), text.toUtf8()));
    const struct {
        QString folder;
        const char *said;
    } imports[] = {{empty.path(), "Error: There are no inventory files in the folder"},
                   {one.path(), "Info: Import complete:\r\nIMP-1"}};
    for (const auto &i : imports) {
        SCOPED_TRACE(i.said);
        host.Texts = {i.folder};
        trigger("actImport");
        EXPECT_EQ(host.Calls.back(), QString::fromUtf8(i.said));
    }
    // The imported computer appears in the tree.
    EXPECT_TRUE(tree().contains(QStringLiteral("IMP-1")));
}

TEST_F(InventoryWindowTest, ListAndDateValuesEditedInPlace)
{
    // Definitions 20 and 21 are added to the fixture's "Room", so the table gets rows Room,
    // Location and Bought, in that order.
    auto location = std::make_unique<TICPEditor>();
    location->ID = 20;
    location->Caption = QStringLiteral("Location");
    location->Type = icpList;
    location->List.AddNew(QStringLiteral("Floor 1"));
    location->List.AddNew(QStringLiteral("Floor 2"));
    auto bought = std::make_unique<TICPEditor>();
    bought->ID = 21;
    bought->Caption = QStringLiteral("Bought");
    bought->Type = icpDate;
    InventoryConfigUnit::ComputerParameters().Add(std::move(location));
    InventoryConfigUnit::ComputerParameters().Add(std::move(bought));
    // The window rereads the definitions so the new rows appear.
    window->DoRefresh(false);
    select("WS-1");
    QTableWidget *table = window->edComputerValues;
    ASSERT_EQ(table->rowCount(), 3);

    ASSERT_NE(table->cellWidget(1, 1), nullptr);
    auto *box = table->cellWidget(1, 1)->findChild<QComboBox *>();
    ASSERT_NE(box, nullptr);
    // The combo box starts on an empty entry at index 0, so "Floor 2" is at index 2.
    EXPECT_EQ(box->currentText(), QString());
    box->setCurrentIndex(2);
    // activated is emitted by hand because setCurrentIndex alone does not send it, and the window
    // stores the choice only on activated.
    emit box->activated(2);
    TICPValue *place = record("WS-1")->ComputerValues.FindByEditorID(20);
    EXPECT_EQ(place->GetAsStr(), QStringLiteral("Floor 2"));
    EXPECT_TRUE(record("WS-1")->Modified);

    ASSERT_NE(table->cellWidget(2, 1), nullptr);
    auto *set = table->cellWidget(2, 1)->findChild<QCheckBox *>();
    auto *date = table->cellWidget(2, 1)->findChild<QDateEdit *>();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(date, nullptr);
    // An unset date leaves the check box clear and the date edit disabled.
    EXPECT_FALSE(set->isChecked());
    EXPECT_FALSE(date->isEnabled());
    set->setChecked(true);
    date->setDate(QDate(2023, 3, 4));
    TICPValue *when = record("WS-1")->ComputerValues.FindByEditorID(21);
    // Checking the box and choosing a date stores it as ISO text; clearing the box empties the
    // value again.
    EXPECT_EQ(when->Value, QStringLiteral("2023-03-04"));
    set->setChecked(false);
    EXPECT_TRUE(when->Value.isEmpty());

    // Out of edit mode the values are only shown.
    trigger("actEditMode");
    // The controls are gone, the list value is shown as its text and no cell can be edited.
    EXPECT_EQ(table->cellWidget(1, 1), nullptr);
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("Floor 2"));
    EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(InventoryWindowTest, SortByTime)
{
    // Computers outside a department are reordered, WS-3 before WS-2; the department stays after
    // them and WS-2 stays current.
    trigger("actSortByTime");
    EXPECT_EQ(tree(), (QStringList{QStringLiteral("WS-3"), QStringLiteral("WS-2"), QStringLiteral("Lab (1)"),
                                    QStringLiteral("  WS-1")}));
    EXPECT_EQ(window->Current()->HostName(), QStringLiteral("WS-2"));
}

TEST_F(InventoryWindowTest, SearchShowsTheHitAndGoesOn)
{
    TInventoryOptions &o = InventoryConfigUnit::Options();
    // The text is set in the options directly, so "search again" runs without the find dialog.
    o.TextToFind = QStringLiteral("Realtek");
    select("WS-2");
    window->pcPages->setCurrentIndex(0);
    // From WS-2 the next hit is WS-3's Realtek network card, so the hardware page (2) is shown
    // with that device selected.
    trigger("actSearchAgain");
    EXPECT_EQ(window->Current()->HostName(), QStringLiteral("WS-3"));
    EXPECT_EQ(window->pcPages->currentIndex(), 2);
    ASSERT_NE(window->edHardware->currentItem(), nullptr);
    EXPECT_EQ(window->edHardware->currentItem()->text(0), QStringLiteral("Realtek 8111"));
    // The next hit is on the same computer, on the software page (3).
    trigger("actSearchAgain");
    EXPECT_EQ(window->pcPages->currentIndex(), 3);
    EXPECT_EQ(window->edSoftware->currentItem()->text(), QStringLiteral("Realtek driver"));
    trigger("actSearchAgain");
    // With no further hit the search reports that no computer was found.
    EXPECT_EQ(host.Calls.back(), QStringLiteral("Error: Computer not found"));

    // The find dialog's OK searches from the top when "Entire scope" is chosen.
    int asked = 0;
    // The find hook stands in for the dialog: it sets the text and scope, then returns true as if
    // OK were pressed.
    TInventoryWindow::FindDialog.Install([&asked](QWidget *) {
        ++asked;
        InventoryConfigUnit::Options().TextToFind = QStringLiteral("kim");
        InventoryConfigUnit::Options().FromCursor = false;
        return true;
    });
    // A fresh window is built after the hook goes in, since the fixture's window was made without
    // a find dialog.
    TInventoryWindow second;
    second.Refresh();
    second.Action(QStringLiteral("actFind"))->trigger();
    EXPECT_EQ(asked, 1);
    // Searching from the top finds the user "kim" on WS-1's general page (0).
    EXPECT_EQ(second.Current()->HostName(), QStringLiteral("WS-1"));
    EXPECT_EQ(second.pcPages->currentIndex(), 0);
}

TEST_F(InventoryWindowTest, OptionsOpenOnTheirPages)
{
    std::vector<int> pages;
    // The hook records the page asked for and returns false, as if the dialog were cancelled.
    TInventoryWindow::OptionsDialog.Install([&pages](QWidget *, int page) {
        pages.push_back(page);
        return false;
    });
    TInventoryWindow w;
    w.Refresh();
    for (const char *a : {"actOptions", "actCollection", "actDepartments", "actBadSoftware", "actHistoryFilters",
                          "actCfgComputerReport"})
        w.Action(QLatin1String(a))->trigger();
    // Each entry opens the options dialog on its own page: 0, 1, 9, 10, 11 and 12.
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 9, 10, 11, 12}));
    // The last page asked for is kept even though the dialog was cancelled.
    EXPECT_EQ(InventoryConfigUnit::Options().LastInvPage, 12);
    // Without the dialog the entries are not offered.
    EXPECT_FALSE(window->Action(QStringLiteral("actOptions"))->isEnabled());
}

TEST_F(InventoryWindowTest, UniteOkAndCancel)
{
    select("WS-3");
    // First the dialog is cancelled and WS-2 must remain; then it is accepted and WS-2 must be
    // gone.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        OnNextModal([ok](QDialog &d) {
            auto *oldBox = Child<QComboBox>(d, "cbOld");
            auto *newBox = Child<QComboBox>(d, "cbNew");
            // The old-name box lists all three computers.
            EXPECT_EQ(oldBox->count(), 3);
            oldBox->setCurrentText(QStringLiteral("WS-2"));
            newBox->setCurrentText(QStringLiteral("WS-3"));
            ok ? d.accept() : d.reject();
        });
        trigger("actUnite");
        EXPECT_EQ(record("WS-2") != nullptr, !ok);
    }
    // The old computer's user now lives on under the new name.
    ASSERT_NE(record("WS-3"), nullptr);
    ASSERT_EQ(record("WS-3")->Users.Count(), 1);
    EXPECT_EQ(record("WS-3")->Users.Get(0)->Name, QStringLiteral("lee"));
    // Uniting also removes the old computer's file, and the new computer stays current.
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("WS-2"))));
    EXPECT_EQ(window->Current()->HostName(), QStringLiteral("WS-3"));
}

TEST_F(InventoryWindowTest, UniteFormPreselects)
{
    const struct {
        const char *oldName, *newName, *oldShown, *newShown;
    } cases[] = {{"WS-2", "WS-3", "WS-2", "WS-3"}, {"gone", "WS-1", "WS-1", "WS-1"}};
    for (const auto &c : cases) {
        OnNextModal([&c](QDialog &d) {
            EXPECT_EQ(Child<QComboBox>(d, "cbOld")->currentText(), QLatin1String(c.oldShown));
            EXPECT_EQ(Child<QComboBox>(d, "cbNew")->currentText(), QLatin1String(c.newShown));
            d.accept();
        });
        QString o = QLatin1String(c.oldName), n = QLatin1String(c.newName);
        // Process returns true because the dialog is accepted.
        EXPECT_TRUE(InvUniteForm::Process(nullptr, {QStringLiteral("WS-3"), QStringLiteral("WS-1"), QStringLiteral("WS-2")}, o, n));
        EXPECT_EQ(o, QLatin1String(c.oldShown));
    }
}

TEST_F(InventoryWindowTest, CollectionControlOkAndCancel)
{
    // WS-3 was collected 15.8 days before the fixed "now", WS-1 today, WS-2 never.
    std::vector<bool> typeUsed{true, false};
    // The map's device types: Workstation in use, Printer not; MarkTypeUsed writes a ticked or
    // cleared type back into the same vector.
    CollectionControl::MapTypes.Install([&typeUsed] {
        return std::vector<CollectionControl::TDeviceType>{{QStringLiteral("Workstation"), typeUsed[0]},
                                                           {QStringLiteral("Printer"), typeUsed[1]}};
    });
    CollectionControl::MarkTypeUsed.Install([&typeUsed](int i, bool used) { typeUsed[size_t(i)] = used; });
    // The map lists computers only of the types in use, so Printer appears only once its type is
    // ticked.
    CollectionControl::MapComputers.Install([&typeUsed] {
        std::vector<InventoryMergeUnit::TMapComputer> d;
        if (typeUsed[0]) {
            d.push_back({QStringLiteral("Kim's PC"), QStringLiteral("192.168.1.5")});
            d.push_back({QStringLiteral("New PC"), QStringLiteral("10.0.0.99")});
        }
        if (typeUsed[1])
            d.push_back({QStringLiteral("Printer"), QStringLiteral("10.0.0.50")});
        return d;
    });
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        OnNextModal([ok](QDialog &d) {
            auto *days = Child<QSpinBox>(d, "edDays");
            auto *collected = Child<QListWidget>(d, "lbCollected");
            auto *uncollected = Child<QListWidget>(d, "lbUncollected");
            auto *types = Child<QListWidget>(d, "lbTypes");
            // The first run opens with the option's 7 days; the second shows the 20 set in the
            // first.
            EXPECT_EQ(days->value(), ok ? 7 : 20);
            if (ok) {
                ASSERT_EQ(collected->count(), 2);
                // WS-3's 15.8 days are shown as 15; WS-2, never collected, is listed by name only;
                // WS-1, collected today, is not listed.
                EXPECT_EQ(collected->item(0)->text(), QStringLiteral("WS-3: 15 days"));
                EXPECT_EQ(collected->item(1)->text(), QStringLiteral("WS-2"));
                EXPECT_EQ(uncollected->count(), 1);
                EXPECT_EQ(uncollected->item(0)->text(), QStringLiteral("New PC"));
                EXPECT_EQ(Child<QLabel>(d, "lbUncollectedTotal")->text(), QStringLiteral("Total: 1"));
                // At 20 days WS-3's 15 days no longer count, leaving WS-2 alone.
                days->setValue(20);
                EXPECT_EQ(collected->count(), 1);
                EXPECT_EQ(Child<QLabel>(d, "lbCollectedTotal")->text(), QStringLiteral("Total: 1"));
                // Ticking Printer adds the map's printer to the uncollected list, making two.
                types->item(1)->setCheckState(Qt::Checked);
                EXPECT_EQ(uncollected->count(), 2);
                d.accept();
            } else {
                EXPECT_EQ(types->item(1)->checkState(), Qt::Checked);
                // Escape closes the dialog unaccepted, yet the days and the ticked type stay as
                // set in the first run.
                QTest::keyClick(&d, Qt::Key_Escape);
            }
        });
        trigger("actCollectionControl");
        // Changes are kept as they are made.
        EXPECT_EQ(InventoryConfigUnit::Options().OlderThanDays, 20);
        EXPECT_TRUE(typeUsed[1]);
    }
}

TEST_F(InventoryWindowTest, UsersAndJournalRecords)
{
    select("WS-1");
    // host.Texts answers the user name prompt; the new user gets one value for each defined user
    // parameter.
    host.Texts = {QStringLiteral("max")};
    trigger("actAddUser");
    ASSERT_EQ(record("WS-1")->Users.Count(), 2);
    EXPECT_EQ(record("WS-1")->Users.Get(1)->Name, QStringLiteral("max"));
    EXPECT_EQ(record("WS-1")->Users.Get(1)->Count(), InventoryConfigUnit::UserParameters().Count());
    EXPECT_TRUE(record("WS-1")->Modified);

    // With the journal node selected, a new record goes into that journal (ID 7) and is named with
    // the date; edit mode is switched on.
    window->edJournals->setCurrentItem(window->edJournals->topLevelItem(0));
    InventoryConfigUnit::Options().EditMode = false;
    trigger("actAddRecord");
    ASSERT_EQ(record("WS-1")->Records.Count(), 2);
    EXPECT_EQ(record("WS-1")->Records.Get(1)->Name, QStringLiteral("5/6/24"));
    EXPECT_EQ(record("WS-1")->Records.Get(1)->JournalID, 7);
    EXPECT_TRUE(InventoryConfigUnit::Options().EditMode);

    // New names in place.
    record("WS-1")->Modified = false;
    window->edUsers->item(1)->setText(QStringLiteral("maxine"));
    EXPECT_EQ(record("WS-1")->Users.Get(1)->Name, QStringLiteral("maxine"));
    EXPECT_TRUE(record("WS-1")->Modified);
    record("WS-1")->Modified = false;
    window->edJournals->topLevelItem(0)->child(0)->setText(0, QStringLiteral("Disk swap, 2nd"));
    EXPECT_EQ(record("WS-1")->Records.Get(0)->Name, QStringLiteral("Disk swap, 2nd"));
    EXPECT_TRUE(record("WS-1")->Modified);

    window->edUsers->setCurrentRow(0);
    host.Answers = {true};
    // Deleting row 0, "kim", after a "yes" leaves only "maxine".
    trigger("actDeleteUser");
    ASSERT_EQ(record("WS-1")->Users.Count(), 1);
    EXPECT_EQ(record("WS-1")->Users.Get(0)->Name, QStringLiteral("maxine"));
}

TEST_F(InventoryWindowTest, HardwareAndSoftwareEditing)
{
    select("WS-3");
    host.Texts = {QStringLiteral("Paint")};
    trigger("actAddSoftware");
    // The new program is added at the end of WS-3's software list.
    EXPECT_EQ(record("WS-3")->Inventory->Software.back().Name, QStringLiteral("Paint"));
    window->pcPages->setCurrentIndex(3);
    window->edSoftware->setCurrentRow(0);
    host.Answers = {true};
    // Deleting row 0, "Office Suite", after a "yes" takes the list from three programs back to
    // two.
    trigger("actDeleteEntry");
    EXPECT_EQ(host.Calls.back(), QStringLiteral("YesNo: Delete \"Office Suite\"?"));
    EXPECT_EQ(record("WS-3")->Inventory->Software.size(), 2u);

    // The last device of a class takes its class with it.
    window->pcPages->setCurrentIndex(2);
    // WS-3's only device is the first child of its only class, so deleting it leaves no device
    // class at all.
    window->edHardware->setCurrentItem(window->edHardware->topLevelItem(0)->child(0));
    host.Answers = {true};
    trigger("actDeleteEntry");
    EXPECT_TRUE(record("WS-3")->Inventory->DeviceClasses.empty());
    EXPECT_TRUE(record("WS-3")->Modified);
}

TEST_F(InventoryWindowTest, Picture)
{
    const QByteArray dir = qgetenv("QUORVEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QUORVEL_SHOTS_DIR not set";
    ASSERT_TRUE(installPictures());
    window->Refresh();
    select("WS-1");
    window->pcPages->setCurrentIndex(4);
    window->resize(1000, 620);
    window->show();
    QTest::qWait(300);
    window->edList->expandAll();
    window->edHistory->expandAll();
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/inventory-history.png")));
    window->pcPages->setCurrentIndex(0);
    QTest::qWait(100);
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/inventory-general.png")));
    // A bad-software word is set so the software picture shows a matching program marked as bad.
    InventoryConfigUnit::Options().BadSoftware = {QStringLiteral("driver")};
    select("WS-3");
    window->pcPages->setCurrentIndex(3);
    window->edSoftware->setCurrentRow(1);
    QTest::qWait(100);
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/inventory-software.png")));
    select("WS-1");
    window->pcPages->setCurrentIndex(5);
    // Inner tab 2 of the additional page holds the journals.
    window->pcAdditional->setCurrentIndex(2);
    window->edJournals->setCurrentItem(window->edJournals->topLevelItem(0)->child(0));
    QTest::qWait(100);
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/inventory-journals.png")));
    for (const char *name : {"actUnite", "actCollectionControl"}) {
        // Each dialog is grabbed 200 ms after it opens, once laid out, and then rejected so
        // trigger returns.
        OnNextModal([dir, name](QDialog &d) {
            QTimer::singleShot(200, &d, [&d, dir, name] {
                EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                                          QStringLiteral(".png")));
                d.reject();
            });
        });
        trigger(name);
    }
}

} // namespace
