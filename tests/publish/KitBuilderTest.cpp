// The distribution kit built from a program folder of the test's own: the
// whole file against bytes put together here from the layout, the records
// an installer reads back, what is never packed (links, pipes, the key,
// owner-only files, the top-level "Inventory" unless chosen), the stops on
// a missing stub and on a name that cannot be a record name, and the kit
// written whole under its name.
#include "KitBuilder.h"
#include "KitReader.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using kittest::ReadKit;
using kittest::TRecord;

namespace {

// The length 7 is given explicitly, so the bytes after the embedded zero are part of the stub.
const QByteArray kStub("STUB\x00\x01\xff", 7);

// The fixture makes a temporary folder act as the program folder and fills it with packable files,
// excluded files, special files and links. The scripted UI host records every message for the
// tests to compare.
class KitBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Setting the umask fixes the modes that files are created with, and therefore the mode
        // 0755 expected of the written kit. TearDown restores the old umask.
        oldUmask = ::umask(022);
        oldFolder = ProgramFolder();
        SetProgramFolder(dir.path());
        SetUiHost(&ui);
        const struct {
            const char *name;
            QByteArray content;
        } files[] = {
            {"Uninstal.exe", kStub},
            {"quorvel", "#!program\n"},
            {"History.txt", "5.0.1 first\r\n"},
            {"quorvel-collect", "agent"},
            {"quorvel-msg", "messenger"},
            {"Quorvel.ini", "[Config]\r\n"},
            {"Notification.ini", "[Options]\r\n"},
            {"Top.txt", "not packed"},
            {"Images/On/x.gif", "GIF89a..."},
            {"Images/quorvel.KEY", "a copy of a key"},
            {"Inventory/pc.ini", "collected"},
            {"Maps/Default.map", "[MapInfo]\r\n"},
            {"Maps/b.map", "b"},
            {"Maps/Z\xc3\xa9.map", "z"},
            {"Maps/Inventory/keep.txt", "kept"},
            {"Maps/sub/c.map", ""},
        };
        for (const auto &f : files)
            ASSERT_TRUE(testutil::writeBytes(Path(QString::fromUtf8(f.name)), f.content)) << f.name;
        // The key, made readable by all by mistake, is still never packed.
        ASSERT_TRUE(testutil::writeBytes(Path(QStringLiteral("Quorvel.key")), "secret"));
        ::chmod(QFile::encodeName(Path(QStringLiteral("Quorvel.key"))).constData(), 0644);
        // A file that only its owner can read. Its content "mine" must never appear in a kit.
        ASSERT_TRUE(testutil::writeBytes(Path(QStringLiteral("Maps/private.txt")), "mine"));
        ::chmod(QFile::encodeName(Path(QStringLiteral("Maps/private.txt"))).constData(), 0600);
        // Another name of the key file.
        ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("Quorvel.key"))).constData(),
                         QFile::encodeName(Path(QStringLiteral("Maps/keycopy"))).constData()), 0);
        // A file link to Top.txt and a folder link out of the program folder. Links are not
        // followed, so neither their target's text nor /etc ends up in the kit.
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("Top.txt")), Path(QStringLiteral("Maps/link"))));
        ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), Path(QStringLiteral("Maps/dirlink"))));
        // A named pipe inside Maps. Packing must skip it rather than try to read it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path(QStringLiteral("Maps/pipe"))).constData(), 0644), 0);
    }
    void TearDown() override
    {
        SetUiHost(nullptr);
        SetProgramFolder(oldFolder);
        ::umask(oldUmask);
    }
    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // Each length is stored as four bytes, low byte first. For example, `Record("Maps\\b.map",
    // "b")` gives 0A 00 00 00 for the ten-byte name, then 01 00 00 00, then the name, then "b".
    static QByteArray Record(const QByteArray &name, const QByteArray &content)
    {
        QByteArray out;
        for (quint32 n : {quint32(name.size()), quint32(content.size())})
            for (int i = 0; i < 4; ++i)
                out += char((n >> (8 * i)) & 0xFF);
        return out + name + content;
    }
    // The kit the rules give for these records, summed here.
    static QByteArray Expected(const QList<QByteArray> &records)
    {
        // After the stub come a fixed header and a version that matches the first word of the
        // History.txt written in SetUp. The records follow.
        QByteArray kit = kStub + "TARNWELL SOFTWARE SETUP SIGNATURE" + QByteArray("\x00\x05", 2) + "5.0.1" + "0";
        for (const QByteArray &r : records)
            kit += r;
        // The sum covers every byte put together so far and is appended as four bytes, low byte
        // first.
        const quint32 sum = kittest::Sum(kit, kit.size());
        for (int i = 0; i < 4; ++i)
            kit += char((sum >> (8 * i)) & 0xFF);
        return kit;
    }
    // The program files are packed in this fixed order, ahead of the chosen settings and the
    // subfolders.
    static QList<QByteArray> Program()
    {
        return {Record("quorvel", "#!program\n"), Record("History.txt", "5.0.1 first\r\n"),
                Record("quorvel-collect", "agent"), Record("quorvel-msg", "messenger")};
    }
    // Record names use backslashes and are sorted by byte value, so uppercase comes before
    // lowercase: "Default.map", then "Inventory\\keep.txt", then "Zé.map", then "b.map", then
    // "sub\\c.map". Only the top-level Inventory folder depends on the choice; Maps\\Inventory is
    // always packed.
    static QList<QByteArray> Subfolders(bool inventory)
    {
        QList<QByteArray> out{Record("Images\\On\\x.gif", "GIF89a...")};
        if (inventory)
            out << Record("Inventory\\pc.ini", "collected");
        out << Record("Maps\\Default.map", "[MapInfo]\r\n") << Record("Maps\\Inventory\\keep.txt", "kept")
            << Record("Maps\\Z\xc3\xa9.map", "z") << Record("Maps\\b.map", "b") << Record("Maps\\sub\\c.map", "");
        return out;
    }

    QTemporaryDir dir;
    QString oldFolder;
    mode_t oldUmask = 022;
    TScriptedUiHost ui;
};

