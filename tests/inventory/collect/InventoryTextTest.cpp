/*
 * Tests the round trip between an inventory in memory and its settings-style text. SaveToText
 * writes a TInventory as CR LF lines. ParseInventoryText reads bytes or a string back into a
 * TParseResult, which holds either an inventory or an error code with its text. SaveToSentText and
 * IsWholeText add a mark and an end line, and decide whether a received text is complete. The rule
 * checked again and again is that any text the reader accepts renders, reads and renders again to
 * the same bytes, and that an inventory is returned exactly when Error is None. fillSample and
 * fillFull build the inventories that the golden fixture files must match.
 */
#include "DeviceClassUnit.h"
#include "InventoryRecordUnit.h"
#include "InventoryTextUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace InventoryTextUnit;

namespace {

// Looks up a device class by its key; the class pointers it returns are what the tests compare
// against DeviceClasses entries.
TDeviceClass *cls(const char *key)
{
    TDeviceClass *c = DeviceClassUnit::FindDeviceClass(QLatin1String(key));
    // EXPECT_NE does not stop the test, so an unknown key is reported with its name and nullptr is
    // still returned to the caller.
    EXPECT_NE(c, nullptr) << key;
    return c;
}

void addDevice(TInventory &inv, const char *classKey, const QString &name)
{
    // The result is dereferenced without a check, so passing true must yield an entry. Devices are
    // appended in call order within their class.
    inv.GetDevicesOfClass(cls(classKey), true)->Devices << name;
}

QByteArray render(const TInventory &inv)
{
    QString text;
    // SaveToText fills a QString; converting it to UTF-8 lets it be compared byte for byte with
    // fixture files and with crlf() literals.
    inv.SaveToText(text);
    return text.toUtf8();
}

QByteArray golden(const char *name)
{
    const QByteArray bytes = testutil::readBytes(testutil::fixture(QStringLiteral("inventory/collect/") + QLatin1String(name)));
    // An empty read marks a missing or unreadable fixture by name; no rendered inventory is empty,
    // because the six General lines are always written.
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

QByteArray crlf(const char *lines)
{
    QByteArray b(lines);
    // Turns each LF into CR LF, so "a\nb" becomes "a\r\nb". A text that already holds CR LF would
    // gain a second CR, so callers pass LF-only text or bare CRs.
    b.replace("\n", "\r\n");
    return b;
}

// The lines of a text given with "\n" ends, as a receiver gets them.
TParseResult parse(const char *lines)
{
    return ParseInventoryText(crlf(lines));
}

// Reading a render gives the same render again: the store rewrites every
// file it reads, and anything that moves would be a false history event.
void expectStable(const TInventory &inv, const std::string &what)
{
    // The ASSERT returns only from this helper, so the calling test goes on to its next row after
    // a failure.
    const QByteArray first = render(inv);
    const TParseResult again = ParseInventoryText(first);
    ASSERT_TRUE(again.Inventory) << what << ": " << again.ErrorText.toStdString();
    EXPECT_EQ(render(*again.Inventory), first) << what;
}

// The inventory behind sample-begin.txt. Its sent form is spelled out in
// TheSentTextIsThePlainTextMarkedAtBothEnds.
void fillSample(TInventory &inv)
{
    inv.UserName = QStringLiteral("Operator");
    inv.HostName = QStringLiteral("WS-17");
    inv.IPAddresses = QStringLiteral("192.168.0.17; 10.0.0.5");
    inv.MACAddresses = QStringLiteral("00-0c-29-3a-11-5e");
    inv.WindowsName = QStringLiteral("Windows XP Professional");
    inv.WindowsSP = QStringLiteral("SP2");
    addDevice(inv, "Processor", QStringLiteral("2x Intel Pentium 4 2400"));
    addDevice(inv, "Memory", QStringLiteral("512 Mb"));
    // Drive fields in order: letter, type, free bytes, size in bytes, compressed flag, file
    // system, volume serial. Zero sizes are left out of the text.
    inv.Drives.push_back({QLatin1Char('D'), DriveCDROM, 0, 0, false, {}, 0});
}

// The inventory behind full.txt. It uses every block the writer knows, plus values such as
// duplicate names and an embedded '=', which the reader must keep.
void fillFull(TInventory &inv)
{
    inv.UserName = QStringLiteral("Kim Bergström");
    inv.HostName = QStringLiteral("LAB-PC3");
    inv.IPAddresses = QStringLiteral("192.168.10.23; 10.8.0.2");
    inv.MACAddresses = QStringLiteral("00-1b-21-0a-33-4c  52-54-00-12-34-56");
    inv.WindowsName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    inv.WindowsSP = QStringLiteral("SP1");
    // Display and DiskDrive alternate here, but the text groups them by class: first both Display
    // devices, then both disks.
    addDevice(inv, "Display", QStringLiteral("Intel Corporation HD Graphics 530, 256Mb"));
    addDevice(inv, "DiskDrive", QStringLiteral("Samsung SSD 860 EVO 500GB (Serial: S3Z9NB0K123456A)"));
    addDevice(inv, "Display", QStringLiteral("NVIDIA Corporation GP107 [GeForce GTX 1050 Ti]"));
    addDevice(inv, "DiskDrive", QStringLiteral("WDC WD10EZEX-08WN4A0 (Serial: WD-WCC6Y3LKJ2KD)"));
    const QString ext4 = QStringLiteral("ext4");
    // The volume serial stays in memory only.
    inv.Drives.push_back({QLatin1Char('C'), DriveFixed, 412316860416ull, 1000204886016ull, true, ext4, 0x800001});
    // A Subst drive with the same sizes as C. FullTextReadsEveryField expects GetDiskTotal to be
    // 1000204886016 + 4294967296, that is C plus G, so this drive's size is not added.
    inv.Drives.push_back({QLatin1Char('D'), DriveSubst, 412316860416ull, 1000204886016ull, false, ext4, 0x800001});
    inv.Drives.push_back({QLatin1Char('E'), DriveCDROM, 0, 0, false, {}, 0});
    inv.Drives.push_back({QLatin1Char('F'), DriveRemovable, 0, 0, false, QStringLiteral("vfat"), 0});
    inv.Drives.push_back({QLatin1Char('G'), DriveRam, 4294963200ull, 4294967296ull, false, {}, 0});
    inv.Drives.push_back({QLatin1Char('H'), DriveNetwork, 0, 0, false, {}, 0});
    inv.Software.push_back({QStringLiteral("bash"), QStringLiteral("5.2.15-2+b2"),
                            QStringLiteral("Matthias Klose"),
                            QStringLiteral("http://tiswww.case.edu/php/chet/bash/bashtop.html")});
    // A program with only a name. The writer omits the empty keys, as the developer-only row in
    // RenderOmitsWhatIsNotThere shows.
    inv.Software.push_back({QStringLiteral("mc"), {}, {}, {}});
    inv.Software.push_back({QStringLiteral("Acme Viewer"), {}, {}, QStringLiteral("acme-viewer.desktop")});
    // Names and values are parallel lists. "Room" appears twice and must stay twice, "Kim=Berg"
    // must survive being split at the first '=', and "Note" has an empty value that is still read
    // back as a fifth item.
    inv.AdditionalNames = {QStringLiteral("Room"), QStringLiteral("Owner"), QStringLiteral("Phones"),
                           QStringLiteral("Room"), QStringLiteral("Note")};
    inv.AdditionalValues = {QStringLiteral("214"), QStringLiteral("Kim=Berg"),
                            QStringLiteral("2231; 2232"), QStringLiteral("215"), QString()};
    inv.HasDisplaySettings = true;
    inv.Width = 1920;
    inv.Height = 1080;
    inv.BitsPerPixel = 32;
    inv.Frequency = 60;
    inv.HasProcessor = true;
    // With all three Show flags set, GetProcessorText gives "4x <name> 3192 (Serial: ...)", as
    // checked in FullTextReadsEveryField.
    inv.ShowName = inv.ShowSpeed = inv.ShowSerial = true;
    inv.Name = QStringLiteral("Intel(R) Core(TM) i5-6500 CPU @ 3.20GHz");
    inv.Serial = QStringLiteral("0005-06E3-0000-0000-0000-0000");
    inv.Speed = 3192;
    inv.Count = 4;
}

// Returns the devices of one class, or an empty list when the inventory has no entry for it.
QStringList devicesOf(const TInventory &inv, const char *classKey)
{
    // GetDevicesOfClass is not const, hence the const_cast. With false it may return null, which
    // is read as "no devices".
    const TDevicesOfDeviceClass *d =
        const_cast<TInventory &>(inv).GetDevicesOfClass(cls(classKey), false);
    return d ? d->Devices : QStringList();
}

} // namespace

// ------------------------------------------------------------ golden texts

TEST(InventoryTextTest, GoldenTextsRenderByteForByte)
{
    // The empty inventory gets only a host name, because the reader rejects a text without one and
    // the fixture must also read back.
    TInventory sample, full, empty;
    fillSample(sample);
    fillFull(full);
    empty.HostName = QStringLiteral("WS-EMPTY");
    // Byte-for-byte comparison: any change to the writer's key order, spacing or line ends breaks
    // these fixtures.
    EXPECT_EQ(render(sample), golden("sample-begin.txt"));
    EXPECT_EQ(render(full), golden("full.txt"));
    EXPECT_EQ(render(empty), golden("empty.txt"));
}

TEST(InventoryTextTest, GoldenTextsReadBackToTheSameText)
{
    for (const char *name : {"sample-begin.txt", "full.txt", "empty.txt"}) {
        const QByteArray text = golden(name);
        const TParseResult r = ParseInventoryText(text);
        ASSERT_TRUE(r.Inventory) << name << ": " << r.ErrorText.toStdString();
        EXPECT_EQ(r.Error, TParseError::None);
        EXPECT_TRUE(r.ErrorText.isEmpty());
        // Fixtures must already be in the writer's exact form, so reading and rendering reproduces
        // them unchanged.
        EXPECT_EQ(render(*r.Inventory), text) << name;
    }
}

TEST(InventoryTextTest, FullTextReadsEveryField)
{
    const TParseResult r = ParseInventoryText(golden("full.txt"));
    ASSERT_TRUE(r.Inventory);
    const TInventory &inv = *r.Inventory;
    EXPECT_EQ(inv.UserName, QStringLiteral("Kim Bergström"));
    EXPECT_EQ(inv.HostName, QStringLiteral("LAB-PC3"));
    EXPECT_EQ(inv.MACAddresses, QStringLiteral("00-1b-21-0a-33-4c  52-54-00-12-34-56"));
    EXPECT_EQ(inv.WindowsSP, QStringLiteral("SP1"));

    // Four devices were added but only two class entries exist, because devices of a class share
    // one entry in order of first appearance.
    ASSERT_EQ(inv.DeviceClasses.size(), 2u);
    EXPECT_EQ(inv.DeviceClasses[0]->DeviceClass, cls("Display"));
    EXPECT_EQ(devicesOf(inv, "DiskDrive"),
              (QStringList{QStringLiteral("Samsung SSD 860 EVO 500GB (Serial: S3Z9NB0K123456A)"),
                           QStringLiteral("WDC WD10EZEX-08WN4A0 (Serial: WD-WCC6Y3LKJ2KD)")}));

    // All six drives read back, including those with zero sizes and no file system.
    ASSERT_EQ(inv.Drives.size(), 6u);
    const TDriveRecord &c = inv.Drives[0];
    EXPECT_EQ(c.Letter, QLatin1Char('C'));
    EXPECT_EQ(c.DriveType, DriveFixed);
    EXPECT_EQ(c.Size, 1000204886016ull);
    EXPECT_EQ(c.Free, 412316860416ull);
    EXPECT_TRUE(c.Compressed);
    EXPECT_EQ(c.FileSystem, QStringLiteral("ext4"));
    // The serial 0x800001 was set in fillFull but is not in the text, so the read value is 0.
    EXPECT_EQ(c.VolumeSerial, 0u);
    EXPECT_EQ(inv.Drives[1].DriveType, DriveSubst);
    EXPECT_FALSE(inv.Drives[1].Compressed);
    // Adds the sizes of C and G only, matching the note on the Subst drive in fillFull.
    EXPECT_EQ(inv.GetDiskTotal(), 1000204886016ull + 4294967296ull);

    ASSERT_EQ(inv.Software.size(), 3u);
    EXPECT_EQ(inv.Software[0].Developer, QStringLiteral("Matthias Klose"));
    EXPECT_EQ(inv.Software[2].Version, QString());
    EXPECT_EQ(inv.Software[2].HomePage, QStringLiteral("acme-viewer.desktop"));

    EXPECT_EQ(inv.AdditionalNames.size(), 5);
    EXPECT_EQ(inv.AdditionalNames[3], QStringLiteral("Room"));
    EXPECT_EQ(inv.AdditionalValues[1], QStringLiteral("Kim=Berg"));
    EXPECT_EQ(inv.AdditionalValues[2], QStringLiteral("2231; 2232"));

    EXPECT_TRUE(inv.HasDisplaySettings);
    EXPECT_EQ(inv.Height, 1080);
    EXPECT_TRUE(inv.HasProcessor);
    EXPECT_TRUE(inv.ShowName && inv.ShowSpeed && inv.ShowSerial);
    // ShowName, ShowSpeed and ShowSerial come from the text, so each part of this string proves
    // one field was read.
    EXPECT_EQ(inv.GetProcessorText(),
              QStringLiteral("4x Intel(R) Core(TM) i5-6500 CPU @ 3.20GHz 3192 (Serial: 0005-06E3-0000-0000-0000-0000)"));
}

// ----------------------------------------------------------------- writer

TEST(InventoryTextTest, RenderOmitsWhatIsNotThere)
{
    struct Row {
        const char *what;
        std::function<void(TInventory &)> fill;
        // Expected text after [General] for each row; crlf() turns its LFs into CR LF before
        // comparing.
        const char *tail; // what follows the six General lines
    };
    // Each row isolates one case where the writer leaves a key or a whole section out.
    const Row rows[] = {
        {"nothing collected", [](TInventory &) {}, ""},
        {"drive without sizes",
         [](TInventory &i) { i.Drives.push_back({QLatin1Char('A'), DriveRemovable, 0, 0, false, {}, 0}); },
         "[Drive0]\n Drive=A\n Type=Removable\n"},
        {"only free space measured",
         [](TInventory &i) { i.Drives.push_back({QLatin1Char('C'), DriveFixed, 7, 0, false, {}, 0}); },
         "[Drive0]\n Drive=C\n Type=Fixed\n Free=7\n"},
        {"largest sizes",
         [](TInventory &i) {
             // The largest 64-bit value is written in full decimal, 20 digits, with no sign or
             // truncation.
             i.Drives.push_back({QLatin1Char('C'), DriveFixed, ~0ull, ~0ull, false, {}, 0});
         },
         "[Drive0]\n Drive=C\n Type=Fixed\n Size=18446744073709551615\n Free=18446744073709551615\n"},
        {"unknown drive type",
         [](TInventory &i) { i.Drives.push_back({QLatin1Char('Q'), 7, 0, 0, false, {}, 0}); },
         "[Drive0]\n Drive=Q\n Type=Unknown\n"},
        {"software with a developer only",
         [](TInventory &i) { i.Software.push_back({QStringLiteral("x"), {}, QStringLiteral("d"), {}}); },
         "[SW0]\n Name=x\n Developer=d\n"},
        {"empty additional lists",
         [](TInventory &i) { i.AdditionalValues << QStringLiteral("orphan"); }, ""},
        {"processor without serial",
         [](TInventory &i) {
             i.HasProcessor = i.ShowName = i.ShowSpeed = true;
             i.Name = QStringLiteral("P");
             // The serial is set but ShowSerial is false, so no Serial line appears; ShowName and
             // ShowSpeed decide Name and Speed the same way.
             i.Serial = QStringLiteral("hidden");
             i.Speed = 1733;
             i.Count = 1;
         },
         "[Processor]\n Name=P\n Speed=1733\n Count=1\n"},
        {"processor with only a count",
         [](TInventory &i) {
             // Count is written whenever HasProcessor is set, even with every Show flag false.
             i.HasProcessor = true;
             i.Count = 2;
         },
         "[Processor]\n Count=2\n"},
        {"display and processor order",
         [](TInventory &i) {
             i.HasProcessor = i.HasDisplaySettings = true;
             // The display block writes all four numbers, zeros included, and keeps a negative
             // width; it comes before [Processor].
             i.Width = -1;
         },
         "[DisplaySettings]\n Width=-1\n Height=0\n BitsPerPixel=0\n Frequency=0\n"
         "[Processor]\n Count=0\n"},
    };
    for (const Row &r : rows) {
        TInventory inv;
        r.fill(inv);
        // The six General keys are always written, empty or not, in this order.
        const QByteArray expected =
            crlf("[General]\n UserName=\n HostName=\n IPAddresses=\n MACAddresses=\n WindowsName=\n"
                 " WindowsSP=\n")
            + crlf(r.tail);
        EXPECT_EQ(render(inv), expected) << r.what;
    }
}

TEST(InventoryTextTest, HardwareCounterRunsAcrossClasses)
{
    TInventory inv;
    inv.HostName = QStringLiteral("h");
    addDevice(inv, "Keyboard", QStringLiteral("k1"));
    addDevice(inv, "Mouse", QStringLiteral("m1"));
    addDevice(inv, "Keyboard", QStringLiteral("k2"));
    addDevice(inv, "Mouse", QStringLiteral("m2"));
    const QByteArray text = render(inv);
    const qsizetype hw = text.indexOf("[HW0]");
    // Hardware sections are numbered from 0 across all classes, grouped by class in order of first
    // use: Keyboard k1, k2 take HW0 and HW1, Mouse m1, m2 take HW2 and HW3.
    EXPECT_EQ(text.mid(hw), crlf("[HW0]\n Class=Keyboard\n Name=k1\n[HW1]\n Class=Keyboard\n Name=k2\n"
                                 "[HW2]\n Class=Mouse\n Name=m1\n[HW3]\n Class=Mouse\n Name=m2\n"));
}

TEST(InventoryTextTest, ControlCharactersCannotForgeLines)
{
    // A value holding CR LF and a section header, meant to start new lines if written raw.
    const QString forged = QStringLiteral("X\r\n[General]\r\n HostName=evil");
    TInventory inv;
    inv.HostName = QStringLiteral("WS-1");
    inv.UserName = QStringLiteral("a\nb\tc");
    addDevice(inv, "HIDClass", forged);
    inv.Software.push_back({forged, QString(QChar(u'\0')) + QStringLiteral("1.0"), {}, {}});
    inv.AdditionalNames << QStringLiteral("Room\r\n[General]");
    inv.AdditionalValues << QStringLiteral("1\x1f");
    // A line feed used as the drive letter is replaced too.
    inv.Drives.push_back({QChar(u'\n'), DriveFixed, 0, 0, false, {}, 0});

    const QByteArray text = render(inv);
    // Together these counts require every LF to be preceded by CR and no CR to stand alone, so no
    // value added a line break.
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    EXPECT_EQ(text.count('\r'), text.count('\n'));
    // Only the writer's own [General] line may stand alone; the forged one must stay inside a
    // value.
    EXPECT_EQ(text.split('\n').count("[General]\r"), 1);
    EXPECT_TRUE(text.contains(" Name=X??[General]?? HostName=evil\r\n"));
    EXPECT_TRUE(text.contains(" UserName=a?b?c\r\n"));
    // The leading NUL of the version becomes '?'.
    EXPECT_TRUE(text.contains(" Version=?1.0\r\n"));
    // Control characters in additional names are replaced as well, and the key stays on one line
    // with its value.
    EXPECT_TRUE(text.contains(" Room??[General]=1?\r\n"));
    EXPECT_TRUE(text.contains(" Drive=?\r\n"));

    const TParseResult r = ParseInventoryText(text);
    ASSERT_TRUE(r.Inventory);
    // The forged HostName did not replace the real one, since only the first General key is read.
    EXPECT_EQ(r.Inventory->HostName, QStringLiteral("WS-1"));
    EXPECT_EQ(devicesOf(*r.Inventory, "HIDClass"), QStringList{QStringLiteral("X??[General]?? HostName=evil")});
    // The replaced characters are written and read back unchanged.
    EXPECT_EQ(render(*r.Inventory), text);
}

// ----------------------------------------------------------------- reader

TEST(InventoryTextTest, ReaderFollowsTheSettingsFormat)
{
    // Each row is one text and the host and user it must yield. A null host means the reader must
    // reject the text for lacking a host name.
    struct Row {
        const char *what;
        const char *text; // "\n" becomes CR LF
        const char *host; // nullptr: no inventory
        const char *user;
    };
    // What these rows show: section and key names ignore case; the line is trimmed, then split at
    // its first '='; the key is trimmed but the value keeps blanks after '='; the first key and
    // first section win; a header indented with a blank is a sub-section whose keys don't count,
    // while a tab-indented one is a section; an empty or blank host name counts as missing; and a
    // lone CR ends a line.
    const Row rows[] = {
        {"names ignore case", "[general]\n hostname=A\n USERNAME=u\n", "A", "u"},
        {"no indentation needed", "[General]\nHostName=A\n", "A", ""},
        {"blanks around the key", "[General]\n   HostName   = A \n", " A", ""},
        {"split at the first =", "[General]\n HostName=a=b\n", "a=b", ""},
        {"first key counts", "[General]\n HostName=A\n HostName=B\n", "A", ""},
        {"first section counts", "[General]\n UserName=u\n[GENERAL]\n HostName=B\n", nullptr, ""},
        {"first section counts, later one ignored", "[General]\n HostName=A\n[General]\n HostName=B\n UserName=u\n", "A", ""},
        {"section anywhere", "[Other]\n HostName=X\n[ General ]\n HostName=A\n", "A", ""},
        {"sub-section hides its keys", "[General]\n [Sub]\n HostName=A\n", nullptr, ""},
        {"keys before a sub-section count", "[General]\n HostName=A\n [Sub]\n UserName=u\n", "A", ""},
        {"tab-indented header is a section", "[Other]\n\t[General]\n HostName=A\n", "A", ""},
        {"empty header changes nothing", "[General]\n[]\n[ ]\n HostName=A\n", "A", ""},
        {"indented header before any section", " [General]\n HostName=A\n", nullptr, ""},
        {"key before any section", "HostName=A\n[General]\n", nullptr, ""},
        {"empty key skipped", "[General]\n =A\n HostName=B\n", "B", ""},
        {"line without =", "[General]\n HostName\n HostName=B\n", "B", ""},
        {"empty host name", "[General]\n HostName=\n UserName=u\n", nullptr, ""},
        {"host name of blanks", "[General]\n HostName=   \n", nullptr, ""},
        {"no General", "[HW0]\n Class=Net\n Name=n\n", nullptr, ""},
        {"empty text", "", nullptr, ""},
        {"CR alone ends lines", "[General]\r HostName=A\r UserName=u", "A", "u"},
        {"last line without end", "[General]\n HostName=A", "A", ""},
    };
    for (const Row &r : rows) {
        const TParseResult p = parse(r.text);
        // Every failure in this table is NoHostName with a message, never some other error code.
        if (!r.host) {
            EXPECT_FALSE(p.Inventory) << r.what;
            EXPECT_EQ(p.Error, TParseError::NoHostName) << r.what;
            EXPECT_FALSE(p.ErrorText.isEmpty()) << r.what;
            continue;
        }
        ASSERT_TRUE(p.Inventory) << r.what;
        EXPECT_EQ(p.Inventory->HostName, QLatin1String(r.host)) << r.what;
        EXPECT_EQ(p.Inventory->UserName, QLatin1String(r.user)) << r.what;
        // Whatever the reader accepted must also render stably.
        expectStable(*p.Inventory, r.what);
    }
}

TEST(InventoryTextTest, ReaderStopsAtNul)
{
    // The NUL falls in the middle of the host value, so only "A" is read and the UserName line
    // after it is never seen.
    QByteArray text = crlf("[General]\n HostName=A");
    text += '\0';
    text += crlf("B\n UserName=u\n");
    const TParseResult r = ParseInventoryText(text);
    ASSERT_TRUE(r.Inventory);
    EXPECT_EQ(r.Inventory->HostName, QStringLiteral("A"));
    EXPECT_EQ(r.Inventory->UserName, QString());

    // The length 25 is given explicitly, because the constructor from a C string would stop at the
    // leading NUL. Nothing before that NUL means no host name.
    EXPECT_EQ(ParseInventoryText(QByteArray("\0[General]\r\n HostName=A\r\n", 25)).Error,
              TParseError::NoHostName);

    // What follows the NUL does not decide how the text is decoded.
    QByteArray utf8 = "[General]\r\n HostName=Bergstr\xC3\xB6m\r\n";
    utf8 += '\0';
    // A byte that is not valid UTF-8 sits after the NUL; since it is ignored, the text before it
    // is still decoded as UTF-8.
    utf8 += "\xFF";
    const TParseResult decoded = ParseInventoryText(utf8);
    ASSERT_TRUE(decoded.Inventory);
    EXPECT_EQ(decoded.Inventory->HostName, QStringLiteral("Bergström"));
}

TEST(InventoryTextTest, ReaderTakesUtf8ElseTheLegacyCodePage)
{
    struct Row {
        QByteArray host;
        QString expected;
    };
    // Either the whole text is valid UTF-8 and decoded as such, or all of it is taken as
    // windows-1252. The third row shows a valid two-byte sequence decoded byte by byte, because
    // one other byte in the text is invalid.
    const Row rows[] = {
        {"Bergstr\xC3\xB6m", QStringLiteral("Bergström")},
        // Not UTF-8: the whole text is windows-1252.
        {"Bergstr\xF6m", QStringLiteral("Bergström")},
        {"caf\xC3\xA9 \xE9", QStringLiteral("cafÃ© é")},
        // Overlong form, encoded surrogate, lone continuation, cut sequence.
        {"a\xC0\xAF", QStringLiteral("aÀ¯")},
        {"a\xED\xA0\x80", QString::fromUtf16(u"a\u00ED\u00A0\u20AC")},
        {"a\x80", QStringLiteral("a€")},
        {"a\xE2\x82", QStringLiteral("aâ‚")},
    };
    for (const Row &r : rows) {
        const TParseResult p = ParseInventoryText("[General]\r\n HostName=" + r.host + "\r\n");
        // Hex is used in the failure messages, because the raw bytes may not print.
        ASSERT_TRUE(p.Inventory) << r.host.toHex().toStdString();
        EXPECT_EQ(p.Inventory->HostName, r.expected) << r.host.toHex().toStdString();
        expectStable(*p.Inventory, r.host.toHex().toStdString());
    }
}

TEST(InventoryTextTest, ReaderHardware)
{
    // HW0's class key is given in lower case, HW1 names no known class, HW2 has an empty name, HW3
    // has no class, and HW5 appears twice. HW6 is missing, so HW06 and HW7 after the gap are not
    // reached.
    const TParseResult r = parse("[General]\n HostName=h\n"
                                 "[HW0]\n Class=hid\n Name=Keyboard HID\n"
                                 "[HW1]\n Class=NoSuchClass\n Name=lost\n"
                                 "[HW2]\n Class=Net\n Name=\n"
                                 "[HW3]\n Name=no class\n"
                                 "[hw4]\n class=net\n name=eth0\n"
                                 "[HW5]\n Class=HIDClass\n Name=Mouse HID\n Name=second name\n"
                                 "[HW5]\n Class=Net\n Name=duplicate section\n"
                                 "[HW06]\n Class=Net\n Name=not HW6\n"
                                 "[HW7]\n Class=Net\n Name=after the gap\n");
    ASSERT_TRUE(r.Inventory);
    const TInventory &inv = *r.Inventory;
    // Only the HIDClass and Net entries survive; the unknown, nameless and classless sections are
    // dropped without stopping the scan.
    ASSERT_EQ(inv.DeviceClasses.size(), 2u);
    EXPECT_EQ(inv.DeviceClasses[0]->DeviceClass, cls("HIDClass"));
    // "hid" matched HIDClass. For HW5 the first Name wins, and the second [HW5] section is
    // ignored.
    EXPECT_EQ(devicesOf(inv, "HIDClass"), (QStringList{QStringLiteral("Keyboard HID"), QStringLiteral("Mouse HID")}));
    // Neither "not HW6" nor "after the gap" is here, so reading ends at the first missing number
    // and "06" is not read as 6.
    EXPECT_EQ(devicesOf(inv, "Net"), QStringList{QStringLiteral("eth0")});
    // Written back under the class key, grouped by class.
    const QByteArray text = render(inv);
    // Renumbered from HW0 and written under each class's own key rather than the spelling found in
    // the text.
    EXPECT_TRUE(text.contains(crlf("[HW0]\n Class=HIDClass\n Name=Keyboard HID\n[HW1]\n Class=HIDClass\n"
                                   " Name=Mouse HID\n[HW2]\n Class=Net\n Name=eth0\n")));
    // Three devices give HW0 to HW2, so no HW3 is written.
    EXPECT_FALSE(text.contains("HW3"));
    expectStable(inv, "hardware");
}

TEST(InventoryTextTest, ReaderDrives)
{
    // Drive0's letter has two characters, Drive1's is empty, Drive2's type is spelled "cd rom",
    // Drive3's type is Unknown, and Drive7 has no letter; all are dropped. Drive9 is missing, so
    // Drive10 is never read.
    const TParseResult r = parse("[General]\n HostName=h\n"
                                 "[Drive0]\n Drive=CD\n Type=Fixed\n"
                                 "[Drive1]\n Drive=\n Type=Fixed\n"
                                 "[Drive2]\n Drive=E\n Type=cd rom\n"
                                 "[Drive3]\n Drive=F\n Type=Unknown\n"
                                 "[Drive4]\n Drive=G\n Type=Fixed\n Size=$10\n Free=-5\n Compressed=yes\n"
                                 "[Drive5]\n Drive=H\n Type=Fixed\n Size=18446744073709551615\n"
                                 " Free=18446744073709551616\n Compressed=0\n"
                                 "[Drive6]\n Drive=I\n Type=Ram\n Size=16\n Free= +7\n Compressed=1\n"
                                 "[Drive7]\n Type=Fixed\n"
                                 "[Drive8]\n Drive=K\n Type=Subst\n FileSystem=btrfs\n"
                                 "[Drive10]\n Drive=L\n Type=Fixed\n");
    ASSERT_TRUE(r.Inventory);
    const auto &d = r.Inventory->Drives;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].Letter, QLatin1Char('G'));
    // "$10" and "-5" are not accepted as sizes and read as 0; "yes" is not a true compressed flag.
    EXPECT_EQ(d[0].Size, 0u);
    EXPECT_EQ(d[0].Free, 0u);
    EXPECT_FALSE(d[0].Compressed);
    // The 64-bit maximum is read exactly, but one above it overflows and reads as 0, as does "0"
    // for the flag.
    EXPECT_EQ(d[1].Size, 18446744073709551615ull);
    EXPECT_EQ(d[1].Free, 0u);
    EXPECT_FALSE(d[1].Compressed);
    EXPECT_EQ(d[2].DriveType, DriveRam);
    EXPECT_EQ(d[2].Size, 16u);
    // A leading blank and a plus sign are accepted: " +7" gives 7, and "1" sets the compressed
    // flag.
    EXPECT_EQ(d[2].Free, 7u);
    EXPECT_TRUE(d[2].Compressed);
    EXPECT_EQ(d[3].DriveType, DriveSubst);
    EXPECT_EQ(d[3].FileSystem, QStringLiteral("btrfs"));
    expectStable(*r.Inventory, "drives");
}

