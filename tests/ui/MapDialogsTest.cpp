// The group-operations wizard and the map information window on a map in
// memory: what each offers, where Next and Back lead, and what OK keeps.
#include "GroupOperationsForm.h"
#include "LineTypeUnit.h"
#include "MapInfoUnit.h"
#include "MapInMemoryTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Groups 1..3 are Server, WorkStation and Router; the three devices have groups 3, 1, 3, so Router
// appears twice, Server once and WorkStation not at all, and they are named d3, d2, d1 against IDs
// 1, 2, 3.
class MapDialogsTest : public TMapInMemoryTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp stops this one before the map is used.
        ASSERT_NO_FATAL_FAILURE(TMapInMemoryTest::SetUp());
        const char *names[] = {"Server", "WorkStation", "Router"};
        for (int id = 1; id <= 3; ++id) {
            auto g = std::make_unique<TGroup>();
            g->ID = id;
            g->Name = QString::fromLatin1(names[id - 1]);
            GroupUnit::Groups().Add(std::move(g));
        }
        map->EditMode = true;
        const int types[] = {3, 1, 3};
        for (int i = 0; i < 3; ++i) {
            auto d = std::make_unique<TDevice>();
            d->ID = i + 1;
            d->GroupID = types[i];
            d->Name = QStringLiteral("d%1").arg(3 - i);
            d->Address = QStringLiteral("127.0.0.%1").arg(i + 1);
            // The group is linked after GroupID is set, and the caption rectangle is computed on
            // the device once the map holds it.
            d->LinkGroup();
            map->Devices.Add(std::move(d))->UpdateCaptionRect();
        }
        // The map is told of the change once, after all three devices are in.
        map->OnChanged();
    }

    // Runs the script on the modal window of type T once it is shown.
    template <class T>
    static void whenShown(std::function<void(T &)> script)
    {
        // A zero timeout runs the script from the event loop that the modal window starts, so the
        // window is already shown; only a visible top-level widget of type T counts, and if none
        // is found a failure is recorded.
        QTimer::singleShot(0, [script] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<T *>(w); form && form->isVisible()) {
                    script(*form);
                    return;
                }
            ADD_FAILURE() << "the window did not open";
        });
    }
};

