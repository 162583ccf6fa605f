// The store's files and memory with the receiver in front, as the running
// program joins them: who may read a computer's file, a computer deleted
// while its file is on its way, records let go and read again, and a
// previous run still writing when this one starts.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryReceiver.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryTextUnit.h"
#include "InventoryWindow.h"
#include "InventoryWindowModel.h"
#include "ScriptedUiHost.h"
#include "LanguageUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "TextExportUnit.h"
#include "UiTestUtil.h"
#include "AgentText.h"
#include "LoopbackClient.h"
#include "ReceivingStoreTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;

namespace {

using testutil::AgentText;
using testutil::SendFromAndClose;

int permissions(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

using StoreFiles = TReceivingStoreTest;

// A computer's file holds user names, addresses, software and what the
// administrator typed: only the program's account reads it, whoever wrote
// it last (a merge, the window's save, an older version's readable file).
// The web site's pages are published, and stay readable.
TEST_F(StoreFiles, ComputerFilesAreTheOwnersOnlyPublishedPagesAreNot)
{
    const QString site = box_.path() + QStringLiteral("/site");
    const QString templates = box_.path() + QStringLiteral("/Templates/");
    ASSERT_TRUE(QDir().mkpath(templates) && QDir().mkpath(site));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Computer.htm"), "one computer\n"));
    InventoryConfigUnit::Options().bWebSite = true;
    InventoryConfigUnit::Options().WebFolder = site;
    ::umask(022);

    // New through a merge.
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-NEW"))));
    EXPECT_EQ(permissions(storePath(QStringLiteral("WS-NEW"))), 0600);
    TextExportUnit::FinishWebSiteWrites();
    EXPECT_EQ(permissions(site + QStringLiteral("/WS-NEW.htm")) & 0044, 0044);
    EXPECT_EQ(permissions(site + QStringLiteral("/Computers.htm")) & 0044, 0044);

    // Left readable by an older version, then merged into.
    ASSERT_TRUE(QFile::copy(storePath(QStringLiteral("WS-NEW")), storePath(QStringLiteral("WS-OLD"))));
    ASSERT_EQ(::chmod(QFile::encodeName(storePath(QStringLiteral("WS-OLD"))).constData(), 0644), 0);
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-OLD"))));
    EXPECT_EQ(stored_, 2);
    EXPECT_EQ(permissions(storePath(QStringLiteral("WS-OLD"))), 0600);

    // Saved from the window: a computer added by hand.
    ASSERT_TRUE(InventoryWindowModel::AddComputer(QStringLiteral("WS-HAND")));
    EXPECT_EQ(permissions(storePath(QStringLiteral("WS-HAND"))), 0600);
}

// A computer deleted in the window while a merge writes its file: the
// write ends without bringing the file back, and the computer stays gone
// at the next start.
TEST_F(StoreFiles, AComputerDeletedWhileItsFileIsWrittenStaysGone)
{
    const QString host = QStringLiteral("WS-GONE");
    ASSERT_TRUE(deliver(AgentText(host, 20)));
    ASSERT_TRUE(QFileInfo::exists(storePath(host)));

    // The next merge's write is held with its bytes on disk, not yet in
    // place, until the window has deleted the computer (or, should the
    // delete wait for the write, for a few seconds).
    std::mutex lock;
    std::condition_variable changed;
    bool writing = false;
    bool deleted = false;
    InventoryDataUnit::RecordFileWriting.Install([&](const QString &path) {
        if (!path.endsWith(host + QStringLiteral(".ini")))
            return;
        std::unique_lock held(lock);
        writing = true;
        changed.notify_all();
        changed.wait_for(held, std::chrono::seconds(5), [&] { return deleted; });
    });
    const int before = merged_;
    std::jthread sender = SendFromAndClose(port_, AgentText(host, 30));
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard held(lock);
        return writing;
    }, 60000));
    EXPECT_EQ(merged_, before + 1);
    EXPECT_TRUE(InventoryWindowModel::DeleteComputer(host));
    {
        std::lock_guard held(lock);
        deleted = true;
    }
    changed.notify_all();
    EXPECT_TRUE(PumpUntil([] { return InventoryMergeUnit::PendingMerges() == 0; }, 60000));
    sender.join();
    InventoryDataUnit::RecordFileWriting.Uninstall();

    EXPECT_FALSE(QFileInfo::exists(storePath(host)));
    // The next start reads what the folder holds.
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryDataUnit::LoadInventoryDatas();
    EXPECT_EQ(InventoryDataUnit::InventoryDatas().Count(), 0);
    EXPECT_FALSE(InventoryDataUnit::InventoryDatas().FindByHostName(host));
}

