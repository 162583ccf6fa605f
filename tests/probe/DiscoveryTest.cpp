// The discovery wizard's model: ranges, names and suffixes, and inquiries
// over loopback addresses whose found hosts are added to a map.
#include "DiscoveryUnit.h"
#include "DNSUnit.h"
#include "ResolveUnit.h"
#include "UndoRedoUnit.h"
#include "ProbeTestUtil.h"
#include "../map/MapModelFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

namespace {

using probetest::Settle;
using probetest::WaitFor;

// DottedText takes the address in network order, so the host-order value that TAddressRange::At
// yields is swapped first; every address check in this file goes through here.
QString Dotted(uint32_t hostOrder) { return DottedText(htonl(hostOrder)); }

// A range holds the product of its octet spans: 10.129-135.1-5.1-10 is 7*5*10 = 350 addresses and
// 192.168.1-2.1-255 is 2*255 = 510. Fields over 255 clamp, so 300 reads 255 and 1-999 reads 1-255,
// 255 addresses. The whole space is 256^4 = 2^32, which needs Count's qint64.
TEST(DiscoveryRange, CountsBoundsAndRefusedForms)
{
    struct Case {
        const char *text;
        bool ok;
        qint64 count;
        const char *first, *last;
    } cases[] = {
        {"10.129-135.1-5.1-10", true, 350, "10.129.1.1", "10.135.5.10"},
        {"192.168.1.1-255", true, 255, "192.168.1.1", "192.168.1.255"},
        {"192.168.1-2.1-255", true, 510, "192.168.1.1", "192.168.2.255"},
        {"1.2.3.5-1", true, 5, "1.2.3.1", "1.2.3.5"},          // high to low
        {" 10 . 0 . 0 . 1 - 3 ", true, 3, "10.0.0.1", "10.0.0.3"}, // blanks ignored
        {"1.2.3.4", true, 1, "1.2.3.4", "1.2.3.4"},
        {"300.1.1.1-999", true, 255, "255.1.1.1", "255.1.1.255"}, // clamped
        {"0-255.0-255.0-255.0-255", true, qint64(1) << 32, "0.0.0.0", "255.255.255.255"},
        {"1.2.3", false, 0, "", ""},
        {"1.2.3.a", false, 0, "", ""},
        {"1.2.3.1--2", false, 0, "", ""},
        {"1.2.3.-3", false, 0, "", ""},
        {"1.2.3.4-", false, 0, "", ""},
        {"1..2.3", false, 0, "", ""},
        {"1.2.3.4.5", false, 0, "", ""},
        {"", false, 0, "", ""},
        {"1.2.3.4/24", false, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TAddressRange range;
        // ASSERT rather than EXPECT: if a form parses when the table says it shouldn't, or fails
        // when it should parse, the range reads below would mean nothing.
        ASSERT_EQ(DiscoveryUnit::ParseRange(QString::fromLatin1(c.text), range), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(range.Count(), c.count);
        EXPECT_EQ(Dotted(range.At(0)), QLatin1String(c.first));
        // The last index is Count() - 1. First and last are the lowest and highest address even
        // when a span is written high to low, as 5-1 shows.
        EXPECT_EQ(Dotted(range.At(c.count - 1)), QLatin1String(c.last));
    }
}

TEST(DiscoveryRange, WalkOrderHasTheFirstOctetOutermost)
{
    TAddressRange range;
    // 1.2-3.4.6-5 holds 2*1*2 = 4 addresses. The walk shows the last octet changing fastest and
    // the reversed span 6-5 walked upward.
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("1.2-3.4.6-5"), range));
    QStringList walk;
    for (qint64 i = 0; i < range.Count(); ++i)
        walk << Dotted(range.At(i));
    EXPECT_EQ(walk, (QStringList{"1.2.4.5", "1.2.4.6", "1.3.4.5", "1.3.4.6"}));

    // The whole address space is indexed, not listed: its middle and its
    // neighbours are computed directly.
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("0-255.0-255.0-255.0-255"), range));
    // Each first-octet value covers 2^24 addresses, so index 2^31 is 2^31 / 2^24 = 128 whole
    // blocks in, giving 128.0.0.0. The index before it is the last address of block 127.
    EXPECT_EQ(Dotted(range.At(qint64(1) << 31)), QStringLiteral("128.0.0.0"));
    EXPECT_EQ(Dotted(range.At((qint64(1) << 31) - 1)), QStringLiteral("127.255.255.255"));
}

TEST(DiscoveryRange, DefaultRangeFromTheLocalAddress)
{
    const struct {
        const char *local, *range;
    } cases[] = {
        {"192.168.5.17", "192.168.5.1-255"},
        {"10.x.300.1", "10.0.0.1-255"}, // fields that are no octet read 0
        {"1.2.3", ""},                  // fewer than three dots: nothing
        {"", ""},
    };
    // DefaultRange keeps the first three fields of the local address and spans the last octet from
    // 1 to 255; input with too few dots gives an empty text.
    for (const auto &c : cases)
        EXPECT_EQ(DiscoveryUnit::DefaultRange(QString::fromLatin1(c.local)), QLatin1String(c.range)) << c.local;
}

