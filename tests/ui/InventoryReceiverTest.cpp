// The inventory access server and the store together, as the running
// program joins them, against peers on loopback that send too much, stop
// half-way, invent computer names or send too many of everything.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryReceiver.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryTextUnit.h"
#include "InventoryTransferUnit.h"
#include "InventoryWindowModel.h"
#include "LanguageUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "TextExportUnit.h"
#include "UiTestUtil.h"
#include "../inventory/collect/LoopbackReceiver.h"
#include "AgentText.h"
#include "LoopbackClient.h"
#include "ReceivingStoreTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace uitest;

namespace {

using testutil::AgentText;
using testutil::ConnectFrom;
using testutil::SendFromAndClose;
using testutil::WriteAllBytes;

// The bytes as the server holds a text it read, for the merge's one way in.
std::shared_ptr<const TReceiveBuffer> asReceived(const QByteArray &bytes)
{
    auto text = std::make_shared<TReceiveBuffer>();
    EXPECT_TRUE(text->Append(bytes.constData(), bytes.size()));
    text->Fit();
    return text;
}

class InventoryReceiver : public TStoreWithReceiver {
protected:
    // Pages written as the text is merged, for the tests that read them.
    TExporter exporter() const override
    {
        return [](const QString &folder, bool isNew, TInventoryData &record) {
            TextExportUnit::ExportToWebSite(folder, isNew, &record);
        };
    }

    // Sends every text, each from its address, and lets the server read
    // them only once all are sent: they reach the store in one turn of the
    // event loop, before it can merge any.
    void sendAllAtOnce(const std::vector<std::pair<QByteArray, const char *>> &texts)
    {
        const int before = received_;
        for (const auto &[text, from] : texts)
            SendFromAndClose(port_, text, from).join();
        QElapsedTimer limit;
        limit.start();
        while (received_ < before + int(texts.size()) && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        ASSERT_EQ(received_, before + int(texts.size()));
    }
    bool allMerged(int count)
    {
        return PumpUntil([&] { return merged_ >= count && InventoryMergeUnit::PendingMerges() == 0; }, 120000);
    }
};

// A record that does not load keeps its file, its history and what the
// administrator typed: the next inventory of that computer is refused and
// the file named, however often the peer sends.
TEST_F(InventoryReceiver, ARecordThatFailsToLoadIsNeverReplaced)
{
    QDir().mkpath(box_.path() + QStringLiteral("/Inventory"));
    // Larger than the reader takes, as older versions could write.
    QByteArray broken = "[General]\r\n HostName=HUGE\r\n[ICPComputer0]\r\n EditorID=3\r\n Value=bought 2019\r\n";
    broken += "[Padding]\r\n" + QByteArray(InventoryTextUnit::MaxTextSize, 'x') + "\r\n";
    ASSERT_TRUE(testutil::writeBytes(storePath(QStringLiteral("HUGE")), broken));

    // Nor is it read again while it stays as it is.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(storePath(QStringLiteral("HUGE"))).constData(), IN_OPEN), 0);
    // Opens in a row are one event until read: read after each send.
    int sendsThatRead = 0;
    for (int send = 0; send < 3; ++send) {
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("HUGE"), 10)));
        EXPECT_EQ(stored_, 0);
        alignas(inotify_event) char events[4096];
        bool opened = false;
        while (read(watch, events, sizeof events) > 0)
            opened = true;
        sendsThatRead += opened ? 1 : 0;
    }
    close(watch);
    EXPECT_EQ(sendsThatRead, 1);
    EXPECT_EQ(testutil::readBytes(storePath(QStringLiteral("HUGE"))), broken);
    EXPECT_EQ(QDir(box_.path() + QStringLiteral("/Inventory")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HUGE.ini")});
    ASSERT_EQ(ErrorList().filter(QStringLiteral("cannot be read")).size(), 1) << ErrorList().join('\n').toStdString();
    EXPECT_TRUE(ErrorList().filter(QStringLiteral("cannot be read")).first().contains(QStringLiteral("HUGE.ini")));
}

// A peer that swings one computer between two sets of 80,000 programs grows
// its history with every send: the file stays within what the reader
// takes, and after a restart the same record, with its typed value, takes
// the next inventory.
TEST_F(InventoryReceiver, TheFileOfAHugeComputerAlwaysLoadsAgain)
{
    const QByteArray a = AgentText(QStringLiteral("HUGE"), 80000, QStringLiteral("first-set"));
    const QByteArray b = AgentText(QStringLiteral("HUGE"), 80000, QStringLiteral("second-set"));
    ASSERT_TRUE(deliver(a));
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(record);
    record->ComputerValues.Get(0)->Value = QStringLiteral("typed by the administrator");
    ASSERT_TRUE(record->Save());
    for (const QByteArray &text : {b, a, b}) {
        ASSERT_TRUE(deliver(text));
        const qint64 size = QFileInfo(storePath(QStringLiteral("HUGE"))).size();
        EXPECT_LE(size, InventoryTextUnit::MaxTextSize);
    }
    EXPECT_EQ(stored_, 4);

    // As after a restart: the record is read from its file.
    InventoryDataUnit::InventoryDatas().Clear();
    record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(record) << ErrorList().join('\n').toStdString();
    EXPECT_EQ(record->ComputerValues.Get(0)->Value, QStringLiteral("typed by the administrator"));
    EXPECT_GT(record->History.Count(), 0);
    ASSERT_TRUE(deliver(a));
    EXPECT_EQ(stored_, 5);
    record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ComputerValues.Get(0)->Value, QStringLiteral("typed by the administrator"));
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("HUGE")) + QStringLiteral(".bad")));
}

