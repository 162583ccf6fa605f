/*
 * Tests a registry kept in an ini file under XDG_CONFIG_HOME, and the autostart desktop entry. The
 * fixture points XDG_CONFIG_HOME at a temporary folder and puts the environment and program folder
 * back afterwards. Reads create no file and clear their outputs when they fail. Writes sort
 * sections without regard to case, end lines with CRLF, and refuse any name or value that would
 * add lines. Hand-written files with loose layout are read, and their sub-sections are kept when
 * the file is written again. Desktop Exec quoting and turning autostart on and off are checked
 * against exact text.
 */
#include "RegistryUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points XDG_CONFIG_HOME at a temporary folder for the test's lifetime.
class ConfigHome : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray savedEnv;
    bool hadEnv = false;
    QString savedFolder;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // qgetenv cannot tell an unset variable from an empty one, so whether it was set is kept
        // separately for TearDown.
        hadEnv = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        savedEnv = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        // AutoStartOnAndOff calls SetProgramFolder, so the folder is saved here and restored in
        // TearDown.
        savedFolder = ProgramFolder();
    }
    void TearDown() override
    {
        if (hadEnv)
            qputenv("XDG_CONFIG_HOME", savedEnv);
        else
            qunsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(savedFolder);
    }
    QString registryFile() const { return dir.path() + "/quorvel/registry.ini"; }
};

const QString HKCU = QStringLiteral("HKEY_CURRENT_USER");

} // namespace