// A store of more computers than the memory budget takes: records the
// merges no longer need leave memory, and come back whole, typed values and
// history with them, when asked for.
TEST_F(StoreFiles, RecordsBeyondTheBudgetLeaveMemoryAndComeBackWhole)
{
    // Records of 2,000 programs take about 200 kB each by the estimate.
    InventoryDataUnit::SetMemoryBudget(500 * 1024);
    constexpr int kComputers = 8;
    for (int i = 0; i < kComputers; ++i)
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-%1").arg(i), 2000)));
    EXPECT_EQ(stored_, kComputers);
    // The record just merged stays until its file is written.
    EXPECT_LE(mostInMemory_, 3);
    InventoryDataUnit::LetRecordsGo();
    EXPECT_LE(InventoryDataUnit::RecordsInMemoryBytes(), InventoryDataUnit::MemoryBudget());

    TInventoryData *first = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Inventory->Software.size(), 2000u);
    first->ComputerValues.Get(0)->Value = QStringLiteral("typed by the administrator");
    ASSERT_TRUE(first->Save());
    // Every other computer sends again; then the first, with other programs.
    for (int i = 1; i < kComputers; ++i)
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-%1").arg(i), 2000)));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-0"), 2000, QStringLiteral("other"))));
    EXPECT_LE(mostInMemory_, 3);
    first = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ComputerValues.Get(0)->Value, QStringLiteral("typed by the administrator"));
    ASSERT_GT(first->History.Count(), 0);
    EXPECT_EQ(first->History.Get(0)->Count(), 4000);
    EXPECT_EQ(first->Inventory->Software.front().Name, QStringLiteral("other-0"));
}

// The record shown in the window and a record with edits not saved stay in
// memory whatever the budget.
TEST_F(StoreFiles, TheShownAndTheEditedRecordStay)
{
    InventoryDataUnit::SetMemoryBudget(0);
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-SHOWN"), 50)));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-EDITED"), 50)));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-OTHER"), 50)));
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *shown = datas.FindByHostName(QStringLiteral("WS-SHOWN"));
    TInventoryData *edited = datas.FindByHostName(QStringLiteral("WS-EDITED"));
    ASSERT_TRUE(shown && edited && datas.FindByHostName(QStringLiteral("WS-OTHER")));
    InventoryDataUnit::SetShownRecord(shown);
    edited->Modified = true;
    InventoryDataUnit::LetRecordsGo();
    EXPECT_EQ(datas.Count(), 2);
    EXPECT_GE(datas.IndexOf(shown), 0);
    EXPECT_GE(datas.IndexOf(edited), 0);
    {
        // Nor does any go while a walk over the whole store runs.
        InventoryDataUnit::TKeepAllRecords keep;
        ASSERT_TRUE(datas.FindByHostName(QStringLiteral("WS-OTHER")));
        EXPECT_EQ(InventoryDataUnit::LetRecordsGo(), 0);
        EXPECT_EQ(datas.Count(), 3);
    }
    InventoryDataUnit::SetShownRecord(nullptr);
    edited->Modified = false;
}

// An inventory too large to store leaves the stored record as it was, on
// disk and in memory: the snapshot that could not be written is not kept.
TEST_F(StoreFiles, ASnapshotTooLargeToStoreIsNotKept)
{
    const QString host = QStringLiteral("WS-BIG");
    ASSERT_TRUE(deliver(AgentText(host, 10)));
    const QByteArray stored = testutil::readBytes(storePath(host));
    // Within what the receiver takes, beyond what a file may hold with its
    // values and history.
    QByteArray big = AgentText(host, 0);
    const QByteArray tail = "[Processor]\r\n Name=CPU\r\n Speed=2400\r\n Count=1\r\n";
    big.chop(tail.size());
    const QByteArray entry = "[SW00000]\r\n Name=" + QByteArray(150, 'p') + "00000\r\n";
    for (int i = 0; big.size() + entry.size() + tail.size() < InventoryTextUnit::MaxTextSize - 1024; ++i)
        big += "[SW" + QByteArray::number(i) + "]\r\n Name=" + QByteArray(150, 'p') + QByteArray::number(i) + "\r\n";
    big += tail;
    ASSERT_TRUE(deliver(big));
    EXPECT_TRUE(LastError().contains(QStringLiteral("would be larger than can be read back"))) << LastError().toStdString();
    EXPECT_EQ(testutil::readBytes(storePath(host)), stored);
    for (const TInventoryData *d : InventoryDataUnit::InventoryDatas())
        EXPECT_NE(d->HostName(), host) << "the unstored snapshot stayed in memory";
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Inventory->Software.size(), 10u);
}