// One send of 80,000 programs under a computer's name takes no more than its
// share of the computer's history: each later send of the real computer,
// back to its own programs, one program more, another user, records its
// collection, the oldest ones making room; a restart reads them back.
TEST_F(InventoryReceiver, AfterAnOversizeSendEveryLaterChangeIsRecorded)
{
    const QString host = QStringLiteral("WS-REAL");
    ASSERT_TRUE(deliver(AgentText(host, 20)));
    ASSERT_TRUE(deliver(AgentText(host, 80000, QStringLiteral("invented")), "127.0.0.9"));
    const auto newest = [&host] {
        const TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
        return record && record->History.Count() > 0 ? record->History.Get(0) : nullptr;
    };
    const auto holds = [](const TInvEvents *collection, quint8 type, const QString &value) {
        for (const TInvEvent *e : *collection) {
            if (e->EventType == type && (type == ietRemoved ? e->OldValue : e->NewValue).startsWith(value))
                return true;
        }
        return false;
    };
    const struct {
        const char *Name;
        QByteArray Text;
        quint8 Type;
        QString Value;
    } sends[] = {
        {"back to its own programs", AgentText(host, 20), ietRemoved, QStringLiteral("invented-")},
        {"one program more", AgentText(host, 21), ietAdded, QStringLiteral("package-20")},
        {"another user", AgentText(host, 21).replace("UserName=kim", "UserName=lee"), ietChanged,
         QStringLiteral("lee")},
    };
    for (const auto &send : sends) {
        SCOPED_TRACE(send.Name);
        ASSERT_TRUE(deliver(send.Text));
        const TInvEvents *after = newest();
        ASSERT_TRUE(after);
        EXPECT_TRUE(holds(after, send.Type, send.Value));
        EXPECT_LE(QFileInfo(storePath(host)).size(), InventoryTextUnit::MaxTextSize);
    }

    // As after a restart: the last two collections are read from the file.
    InventoryDataUnit::InventoryDatas().Clear();
    const TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
    ASSERT_TRUE(record);
    ASSERT_GE(record->History.Count(), 2);
    EXPECT_TRUE(holds(record->History.Get(0), ietChanged, QStringLiteral("lee")));
    EXPECT_TRUE(holds(record->History.Get(1), ietAdded, QStringLiteral("package-20")));
}

// A sender that stops half-way and closes as if done: nothing of its text is
// stored, and the error list says so.
TEST_F(InventoryReceiver, ACutTextStoresNothing)
{
    const QByteArray whole = AgentText(QStringLiteral("WS-CUT"), 50);
    const struct {
        const char *Name;
        QByteArray Text;
    } cuts[] = {
        {"in the middle of a line", whole.left(whole.indexOf("Name=package-30") + 9)},
        {"after a program's header", whole.left(whole.indexOf("[SW31]") + 8)},
        {"before the processor's count", whole.left(whole.indexOf(" Count=1"))},
        {"in [General]", whole.left(whole.indexOf(" WindowsName"))},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.Name);
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        ASSERT_TRUE(deliver(c.Text));
        EXPECT_EQ(stored_, 0);
        EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-CUT"))));
        EXPECT_TRUE(LastError().contains(QStringLiteral("ended before its text was complete")))
            << LastError().toStdString();
    }
    // The whole text is stored.
    ASSERT_TRUE(deliver(whole));
    EXPECT_EQ(stored_, 1);
    EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-CUT"))));
}

// More than 100,000 entries of one kind: dropped, and said so.
TEST_F(InventoryReceiver, TooManyEntriesOfOneKindAreNamedInTheErrorList)
{
    QByteArray text = AgentText(QStringLiteral("WS-MANY"));
    text.chop(QByteArrayLiteral("[Processor]\r\n Name=CPU\r\n Speed=2400\r\n Count=1\r\n").size());
    for (int i = 0; i <= InventoryTextUnit::MaxItems; ++i)
        text += "[HW" + QByteArray::number(i + 1) + "]\r\n Class=Net\r\n Name=n\r\n";
    ASSERT_TRUE(deliver(text));
    EXPECT_EQ(stored_, 0);
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-MANY"))));
    EXPECT_TRUE(LastError().contains(QStringLiteral("from 127.0.0.1 was dropped: it lists more than 100000")))
        << LastError().toStdString();
}

// A peer inventing computer names cannot fill the disk: past the number of
// computers the store takes from other computers, a new one is refused and
// named, while known computers are still merged.
TEST_F(InventoryReceiver, TheStoreTakesABoundedNumberOfComputersFromPeers)
{
    const QString folder = box_.path() + QStringLiteral("/Inventory/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Files of computers not read yet count as well.
    for (int i = 1; i < InventoryMergeUnit::MaxReceivedComputers; ++i)
        ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("PC-%1.ini").arg(i), QByteArray()));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-KNOWN"))));
    EXPECT_EQ(stored_, 1);

    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-INVENTED"))));
    EXPECT_EQ(stored_, 1);
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-INVENTED"))));
    EXPECT_TRUE(LastError().contains(QStringLiteral("WS-INVENTED from 127.0.0.1 was refused"))) << LastError().toStdString();
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-KNOWN"))));
    EXPECT_EQ(stored_, 2);
}