TEST(InventoryTextTest, ReaderSoftwareAdditionalDisplayProcessor)
{
    // SW0 has no Name and SW2 an empty one, so both are dropped. The indented [Sub] hides
    // Hidden=1, and the second [Additional] is ignored.
    const TParseResult r = parse("[General]\n HostName=h\n"
                                 "[SW0]\n Version=1\n"
                                 "[SW1]\n Name=vim\n homepage=https://www.vim.org/\n"
                                 "[SW2]\n Name=\n Version=2\n"
                                 "[SW3]\n Name=mc\n Version=4.8\n"
                                 "[Additional]\n Room = 214\n Owner:=Kim\n Room=215\n [Sub]\n Hidden=1\n"
                                 "[Additional]\n Later=1\n"
                                 "[DisplaySettings]\n Width=wide\n Height=$400\n BitsPerPixel=-1\n"
                                 " Frequency=99999999999\n"
                                 "[Processor]\n Name=\n Serial=S1\n Speed=0\n Count=2\n");
    ASSERT_TRUE(r.Inventory);
    const TInventory &inv = *r.Inventory;
    // The two dropped programs leave vim and mc in text order.
    ASSERT_EQ(inv.Software.size(), 2u);
    EXPECT_EQ(inv.Software[0].Name, QStringLiteral("vim"));
    EXPECT_EQ(inv.Software[0].HomePage, QStringLiteral("https://www.vim.org/"));
    EXPECT_EQ(inv.Software[1].Version, QStringLiteral("4.8"));
    // The key is trimmed, so "Room " becomes "Room"; "Owner:" keeps its colon; the second Room is
    // a separate item.
    EXPECT_EQ(inv.AdditionalNames,
              (QStringList{QStringLiteral("Room"), QStringLiteral("Owner:"), QStringLiteral("Room")}));
    // The value keeps the blank after '=', so " 214" differs from the 215 written without one.
    EXPECT_EQ(inv.AdditionalValues,
              (QStringList{QStringLiteral(" 214"), QStringLiteral("Kim"), QStringLiteral("215")}));
    EXPECT_TRUE(inv.HasDisplaySettings);
    EXPECT_EQ(inv.Width, 0);
    // Display numbers accept a '$' hex prefix, so $400 gives 1024; "wide" gives 0, while -1 is
    // kept.
    EXPECT_EQ(inv.Height, 1024);
    EXPECT_EQ(inv.BitsPerPixel, -1);
    // 99999999999 does not fit the field and reads as 0.
    EXPECT_EQ(inv.Frequency, 0);
    EXPECT_TRUE(inv.HasProcessor);
    // Each Show flag follows whether its value is present and non-zero: the empty Name and Speed=0
    // leave theirs false, and Serial=S1 sets ShowSerial.
    EXPECT_FALSE(inv.ShowName);
    EXPECT_TRUE(inv.ShowSerial);
    EXPECT_FALSE(inv.ShowSpeed);
    EXPECT_EQ(inv.Count, 2);
    // With only the count and the serial shown, the text is "2x (Serial: S1)".
    EXPECT_EQ(inv.GetProcessorText(), QStringLiteral("2x (Serial: S1)"));
    expectStable(inv, "software and blocks");

    // Without the sections, both Has flags stay false.
    const TParseResult bare = parse("[General]\n HostName=h\n");
    ASSERT_TRUE(bare.Inventory);
    EXPECT_FALSE(bare.Inventory->HasDisplaySettings);
    EXPECT_FALSE(bare.Inventory->HasProcessor);
}