// A restart while the run before is still writing its last files (it gave
// up its message socket first): that run's last write of a computer holds a
// value typed there. This run waits for it before reading the store, so its
// first merge of that computer keeps the value. (Read before, the record
// would lack the value and its write would replace the one that held it.)
TEST_F(StoreFiles, AValueTypedInTheRunBeforeSurvivesTheFirstMergeAfterARestart)
{
    const QString host = QStringLiteral("WS-TYPED");
    ASSERT_TRUE(deliver(AgentText(host, 20)));
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
    ASSERT_TRUE(record);
    // What the run before writes last: the value typed there.
    record->ComputerValues.Get(0)->Value = QStringLiteral("typed before the restart");
    ASSERT_TRUE(record->Save());
    const QByteArray last = testutil::readBytes(storePath(host));
    record->ComputerValues.Get(0)->Value.clear();
    ASSERT_TRUE(record->Save());
    InventoryDataUnit::InventoryDatas().Clear();

    // The run before: holds its claim until its last write is in place,
    // which it makes once this run has read the record (or after a while).
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool read = false;
    bool previousDone = false;
    std::jthread previous([&] {
        const int fd = ::open(QFile::encodeName(InventoryDataUnit::StoreClaimFileName()).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock claim {};
        claim.l_type = F_WRLCK;
        claim.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &claim) == 0;
        {
            std::unique_lock waiting(lock);
            holding = true;
            changed.notify_all();
            changed.wait_for(waiting, std::chrono::seconds(3), [&] { return read; });
        }
        const QString aside = storePath(host) + QStringLiteral(".last");
        testutil::writeBytes(aside, last);
        ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(storePath(host)).constData());
        if (fd >= 0)
            ::close(fd);
        std::lock_guard done(lock);
        previousDone = held;
        changed.notify_all();
    });
    // Once the previous run holds its claim, this run starts.
    {
        std::unique_lock waiting(lock);
        ASSERT_TRUE(changed.wait_for(waiting, std::chrono::seconds(60), [&] { return holding; }));
    }
    // This run's first write of the computer, its record read, waits for the
    // run before to have written.
    InventoryDataUnit::RecordFileWriting.Install([&](const QString &path) {
        if (!path.endsWith(host + QStringLiteral(".ini")))
            return;
        std::unique_lock waiting(lock);
        read = true;
        changed.notify_all();
        changed.wait_for(waiting, std::chrono::seconds(5), [&] { return previousDone; });
    });
    InventoryDataUnit::WaitForStoppingRun(60000);
    ASSERT_TRUE(deliver(AgentText(host, 20, QStringLiteral("after"))));
    InventoryDataUnit::RecordFileWriting.Uninstall();
    previous.join();
    EXPECT_TRUE(previousDone);

    const QByteArray file = testutil::readBytes(storePath(host));
    EXPECT_TRUE(file.contains("typed before the restart")) << "the first merge dropped the value";
    EXPECT_TRUE(file.contains("after-0"));

    // This run, stopping, keeps the next one waiting until it is done.
    InventoryDataUnit::ClaimStoreForStop();
    EXPECT_FALSE(InventoryDataUnit::WaitForStoppingRun(0));
    InventoryDataUnit::ReleaseStore();
    EXPECT_TRUE(InventoryDataUnit::WaitForStoppingRun(0));
}