// Texts that reach the store together: of one computer's texts only the
// newest is merged, and another address's computer is merged as well.
TEST_F(InventoryReceiver, OfAComputersWaitingTextsOnlyTheNewestIsMerged)
{
    std::vector<QByteArray> order;
    InventoryAccess::MergeWatch.Install([this, &order](const TReceiveBuffer &text, const QString &) {
        ++received_;
        order.push_back(QByteArray(text.Bytes().constData(), text.Size()));
        return done();
    });
    std::vector<std::pair<QByteArray, const char *>> texts;
    for (int i = 0; i < 6; ++i)
        texts.emplace_back(AgentText(QStringLiteral("WS-FLOOD"), 200, QStringLiteral("set%1").arg(i)), "127.0.0.1");
    texts.emplace_back(AgentText(QStringLiteral("WS-AGENT"), 5), "127.0.0.2");
    sendAllAtOnce(texts);
    ASSERT_TRUE(allMerged(7));

    // The first may have been taken before the others came.
    EXPECT_LE(storedHosts_.count(QStringLiteral("WS-FLOOD")), 2) << storedHosts_.join(' ').toStdString();
    EXPECT_EQ(storedHosts_.count(QStringLiteral("WS-AGENT")), 1);
    QByteArray newest;
    for (const QByteArray &text : order) {
        if (text.contains("HostName=WS-FLOOD"))
            newest = text;
    }
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-FLOOD"));
    ASSERT_TRUE(record && !record->Inventory->Software.empty());
    EXPECT_TRUE(newest.contains("Name=" + record->Inventory->Software.front().Name.toUtf8() + "\r\n"));
}

// A flood from one address fills all that may wait: a text from another
// address still gets in, the flooder's oldest text making room (named in
// the error list).
TEST_F(InventoryReceiver, WhatWaitsIsSharedBySendingAddress)
{
    // Four of them fill the bound.
    const QByteArray flood(InventoryMergeUnit::MaxPendingBytes / 4 - 16, 'x');
    for (int i = 0; i < 5; ++i)
        InventoryMergeUnit::MergeReceivedBytes(asReceived(flood), QStringLiteral("127.0.0.1"), done());
    InventoryMergeUnit::MergeReceivedBytes(asReceived(AgentText(QStringLiteral("WS-AGENT"))),
                                           QStringLiteral("127.0.0.2"), done());
    EXPECT_FALSE(ErrorList().filter(QStringLiteral("from 127.0.0.1 was dropped: too many")).isEmpty());
    EXPECT_TRUE(ErrorList().filter(QStringLiteral("from 127.0.0.2 was dropped")).isEmpty());
    ASSERT_TRUE(allMerged(6));
    EXPECT_EQ(storedHosts_, QStringList{QStringLiteral("WS-AGENT")});
}

// A stop merges every text the server took before it, however many came at
// once, and their files are written.
TEST_F(InventoryReceiver, AStopMergesWhatWasReceived)
{
    constexpr int kSent = 40;
    std::vector<std::pair<QByteArray, const char *>> texts;
    for (int i = 0; i < kSent; ++i)
        texts.emplace_back(AgentText(QStringLiteral("WS-STOP-%1").arg(i), 50), i % 2 ? "127.0.0.1" : "127.0.0.2");
    sendAllAtOnce(texts);
    server_.close();
    EXPECT_EQ(InventoryMergeUnit::StopMerging(), 0);
    EXPECT_EQ(stored_, kSent);
    for (int i = 0; i < kSent; ++i)
        EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-STOP-%1").arg(i)))) << i;
}

// Texts a stop has no time left for are each named in the log, by computer
// and sender.
TEST_F(InventoryReceiver, TextsAStopCannotMergeAreNamed)
{
    constexpr int kSent = 10;
    std::vector<std::pair<QByteArray, const char *>> texts;
    for (int i = 0; i < kSent; ++i)
        texts.emplace_back(AgentText(QStringLiteral("WS-LEFT-%1").arg(i), 2000), "127.0.0.3");
    sendAllAtOnce(texts);
    server_.close();
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(log.handle(), STDERR_FILENO);
    const int lost = InventoryMergeUnit::StopMerging(0);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const QByteArray lines = testutil::readBytes(log.fileName());

    EXPECT_GT(lost, 0);
    EXPECT_EQ(stored_ + lost, kSent);
    int named = 0;
    for (int i = 0; i < kSent; ++i) {
        const QString host = QStringLiteral("WS-LEFT-%1").arg(i);
        const bool kept = storedHosts_.contains(host);
        EXPECT_EQ(QFileInfo::exists(storePath(host)), kept) << i;
        if (!kept) {
            EXPECT_TRUE(lines.contains("The inventory of " + host.toUtf8() + " received from 127.0.0.3 was not merged"))
                << host.toStdString() << "\n" << lines.toStdString();
            ++named;
        }
    }
    EXPECT_EQ(named, lost);
}