// ------------------------------------------------------------ hostile text

TEST(InventoryTextTest, EveryCutOfAFullTextReadsOrFailsCleanly)
{
    // A sender that stops half-way: each prefix is either no inventory or
    // a stable one.
    const QByteArray full = golden("full.txt");
    // The end of a prefix that includes the first character of the host value. If "LAB-PC3" starts
    // at offset k, then left(k) ends at "HostName=" and has an empty host, while left(k + 1) reads
    // host "L".
    const qsizetype hostLineEnd = full.indexOf("LAB-PC3") + 1;
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const TParseResult r = ParseInventoryText(full.left(n));
        // Every shorter prefix has no host name, whichever other keys it holds.
        if (n < hostLineEnd) {
            EXPECT_EQ(r.Error, TParseError::NoHostName) << n;
            continue;
        }
        // Every longer prefix, even one cut inside a key or a section header, must read and render
        // stably.
        ASSERT_TRUE(r.Inventory) << n;
        expectStable(*r.Inventory, "cut at " + std::to_string(n));
    }
}

TEST(InventoryTextTest, HostileTexts)
{
    const QByteArray head = crlf("[General]\n HostName=h\n");
    // About four million empty lines and no host.
    QByteArray manyLines(4 * 1024 * 1024, '\n');
    // An 8 MiB value with no line end. A None result means the size limit lies above this text's
    // length.
    QByteArray oneLongLine = head + " UserName=" + QByteArray(8 * 1024 * 1024, 'x');
    QByteArray manyDuplicates = head;
    // LF-only headers after a CR LF head: line ends may be mixed. Repeats of one section must not
    // slow or break the reader.
    for (int i = 0; i < 300000; ++i)
        manyDuplicates += "[HW0]\n";
    QByteArray manyKeys = "[General]\n";
    for (int i = 0; i < 300000; ++i)
        manyKeys += " UserName=u\n";
    manyKeys += " HostName=h\n";
    // Every control character but the line ends around and inside a
    // software section; the last one, code 31, is never trimmed, so its
    // header line is no header and the list ends before it.
    QByteArray controls = head;
    int softwareSections = 0;
    // Codes 1 to 31, skipping CR and LF, give 29 sections, SW0 to SW28. Each puts one control
    // character after its header, before its key, and around and inside its value.
    for (int c = 1; c < 32; ++c) {
        if (c == '\r' || c == '\n')
            continue;
        const char ch = char(c);
        controls += QByteArray("[SW") + QByteArray::number(softwareSections++) + "]" + ch + "\n" + ch
                    + "Name=" + ch + "n" + ch + "m" + ch + "\n";
    }

    struct Row {
        const char *what;
        QByteArray text;
        TParseError error;
    };
    // Each row gives the error it must end with; only text without a host fails here.
    const Row rows[] = {
        {"only line ends", manyLines, TParseError::NoHostName},
        {"one long line", oneLongLine, TParseError::None},
        {"one section header repeated", manyDuplicates, TParseError::None},
        {"one key repeated", manyKeys, TParseError::None},
        {"control characters everywhere", controls, TParseError::None},
        {"huge numbers", head + crlf("[Processor]\n Count=99999999999999999999\n Speed=-2147483649\n"
                                     "[DisplaySettings]\n Width=$FFFFFFFFF\n"),
         TParseError::None},
        {"huge section numbers",
         head + crlf("[HW2147483647]\n Class=Net\n Name=a\n[HW99999999999999999999]\n Class=Net\n Name=b\n"),
         TParseError::None},
        {"brackets only", head + crlf("[\n]\n[[\n]]\n[=]\n=\n[HW0\nHW0]\n"), TParseError::None},
        {"binary bytes", head + QByteArray("\xff\xfe\x00\x01", 4), TParseError::None},
    };
    for (const Row &r : rows) {
        const TParseResult p = ParseInventoryText(r.text);
        EXPECT_EQ(p.Error, r.error) << r.what;
        // Holds for every row: an inventory exactly when Error is None.
        EXPECT_EQ(p.Inventory != nullptr, r.error == TParseError::None) << r.what;
        if (p.Inventory)
            expectStable(*p.Inventory, r.what);
    }

    const TParseResult controlled = ParseInventoryText(controls);
    ASSERT_TRUE(controlled.Inventory);
    // 29 sections were written but 28 read, because the unit-separator character left the last
    // header unrecognised.
    EXPECT_EQ(int(controlled.Inventory->Software.size()), softwareSections - 1);
    // Values keep inner control characters until they are written.
    EXPECT_EQ(controlled.Inventory->Software[0].Name, QStringLiteral("\x01n\x01m"));
}