TEST(DiscoverySuffix, SuffixRules)
{
    const struct {
        const char *name, *suffix, *cut;
    } cases[] = {
        {"a.b.lan", "b.lan", "a"},
        {"a.b.lan", ".b.lan", "a"},
        {"a.b.lan", "", "a.b.lan"}, // an empty box strips nothing, no dot either
        {"a.c.lan", "b.lan", "a.c.lan"},
        {"x.b.lan.b.lan", "b.lan", "x"}, // every occurrence
    };
    // A suffix with or without its leading dot cuts the same, and a name that doesn't end in it is
    // left whole.
    for (const auto &c : cases)
        EXPECT_EQ(DiscoveryUnit::RemoveSuffix(QString::fromLatin1(c.name), QString::fromLatin1(c.suffix)),
                  QLatin1String(c.cut))
            << c.name << " / " << c.suffix;

    // Rows are address, name, checked. The expected b.lan passes over the unchecked pc3.other.lan
    // row. A single dotless name yields no suffix.
    const std::vector<TWizardRow> rows{{"10.0.0.1", "", true},
                                       {"10.0.0.2", "pc2.b.lan", true},
                                       {"10.0.0.3", "pc3.other.lan", false},
                                       {"10.0.0.4", "solo", true}};
    EXPECT_EQ(DiscoveryUnit::DnsSuffix(rows), QStringLiteral("b.lan"));
    EXPECT_EQ(DiscoveryUnit::DnsSuffix({{"10.0.0.1", "solo", true}}), QString());

    const struct {
        bool cut;
        const char *suffix;
        bool dnsName;
        QStringList names, addresses;
    } results[] = {
        {true, "b.lan", true, {"10.0.0.1", "pc2", "solo"}, {"10.0.0.1", "pc2.b.lan", "solo"}},
        {true, "b.lan", false, {"10.0.0.1", "pc2", "solo"}, {"10.0.0.1", "10.0.0.2", "10.0.0.4"}},
        {false, "b.lan", false, {"10.0.0.1", "pc2.b.lan", "solo"}, {"10.0.0.1", "10.0.0.2", "10.0.0.4"}},
        {true, "", true, {"10.0.0.1", "pc2.b.lan", "solo"}, {"10.0.0.1", "pc2.b.lan", "solo"}},
    };
    for (const auto &r : results) {
        TWizardResult result;
        DiscoveryUnit::MakeResult(rows, r.cut, QString::fromLatin1(r.suffix), r.dnsName, result);
        EXPECT_EQ(result.Names, r.names);
        EXPECT_EQ(result.Addresses, r.addresses);
    }
}

// Live inquiries over loopback addresses, names answered by the test.
class DiscoveryLive : public maptest::TMapModelTest {
protected:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        oldReverse = Resolve::SetReverseFunction([](const in_addr &a, QString &name, int &error) {
            const uint32_t host = ntohl(a.s_addr);
            if ((host & 0xFFFFFF00u) == 0x7F010000u && (host & 0xFF) % 5 == 0) {
                name = QStringLiteral("host%1.test.lan").arg(host & 0xFF);
                return true;
            }
            error = EAI_NONAME;
            return false;
        });
    }
    void TearDown() override
    {
        // The previous reverse function is put back before the base fixture tears down, so later
        // tests don't see this one.
        Resolve::SetReverseFunction(oldReverse);
        TMapModelTest::TearDown();
    }

    // TRecord hangs capturing lambdas on a discovery. It appends every found batch, keeps the last
    // progress pair, and counts reports and finishes.
    struct TRecord {
        explicit TRecord(TDiscovery &d)
        {
            d.OnFound = [this](const std::vector<TFoundHost> &f) { Found.insert(Found.end(), f.begin(), f.end()); };
            d.OnProgress = [this](qint64 done, qint64 total, const QString &) {
                Done = done;
                Total = total;
                ++Reports;
            };
            d.OnFinished = [this] { ++Finished; };
        }
        std::vector<TFoundHost> Found;
        qint64 Done = 0, Total = 0;
        int Reports = 0, Finished = 0;
    };

    Resolve::TReverseFn oldReverse;
};