// A stop keeps to its budget however many texts wait, while the merging
// thread has the next call for the main thread ready each time one ends (a
// computer's texts sent again and again, each putting the one before aside):
// what is left when the time is up is named, not merged on.
TEST_F(InventoryReceiver, AStopWithThousandsWaitingKeepsToItsBudget)
{
    constexpr int kSent = 2000;
    constexpr int kHosts = 20;
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    // Texts named at the stop are on standard error: calls after the first
    // line are the stop's naming, not its merging.
    const auto naming = [&log] { return log.size() > 0; };
    int whileMerging = 0;
    int calls = 0;
    for (int i = 0; i < kSent; ++i) {
        InventoryMergeUnit::MergeReceivedBytes(asReceived(AgentText(QStringLiteral("WS-AGAIN-%1").arg(i % kHosts), i % 7)),
                                               QStringLiteral("127.0.0.%1").arg(1 + i % 50),
                                               [&](TInventoryData *) {
                                                   ++calls;
                                                   if (naming())
                                                       return;
                                                   ++whileMerging;
                                                   // Each costs the main thread a while.
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                               });
    }
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(log.handle(), STDERR_FILENO);
    const int lost = InventoryMergeUnit::StopMerging(100);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const QByteArray lines = testutil::readBytes(log.fileName());

    // 100 ms hold some 20 calls of 5 ms; however slow the machine, not
    // hundreds.
    EXPECT_LE(whileMerging, 200);
    EXPECT_GT(lost, 0);
    EXPECT_GE(calls, lost);
    EXPECT_EQ(lines.count("was not merged: the program stopped first"), lost);
}

// At a stop, texts whose senders have sent them whole, but that were not
// read yet (still in the system's queue or waiting for a place), are read to
// their end and merged; a text still on its way is named in the log.
TEST_F(InventoryReceiver, AStopKeepsTextsSentWholeAndNamesTheOnesCut)
{
    constexpr int kSent = 12;
    for (int i = 0; i < kSent; ++i)
        SendFromAndClose(port_, AgentText(QStringLiteral("WS-LATE-%1").arg(i), 50), i % 2 ? "127.0.0.1" : "127.0.0.2")
            .join();
    const QByteArray whole = AgentText(QStringLiteral("WS-HALF"), 50);
    const int half = ConnectFrom(port_, "127.0.0.4");
    ASSERT_GE(half, 0);
    ASSERT_TRUE(WriteAllBytes(half, whole.left(whole.size() / 2)));
    EXPECT_EQ(received_, 0);

    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(log.handle(), STDERR_FILENO);
    server_.Drain(1000);
    const int lost = InventoryMergeUnit::StopMerging();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    ::close(half);
    const QByteArray lines = testutil::readBytes(log.fileName());

    EXPECT_FALSE(server_.isListening());
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(stored_, kSent);
    for (int i = 0; i < kSent; ++i)
        EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-LATE-%1").arg(i)))) << i;
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-HALF"))));
    EXPECT_TRUE(lines.contains("An inventory being received from 127.0.0.4 was not kept")) << lines.toStdString();
    EXPECT_EQ(lines.count("was not kept"), 1) << lines.toStdString();
}

// An address adds a bounded number of new computers in a day and in all,
// counted across restarts: beyond them its new computers are refused and the
// address named, while computers of other addresses, and its known ones,
// are still taken.
TEST_F(InventoryReceiver, OneAddressCannotTakeTheRoomOfOthers)
{
    const struct {
        const char *Name;
        int Added;
        qint64 AgeSeconds;
        const char *Why;
    } cases[] = {
        {"in a day", InventoryMergeUnit::MaxNewComputersPerDay - 1, 3600, "new computers in 24 hours"},
        {"in all", InventoryMergeUnit::MaxComputersPerAddress - 1, 3 * 86400, "computers in all"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        InventoryMergeUnit::StopMerging();
        InventoryDataUnit::InventoryDatas().Clear();
        SetProgramFolder(box_.path() + QStringLiteral("/case%1").arg(++n));
        const QString folder = ProgramFolder() + QStringLiteral("Inventory/");
        ASSERT_TRUE(QDir().mkpath(folder));
        // What earlier runs added from 127.0.0.3, as the store lists it.
        QByteArray list;
        const qint64 when = QDateTime::currentSecsSinceEpoch() - c.AgeSeconds;
        for (int i = 0; i < c.Added; ++i) {
            ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("INVENTED-%1.ini").arg(i), QByteArray()));
            list += QByteArray::number(when) + "\t127.0.0.3\tINVENTED-" + QByteArray::number(i) + "\n";
        }
        // A computer deleted since counts no more.
        list += QByteArray::number(when) + "\t127.0.0.3\tDELETED\n";
        ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("NewComputers.txt"), list));
        const int before = stored_;
        const auto storedNow = [&] { return stored_ - before; };

        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-LAST")), "127.0.0.3"));
        EXPECT_EQ(storedNow(), 1);
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-ONE-TOO-MANY")), "127.0.0.3"));
        EXPECT_EQ(storedNow(), 1);
        EXPECT_TRUE(LastError().contains(QStringLiteral("WS-ONE-TOO-MANY from 127.0.0.3 was refused")) &&
                    LastError().contains(QLatin1String(c.Why)))
            << LastError().toStdString();
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-REAL")), "127.0.0.4"));
        EXPECT_EQ(storedNow(), 2);

        // As after a restart.
        InventoryMergeUnit::StopMerging();
        InventoryDataUnit::InventoryDatas().Clear();
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-AFTER-RESTART")), "127.0.0.3"));
        EXPECT_EQ(storedNow(), 2);
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-LAST"), 1), "127.0.0.3"));
        EXPECT_EQ(storedNow(), 3);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("WS-ONE-TOO-MANY.ini")));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("WS-AFTER-RESTART.ini")));
    }
}