TEST(InventoryTextTest, SizeAndCountLimits)
{
    const QByteArray head = crlf("[General]\n HostName=h\n");

    QByteArray atLimit = head;
    // Pads with blanks to exactly MaxTextSize bytes; trailing blanks are read as empty lines.
    atLimit += QByteArray(MaxTextSize - atLimit.size(), ' ');
    EXPECT_EQ(ParseInventoryText(atLimit).Error, TParseError::None);
    atLimit += ' ';
    const TParseResult tooLong = ParseInventoryText(atLimit);
    EXPECT_EQ(tooLong.Error, TParseError::TooLong);
    EXPECT_FALSE(tooLong.Inventory);
    EXPECT_FALSE(tooLong.ErrorText.isEmpty());
    // The string overload is limited in characters. A text of blanks alone gives TooLong, not
    // NoHostName, so the size is checked before the content.
    EXPECT_EQ(ParseInventoryText(QString(MaxTextSize + 1, QLatin1Char(' '))).Error, TParseError::TooLong);

    // Builds a text with count numbered sections; reserve avoids regrowing the buffer many times
    // for large counts.
    auto sections = [&](const char *prefix, const char *body, int count) {
        QByteArray text = head;
        text.reserve(text.size() + qsizetype(count) * 40);
        for (int i = 0; i < count; ++i)
            text += QByteArray("[") + prefix + QByteArray::number(i) + "]\n" + body;
        return text;
    };
    struct Row {
        const char *prefix;
        const char *body;
        // Counts the items a row's sections produced, so each kind of list checks its own limit.
        size_t (*items)(const TInventory &);
    };
    const Row rows[] = {
        {"HW", " Class=Net\n Name=n\n",
         [](const TInventory &i) { return size_t(i.DeviceClasses.at(0)->Devices.size()); }},
        {"Drive", " Drive=C\n Type=Fixed\n", [](const TInventory &i) { return i.Drives.size(); }},
        {"SW", " Name=p\n", [](const TInventory &i) { return i.Software.size(); }},
    };
    for (const Row &r : rows) {
        // Exactly MaxItems sections read in full; one more rejects the whole text, not just the
        // extra item.
        const TParseResult full = ParseInventoryText(sections(r.prefix, r.body, MaxItems));
        ASSERT_TRUE(full.Inventory) << r.prefix;
        EXPECT_EQ(r.items(*full.Inventory), size_t(MaxItems)) << r.prefix;
        const TParseResult over = ParseInventoryText(sections(r.prefix, r.body, MaxItems + 1));
        EXPECT_EQ(over.Error, TParseError::TooManyItems) << r.prefix;
        EXPECT_FALSE(over.Inventory) << r.prefix;
        EXPECT_FALSE(over.ErrorText.isEmpty()) << r.prefix;
    }

    // Additional lines count against the same MaxItems, even when the key repeats.
    QByteArray additional = head + "[Additional]\n";
    for (int i = 0; i < MaxItems; ++i)
        additional += "k=v\n";
    EXPECT_EQ(ParseInventoryText(additional).Error, TParseError::None);
    additional += "k=v\n";
    EXPECT_EQ(ParseInventoryText(additional).Error, TParseError::TooManyItems);
}