TEST_F(DiscoveryLive, NamedHostsAreFoundAndAddedWithUndo)
{
    TMap *map = newMap(true);
    addDevice(*map, 1, kProbed, "known", "127.1.0.15");
    UndoRedoUnit::Clear();

    TAddressRange range;
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("127.1.0.1-20"), range));
    TDiscovery discovery;
    TRecord record(discovery);
    QString why;
    ASSERT_TRUE(discovery.Start(range, {}, &why)) << qPrintable(why);
    ASSERT_TRUE(WaitFor([&] { return record.Finished == 1; }, 20000));
    EXPECT_EQ(record.Done, 20);
    EXPECT_EQ(record.Total, 20);
    // Every address was asked; only those with a name are found.
    std::vector<TWizardRow> rows;
    for (const TFoundHost &h : record.Found)
        rows.push_back({h.Address, h.Name, !DiscoveryUnit::KnownOnCurrentMap(h.Address, h.Name)});
    // The test doesn't rely on the order in which hosts are found, so rows are sorted by last
    // octet before comparing.
    std::sort(rows.begin(), rows.end(), [](const TWizardRow &a, const TWizardRow &b) {
        return a.Address.section('.', 3).toInt() < b.Address.section('.', 3).toInt();
    });
    // 1-20 is 20 addresses, of which 5, 10, 15 and 20 have names: four rows, and i == 2 is
    // 127.1.0.15.
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[size_t(i)].Address, QStringLiteral("127.1.0.%1").arg(5 * (i + 1)));
        EXPECT_EQ(rows[size_t(i)].Name, QStringLiteral("host%1.test.lan").arg(5 * (i + 1)));
        EXPECT_EQ(rows[size_t(i)].Checked, i != 2) << "127.1.0.15 is on the map already";
    }
    EXPECT_EQ(DiscoveryUnit::DnsSuffix(rows), QStringLiteral("test.lan"));

    TWizardResult result;
    DiscoveryUnit::MakeResult(rows, true, DiscoveryUnit::DnsSuffix(rows), false, result);
    result.GroupID = kProbed;
    const QString before = map->SaveToText();
    EXPECT_EQ(DiscoveryUnit::AddDevices(*map, result, {800, 600}), 3);
    ASSERT_EQ(map->Devices.Count(), 4);
    const TDevice *five = nullptr;
    for (const TDevice *d : map->Devices) {
        EXPECT_NE(d->Group, nullptr);
        if (d->Address == QLatin1String("127.1.0.5"))
            five = d;
    }
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->Name, QStringLiteral("host5"));
    EXPECT_TRUE(five->Selected);
    // The additions are one step of the history.
    EXPECT_TRUE(UndoRedoUnit::CanUndo());
    // One Undo removes all three additions and restores the saved text exactly.
    UndoRedoUnit::Undo();
    EXPECT_EQ(map->Devices.Count(), 1);
    EXPECT_EQ(map->SaveToText(), before);
    UndoRedoUnit::Redo();
    EXPECT_EQ(map->Devices.Count(), 4);
}

// Back, Cancel and closing the wizard raise its generation: the running
// inquiry stops and nothing it still has arrives.
TEST_F(DiscoveryLive, ANewGenerationEndsTheInquiry)
{
    TAddressRange big;
    // 127.1.0-255.0-255 is 256*256 = 65536 addresses, a run that is still going when the
    // generation changes.
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("127.1.0-255.0-255"), big));
    TDiscovery discovery;
    TRecord record(discovery);
    ASSERT_TRUE(discovery.Start(big, {}));
    // Raising the generation alone ends the inquiry; Stop is never called.
    ++DiscoveryUnit::WizardGeneration;
    ASSERT_TRUE(WaitFor([&] { return !discovery.Running(); }, 5000));
    Settle(300);
    EXPECT_EQ(record.Finished, 0);
    EXPECT_TRUE(record.Found.empty());
    EXPECT_EQ(record.Reports, 0) << "nothing of the ended inquiry arrives";
}

TEST_F(DiscoveryLive, StopThenRestartGivesNoLateResults)
{
    TAddressRange big, small, unreachable;
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("127.1.0-255.0-255"), big));
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("127.1.0.1-10"), small));
    ASSERT_TRUE(DiscoveryUnit::ParseRange(QStringLiteral("192.0.2.1-3"), unreachable));
    TDiscovery discovery;
    TRecord record(discovery);
    TDiscovery::TOptions options;
    ASSERT_TRUE(discovery.Start(big, options));
    // The big inquiry runs briefly so that Stop cuts into work already under way.
    QThread::msleep(100);
    discovery.Stop();
    EXPECT_FALSE(discovery.Running());
    Settle(300);
    EXPECT_EQ(record.Reports, 0) << "nothing of the stopped inquiry arrives";
    EXPECT_TRUE(record.Found.empty());

    // The same object starts again. Finished reaching 1 shows that the stopped run never reported
    // finishing.
    ASSERT_TRUE(discovery.Start(small, options));
    ASSERT_TRUE(WaitFor([&] { return record.Finished == 1; }, 20000));
    Settle(300);
    EXPECT_EQ(record.Total, 10);
    EXPECT_EQ(record.Done, 10);
    ASSERT_EQ(record.Found.size(), 2u);
    for (const TFoundHost &h : record.Found)
        EXPECT_TRUE(h.Address == "127.1.0.5" || h.Address == "127.1.0.10") << qPrintable(h.Address);

    // Addresses without a name are asked and not found.
    record.Found.clear();
    ASSERT_TRUE(discovery.Start(unreachable, options));
    ASSERT_TRUE(WaitFor([&] { return record.Finished == 2; }, 20000));
    EXPECT_EQ(record.Done, 3);
    EXPECT_TRUE(record.Found.empty());
}

} // namespace