TEST_F(ConfigHome, RegistryRoundTripAndFileForm)
{
    EXPECT_EQ(RegistryFileName(), registryFile());
    // The outputs start as "stale" and 7, to show that a failed read clears them to "" and 0.
    QString text = "stale";
    int n = 7;
    EXPECT_FALSE(RegReadString(HKCU, "Software\\B", "x", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(RegReadInteger(HKCU, "Software\\B", "x", n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(QFileInfo::exists(registryFile()));   // reading creates nothing

    ASSERT_TRUE(RegWriteString(HKCU, "Software\\B", "x", "1"));
    // The leading backslash of the key path is dropped, while the value keeps its leading blank
    // and its '='.
    ASSERT_TRUE(RegWriteString(HKCU, "\\Software\\a", "y", " two=2"));
    // Writing "X" replaces the value of "x" and keeps the spelling "x". Sections sort without
    // regard to case, so "a" comes before "B".
    ASSERT_TRUE(RegWriteString(HKCU, "Software\\B", "X", "42"));   // same value, other case
    EXPECT_EQ(testutil::readBytes(registryFile()),
              "[HKEY_CURRENT_USER\\Software\\a]\r\n"
              " y= two=2\r\n"
              "[HKEY_CURRENT_USER\\Software\\B]\r\n"
              " x=42\r\n");

    EXPECT_TRUE(RegReadString(HKCU, "software\\A", "Y", text));
    EXPECT_EQ(text, " two=2");
    EXPECT_TRUE(RegReadInteger(HKCU, "Software\\B", "x", n));
    EXPECT_EQ(n, 42);
    // A value that is not a number fails and sets n to 0.
    EXPECT_FALSE(RegReadInteger(HKCU, "Software\\a", "y", n));   // not a number
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(RegReadString("HKEY_LOCAL_MACHINE", "Software\\B", "x", text));

    EXPECT_TRUE(RegDeleteValue(HKCU, "Software\\B", "x"));
    EXPECT_FALSE(RegReadString(HKCU, "Software\\B", "x", text));
    // Deleting from a key path that does not exist still returns true.
    EXPECT_TRUE(RegDeleteValue(HKCU, "Software\\Missing", "x"));
    EXPECT_TRUE(RegReadString(HKCU, "Software\\a", "y", text));
}

TEST_F(ConfigHome, RegistryRefusesWhatWouldChangeOtherEntries)
{
    ASSERT_TRUE(RegWriteString(HKCU, "K", "a", "1"));
    const QByteArray before = testutil::readBytes(registryFile());
    // A line break in the value or the key path, an '=' in the name, or a blank name is each
    // refused, and the file keeps its bytes.
    EXPECT_FALSE(RegWriteString(HKCU, "K", "b", "x\r\n[HKEY_CURRENT_USER\\K]\r\n a=evil"));
    EXPECT_FALSE(RegWriteString(HKCU, "K\n[x]", "b", "1"));
    EXPECT_FALSE(RegWriteString(HKCU, "K", "a=b", "1"));
    EXPECT_FALSE(RegWriteString(HKCU, "K", "  ", "1"));
    EXPECT_EQ(testutil::readBytes(registryFile()), before);
}

TEST_F(ConfigHome, RegistryReadsAHandWrittenFileAndKeepsWhatItDoesNotKnow)
{
    // Messy but valid: LF ends, a tab-indented header (a section), blanks
    // around "=", a sub-section, and lines that are skipped.
    ASSERT_TRUE(testutil::writeBytes(registryFile(),
        "stray=1\n"
        "[Root\\K]\n"
        " v = a b \n"
        " [Sub]\n"
        "  item=3\n"
        "\t[Root\\A]\n"
        "w=9\n"));
    // "v = a b " reads as " a b": the blanks around the name and at the end of the value are
    // dropped. The item under the indented [Sub] and the stray line before any section cannot be
    // read as values of K.
    QString text;
    EXPECT_TRUE(RegReadString("Root", "K", "v", text));
    EXPECT_EQ(text, " a b");
    EXPECT_FALSE(RegReadString("Root", "K", "item", text));
    EXPECT_FALSE(RegReadString("Root", "K", "stray", text));
    // Writing the file again turns LF into CRLF, sorts the sections, keeps the [Sub] lines and
    // drops the stray line.
    ASSERT_TRUE(RegWriteString("Root", "A", "w", "10"));
    EXPECT_EQ(testutil::readBytes(registryFile()),
              "[Root\\A]\r\n"
              " w=10\r\n"
              "[Root\\K]\r\n"
              " v= a b\r\n"
              " [Sub]\r\n"
              "  item=3\r\n");
}

TEST(Registry, DesktopExecQuoting)
{
    const struct { QStringList args; const char *exec; } cases[] = {
        {{"/opt/q/quorvel"}, "/opt/q/quorvel"},
        {{"/opt/my q/quorvel"}, "\"/opt/my q/quorvel\""},
        {{"/opt/a\\b"}, "\"/opt/a\\\\\\\\b\""},        // a quoted backslash: four in the file
        {{"/opt/100%/q"}, "/opt/100%%/q"},
        {{"/a\"b", "x$y", "t`c"}, "\"/a\\\\\"b\" \"x\\\\$y\" \"t\\\\`c\""},
        {{"/q", "--home", "/srv/a b/"}, "/q --home \"/srv/a b/\""},
        {{"/q", ""}, "/q \"\""},
        {{"/a\tb"}, "\"/a\\tb\""},
        {{"/a'b;c"}, "\"/a'b;c\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopExecQuote(c.args), c.exec) << c.exec;
}

TEST_F(ConfigHome, AutoStartOnAndOff)
{
    const QString exe = GetProgramPath();
    // A plain path lets the expected Exec line be built by joining strings.
    ASSERT_FALSE(exe.contains(' ') || exe.contains('\\') || exe.contains('%') || exe.contains('"'))
        << "the build folder should be a plain path for this test";
    const QString entry = dir.path() + "/autostart/quorvel.desktop";
    EXPECT_EQ(AutoStartFileName(), entry);

    EXPECT_TRUE(SetAutoStart(false));   // nothing there: nothing happens
    EXPECT_FALSE(QFileInfo::exists(entry));

    // An overridden program folder holding a blank travels with --home, quoted.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/with space"));
    // Once the program folder differs from the executable's folder, the entry passes it as --home,
    // quoted and with a trailing slash.
    SetProgramFolder(dir.path() + "/with space");
    ASSERT_TRUE(SetAutoStart(true));
    EXPECT_EQ(QString::fromUtf8(testutil::readBytes(entry)),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tarnwell Vantel\n"
              "Exec=" + exe + " --home \"" + dir.path() + "/with space/\"\n");

    // The executable's own folder needs no --home; a second "on" replaces the file.
    SetProgramFolder(QFileInfo(exe).absolutePath());
    ASSERT_TRUE(SetAutoStart(true));
    EXPECT_TRUE(QString::fromUtf8(testutil::readBytes(entry)).endsWith("\nExec=" + exe + "\n"));
    // Listing hidden files too shows that replacing the entry leaves no other file in the folder.
    EXPECT_EQ(QDir(dir.path() + "/autostart").entryList(QDir::Files | QDir::Hidden),
              QStringList{"quorvel.desktop"});   // no temporary file left behind

    EXPECT_TRUE(SetAutoStart(false));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(SetAutoStart(false));
}

TEST_F(ConfigHome, RelativeConfigHomeIsIgnored)
{
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    // A relative XDG_CONFIG_HOME is ignored, and ~/.config is used instead.
    EXPECT_EQ(XdgConfigHome(), QDir::cleanPath(QDir::homePath() + "/.config"));
}