// Sections numbered too high to be reached are never read, but each number
// still counts once towards the limit.
TEST(InventoryTextTest, UnreachableSectionNumbersCountTowardsTheLimit)
{
    // MaxItems - 1 reachable sections, then two headers with one unreachable number in two letter
    // cases. They count once, which makes exactly MaxItems, still accepted.
    QByteArray text = crlf("[General]\n HostName=h\n");
    text.reserve(text.size() + qsizetype(MaxItems) * 32);
    for (int i = 0; i < MaxItems - 1; ++i)
        text += "[HW" + QByteArray::number(i) + "]\n Class=Net\n Name=n\n";
    text += "[HW999999999]\n Class=Net\n Name=far\n[hw999999999]\n Class=Net\n Name=again\n";
    const TParseResult full = ParseInventoryText(text);
    ASSERT_TRUE(full.Inventory);
    ASSERT_EQ(full.Inventory->DeviceClasses.size(), 1u);
    EXPECT_EQ(full.Inventory->DeviceClasses[0]->Devices.size(), size_t(MaxItems - 1));
    // HW999999999 lies beyond the first gap, so its device is never read.
    EXPECT_FALSE(full.Inventory->DeviceClasses[0]->Devices.contains(QStringLiteral("far")));

    // One more distinct number, also unreachable, makes MaxItems + 1 and is rejected.
    text += "[HW" + QByteArray::number(MaxItems) + "]\n Class=Net\n Name=one too many\n";
    EXPECT_EQ(ParseInventoryText(text).Error, TParseError::TooManyItems);
}

