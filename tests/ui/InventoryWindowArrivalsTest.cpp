// The open inventory window as inventories arrive through the receiver on
// loopback, joined as the running program joins them: what was typed on any
// page stays until the user takes the arrival, a "no" still lists the new
// computers that came with it, and a new computer whose file is still on
// its way when the list is sorted again is listed all the same.
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryTextUnit.h"
#include "InventoryWindow.h"
#include "InventoryWindowModel.h"
#include "ReceivingStoreTest.h"
#include "ScriptedUiHost.h"
#include "TestUtil.h"
#include "UiTestUtil.h"
#include "AgentText.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace uitest;

namespace {

using testutil::AgentText;
using testutil::SendFromAndClose;

class WindowArrivals : public TReceivingStoreTest {
protected:
    void SetUp() override
    {
        TReceivingStoreTest::SetUp();
        SetUiHost(&host_);
        // The window's own computer, without collecting this one.
        InventoryWindowModel::LocalCollector.Install([] { return QStringLiteral("WS-A"); });
    }
    void TearDown() override
    {
        window_.reset();
        InventoryWindowModel::LocalCollector.Install(nullptr);
        InventoryWindowModel::ForgetLocalInventory();
        SetUiHost(nullptr);
        TReceivingStoreTest::TearDown();
    }

    // The window open on WS-A, in edit mode, with the computers given stored.
    void openWindow(const QStringList &hosts)
    {
        for (const QString &h : hosts)
            ASSERT_TRUE(deliver(AgentText(h, 3)));
        window_ = std::make_unique<TInventoryWindow>();
        window_->ApplyOptions();
        window_->Refresh();
        window_->show();
        QAction *editMode = window_->Action(QStringLiteral("actEditMode"));
        if (!editMode->isChecked())
            editMode->trigger();
        ASSERT_TRUE(InventoryConfigUnit::Options().EditMode);
        ASSERT_TRUE(window_->Current());
        ASSERT_EQ(window_->Current()->HostName(), QStringLiteral("WS-A"));
    }

    bool listed(const QString &host) const
    {
        for (const InventoryWindowModel::TTreeNode &n : window_->Nodes())
            if (n.HostName == host)
                return true;
        return false;
    }

    bool asked() const { return !host_.Calls.filter(QStringLiteral("has arrived")).isEmpty(); }

    TScriptedUiHost host_;
    std::unique_ptr<TInventoryWindow> window_;
};

// WS-A as its agent sends it next: every field the cases type into differs.
QByteArray arrivalNextOfA()
{
    QByteArray text = AgentText(QStringLiteral("WS-A"), 3);
    text.replace("UserName=kim", "UserName=lee");
    text.replace("WindowsSP=\r\n", "WindowsSP=12.4\r\n");
    text.replace("Version=1.0", "Version=2.0");
    return text;
}

// A value typed into a field of the General or the Software page, with the
// computer shown or another one shown meanwhile, and the next inventory of
// the computer arriving: the user is asked, and "no" keeps what was typed
// in the record, on the page and, once the window saves, in the file; "yes"
// takes what arrived.
TEST_F(WindowArrivals, ValuesTypedOnEveryPageStayUntilTheUserTakesTheArrival)
{
    openWindow({QStringLiteral("WS-A"), QStringLiteral("WS-B")});
    struct TCase {
        const char *Name;
        QLineEdit *TInventoryWindow::*Field;
        // The entry of the Software page whose field is typed into; -1: a
        // field of the General page.
        int Program;
        QString (*Stored)(const TInventory &inv);
        QString Arrived;
        // Another computer is shown when the arrival comes.
        bool Away;
    };
    const TCase cases[] = {
        {"service pack", &TInventoryWindow::edServicePack, -1,
         [](const TInventory &inv) { return inv.WindowsSP; }, QStringLiteral("12.4"), false},
        {"user name", &TInventoryWindow::edUserName, -1, [](const TInventory &inv) { return inv.UserName; },
         QStringLiteral("lee"), false},
        {"a program's version", &TInventoryWindow::edSWVersion, 1,
         [](const TInventory &inv) { return inv.Software.at(1).Version; }, QStringLiteral("2.0"), false},
        {"user name, another computer shown", &TInventoryWindow::edUserName, -1,
         [](const TInventory &inv) { return inv.UserName; }, QStringLiteral("lee"), true},
    };
    int round = 0;
    for (const TCase &c : cases) {
        for (const bool take : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (take ? ", taken" : ", kept"));
            const QString typed = QStringLiteral("typed-%1").arg(++round);
            ASSERT_TRUE(window_->SelectHost(QStringLiteral("WS-A")));
            QLineEdit *field = (*window_).*c.Field;
            if (c.Program >= 0)
                window_->edSoftware->setCurrentRow(c.Program);
            ASSERT_FALSE(field->isReadOnly());
            field->clear();
            QTest::keyClicks(field, typed);
            TInventoryData *record = window_->Current();
            ASSERT_TRUE(record && record->Modified);
            ASSERT_EQ(c.Stored(*record->Inventory), typed);
            if (c.Away) {
                ASSERT_TRUE(window_->SelectHost(QStringLiteral("WS-B")));
            }

            host_.Calls.clear();
            host_.Answers = {take};
            ASSERT_TRUE(deliver(arrivalNextOfA()));
            ASSERT_TRUE(PumpUntil([&] { return asked(); }, 10000)) << "no question: " << host_.Calls.join('|').toStdString();
            EXPECT_TRUE(host_.Calls.filter(QStringLiteral("has arrived")).first().contains(QStringLiteral("WS-A")));
            record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-A"));
            ASSERT_TRUE(record);
            const QString expected = take ? c.Arrived : typed;
            EXPECT_EQ(c.Stored(*record->Inventory), expected);
            ASSERT_TRUE(window_->SelectHost(QStringLiteral("WS-A")));
            if (c.Program >= 0)
                window_->edSoftware->setCurrentRow(c.Program);
            EXPECT_EQ(field->text(), expected);
            // The window saves as it closes.
            ASSERT_TRUE(InventoryWindowModel::SaveChanges(false));
            const auto stored = InventoryTextUnit::ParseInventoryText(testutil::readBytes(storePath(QStringLiteral("WS-A"))));
            ASSERT_TRUE(stored.Inventory);
            EXPECT_EQ(c.Stored(*stored.Inventory), expected);
        }
    }
}

