// The map file in both directions, against goldens written by hand, and
// "Status.dat" kept for maps that are not open.
#include "ClockUnit.h"
#include "ErrorsUnit.h"
#include "FtpPeer.h"
#include "GroupUnit.h"
#include "MapTestUtil.h"
#include "MapsUnit.h"
#include "StatusUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using testutil::fixture;
using testutil::readBytes;
using testutil::writeBytes;

namespace {

class MapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        SetClock(&clock);
        AppearanceUnit::DefaultAppearance() = TAppearance();
        LineUnit::NewLineDefaults() = TLineDefaults();
        GroupUnit::Groups().Clear();
        MapsUnit::Maps().FreeAndClear();
    }
    void TearDown() override
    {
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        SetClock(nullptr);
        SetProgramFolder(oldFolder);
    }
    QString put(const QString &rel, const QByteArray &bytes)
    {
        const QString path = home.filePath(rel);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }
    // Loads a fixture placed at rel in the program folder and saves it again.
    QByteArray roundTrip(const QString &name, const QString &rel)
    {
        put(rel, readBytes(fixture("map/" + name)));
        TMap map;
        map.Load(rel, true);
        EXPECT_TRUE(map.Save()) << map.LastError.toStdString();
        return readBytes(home.filePath(rel));
    }

    QTemporaryDir home;
    QString oldFolder;
    TFixedClock clock;
    maptest::TMeasurerScope measurer;
};

TEST_F(MapFileTest, NewMapSavesToGolden)
{
    ASSERT_TRUE(QDir(home.path()).mkpath("Maps"));
    TMap map;
    EXPECT_EQ(map.FileName, QStringLiteral("Maps\\Default.map"));
    ASSERT_TRUE(map.Save());
    EXPECT_EQ(readBytes(home.filePath("Maps/Default.map")), readBytes(fixture("map/new.map")));
}

