/*
 * Tests the configuration list box and its helper functions using FakeRecord entries, whose
 * properties dialog is scripted by fields and whose destructor bumps a counter the test owns. The
 * entries helper returns the visible texts and, while doing so, checks each row against its stored
 * record's name and the widget row count against the list's record count, so every test also
 * proves the two stay in step. Delete questions go to a TScriptedUiHost installed only for the
 * lifetime of a ScriptedHost.
 */
#include "ScriptedUiHost.h"
#include "CfgListUnit.h"
#include "UiHost.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A record whose properties dialog answers from a script and which reports
// its own destruction, so frees and leaks both show.
struct FakeRecord : TCfgObject {
    QString name;
    QString renameTo;        // the name the dialog would set on OK
    bool answerOk = true;
    // When set, points at a test-owned counter the destructor increments, telling a freed record
    // from a kept or leaked one.
    int *freed = nullptr;

    FakeRecord(QString n, int *freedCounter = nullptr) : name(std::move(n)), freed(freedCounter) {}
    ~FakeRecord() override { if (freed) ++*freed; }
    // Stands in for the dialog: renames only on OK with a non-empty renameTo and returns the OK
    // answer, so Cancel never changes the name.
    bool Configure() override
    {
        if (answerOk && !renameTo.isEmpty())
            name = renameTo;
        return answerOk;
    }
    // The list shows this text, which is why entries can compare item text with name.
    QString GetComment() const override { return name; }
};

QStringList entries(const TCfgListBox &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        out << list.item(i)->text();
        // Every list in this file holds only FakeRecord entries, which makes the cast hold.
        EXPECT_EQ(static_cast<FakeRecord *>(list.Record(i))->name, list.item(i)->text()) << "entry and record out of step";
    }
    EXPECT_EQ(list.count(), list.Count());
    return out;
}

void fill(TCfgListBox &list, const QStringList &names, int *freed = nullptr)
{
    for (const QString &n : names)
        list.Append(std::make_unique<FakeRecord>(n, freed));
}

struct ScriptedHost {
    TScriptedUiHost host;
    // Installs the scripted host for this object's lifetime only, so each loop pass in the delete
    // test gets a fresh host with fresh answers.
    ScriptedHost() { SetUiHost(&host); }
    ~ScriptedHost() { SetUiHost(nullptr); }
};

} // namespace

TEST(CfgObject, AddToListAppendsAndSelectsOnOkAndFreesOnCancel)
{
    TCfgListBox list;
    fill(list, {"A", "B"});
    list.setCurrentRow(0);

    int freed = 0;
    auto cancelled = std::make_unique<FakeRecord>("C", &freed);
    cancelled->answerOk = false;
    // Ownership passes by move, so a cancelled add must destroy the record itself; the counter
    // reaching 1 proves it, and the selection stays on row 0.
    EXPECT_FALSE(AddToList(std::move(cancelled), list));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(entries(list), (QStringList{"A", "B"}));
    EXPECT_EQ(list.currentRow(), 0);

    auto confirmed = std::make_unique<FakeRecord>("C", &freed);
    confirmed->renameTo = "C2";
    EXPECT_TRUE(AddToList(std::move(confirmed), list));
    // Still 1: the confirmed record is kept by the list, its dialog rename becomes the new entry
    // text, and that entry is selected at row 2.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(entries(list), (QStringList{"A", "B", "C2"}));
    EXPECT_EQ(list.currentRow(), 2);
}

TEST(CfgObject, EditRenamesEntryOnlyOnOk)
{
    TCfgListBox list;
    fill(list, {"A", "B"});
    // No current row yet, so the edit returns false without calling Configure.
    EXPECT_FALSE(CfgListEdit(list)) << "nothing selected";

    list.setCurrentRow(1);
    auto *b = list.RecordAs<FakeRecord>(1);
    b->renameTo = "Beta";
    b->answerOk = false;
    EXPECT_FALSE(CfgListEdit(list));
    EXPECT_EQ(entries(list), (QStringList{"A", "B"}));

    b->answerOk = true;
    EXPECT_TRUE(CfgListEdit(list));
    EXPECT_EQ(entries(list), (QStringList{"A", "Beta"}));
    // Selected returns the same pointer, so editing changes the record in place instead of
    // replacing it.
    EXPECT_EQ(list.Selected(), b);
}