TEST_F(KitBuilderTest, KitsHoldTheProgramTheChosenFilesAndTheSubfolders)
{
    KitBuilder::TKitChoices none;
    none.General = false;
    KitBuilder::TKitChoices some;
    some.General = true;
    some.Notification = true;
    some.ToolBar = true; // chosen, yet there is no such file
    some.InventoryFolder = true;
    const struct {
        const char *name;
        const KitBuilder::TKitChoices *choices;
        QList<QByteArray> settings;
        bool inventory;
    } cases[] = {
        {"unattended", nullptr, {}, false},
        {"nothing chosen", &none, {}, false},
        {"settings and the inventory folder", &some,
         {Record("Quorvel.ini", "[Config]\r\n"), Record("Notification.ini", "[Options]\r\n")}, true},
    };
    // A null choice set means an unattended build. It must give the same kit as a build with
    // nothing chosen.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray kit;
        QString error;
        ASSERT_TRUE(KitBuilder::BuildKit(c.choices, kit, error)) << error.toStdString();
        const QByteArray expected = Expected(Program() + c.settings + Subfolders(c.inventory));
        const kittest::TKit read = ReadKit(kit, kStub.size());
        EXPECT_EQ(read.Problem, QString());
        EXPECT_EQ(read.Stub, kStub);
        // The name lists are compared before the bytes, so a wrong or missing record shows up by
        // its name.
        EXPECT_EQ(kittest::Names(read), kittest::Names(ReadKit(expected, kStub.size())));
        EXPECT_EQ(kit, expected);
        // The same folder gives the same kit.
        QByteArray again;
        // A second build from the unchanged folder must give identical bytes, including the sum.
        ASSERT_TRUE(KitBuilder::BuildKit(c.choices, again, error));
        EXPECT_EQ(again, kit);
    }
    // No secret of the installation went in, in any form.
    QByteArray kit;
    QString error;
    ASSERT_TRUE(KitBuilder::BuildKit(&some, kit, error));
    // The key's contents are checked alongside three other excluded texts: the owner-only file,
    // the copy of the key in Images and Top.txt reached through a link.
    EXPECT_FALSE(kit.contains("secret"));
    EXPECT_FALSE(kit.contains("mine"));
    EXPECT_FALSE(kit.contains("a copy of a key"));
    EXPECT_FALSE(kit.contains("not packed"));
}

TEST_F(KitBuilderTest, WrittenWholeUnderItsNameAndExecutable)
{
    const QString name = Path(QStringLiteral("out/kit.exe"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("out"))));
    ASSERT_TRUE(KitBuilder::WriteSetup(name, nullptr));
    const QByteArray expected = Expected(Program() + Subfolders(false));
    EXPECT_EQ(testutil::readBytes(name), expected);
    // Only the kit itself may be left in the output folder. A leftover temporary or hidden file
    // would show up in this listing.
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kit.exe")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(ui.Calls, QStringList{QStringLiteral("Info: \"") + name + QStringLiteral("\" successfully created!")});
}

TEST_F(KitBuilderTest, NothingIsWrittenWhenAPieceCannotBeRead)
{
    const struct {
        const char *name;
        std::function<void(const QString &folder)> spoil;
        const char *named;
    } cases[] = {
        {"no stub", [](const QString &f) { QFile::remove(f + QStringLiteral("/Uninstal.exe")); },
         "Uninstal.exe"},
        {"no history", [](const QString &f) { QFile::remove(f + QStringLiteral("/History.txt")); },
         "History.txt"},
        {"a name holding a backslash",
         [](const QString &f) { testutil::writeBytes(f + QStringLiteral("/Maps/a\\b.map"), "x"); },
         "Maps/a\\b.map"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown runs before the folder is removed, so the program folder and umask are
        // restored. Then the folder is made anew and filled by SetUp, so each case spoils a
        // complete layout.
        KitBuilderTest::TearDown();
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        ui.Calls.clear();
        SetUp();
        c.spoil(dir.path());
        const QString name = Path(QStringLiteral("kit.exe"));
        // A build that stops must leave no file under the kit's name.
        EXPECT_FALSE(KitBuilder::WriteSetup(name, nullptr));
        EXPECT_FALSE(QFile::exists(name));
        ASSERT_EQ(ui.Calls.size(), 1);
        // Exactly one error names the piece that could not be read. For the backslash case the
        // error names the offending file, because its name cannot become a record name.
        EXPECT_TRUE(ui.Calls[0].startsWith(QStringLiteral("Error: Unable to read file \r\n"))) << ui.Calls[0].toStdString();
        EXPECT_TRUE(ui.Calls[0].endsWith(QLatin1Char('/') + QString::fromUtf8(c.named))) << ui.Calls[0].toStdString();
    }
}

} // namespace