TEST(InventoryTextTest, MutatedTextsReadOrFailCleanly)
{
    // A fixed sample of what the fuzz target explores: bytes of the full text
    // flipped, inserted, dropped and repeated.
    const QByteArray full = golden("full.txt");
    // Bytes chosen to hit headers, separators, line ends, control characters, NUL and invalid
    // UTF-8. The literal is split so the hex escape ends before "09", and sizeof - 1 leaves out
    // only the closing NUL.
    const char alphabet[] = "[]= \r\n\t\x01\x1f\x00\x80\xc3\xff" "09HWSDriveGeneralHostName";
    // A fixed seed makes the same 2000 mutated texts on every run, so a failing round number can
    // be reproduced.
    std::mt19937 rng(20240531);
    for (int round = 0; round < 2000; ++round) {
        QByteArray text = full;
        // Between 1 and 8 edits per round; the loop stops early if removals empty the text.
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const qsizetype at = qsizetype(rng() % size_t(text.size()));
            const char ch = alphabet[rng() % (sizeof alphabet - 1)];
            // Overwrite one byte, insert one, remove up to 16, or repeat up to 63 bytes in place.
            // Qt limits remove and mid to the text's end.
            switch (rng() % 4) {
            case 0: text[at] = ch; break;
            case 1: text.insert(at, ch); break;
            case 2: text.remove(at, 1 + qsizetype(rng() % 16)); break;
            default: text.insert(at, text.mid(at, qsizetype(rng() % 64))); break;
            }
        }
        const TParseResult r = ParseInventoryText(text);
        // Whatever the damage, the result is either a stable inventory or an error with no
        // inventory.
        EXPECT_EQ(r.Inventory != nullptr, r.Error == TParseError::None) << round;
        if (r.Inventory)
            expectStable(*r.Inventory, "round " + std::to_string(round));
    }
}