// Addresses that each added their share of invented names fill the store to
// its last places: those are kept for a computer of an address that added
// few, and the refusal names the addresses that added the most. A computer
// deleted gives its address's allowance back at once.
TEST_F(InventoryReceiver, TheLastRoomIsKeptForRealComputers)
{
    const QString folder = box_.path() + QStringLiteral("/Inventory/");
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr int kAddresses = 20;
    constexpr int kFilled = InventoryMergeUnit::MaxReceivedComputers - InventoryMergeUnit::ReservedComputers;
    QByteArray list;
    const qint64 longAgo = QDateTime::currentSecsSinceEpoch() - 3 * 86400;
    for (int i = 0; i < kFilled; ++i) {
        const QByteArray host = "INVENTED-" + QByteArray::number(i);
        ASSERT_TRUE(testutil::writeBytes(folder + QString::fromLatin1(host) + QStringLiteral(".ini"), QByteArray()));
        list += QByteArray::number(longAgo) + "\t127.0.8." + QByteArray::number(1 + i % kAddresses) + '\t' + host + '\n';
    }
    ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("NewComputers.txt"), list));

    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-ONE-MORE")), "127.0.8.20"));
    EXPECT_EQ(stored_, 0);
    EXPECT_TRUE(LastError().contains(QStringLiteral("WS-ONE-MORE from 127.0.8.20 was refused")) &&
                LastError().contains(QStringLiteral("most were added by 127.0.8.")))
        << LastError().toStdString();
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-REAL")), "127.0.9.1"));
    EXPECT_EQ(storedHosts_, QStringList{QStringLiteral("WS-REAL")});
}

TEST_F(InventoryReceiver, ADeletedComputerNoLongerCountsForItsAddress)
{
    const QString folder = box_.path() + QStringLiteral("/Inventory/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray list;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < InventoryMergeUnit::MaxNewComputersPerDay - 1; ++i) {
        const QByteArray host = "TODAY-" + QByteArray::number(i);
        ASSERT_TRUE(testutil::writeBytes(folder + QString::fromLatin1(host) + QStringLiteral(".ini"), QByteArray()));
        list += QByteArray::number(now - 60) + "\t127.0.0.3\t" + host + '\n';
    }
    ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("NewComputers.txt"), list));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-LAST")), "127.0.0.3"));
    ASSERT_EQ(stored_, 1);
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-REFUSED")), "127.0.0.3"));
    ASSERT_EQ(stored_, 1);

    ASSERT_TRUE(InventoryWindowModel::DeleteComputer(QStringLiteral("WS-LAST")));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-NEXT")), "127.0.0.3"));
    EXPECT_EQ(storedHosts_, (QStringList{QStringLiteral("WS-LAST"), QStringLiteral("WS-NEXT")}));
}

// The list of new computers keeps only computers the store has: one deleted
// while the program was down leaves it at the next start, however long it is.
TEST_F(InventoryReceiver, TheListOfNewComputersForgetsDeletedOnes)
{
    const QString folder = box_.path() + QStringLiteral("/Inventory/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray list;
    const qint64 longAgo = QDateTime::currentSecsSinceEpoch() - 3 * 86400;
    for (int i = 0; i < 100; ++i) {
        const QByteArray host = "KEPT-" + QByteArray::number(i);
        ASSERT_TRUE(testutil::writeBytes(folder + QString::fromLatin1(host) + QStringLiteral(".ini"), QByteArray()));
        list += QByteArray::number(longAgo) + "\t127.0.0.3\t" + host + '\n';
        if (i == 50)
            list += QByteArray::number(longAgo) + "\t127.0.0.3\tGONE-1\n";
    }
    ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("NewComputers.txt"), list));
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-AFTER")), "127.0.0.4"));
    InventoryMergeUnit::StopMerging();
    const QByteArray now = testutil::readBytes(folder + QStringLiteral("NewComputers.txt"));
    EXPECT_FALSE(now.contains("GONE-1"));
    EXPECT_TRUE(now.contains("\tKEPT-0\n") && now.contains("\tKEPT-99\n") && now.contains("\tWS-AFTER\n"));
}