TEST_F(MapFileTest, RichMapRoundTripsByteForByte)
{
    const qsizetype errorsBefore = ErrorList().size();
    const QByteArray golden = readBytes(fixture("map/rich.map"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(roundTrip("rich.map", "Maps/rich.map"), golden);
    // The password of another installation does not decipher here: it is
    // kept as it was, with one error for the map.
    EXPECT_EQ(ErrorList().size(), errorsBefore + 1);

    TMap map;
    map.Load(QStringLiteral("Maps/rich.map"), true);
    ASSERT_EQ(map.Devices.Count(), 3);
    const TDevice *bound = map.Devices.FindByID(12);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->BindedDevices, (std::vector<int>{3, 7}));
    EXPECT_EQ(map.Devices.FindByID(3)->Port, 8080);
    EXPECT_EQ(map.Devices.FindByID(3)->Addresses.Get(0)->X, -5);
    EXPECT_EQ(map.Lines.size(), 2u);
    EXPECT_EQ(map.Lines[0]->GetNode(1)->X, -5);
    EXPECT_EQ(map.Author, QStringLiteral("Jörg Müller"));
}

// Reload reads the map's own file again, not the name a new map starts with.
TEST_F(MapFileTest, ReloadReadsTheMapsOwnFileAgain)
{
    put("Maps/r.map", readBytes(fixture("map/rich.map")));
    TMap map;
    map.Load(QStringLiteral("Maps/r.map"), true);
    map.Devices.FindByID(7)->Name = QStringLiteral("changed in memory");
    map.Reload(true);
    EXPECT_EQ(map.FileName, QStringLiteral("Maps\\r.map"));
    ASSERT_EQ(map.Devices.Count(), 3);
    EXPECT_NE(map.Devices.FindByID(7)->Name, QStringLiteral("changed in memory"));
}

TEST_F(MapFileTest, BlanksEndingEditedTextsAreNotWritten)
{
    // Reading a map drops blanks at the end of a value, so the file never
    // holds them: the saved file is what loading it gives back.
    put("Maps/t.map", readBytes(fixture("map/rich.map")));
    TMap map;
    map.Load(QStringLiteral("Maps/t.map"), false);
    TDevice *sw = map.Devices.FindByID(7);
    ASSERT_NE(sw, nullptr);
    sw->Name = QStringLiteral("Switch %Address \t");
    sw->Hint = QStringLiteral("note  \r\nmore\t");
    ASSERT_GE(map.GrLabels.size(), 2u);
    ASSERT_EQ(map.GrLabels[1]->Text, QStringLiteral("Legend"));
    map.GrLabels[1]->Text = QStringLiteral("Legend ");
    ASSERT_TRUE(map.Save()) << map.LastError.toStdString();

    QByteArray expected = readBytes(fixture("map/rich.map"));
    const QByteArray before = " Address=switch.lan\r\n Hint=\r\n";
    ASSERT_EQ(expected.count(before), 1);
    expected.replace(before, " Address=switch.lan\r\n [Hint]\r\n  Count=2\r\n  Item0=note\r\n  Item1=more\r\n");
    const QByteArray saved = readBytes(home.filePath("Maps/t.map"));
    EXPECT_EQ(saved, expected);

    TMap again;
    again.Load(QStringLiteral("Maps/t.map"), false);
    EXPECT_EQ(again.Devices.FindByID(7)->Name, QStringLiteral("Switch %Address"));
    EXPECT_EQ(again.Devices.FindByID(7)->Hint, QStringLiteral("note\r\nmore"));
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(readBytes(home.filePath("Maps/t.map")), saved);
}

TEST_F(MapFileTest, EditedPasswordIsStoredAnew)
{
    put("Maps/p.map", readBytes(fixture("map/rich.map")));
    TMap map;
    map.Load(QStringLiteral("Maps/p.map"), false);
    TDevice *d = map.Devices.FindByID(3);
    d->SetPassword(QStringLiteral("sécret"));
    ASSERT_TRUE(map.Save());
    TMap again;
    again.Load(QStringLiteral("Maps/p.map"), false);
    EXPECT_EQ(again.Devices.FindByID(3)->Password(), QStringLiteral("sécret"));
    EXPECT_NE(again.Devices.FindByID(3)->StoredPassword(), d->Password());
    d->SetPassword(QString());
    EXPECT_TRUE(d->StoredPassword().isEmpty());
}

TEST_F(MapFileTest, NormalisesOddInput)
{
    const qsizetype errorsBefore = ErrorList().size();
    EXPECT_EQ(roundTrip("norm_in.map", "Maps/norm.map"), readBytes(fixture("map/norm_out.map")));
    // Only the colour that is no colour is reported.
    ASSERT_EQ(ErrorList().size(), errorsBefore + 1);
    EXPECT_TRUE(ErrorList().last().contains(QStringLiteral("nonsense")));
    TMap map;
    map.Load(QStringLiteral("Maps/norm.map"), false);
    EXPECT_TRUE(map.Devices.IDsChanged == false);
}

TEST_F(MapFileTest, UnreadableMapIsNeverOverwritten)
{
    // A folder where the file should be: it exists but cannot be read.
    ASSERT_TRUE(QDir(home.path()).mkpath("Maps/dir.map"));
    TMap map;
    map.Load(QStringLiteral("Maps/dir.map"), true);
    EXPECT_TRUE(map.Loaded);
    EXPECT_TRUE(map.LoadFailed);
    EXPECT_FALSE(map.Save());
    EXPECT_TRUE(QFileInfo(home.filePath("Maps/dir.map")).isDir());

    // A missing file: an empty map that a save creates.
    TMap missing;
    missing.Load(QStringLiteral("Maps/none.map"), false);
    EXPECT_FALSE(missing.LoadFailed);
    EXPECT_TRUE(missing.Save());
}

TEST_F(MapFileTest, GetMapFindsTheSameFileByAnyName)
{
    put("Maps/Net.map", readBytes(fixture("map/new.map")));
    bool isNew = false;
    TMap *a = MapsUnit::Maps().GetMap(QStringLiteral("Maps\\Net.map"), isNew, false);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(a->FileName, QStringLiteral("Maps\\Net.map"));
    TMap *b = MapsUnit::Maps().GetMap(home.filePath("Maps/Net.map"), isNew, false);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(a, b);
    EXPECT_EQ(MapsUnit::Maps().Find(a->SeqNo), a);
    TMap *other = MapsUnit::Maps().GetMap(QStringLiteral("Maps/Other.map"), isNew, false);
    EXPECT_TRUE(isNew);
    EXPECT_GT(other->SeqNo, a->SeqNo);
    EXPECT_EQ(MapsUnit::Maps().Find(other->SeqNo + 1000), nullptr);
}

// A map's name keeps its "Status.dat" section: cleaning the path must not
// leave an end that the settings reader trims.
TEST_F(MapFileTest, MapNamesHaveNothingTrimmableAtTheirEnds)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Maps\\a.map\x1b\\"), QStringLiteral("Maps\\a.map")},
        {QStringLiteral("Maps\\a.map \\"), QStringLiteral("Maps\\a.map")},
        {QStringLiteral("Maps\\a.map\\."), QStringLiteral("Maps\\a.map")},
        {QStringLiteral("Maps\\\x01a.map"), QStringLiteral("Maps\\\x01a.map")},
        {QStringLiteral("Maps\\Net.map"), QStringLiteral("Maps\\Net.map")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapsUnit::MapFileName(c.in), c.out) << qPrintable(c.in);
}