// A control character is written as "?" wherever it stands in a value, and
// nothing else is: the characters just above the controls and those far
// above ASCII stay.
TEST(InventoryTextTest, ControlCharactersWrittenAsQuestionMarksAnywhere)
{
    // Holds characters just above the controls, a no-break space, characters far above ASCII and
    // the last 16-bit code unit, none of which may be replaced.
    const QString plain = QStringLiteral("a\u00a0 \u8020\uffff!b~9xyz");
    for (qsizetype at = 0; at < plain.size(); ++at) {
        // Five control characters, each tried at every position of the string.
        for (const char16_t control : {u'\x01', u'\x1f', u'\t', u'\r', u'\n'}) {
            TInventory inv;
            inv.UserName = plain;
            inv.UserName[at] = QChar(control);
            QString expected = plain;
            // Only the replaced position differs; the writer keeps the string's length and
            // neighbours.
            expected[at] = QLatin1Char('?');
            const QString text = QString::fromUtf8(render(inv));
            EXPECT_TRUE(text.contains(QStringLiteral(" UserName=") + expected + QStringLiteral("\r\n")))
                << at << " " << int(control);
        }
    }
    TInventory inv;
    inv.UserName = plain;
    // With no control character, the value is written unchanged.
    EXPECT_TRUE(QString::fromUtf8(render(inv)).contains(QStringLiteral(" UserName=") + plain + QStringLiteral("\r\n")));
}

// ------------------------------------------------------------ whole texts