// The list of new computers is read and written only as a regular file of
// the store: a link is not followed (what it points to stays as it is), a
// pipe is never waited on, a folder is left alone; each is named once, and
// inventories are still merged and the stop still ends.
TEST_F(InventoryReceiver, TheListOfNewComputersIsAPlainFileOnly)
{
    const QString elsewhere = box_.path() + QStringLiteral("/elsewhere.txt");
    const struct {
        const char *Name;
        std::function<bool(const QString &path)> Make;
    } cases[] = {
        {"a link", [&](const QString &path) {
             return testutil::writeBytes(elsewhere, "kept\n") && QFile::link(elsewhere, path);
         }},
        {"a pipe", [](const QString &path) { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a folder", [](const QString &path) { return QDir().mkpath(path); }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        InventoryMergeUnit::StopMerging();
        InventoryDataUnit::InventoryDatas().Clear();
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        SetProgramFolder(box_.path() + QStringLiteral("/case%1").arg(++n));
        const QString folder = ProgramFolder() + QStringLiteral("Inventory/");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString list = folder + QStringLiteral("NewComputers.txt");
        ASSERT_TRUE(c.Make(list));
        const int before = stored_;

        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-%1-A").arg(n)), "127.0.0.3"));
        ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-%1-B").arg(n)), "127.0.0.3"));
        EXPECT_EQ(stored_ - before, 2);
        EXPECT_EQ(ErrorList().filter(QStringLiteral("NewComputers.txt is not a regular file")).size(), 1)
            << ErrorList().join('\n').toStdString();
        EXPECT_EQ(testutil::readBytes(elsewhere), QByteArray("kept\n"));
    }
    InventoryMergeUnit::StopMerging();
}

// A text that swings a computer to tens of thousands of other programs cuts
// its own collection of changes: the collections before it stay, in memory
// and in the file.
TEST_F(InventoryReceiver, AnOversizeCollectionNeverErasesOlderHistory)
{
    const QString host = QStringLiteral("WS-HIST");
    for (int programs = 0; programs <= 4; ++programs)
        ASSERT_TRUE(deliver(AgentText(host, programs, QStringLiteral("app"))));
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->History.Count(), 4);
    // Some 40,000 added programs take more than a history holds.
    ASSERT_TRUE(deliver(AgentText(host, 40000, QStringLiteral("a-program-of-a-hostile-peer-with-a-long-name"))));

    for (const bool reloaded : {false, true}) {
        SCOPED_TRACE(reloaded ? "read from the file" : "in memory");
        if (reloaded)
            InventoryDataUnit::InventoryDatas().Clear();
        record = InventoryDataUnit::InventoryDatas().FindByHostName(host);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->History.Count(), 5);
        const TInvEvents *newest = record->History.Get(0);
        EXPECT_GT(newest->Count(), 1000);
        EXPECT_LT(newest->Count(), 40000);
        // The older collections each recorded their one added program.
        for (int i = 1; i < 5; ++i) {
            ASSERT_EQ(record->History.Get(i)->Count(), 1) << i;
            EXPECT_EQ(record->History.Get(i)->Get(0)->NewValue, QStringLiteral("app-%1").arg(4 - i)) << i;
        }
    }
}

// Computers named after the web site's own pages get pages of their own;
// the site's index and list stay, and so do the names of other pages.
TEST_F(InventoryReceiver, ComputerPagesNeverReplaceTheSitesOwnPages)
{
    const QString site = box_.path() + QStringLiteral("/site");
    const QString templates = box_.path() + QStringLiteral("/Templates/");
    ASSERT_TRUE(QDir().mkpath(templates) && QDir().mkpath(site));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Index.htm"), "site index\n"));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Computers.htm"),
                                     "list<!--ITEM_BEGIN-->[%DEPARTMENT%<!--SUBITEM_BEGIN--><a href=\"%COMPUTER%.htm\">"
                                     "%COMPUTER%</a><!--SUBITEM_END-->]<!--ITEM_END-->\n"));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Computer.htm"), "one computer\n"));
    InventoryConfigUnit::Options().bWebSite = true;
    InventoryConfigUnit::Options().WebFolder = site;

    for (const char *host : {"WS-1", "Index", "COMPUTERS", "Index_", "index__"}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(deliver(AgentText(QString::fromLatin1(host))));
        EXPECT_EQ(testutil::readBytes(site + QStringLiteral("/Index.htm")), QByteArray("site index\r\n"));
        EXPECT_TRUE(testutil::readBytes(site + QStringLiteral("/Computers.htm")).startsWith("list"));
    }
    QStringList pages = QDir(site).entryList(QDir::Files);
    pages.sort();
    EXPECT_EQ(pages, (QStringList{QStringLiteral("COMPUTERS_.htm"), QStringLiteral("Computers.htm"),
                                  QStringLiteral("Index.htm"), QStringLiteral("Index_.htm"),
                                  QStringLiteral("Index__.htm"), QStringLiteral("WS-1.htm"),
                                  QStringLiteral("index___.htm")}));
    // The list links each computer to its own page.
    const QByteArray list = testutil::readBytes(site + QStringLiteral("/Computers.htm"));
    for (const char *link : {"href=\"Index_.htm\">Index<", "href=\"COMPUTERS_.htm\">COMPUTERS<",
                             "href=\"Index__.htm\">Index_<", "href=\"WS-1.htm\">WS-1<"})
        EXPECT_TRUE(list.contains(link)) << link;
}