TEST(CfgObject, DeleteSelectsTheEntryNowAtThePositionOrTheNewLast)
{
    // Each case gives names before, the row deleted, names after and the row then selected;
    // deleting row 2 of three selects row 1, the new last, and deleting the only entry leaves
    // currentRow -1 with nothing selected.
    struct Case { QStringList before; int selected; QStringList after; int selectedAfter; };
    const Case cases[] = {
        {{"A", "B", "C"}, 0, {"B", "C"}, 0},   // first
        {{"A", "B", "C"}, 1, {"A", "C"}, 1},   // middle
        {{"A", "B", "C"}, 2, {"A", "B"}, 1},   // last: the new last
        {{"A"}, 0, {}, -1},                     // only: empty, no selection
    };
    for (const Case &c : cases) {
        ScriptedHost h;
        // One yes answer for the confirmation question.
        h.host.Answers = {true};
        int freed = 0;
        TCfgListBox list;
        fill(list, c.before, &freed);
        list.setCurrentRow(c.selected);
        EXPECT_TRUE(CfgListDelete(list));
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(entries(list), c.after);
        EXPECT_EQ(list.currentRow(), c.selectedAfter) << c.selected;
        EXPECT_EQ(list.selectedItems().size(), c.selectedAfter >= 0 ? 1 : 0);
    }
}

TEST(CfgObject, DeleteAsksWithTheCommentAndKeepsEverythingOnNo)
{
    ScriptedHost h;
    h.host.Answers = {false};
    int freed = 0;
    TCfgListBox list;
    // A name containing a format directive checks that the comment reaches the question literally.
    fill(list, {"A", "50%s off"}, &freed);
    list.setCurrentRow(1);
    EXPECT_FALSE(CfgListDelete(list));
    ASSERT_EQ(h.host.Calls.size(), 1);
    EXPECT_TRUE(h.host.Calls[0].endsWith("Delete \"50%s off\" from the list ?")) << h.host.Calls[0].toStdString();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(entries(list), (QStringList{"A", "50%s off"}));

    // With no current row, delete returns false without asking, so the call count stays 1.
    list.setCurrentRow(-1);
    EXPECT_FALSE(CfgListDelete(list));
    EXPECT_EQ(h.host.Calls.size(), 1) << "no question without a selection";

    // Freeing destroys both remaining records and empties the widget.
    CfgListFreeItems(list);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(list.count(), 0);
}

TEST(CfgObject, MoveExchangesWithNeighbourAndFollowsTheEntry)
{
    TCfgListBox list;
    fill(list, {"A", "B", "C"});
    list.setCurrentRow(0);
    CfgListMoveDown(list);
    EXPECT_EQ(entries(list), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(list.currentRow(), 1);
    CfgListMoveDown(list);
    CfgListMoveDown(list); // already last: nothing happens
    EXPECT_EQ(entries(list), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(list.currentRow(), 2);
    // A move of -2 from row 2 exchanges with the entry two above: A and B swap, C keeps the
    // middle, and the selection follows A to row 0.
    CfgListMove(list, -2);
    EXPECT_EQ(entries(list), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(list.currentRow(), 0);

    // The records come back in display order, leaving the widget empty; taken[1] is therefore C.
    auto taken = list.TakeRecords();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1]->GetComment(), "C");
    EXPECT_EQ(list.count(), 0);
}

TEST(CfgObject, ButtonsFollowTheSelection)
{
    // Per case: entry count, selected row, then the expected enabled state of Add Copy, Edit and
    // Delete together, Up, Down and the list; Up is off on the first row, Down on the last, and
    // only an empty list disables the list itself.
    struct Case { int count; int selected; bool addCopyEditDelete; bool up; bool down; bool listEnabled; };
    const Case cases[] = {
        {3, 0, true, false, true, true},
        {3, 1, true, true, true, true},
        {3, 2, true, true, false, true},
        {1, 0, true, false, false, true},
        {3, -1, false, false, false, true}, // entries but none selected: the list stays usable
        {0, -1, false, false, false, false},
    };
    for (const Case &c : cases) {
        TCfgListBox list;
        for (int i = 0; i < c.count; ++i)
            list.Append(std::make_unique<FakeRecord>(QString::number(i)));
        list.setCurrentRow(c.selected);
        QPushButton addCopy, down, up, edit, del;
        CfgListUpdateButtons(list, &addCopy, &down, &up, &edit, &del);
        const std::string where = std::to_string(c.count) + "/" + std::to_string(c.selected);
        EXPECT_EQ(addCopy.isEnabled(), c.addCopyEditDelete) << where;
        EXPECT_EQ(edit.isEnabled(), c.addCopyEditDelete) << where;
        EXPECT_EQ(del.isEnabled(), c.addCopyEditDelete) << where;
        EXPECT_EQ(up.isEnabled(), c.up) << where;
        EXPECT_EQ(down.isEnabled(), c.down) << where;
        EXPECT_EQ(list.isEnabled(), c.listEnabled) << where;
        // Pages without ordering pass no Up and Down buttons.
        CfgListUpdateButtons(list, &addCopy, nullptr, nullptr, &edit, &del);
    }
}