TEST_F(MapDialogsTest, WizardOffersWhatTheMapHasAndNavigates)
{
    // Built directly rather than through Process, so no modal loop runs and the test can call Next
    // and Back itself.
    TGroupOperationsForm form(*map);
    // Nothing selected, every device typed: those scopes are not offered.
    EXPECT_FALSE(form.cbSelected->isEnabled());
    EXPECT_FALSE(form.cbUnknown->isEnabled());
    EXPECT_TRUE(form.cbType->isEnabled());
    // The types on the map, each once, in map order; type 2 preselected for
    // the new type, and the first type on the map when 2 is not on it.
    EXPECT_EQ(form.edFinalGroups->count(), 2);
    EXPECT_EQ(form.edFinalGroups->itemText(0), QStringLiteral("Router"));
    EXPECT_EQ(form.edGroups->currentText(), QStringLiteral("WorkStation"));
    EXPECT_EQ(form.edFinalGroups->currentText(), QStringLiteral("Router"));
    // Enabled only once the type scope is chosen, as checked at the end.
    EXPECT_FALSE(form.edFinalGroups->isEnabled());

    struct Step {
        const char *what;
        QRadioButton *choice;
        QList<int> pages; // after Next, Next, Back, Back
    };
    const Step steps[] = {
        {"arrange", form.cbArrange, {1, 3, 1, 0}},
        {"change type", form.cbChangeType, {2, 3, 2, 0}},
        {"names", form.cbNames, {3, 3, 0, 0}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.choice->setChecked(true);
        // Each round starts on page 0, where the previous round's two Backs left the wizard.
        EXPECT_FALSE(form.btBack->isEnabled());
        QList<int> pages;
        form.Next();
        pages << form.Page();
        // Names goes straight to page 3, so a second Next would finish the wizard; from page 3 its
        // first Back returns to page 0 and the second stays there.
        if (form.Page() != 3)
            form.Next();
        pages << form.Page();
        EXPECT_EQ(form.btNext->text(), QStringLiteral("&Finish"));
        form.Back();
        pages << form.Page();
        form.Back();
        pages << form.Page();
        EXPECT_EQ(pages, s.pages);
        EXPECT_EQ(form.btNext->text(), QStringLiteral("&Next"));
    }
    form.cbType->setChecked(true);
    EXPECT_TRUE(form.edFinalGroups->isEnabled());
}

TEST_F(MapDialogsTest, WizardFinishAppliesTheOperationWithAnUndoStep)
{
    // Change type to Server for the devices of type Router: the last Next is Finish, which applies
    // the change and closes the modal window.
    whenShown<TGroupOperationsForm>([](TGroupOperationsForm &form) {
        form.cbChangeType->setChecked(true);
        form.Next();
        form.edGroups->setCurrentIndex(form.edGroups->findText(QStringLiteral("Server")));
        form.Next();
        form.cbType->setChecked(true);
        form.edFinalGroups->setCurrentIndex(form.edFinalGroups->findText(QStringLiteral("Router")));
        // A picture of the page is saved only when the variable names a folder.
        const QString shots = qEnvironmentVariable("QUORVEL_SHOTS");
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/group-operations-apply.png"));
        form.Next();
    });
    EXPECT_TRUE(GroupOperationsForm::Process({800, 600}));
    QList<int> types;
    for (const TDevice *d : map->Devices)
        types << d->GroupID;
    // Both Router devices (group 3) became Server (group 1); the middle device already was.
    EXPECT_EQ(types, (QList<int>{1, 1, 1}));
    // Applying the operation marks the map as needing a save.
    EXPECT_TRUE(map->NeedSave());
}

TEST_F(MapDialogsTest, MapInformationKeepsTheAuthorOnlyOnAChangedOk)
{
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    struct Case {
        const char *what;
        const char *typed;
        bool ok;
        bool result;
        const char *author;
    };
    // Cancel discards typed text and returns false; OK returns true and writes the author back
    // only when the text changed.
    const Case cases[] = {
        {"cancel", "Somebody else", false, false, "M\u00fcller"},
        {"OK without a change", nullptr, true, false, "M\u00fcller"},
        {"OK with a new author", "Somebody else", true, true, "Somebody else"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The author is reset for each case because ChangeData writes into it.
        QString author = QString::fromUtf8("M\u00fcller");
        whenShown<TMapInfoForm>([&c](TMapInfoForm &form) {
            EXPECT_EQ(form.edDate->text(), QStringLiteral("2024-05-06 07:08:09"));
            // The fixture selects nothing, so the only-selected filter is disabled.
            EXPECT_FALSE(form.cbOnlySelected->isEnabled());
            EXPECT_EQ(form.edDevices->topLevelItemCount(), 4); // Server, Router, Total, IP addresses
            EXPECT_EQ(form.edDevices->topLevelItem(1)->text(0), QStringLiteral("Router"));
            EXPECT_EQ(form.edDevices->topLevelItem(1)->text(3), QStringLiteral("2"));
            if (c.typed)
                form.edAuthor->setText(QString::fromUtf8(c.typed));
            (c.ok ? form.btOK : form.btCancel)->click();
        });
        EXPECT_EQ(MapInfoUnit::ChangeData(when, author), c.result);
        EXPECT_EQ(author, QString::fromUtf8(c.author));
    }
}

TEST_F(MapDialogsTest, MapInformationSelectsARow)
{
    // Whichever device is first in the list is selected; with the filter on only the Router row
    // remains, so it is a Router device.
    map->Devices.Get(0)->SetSelected(true);
    whenShown<TMapInfoForm>([](TMapInfoForm &form) {
        EXPECT_TRUE(form.cbOnlySelected->isEnabled());
        form.cbOnlySelected->setChecked(true);
        EXPECT_EQ(form.edDevices->topLevelItemCount(), 3); // Router, Total, IP addresses
        // With the filter off again row 1 is Router, and Select picks every device of that type.
        form.cbOnlySelected->setChecked(false);
        form.edDevices->setCurrentItem(form.edDevices->topLevelItem(1));
        form.btSelect->click();
        const QString shots = qEnvironmentVariable("QUORVEL_SHOTS");
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/map-information.png"));
        form.btCancel->click();
    });
    QString author;
    // The window is cancelled, yet the selection made by Select stays on the map: the two Router
    // devices at indexes 0 and 2.
    MapInfoUnit::ChangeData(QDateTime(), author);
    QList<bool> selected;
    for (const TDevice *d : map->Devices)
        selected << d->Selected;
    EXPECT_EQ(selected, (QList<bool>{true, false, true}));
}

} // namespace