// Peers trickling 4 kB a second from one address hold every place: a real
// agent from another computer still gets its inventory in within moments,
// and each trickler is let go once its time, which fits what it sent, is up.
TEST_F(InventoryReceiver, TricklersFromOneAddressCannotKeepAnAgentOut)
{
    std::vector<int> tricklers;
    for (int i = 0; i < TInventoryAccessServer::kMaxConnections + 8; ++i) {
        tricklers.push_back(ConnectFrom(port_, "127.0.0.1"));
        ASSERT_GE(tricklers.back(), 0);
    }
    std::jthread trickle([&tricklers](std::stop_token stop) {
        const QByteArray piece(400, 'x');
        while (!stop.stop_requested()) {
            for (int fd : tricklers)
                send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == TInventoryAccessServer::kMaxConnections; }));
    PumpUntil([] { return false; }, 500);

    const int before = merged_;
    std::jthread agent = SendFromAndClose(port_, AgentText(QStringLiteral("WS-REAL")), "127.0.0.2");
    const bool arrived = PumpUntil([&] { return merged_ > before; }, 60000);
    agent.join();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(stored_, 1);

    // A trickler's time runs out long before the five minutes a connection
    // may last. (The oldest ones made room for the agent.)
    const bool cut = PumpUntil([&] {
        char c;
        const ssize_t n = recv(tricklers[10], &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }, 60000);
    trickle.request_stop();
    trickle.join();
    EXPECT_TRUE(cut);
    for (int fd : tricklers)
        close(fd);
}

// Peers that each send 15 MiB and never finish: together they hold no more
// than the bound, and an agent's inventory still arrives.
TEST_F(InventoryReceiver, AllPeersTogetherHoldBoundedBuffers)
{
    constexpr int kPeers = 8;
    std::vector<int> fillers;
    std::vector<std::jthread> senders;
    const testutil::TShutDownAtEnd unblock{fillers};
    for (int i = 0; i < kPeers; ++i) {
        fillers.push_back(ConnectFrom(port_, "127.0.0.1"));
        ASSERT_GE(fillers.back(), 0);
        senders.emplace_back([fd = fillers.back()] { WriteAllBytes(fd, QByteArray(15 * 1024 * 1024, 'x')); });
    }
    qsizetype most = 0;
    // Every filler holds a place before any can be dropped for the bound;
    // a machine under load may accept them only one by one.
    ASSERT_TRUE(PumpUntil([&] {
        most = std::max(most, server_.bufferedBytes());
        return server_.connectionCount() == kPeers;
    }, 60000));
    PumpUntil([&] {
        most = std::max(most, server_.bufferedBytes());
        return server_.connectionCount() < kPeers;
    }, 60000);
    PumpUntil([&] {
        most = std::max(most, server_.bufferedBytes());
        return false;
    }, 1000);
    EXPECT_LE(most, TInventoryAccessServer::kMaxBufferedBytes);
    EXPECT_GT(most, TInventoryAccessServer::kMaxBufferedBytes / 2);
    ASSERT_TRUE(deliver(AgentText(QStringLiteral("WS-REAL")), "127.0.0.2"));
    EXPECT_EQ(stored_, 1);
    for (int fd : fillers)
        shutdown(fd, SHUT_RDWR);
    for (std::jthread &t : senders)
        t.join();
    for (int fd : fillers)
        close(fd);
    fillers.clear();
}

// Senders that each connect from an address of their own, write their whole
// text and close, all at once as a daily timer makes a fleet do: written
// from a thread of the test without blocking on any one of them. Returns how
// many wrote everything before the server closed on them.
int SendFleet(quint16 port, const std::vector<std::pair<QByteArray, QByteArray>> &fleet)
{
    struct TSender {
        int Fd = -1;
        const QByteArray *Text = nullptr;
        qsizetype Sent = 0;
    };
    std::vector<TSender> senders;
    for (const auto &[from, text] : fleet) {
        TSender s;
        s.Fd = ConnectFrom(port, from.constData());
        s.Text = &text;
        if (s.Fd >= 0)
            fcntl(s.Fd, F_SETFL, fcntl(s.Fd, F_GETFL) | O_NONBLOCK);
        senders.push_back(s);
    }
    int whole = 0;
    QElapsedTimer limit;
    limit.start();
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<TSender *> open;
        for (TSender &s : senders) {
            if (s.Fd >= 0) {
                fds.push_back({s.Fd, POLLOUT, 0});
                open.push_back(&s);
            }
        }
        if (fds.empty() || limit.elapsed() > 240000)
            break;
        poll(fds.data(), nfds_t(fds.size()), 100);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            TSender &s = *open[i];
            const ssize_t n = send(s.Fd, s.Text->constData() + s.Sent, size_t(s.Text->size() - s.Sent),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                s.Sent += n;
            const bool failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            if (failed || s.Sent == s.Text->size()) {
                whole += failed ? 0 : 1;
                close(s.Fd);
                s.Fd = -1;
            }
        }
    }
    for (TSender &s : senders) {
        if (s.Fd >= 0)
            close(s.Fd);
    }
    return whole;
}