// Two inventories in one batch: the computer being edited and a new one.
// Whatever the answer about the first, the second is listed.
TEST_F(WindowArrivals, ANewComputerOfTheBatchIsListedWhateverTheAnswer)
{
    openWindow({QStringLiteral("WS-A")});
    QTableWidget *values = window_->edComputerValues;
    int row = 0;
    while (row < values->rowCount() && !(values->item(row, 1)->flags() & Qt::ItemIsEditable))
        ++row;
    ASSERT_LT(row, values->rowCount());
    int round = 0;
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "kept");
        const QString newcomer = QStringLiteral("WS-NEW-%1").arg(++round);
        const QString typed = QStringLiteral("typed-%1").arg(round);
        values->item(row, 1)->setText(typed);
        ASSERT_TRUE(window_->Current()->Modified);
        // A question of another dialog is open while both arrive, so the
        // window takes them together once it closes.
        QDialog other;
        other.setModal(true);
        other.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &other);
        host_.Calls.clear();
        host_.Answers = {take};
        ASSERT_TRUE(deliver(arrivalNextOfA()));
        ASSERT_TRUE(deliver(AgentText(newcomer, 3)));
        EXPECT_FALSE(asked());
        other.hide();
        ASSERT_TRUE(PumpUntil([&] { return asked(); }, 10000));
        // The answer and what follows it ran in one go.
        EXPECT_TRUE(listed(newcomer)) << "the new computer is not listed";
        EXPECT_EQ(window_->SelectedText(), QStringLiteral("WS-A"));
        EXPECT_EQ(values->item(row, 1)->text(), typed);
    }
}

// A new computer's file is written after the window sorts its list again
// (a large file, a busy disk): the computer is listed at that sort.
TEST_F(WindowArrivals, ANewComputerWhoseFileComesAfterTheSortIsListed)
{
    openWindow({QStringLiteral("WS-A")});
    const QString late = QStringLiteral("WS-LATE");
    // The list is rebuilt at each sort; counted while this test runs.
    int sorts = 0;
    QObject counting;
    QObject::connect(window_->edList->model(), &QAbstractItemModel::modelReset, &counting, [&sorts] { ++sorts; });
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    InventoryDataUnit::RecordFileWriting.Install([&](const QString &path) {
        if (!path.endsWith(late + QStringLiteral(".ini")))
            return;
        std::unique_lock waiting(lock);
        holding = true;
        changed.notify_all();
        changed.wait(waiting, [&] { return released; });
    });
    const auto release = [&] {
        {
            std::lock_guard done(lock);
            released = true;
        }
        changed.notify_all();
    };
    // On every way out the write goes on.
    const auto letGo = qScopeGuard([&] {
        release();
        PumpUntil([] { return InventoryMergeUnit::PendingMerges() == 0; }, 120000);
        InventoryDataUnit::RecordFileWriting.Uninstall();
    });

    const int before = merged_;
    std::jthread sender = SendFromAndClose(port_, AgentText(late, 3));
    // Merged, its file held back, and the list sorted again meanwhile.
    const bool sorted = PumpUntil([&] {
        std::lock_guard held(lock);
        return holding && merged_ > before && sorts > 0;
    }, 120000);
    sender.join();
    ASSERT_TRUE(sorted) << "the list was not sorted again";
    EXPECT_FALSE(QFileInfo::exists(storePath(late)));
    EXPECT_TRUE(listed(late)) << "the new computer is not listed";
    EXPECT_EQ(window_->SelectedText(), QStringLiteral("WS-A"));
}

} // namespace