// The open inventory window follows what arrives: a new computer joins the
// list, the computer shown shows its new inventory, and the computer being
// edited is shown anew only when the user says so.
TEST_F(StoreFiles, TheOpenWindowFollowsArrivingInventories)
{
    TScriptedUiHost host;
    SetUiHost(&host);
    InventoryWindowModel::LocalCollector.Install([] { return QStringLiteral("WS-A"); });
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-A"))));
    auto window = std::make_unique<TInventoryWindow>();
    window->ApplyOptions();
    window->Refresh();
    window->show();
    ASSERT_TRUE(window->Current());
    ASSERT_EQ(window->Current()->HostName(), QStringLiteral("WS-A"));
    const auto listed = [&window](const QString &name) {
        for (const InventoryWindowModel::TTreeNode &n : window->Nodes())
            if (n.HostName == name)
                return true;
        return false;
    };

    // Another computer: the list takes it, the shown one stays.
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-B"))));
    EXPECT_TRUE(PumpUntil([&] { return listed(QStringLiteral("WS-B")); }, 10000)) << "the new computer is not listed";
    EXPECT_EQ(window->SelectedText(), QStringLiteral("WS-A"));

    // The computer shown: its new inventory is shown.
    QByteArray text = AgentText(QStringLiteral("WS-A"));
    text.replace("UserName=kim", "UserName=lee");
    ASSERT_TRUE(deliver(text));
    EXPECT_TRUE(PumpUntil([&] { return window->edUserName->text() == QStringLiteral("lee"); }, 10000))
        << window->edUserName->text().toStdString();

    // Being edited: a value typed, then the next inventory arrives. The user
    // keeps editing (no), then takes it (yes).
    QAction *editMode = window->Action(QStringLiteral("actEditMode"));
    if (!editMode->isChecked())
        editMode->trigger();
    ASSERT_TRUE(InventoryConfigUnit::Options().EditMode);
    int row = 0;
    while (row < window->edComputerValues->rowCount() &&
           !(window->edComputerValues->item(row, 1)->flags() & Qt::ItemIsEditable))
        ++row;
    ASSERT_LT(row, window->edComputerValues->rowCount());
    window->edComputerValues->item(row, 1)->setText(QStringLiteral("typed in the window"));
    ASSERT_TRUE(window->Current()->Modified);
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "kept");
        host.Calls.clear();
        host.Answers = {take};
        text.replace(take ? "UserName=max" : "UserName=lee", take ? "UserName=ann" : "UserName=max");
        ASSERT_TRUE(deliver(text));
        EXPECT_TRUE(PumpUntil([&] { return !host.Calls.filter(QStringLiteral("has arrived")).isEmpty(); }, 10000))
            << host.Calls.join('|').toStdString();
        EXPECT_EQ(window->edUserName->text(), take ? QStringLiteral("ann") : QStringLiteral("lee"));
        EXPECT_EQ(window->edComputerValues->item(row, 1)->text(), QStringLiteral("typed in the window"));
        EXPECT_TRUE(testutil::readBytes(storePath(QStringLiteral("WS-A"))).contains("typed in the window"));
    }
    window.reset();
    InventoryWindowModel::LocalCollector.Install(nullptr);
    InventoryWindowModel::ForgetLocalInventory();
    SetUiHost(nullptr);
}

// The page of a received computer is made off the main thread: it is the
// page the web export writes, and the list names the computers stored.
TEST_F(StoreFiles, AReceivedComputersPageIsThePageTheExportWrites)
{
    const QString site = box_.path() + QStringLiteral("/site");
    const QString again = box_.path() + QStringLiteral("/again");
    const QString templates = box_.path() + QStringLiteral("/Templates/");
    ASSERT_TRUE(QDir().mkpath(templates) && QDir().mkpath(site) && QDir().mkpath(again));
    for (const char *name : {"Computer.htm", "Computers.htm", "Index.htm"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/") + QLatin1String(name),
                                templates + QLatin1String(name)));
    InventoryConfigUnit::Options().bWebSite = true;
    InventoryConfigUnit::Options().WebFolder = site;
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-OLD"), 30)));
    InventoryDataUnit::SetMemoryBudget(0);
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-PAGE"), 3000)));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-PAGE"), 3000, QStringLiteral("other"))));
    TextExportUnit::FinishWebSiteWrites();

    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-PAGE"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(TextExportUnit::ExportToWebSite(again, true, record));
    const QByteArray page = testutil::readBytes(site + QStringLiteral("/WS-PAGE.htm"));
    EXPECT_TRUE(page.contains("other-2999"));
    EXPECT_EQ(page, testutil::readBytes(again + QStringLiteral("/WS-PAGE.htm")));
    const QByteArray list = testutil::readBytes(site + QStringLiteral("/Computers.htm"));
    EXPECT_TRUE(list.contains("WS-OLD") && list.contains("WS-PAGE"));
    EXPECT_EQ(list, testutil::readBytes(again + QStringLiteral("/Computers.htm")));
}

} // namespace