// A fleet's agents sending at once, each from its own address: every text is
// stored, whatever the waiting texts add up to, and nothing is named as
// dropped or refused.
TEST_F(InventoryReceiver, AFleetSendingAtOnceIsStoredWhole)
{
    const struct {
        const char *Name;
        int Programs;
    } cases[] = {
        {"185 KB each", 4100},
        {"290 KB each", 6400},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ++n;
        constexpr int kAgents = 300;
        std::vector<std::pair<QByteArray, QByteArray>> fleet;
        for (int i = 0; i < kAgents; ++i)
            fleet.emplace_back(QByteArray("127.0.") + QByteArray::number(n * 2 + i / 200) + '.' +
                                   QByteArray::number(1 + i % 200),
                               AgentText(QStringLiteral("WS-FLEET%1-%2").arg(n).arg(i), c.Programs));
        const int before = stored_;
        std::atomic<int> whole{-1};
        std::thread sending([&] { whole = SendFleet(port_, fleet); });
        const bool all = PumpUntil([&] { return stored_ - before == kAgents && InventoryMergeUnit::PendingMerges() == 0; },
                                   240000);
        // The server reads on this thread: it goes on while the senders end.
        PumpUntil([&] { return whole >= 0; }, 300000);
        sending.join();
        EXPECT_TRUE(all) << stored_ - before << " of " << kAgents << " stored; " << LastError().toStdString();
        EXPECT_EQ(whole, kAgents);
        EXPECT_TRUE(ErrorList().isEmpty()) << ErrorList().join('\n').toStdString();
        for (int i = 0; i < kAgents; ++i)
            EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-FLEET%1-%2").arg(n).arg(i)))) << i;
    }
}

// A sender whose whole text and end arrived while the program was busy is
// never taken for a quiet one and dropped to make room for a newcomer.
TEST_F(InventoryReceiver, ASenderThatFinishedWhileTheProgramWasBusyIsKept)
{
    constexpr int kPlaces = TInventoryAccessServer::kMaxConnections;
    std::vector<int> peers;
    qsizetype sent = 0;
    for (int i = 0; i < kPlaces; ++i) {
        const QByteArray from = "127.0.3." + QByteArray::number(1 + i);
        peers.push_back(ConnectFrom(port_, from.constData()));
        ASSERT_GE(peers.back(), 0);
        const QByteArray text = AgentText(QStringLiteral("WS-BUSY-%1").arg(i));
        ASSERT_TRUE(WriteAllBytes(peers.back(), text));
        sent += text.size();
    }
    // Every text read, only the senders' ends still to come.
    ASSERT_TRUE(PumpUntil([&] { return server_.connectionCount() == kPlaces && server_.textBytes() == sent; }, 60000));
    for (const int fd : peers)
        close(fd);
    std::jthread newcomer = SendFromAndClose(port_, AgentText(QStringLiteral("WS-NEWCOMER")), "127.0.4.1");
    newcomer.join();
    // The main thread is held, as by a large merge or a window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(PumpUntil([&] { return stored_ == kPlaces + 1 && InventoryMergeUnit::PendingMerges() == 0; }, 60000))
        << stored_;
    EXPECT_TRUE(ErrorList().isEmpty()) << ErrorList().join('\n').toStdString();
}

// "TimeOut" of the inventory settings bounds the sender's connect: a
// collecting computer whose queue is full costs that, not two minutes.
TEST_F(InventoryReceiver, TheSenderWaitsAsLongAsTheSettingsSay)
{
    quint16 port = 0;
    const int full = loopbacktest::listenOn(0, 0, &port);
    ASSERT_GE(full, 0);
    // The one place of its queue is taken; later connects are not answered.
    const int first = ConnectFrom(port);
    ASSERT_GE(first, 0);
    InventoryConfigUnit::Options().TimeOut = 1000;
    InventoryMergeUnit::SendInventory(QString::fromUtf8(AgentText(QStringLiteral("WS-ADMIN"))),
                                      {QStringLiteral("127.0.0.1:%1").arg(port)});
    const bool reported = PumpUntil(
        [] { return !ErrorList().filter(QStringLiteral("Unable to connect to 127.0.0.1")).isEmpty(); }, 60000);
    InventoryMergeUnit::StopSending();
    close(first);
    close(full);
    EXPECT_TRUE(reported);
}

// An agent that gives up at its time-out resets the connection, so that
// what arrived is not taken for the whole text.
TEST(InventorySender, AGivenUpTextIsResetNotClosed)
{
    quint16 port = 0;
    const int listener = loopbacktest::listenOn(0, 4, &port);
    ASSERT_GE(listener, 0);
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::atomic<bool> sent{true};
    std::jthread sender([port, &sent] {
        sent = InventoryTransferUnit::SendInventoryBytes(QByteArray(32 * 1024 * 1024, 'x'),
                                                         QStringLiteral("127.0.0.1:%1").arg(port), 1000, {});
    });
    const int c = accept(listener, nullptr, nullptr);
    ASSERT_GE(c, 0);
    // Not read until the sender has given up.
    sender.join();
    EXPECT_FALSE(sent);
    char buffer[65536];
    ssize_t n = 0;
    int error = 0;
    while ((n = read(c, buffer, sizeof buffer)) > 0) {
    }
    if (n < 0)
        error = errno;
    EXPECT_EQ(error, ECONNRESET) << "the text ended as if whole";
    close(c);
    close(listener);
}

} // namespace