// The text as this program sends it: the plain text with the mark first in
// [General] and the end line last. Read, it is the same inventory.
TEST(InventoryTextTest, TheSentTextIsThePlainTextMarkedAtBothEnds)
{
    TInventory sample;
    fillSample(sample);
    QString sent;
    // The sent text puts TextVersion=2 first in [General] and ends with a bare [End] line;
    // everything else matches SaveToText.
    sample.SaveToSentText(sent);
    EXPECT_EQ(sent.toUtf8(), crlf("[General]\n TextVersion=2\n UserName=Operator\n HostName=WS-17\n"
                                  " IPAddresses=192.168.0.17; 10.0.0.5\n MACAddresses=00-0c-29-3a-11-5e\n"
                                  " WindowsName=Windows XP Professional\n WindowsSP=SP2\n"
                                  "[HW0]\n Class=Processor\n Name=2x Intel Pentium 4 2400\n"
                                  "[HW1]\n Class=Memory\n Name=512 Mb\n"
                                  "[Drive0]\n Drive=D\n Type=CD ROM\n"
                                  "[End]\n"));
    TInventory full;
    fillFull(full);
    // sent is reused, so this passes only if SaveToSentText replaces its contents; reading
    // appended text would stop at the sample's [General].
    full.SaveToSentText(sent);
    const TParseResult r = ParseInventoryText(sent.toUtf8());
    ASSERT_TRUE(r.Inventory) << r.ErrorText.toStdString();
    // The reader ignores both the mark and [End], so the sent text reads to the same inventory as
    // the plain one.
    EXPECT_EQ(render(*r.Inventory), render(full));
}

// A sent text cut at any point is not whole, wherever the cut falls; the
// text as sent is.
TEST(InventoryTextTest, ASentTextCutAnywhereIsNotWhole)
{
    TInventory full;
    fillFull(full);
    QString sent;
    full.SaveToSentText(sent);
    // Every proper prefix, including the empty one and those cut inside the [End] line, must be
    // judged incomplete.
    for (qsizetype n = 0; n < sent.size(); ++n)
        EXPECT_FALSE(IsWholeText(QStringView(sent).first(n))) << "cut at " << n << " of " << sent.size();
    EXPECT_TRUE(IsWholeText(sent));
    // Anything after a NUL is not looked at, as with the reader.
    EXPECT_TRUE(IsWholeText(sent + QChar(0) + QStringLiteral("tail")));
}

// The cuts an older sender's text cannot be told by (the sender writes no
// mark) still pass as they did; the same cuts of a sent text do not.
TEST(InventoryTextTest, OlderSendersTextsAreJudgedAsBefore)
{
    TInventory full;
    fillFull(full);
    QString plain;
    QString sent;
    full.SaveToText(plain);
    full.SaveToSentText(sent);
    // Each row cuts both texts right after the first occurrence of CutAfter. PlainWhole is the
    // verdict expected for the unmarked text.
    const struct {
        const char *What;
        QString CutAfter;  // the text up to the end of the first of these
        bool PlainWhole;
    } rows[] = {
        {"after a program's name", QStringLiteral("[SW1]\r\n Name=mc\r\n"), true},
        {"after a drive's type", QStringLiteral(" Type=CD ROM\r\n"), true},
        {"after [General]", QStringLiteral(" WindowsSP=SP1\r\n"), true},
        {"after an additional value", QStringLiteral(" Room=214\r\n"), true},
        {"after the processor", QStringLiteral(" Count=4\r\n"), true},
        {"in a line", QStringLiteral("[SW1]\r\n Name=m"), false},
        {"after a section's header", QStringLiteral("[SW2]\r\n"), false},
        {"before a device's name", QStringLiteral("[HW1]\r\n Class=Display\r\n"), false},
        {"before the frequency", QStringLiteral(" BitsPerPixel=32\r\n"), false},
        {"in [General]", QStringLiteral(" HostName=LAB-PC3\r\n"), false},
    };
    // For plain text, a cut right after a complete item passes as whole. A cut inside a line,
    // after a bare header, before a device's name, before the last display number, or inside
    // [General] before WindowsSP does not.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.What);
        const qsizetype inPlain = plain.indexOf(r.CutAfter);
        const qsizetype inSent = sent.indexOf(r.CutAfter);
        ASSERT_GE(inPlain, 0);
        ASSERT_GE(inSent, 0);
        EXPECT_EQ(IsWholeText(plain.first(inPlain + r.CutAfter.size())), r.PlainWhole);
        // A marked text is whole only with its [End] line, so each of these cuts fails.
        EXPECT_FALSE(IsWholeText(sent.first(inSent + r.CutAfter.size())));
    }
    // The uncut plain text counts as whole without any mark.
    EXPECT_TRUE(IsWholeText(plain));
}

// The mark counts as the reader reads keys: in the first [General], by name
// in any letter case, with this version or a later one. The end line stands
// alone, not indented, ended by a line break.
TEST(InventoryTextTest, WhatMarksATextAndWhatEndsIt)
{
    // Each head is followed by a host and an empty WindowsSP, which makes an unmarked text whole
    // by itself.
    const struct {
        const char *Head;  // [General] and the lines before HostName
        bool Marked;
    } marks[] = {
        {"[General]\n TextVersion=2\n", true},
        {"[general]\n textversion=3\n", true},
        {"[General]\n UserName=x\n TextVersion=2\n", true},
        {"[General]\n TextVersion=1\n", false},
        {"[General]\n TextVersion=two\n", false},
        {"[General]\n TextVersion=\n", false},
        {"[Other]\n TextVersion=2\n[General]\n", false},
    };
    // The mark is TextVersion, read as a number of 2 or more, in the first [General], in any
    // letter case and anywhere before HostName. Version 1, a word, an empty value or the key in
    // another section is no mark.
    for (const auto &m : marks) {
        SCOPED_TRACE(m.Head);
        const QByteArray text = crlf(m.Head) + crlf(" HostName=h\n WindowsSP=\n");
        EXPECT_EQ(IsWholeText(QString::fromUtf8(text)), !m.Marked);
        // With an [End] line, marked and unmarked texts alike count as whole.
        EXPECT_TRUE(IsWholeText(QString::fromUtf8(text + "[End]\r\n")));
    }
    // A marked text, so its verdict rests only on the tail added to it.
    const QByteArray marked = crlf("[General]\n TextVersion=2\n HostName=h\n WindowsSP=\n");
    const struct {
        const char *Tail;
        bool Whole;
    } ends[] = {
        {"[End]\r\n", true},
        {"[End]\n", true},
        {"[end]\r\n", true},
        {"[End]\r", false},
        {"[End]", false},
        {" [End]\r\n", false},
        {"[End] \r\n", false},
        {"[End]\r\n\r\n", false},
        {"[End]\r\n[SW0]\r\n Name=x\r\n", false},
        {"[Ende]\r\n", false},
        {"[Processor]\r\n Count=1\r\n", false},
    };
    // The end line must be the last one, with no indentation, no trailing blank and no following
    // empty line, in any letter case, ended by LF or CR LF. A lone CR is not enough, though the
    // reader takes it as a line end.
    for (const auto &e : ends) {
        SCOPED_TRACE(e.Tail);
        EXPECT_EQ(IsWholeText(QString::fromUtf8(marked + e.Tail)), e.Whole);
    }
}