TEST_F(MapFileTest, StatusFileKeepsOtherMapsByteForByte)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    // The second input names a device the map no longer has.
    const Case cases[] = {{"status_rt.dat", "status_rt.dat"}, {"status_in.dat", "status_rt.dat"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        put("Status.dat", readBytes(fixture(QStringLiteral("map/") + c.input)));
        put("Maps/Net.map", readBytes(fixture("map/rich.map")));
        MapsUnit::Init(QStringLiteral("Maps/Net.map"));
        TMap *map = MapsUnit::CurrentMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->Devices.FindByID(3)->NotifyState, 1);
        EXPECT_TRUE(map->Devices.FindByID(12)->SuspendPing);
        EXPECT_FALSE(map->Devices.FindByID(7)->Alive);
        MapsUnit::Destroy();
        EXPECT_EQ(readBytes(home.filePath("Status.dat")), readBytes(fixture(QStringLiteral("map/") + c.expected)));
    }
}

TEST_F(MapFileTest, StatusFileForNewAndUnreadableMaps)
{
    put("Status.dat", QByteArray("[Maps\\dir.map]\r\n 1=1\r\n"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Maps/dir.map"));
    MapsUnit::Init(QStringLiteral("Maps/dir.map"));
    bool isNew = false;
    MapsUnit::Maps().GetMap(QStringLiteral("Maps/missing.map"), isNew, false);
    MapsUnit::Destroy();
    EXPECT_EQ(readBytes(home.filePath("Status.dat")), QByteArray("[Maps\\dir.map]\r\n 1=1\r\n[Maps\\missing.map]\r\n"));

    // A new file is private: map names in it may carry FTP passwords.
    QFile::remove(home.filePath("Status.dat"));
    MapsUnit::Init(QStringLiteral("Maps/missing.map"));
    MapsUnit::Destroy();
    EXPECT_EQ(QFile::permissions(home.filePath("Status.dat")) & 0x0077, 0);
}

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// Tokens "<prefix>0;<prefix>1;...".
QByteArray tokens(const QByteArray &prefix, int count)
{
    QByteArray out;
    out.reserve(qsizetype(count) * (prefix.size() + 7));
    for (int i = 0; i < count; ++i)
        out += (i ? ";" : "") + prefix + number(i);
    return out;
}

constexpr int kLines = 320000;   // a hint of 2.2 MB
constexpr int kItems = 100000;   // its items in reverse order
constexpr int kTokens = 200000;  // "Binded" and "Addresses" of 1.3 and 1.4 MB
constexpr int kDevices = 100000; // "Status.dat" in the reverse order

// Map files and "Status.dat" from outside that are long where the program's
// own are short: one device's hint of hundreds of thousands of lines, a
// "Binded" or "Addresses" of as many tokens, a "Status.dat" section in the
// reverse order of the map. Each loads whole and right; each is sized so
// that a reader spending a search of the whole list per item would not end
// within the suite's time limit (bench_readers reports the times).
TEST_F(MapFileTest, LongListsLoadWholeAndRight)
{
    const QByteArray device = "[Device0]\r\n Name=x\r\n ID=1\r\n";
    const QByteArray others = "[Device1]\r\n Name=y\r\n ID=2\r\n[Device2]\r\n Name=z\r\n ID=3\r\n";
    struct Case {
        const char *what;
        std::function<QByteArray()> map;
        std::function<QByteArray()> status; // none when empty
        std::function<void(const TMap &)> check;
    };
    const Case cases[] = {
        {"hint of lines that are no items",
         [&] {
             QByteArray text = device + " [Hint]\r\n  Count=" + number(kLines + 2) + "\r\n";
             for (int i = 0; i < kLines; ++i)
                 text += "  k=v\r\n";
             return text + "  Item1=second\r\n  Item0=first\r\n";
         },
         {},
         [](const TMap &map) {
             ASSERT_EQ(map.Devices.Count(), 1);
             EXPECT_EQ(map.Devices.Get(0)->Hint, QStringLiteral("first\r\nsecond"));
         }},
        {"hint items in reverse order",
         [&] {
             QByteArray text = device + " [Hint]\r\n  Count=" + number(kItems) + "\r\n";
             for (int i = kItems - 1; i >= 0; --i)
                 text += "  Item" + number(i) + "=line " + number(i) + "\r\n";
             return text;
         },
         {},
         [](const TMap &map) {
             ASSERT_EQ(map.Devices.Count(), 1);
             const QStringList lines = map.Devices.Get(0)->Hint.split(QStringLiteral("\r\n"));
             ASSERT_EQ(lines.size(), kItems);
             EXPECT_EQ(lines.front(), QStringLiteral("line 0"));
             EXPECT_EQ(lines[kItems / 2], QStringLiteral("line %1").arg(kItems / 2));
             EXPECT_EQ(lines.back(), QStringLiteral("line %1").arg(kItems - 1));
         }},
        {"Binded of many IDs",
         [&] { return device + " Binded=x;2;02;+3;" + tokens("1", kTokens) + ";3;2\r\n" + others; },
         {},
         [](const TMap &map) {
             ASSERT_EQ(map.Devices.Count(), 3);
             // Only the devices there, each once, never itself.
             EXPECT_EQ(map.Devices.FindByID(1)->BindedDevices, (std::vector<int>{2, 3}));
         }},
        {"Addresses of many tokens",
         [&] { return device + " Address=h\r\n Addresses=" + tokens("a", kTokens) + ";A7;a8; \r\n" + others; },
         {},
         [](const TMap &map) {
             const TAddresses &addresses = map.Devices.FindByID(1)->Addresses;
             ASSERT_EQ(addresses.Count(), kTokens);
             EXPECT_EQ(addresses.Get(7)->Address, QStringLiteral("a7"));
             EXPECT_EQ(addresses.Get(kTokens - 1)->Address, QStringLiteral("a%1").arg(kTokens - 1));
         }},
        {"Status.dat in the reverse order of the map",
         [&] {
             QByteArray text;
             for (int i = 0; i < kDevices; ++i)
                 text += "[Device" + number(i) + "]\r\n ID=" + number(i) + "\r\n";
             return text;
         },
         [&] {
             QByteArray text = "[Maps\\Long.map]\r\n";
             for (int i = kDevices - 1; i >= 0; --i)
                 text += " " + number(i) + (i % 3 == 0 ? "=1\r\n" : i % 3 == 1 ? "=-0\r\n" : "=0\r\n");
             return text;
         },
         [](const TMap &map) {
             ASSERT_EQ(map.Devices.Count(), kDevices);
             int wrong = 0;
             for (int i = 0; i < kDevices; ++i) {
                 const TDevice *d = map.Devices.Get(i);
                 if (d->ID != i || d->NotifyState != 1 || d->Alive != (i % 3 == 0) || d->SuspendPing != (i % 3 == 1))
                     ++wrong;
             }
             EXPECT_EQ(wrong, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutil::writeBytes(home.filePath("Maps/Long.map"), c.map()));
        QFile::remove(home.filePath("Status.dat"));
        if (c.status) {
            ASSERT_TRUE(testutil::writeBytes(home.filePath("Status.dat"), c.status()));
        }
        ASSERT_TRUE(MapsUnit::LoadStatus(QStringLiteral("Status.dat")));
        TMap map;
        map.Load(QStringLiteral("Maps/Long.map"), true);
        ASSERT_FALSE(map.LoadFailed);
        c.check(map);
    }
    MapsUnit::SSaveStatus(); // frees the states loaded
}

// Whatever "Addresses" a map holds, the file a load of it saves is the file
// it gives back: what the reader drops at the end of a line (control
// characters) never stays in an address.
TEST_F(MapFileTest, OddAddressesSettleInOneSave)
{
    struct Case {
        QByteArray addresses;
        QByteArray saved; // the "Addresses" line of the first save, empty for none
    };
    const Case cases[] = {
        {"\x01;", ""},
        {"\x01", ""},
        {";\t;\x1e ;", ""},
        {"\t;a", " Addresses=a\r\n"},
        {"a;b\x01", " Addresses=a; b\r\n"},
        {"a\x02;B;\x03" "b", " Addresses=a; B\r\n"},
        {"\x7f;", " Addresses=\x7f\r\n"},
        {"\x1f;a", " Addresses=\x1f; a\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addresses.toHex().toStdString());
        put("Maps/odd.map", "[Device0]\r\n Name=x\r\n ID=1\r\n Address=h\r\n Addresses=" + c.addresses + "\r\n");
        QByteArray saves[2];
        for (QByteArray &saved : saves) {
            TMap map;
            map.Load(QStringLiteral("Maps/odd.map"), true);
            ASSERT_TRUE(map.Save()) << map.LastError.toStdString();
            saved = readBytes(home.filePath("Maps/odd.map"));
        }
        EXPECT_EQ(saves[1], saves[0]);
        const qsizetype at = saves[0].indexOf(" Addresses=");
        EXPECT_EQ(at < 0 ? QByteArray() : saves[0].mid(at, saves[0].indexOf('\n', at) + 1 - at), c.saved);
    }
}

// A section renamed for its map (another separator) can belong elsewhere in
// the order; saving, at shutdown too, still writes every section once.
TEST_F(MapFileTest, StatusSectionRenamedOutOfOrderSaves)
{
    const QByteArray before = "[Maps/a.map]\r\n 1=1\r\n[Maps0.map]\r\n 2=0\r\n";
    const QByteArray after = "[Maps0.map]\r\n 2=0\r\n[Maps\\a.map]\r\n 1=-1\r\n";
    put("Status.dat", before);
    {
        TLastStatus status(home.filePath("Status.dat"));
        ASSERT_TRUE(status.Load());
        status.BeginMapSection(QStringLiteral("Maps\\a.map"));
        status.Add(1, 3);
        ASSERT_TRUE(status.Save());
        EXPECT_EQ(readBytes(home.filePath("Status.dat")), after);
        ASSERT_TRUE(status.OpenMapSection(QStringLiteral("Maps0.map")));
        EXPECT_EQ(status.Get(2, 0), 2);
    }

    put("Status.dat", before);
    put("Maps/a.map", "[Device0]\r\n ID=1\r\n");
    MapsUnit::Init(QStringLiteral("Maps/a.map"));
    ASSERT_NE(MapsUnit::CurrentMap(), nullptr);
    EXPECT_TRUE(MapsUnit::CurrentMap()->Devices.Get(0)->Alive);
    MapsUnit::CurrentMap()->Devices.Get(0)->SuspendPing = true;
    MapsUnit::Destroy();
    EXPECT_EQ(readBytes(home.filePath("Status.dat")), after);
}

// Two open maps whose names differ only in letter case are two files: each
// keeps its own section, and saving one never takes over the other's. A
// section written in another case by an older version still serves a map
// that is alone with it.
TEST_F(MapFileTest, StatusSectionsOfMapsDifferingInCaseStaySeparate)
{
    put("Status.dat", "[Maps/Net.map]\r\n 1=-0\r\n");
    put("Maps/Net.map", "[Device0]\r\n ID=1\r\n");
    put("Maps/net.map", "[Device0]\r\n ID=1\r\n");
    MapsUnit::Init(QStringLiteral("Maps/Net.map"));
    ASSERT_NE(MapsUnit::CurrentMap(), nullptr);
    EXPECT_TRUE(MapsUnit::CurrentMap()->Devices.Get(0)->SuspendPing);
    bool isNew = false;
    TMap *lower = MapsUnit::Maps().GetMap(QStringLiteral("Maps/net.map"), isNew, false);
    ASSERT_TRUE(isNew);
    // Not the other map's states.
    EXPECT_FALSE(lower->Devices.Get(0)->SuspendPing);
    EXPECT_EQ(lower->Devices.Get(0)->NotifyState, 0);
    lower->Devices.Get(0)->Alive = true;
    MapsUnit::Destroy();
    const QByteArray saved = readBytes(home.filePath("Status.dat"));
    const QByteArray upper = "[Maps\\Net.map]\r\n 1=-0\r\n", lower2 = "[Maps\\net.map]\r\n 1=1\r\n";
    EXPECT_TRUE(saved.contains(upper) && saved.contains(lower2) && saved.size() == upper.size() + lower2.size())
        << saved.constData();

    put("Status.dat", "[MAPS/NET.MAP]\r\n 1=-1\r\n");
    MapsUnit::Init(QStringLiteral("Maps/net.map"));
    ASSERT_NE(MapsUnit::CurrentMap(), nullptr);
    EXPECT_TRUE(MapsUnit::CurrentMap()->Devices.Get(0)->SuspendPing);
    MapsUnit::Destroy();
    EXPECT_EQ(readBytes(home.filePath("Status.dat")), "[Maps\\net.map]\r\n 1=-1\r\n");
}

// The section of an "ftp://" map is named with its password enciphered; one
// named in the clear by an older version is found and renamed when written.
TEST_F(MapFileTest, StatusSectionsOfFtpMapsHoldNoPassword)
{
    const QString name = QStringLiteral("ftp://maps:Pw-4711@127.0.0.1:2121/Net.map");
    const QByteArray foreign = "[ftp://other:{enc}01AB@127.0.0.1/Old.map]\r\n 4=1\r\n";
    put("Status.dat", "[FTP://maps:Pw-4711@127.0.0.1:2121/Net.map]\r\n 1=1\r\n 2=-0\r\n" + foreign);
    {
        TLastStatus status(home.filePath("Status.dat"));
        ASSERT_TRUE(status.Load());
        ASSERT_TRUE(status.OpenMapSection(name));
        EXPECT_EQ(status.Get(1, 0), 1);
        EXPECT_EQ(status.Get(2, 1), 4);
        status.BeginMapSection(name);
        status.Add(1, 2);
        ASSERT_TRUE(status.Save());
    }
    const QByteArray saved = readBytes(home.filePath("Status.dat"));
    EXPECT_FALSE(saved.contains("Pw-4711")) << saved.constData();
    EXPECT_TRUE(saved.contains("[ftp://maps:{enc}")) << saved.constData();
    EXPECT_TRUE(saved.contains("@127.0.0.1:2121/Net.map]\r\n 1=0\r\n")) << saved.constData();
    EXPECT_TRUE(saved.contains(foreign)) << saved.constData();

    TLastStatus again(home.filePath("Status.dat"));
    ASSERT_TRUE(again.Load());
    ASSERT_TRUE(again.OpenMapSection(name));
    EXPECT_EQ(again.Get(1, 0), 2);
    // Saving again changes nothing: the same password gives the same text.
    again.BeginMapSection(name);
    again.Add(1, 2);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(readBytes(home.filePath("Status.dat")), saved);
}

// Every open map measures its captions with its own name font and indent and
// moves its own lines, whichever map is current (or none).
TEST_F(MapFileTest, DevicesUseTheirOwnMap)
{
    // Bold characters 4 px wider, so that the name font shows in the boxes.
    const maptest::TMeasurerScope boldWider(4);
    // Device 0 at 100,50 without a type (20 x 20), caption "abcd", a line
    // starting on it.
    const QByteArray body = "[Device0]\r\n Name=abcd\r\n Left=100\r\n Top=50\r\n Group=-1\r\n ID=0\r\n"
                            "[Line0]\r\n Nodes=[110;60][300;60]\r\n";
    put("Maps/Bold.map", body); // the default appearance: bold, indent 1
    put("Maps/Plain.map", "[Appearance]\r\n Indent=10\r\n NameFont=DejaVu Sans,8,,0,clWhite,1\r\n" + body);
    bool isNew = false;
    TMap *bold = MapsUnit::Maps().GetMap(QStringLiteral("Maps/Bold.map"), isNew, false);
    TMap *plain = MapsUnit::Maps().GetMap(QStringLiteral("Maps/Plain.map"), isNew, false);
    ASSERT_EQ(bold->Devices.Count(), 1);
    ASSERT_EQ(plain->Devices.Count(), 1);
    TDevice *boldDevice = bold->Devices.Get(0);
    TDevice *plainDevice = plain->Devices.Get(0);

    struct Case {
        const char *what;
        TMap *current;
    };
    const Case cases[] = {{"bold current", bold}, {"plain current", plain}, {"none current", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapsUnit::SetCurrentMap(c.current);
        MapsUnit::UpdateMaps();
        // Caption centred under the body, Indent - 3 below it.
        EXPECT_EQ(boldDevice->CaptionWidth, 4 * 10);
        EXPECT_EQ(boldDevice->CaptionLeft, 110 - 20);
        EXPECT_EQ(boldDevice->CaptionTop, 70 + 1 - 3);
        EXPECT_EQ(plainDevice->CaptionWidth, 4 * 6);
        EXPECT_EQ(plainDevice->CaptionLeft, 110 - 12);
        EXPECT_EQ(plainDevice->CaptionTop, 70 + 10 - 3);
    }

    // Both maps have a device 0 with a line end on it: only the moved
    // device's own map follows.
    for (TMap *map : {bold, plain}) {
        ASSERT_EQ(map->Lines.size(), 1u);
        map->Lines[0]->Nodes[0]->DeviceID = 0;
    }
    MapsUnit::SetCurrentMap(bold);
    plainDevice->SetPosLinked(130, 70);
    EXPECT_EQ(plain->Lines[0]->Nodes[0]->X, 140);
    EXPECT_EQ(plain->Lines[0]->Nodes[0]->Y, 80);
    EXPECT_EQ(plain->Lines[0]->Nodes[1]->X, 300);
    EXPECT_EQ(bold->Lines[0]->Nodes[0]->X, 110);
    EXPECT_EQ(bold->Lines[0]->Nodes[0]->Y, 60);
    EXPECT_EQ(plainDevice->CaptionTop, 90 + 10 - 3);
    boldDevice->AlignLeft(90);
    EXPECT_EQ(bold->Lines[0]->Nodes[0]->X, 100);
    EXPECT_EQ(plain->Lines[0]->Nodes[0]->X, 140);

    // A device taken off its map belongs to none: it moves no lines.
    std::unique_ptr<TDevice> taken = plain->Devices.Remove(plainDevice);
    ASSERT_EQ(taken.get(), plainDevice);
    EXPECT_EQ(taken->Map(), nullptr);
    taken->SetPosLinked(0, 0);
    EXPECT_EQ(plain->Lines[0]->Nodes[0]->X, 140);
    EXPECT_EQ(taken->CaptionTop, 20 + 1 - 3); // the global default appearance
    EXPECT_EQ(plain->Devices.Add(std::move(taken))->Map(), plain);
}

} // namespace

namespace {

// A map saved to and read from an "ftp://" name on the real FTP peer.
TEST_F(MapFileTest, FtpMapSavesAndLoads)
{
    testutil::TFtpPeer peer(QStringLiteral("maps"), QStringLiteral("m:pw"));
    const int port = peer.Port();
    ASSERT_GT(port, 0) << "the FTP peer did not start or report its port";
    const QString name = QStringLiteral("ftp://maps:m:pw@127.0.0.1:%1/rich.map").arg(port);

    put("Maps/rich.map", readBytes(fixture("map/rich.map")));
    TMap local;
    local.Load(QStringLiteral("Maps/rich.map"), false);
    ASSERT_TRUE(local.SaveAs(name)) << local.LastError.toStdString();
    EXPECT_EQ(local.FileName, name);
    // Binary transfer: CR LF arrive unchanged.
    EXPECT_EQ(readBytes(QDir(peer.Root()).filePath("rich.map")), readBytes(fixture("map/rich.map")));

    TMap remote;
    remote.Load(name, true);
    EXPECT_FALSE(remote.LoadFailed);
    EXPECT_EQ(remote.Devices.Count(), 3);
    EXPECT_EQ(remote.FileKey, name);
}

} // namespace
