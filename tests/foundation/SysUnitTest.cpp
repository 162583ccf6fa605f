/*
 * Checks the path, file, command-line, dialog and product helpers from SysUnit against fixed
 * inputs and expected outputs. Path tests run in ProgramFolderFixture, which points the
 * process-wide program folder at a fresh temporary folder holding files in mixed letter case. The
 * fixture puts the earlier folder back afterwards, so every expected path is built from pf rather
 * than a fixed string. Dialog tests install a TScriptedUiHost: its Texts and Answers queues script
 * the user's picks and replies, and its Calls list records each prompt. Each of those tests
 * removes the host again at its end.
 */
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

// A temporary program folder holding a few files whose letter case differs
// from the names the tests ask for.
class ProgramFolderFixture : public ::testing::Test {
protected:
    // QTemporaryDir removes the folder and its contents by default when the fixture is destroyed.
    QTemporaryDir dir;
    QString pf;      // the program folder, ends in "/"
    // Holds the program folder that was in force before SetUp, so TearDown can restore it and
    // later tests see the process-wide value unchanged.
    QString saved;

    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(dir.isValid());
        saved = ProgramFolder();
        // pf is read back through ProgramFolder rather than built from dir.path(), so it carries
        // whatever cleaning and trailing slash SetProgramFolder applies.
        SetProgramFolder(dir.path());
        pf = ProgramFolder();
        // Maps and Office.map are spelled with capitals, so the lower-case requests below can only
        // reach them through the letter-case fallback.
        ASSERT_TRUE(testutil::writeBytes(pf + "Maps/Office.map", "[Map]\r\n"));
        // Dup holds two names that differ only in case, to show which one the fallback picks when
        // no exact match exists.
        ASSERT_TRUE(testutil::writeBytes(pf + "Dup/abc", "x"));
        ASSERT_TRUE(testutil::writeBytes(pf + "Dup/ABC", "x"));
        // Five bytes, so GetFileSize64 has a known nonzero size to report.
        ASSERT_TRUE(testutil::writeBytes(pf + "Quorvel.ini", "12345"));
    }
    void TearDown() override { SetProgramFolder(saved); }
};

} // namespace

TEST_F(ProgramFolderFixture, ProgramFolderIsCleanAbsoluteAndEndsInSlash)
{
    // QTemporaryDir may give a path that is not in canonical form, so the expected value is
    // cleaned the same way before the slash is added.
    EXPECT_EQ(pf, QDir::cleanPath(dir.path()) + "/");
    // Doubled slashes and a ".." part are cleaned away: dir//Maps/../ reduces to dir/, the same
    // folder as before.
    SetProgramFolder(dir.path() + "//Maps/../");
    EXPECT_EQ(ProgramFolder(), pf);
    // The root already ends in a slash, so no second one is added.
    SetProgramFolder("/");
    EXPECT_EQ(ProgramFolder(), "/");
}

TEST_F(ProgramFolderFixture, ExpandProgramPathCases)
{
    // Relative names are trimmed and joined to pf, with backslashes turned into slashes. Names
    // that are already absolute in any recognised form keep their backslashes and come back as
    // given. Those forms are a leading slash, a drive letter, a double backslash and an ftp URL.
    const struct { const char *in; QString out; } cases[] = {
        {"", ""},
        {"   ", ""},
        {"Quorvel.ini", pf + "Quorvel.ini"},
        {" Maps/Office.map ", pf + "Maps/Office.map"},
        // Unicode blanks and control characters go together, so that no
        // control character is left at an end
        {"Maps/a.map\x01\xC2\xA0", pf + "Maps/a.map"},
        {"\xC2\xA0\t\x01Quorvel.ini\xE3\x80\x80\x1F ", pf + "Quorvel.ini"},
        {"/x\x01\xC2\xA0", "/x"},
        {"Maps\\Office.map", pf + "Maps/Office.map"},
        {"\\Quorvel.ini", pf + "Quorvel.ini"},              // one backslash: still relative
        {"Maps\\\\Office.map", pf + "Maps/Office.map"},      // doubled separators collapse
        {"Maps//Sub/", pf + "Maps/Sub/"},
        {"/x", "/x"},
        {"/opt/Q/a\\b", "/opt/Q/a\\b"},
        {"X:\\", "X:\\"},
        {"c:/data/a.map", "c:/data/a.map"},
        {"\\\\h\\s", "\\\\h\\s"},
        {"ftp://u:p@h/a\\b", "ftp://u:p@h/a\\b"},
        {"FTP://h/X", "FTP://h/X"},
        // letter-case fallback, part by part
        {"maps\\office.MAP", pf + "Maps/Office.map"},
        {"MAPS/New.map", pf + "Maps/New.map"},              // a new file keeps its own name
        {"dup/Abc", pf + "Dup/ABC"},                         // first in byte order
        {"dup/abc", pf + "Dup/abc"},                         // exact wins
        {"Nope/Sub/x", pf + "Nope/Sub/x"},
        // dot parts stay as written, whether the path exists as written or not
        {"Maps/./Office.map/", pf + "Maps/./Office.map/"},
        {"maps/../quorvel.INI", pf + "Maps/../Quorvel.ini"},
    };
    // The input is streamed into the failure message so that a broken case names its own entry.
    for (const auto &c : cases)
        EXPECT_EQ(ExpandProgramPath(c.in), c.out) << c.in;
}

TEST_F(ProgramFolderFixture, ExpandProgramDirAndPathIn)
{
    // An empty name gives the program folder itself.
    EXPECT_EQ(ExpandProgramDir(""), pf);
    EXPECT_EQ(ExpandProgramDir("maps"), pf + "Maps/");
    EXPECT_EQ(ExpandProgramDir("Maps\\"), pf + "Maps/");
    // The added separator follows the path's own style: a slash path gets "/", while the
    // drive-letter form X:\d gets "\".
    EXPECT_EQ(ExpandProgramDir("/opt/x"), "/opt/x/");
    EXPECT_EQ(ExpandProgramDir("X:\\d"), "X:\\d\\");

    // The folder is expanded from the program folder first, and the letter-case lookup applies to
    // both parts: maps and office.map resolve to Maps/Office.map.
    EXPECT_EQ(ExpandPathIn("Maps", "office.map"), pf + "Maps/Office.map");
    EXPECT_EQ(ExpandPathIn("", "Quorvel.ini"), pf + "Quorvel.ini");
    // A name that is absolute or an ftp URL ignores the folder entirely.
    EXPECT_EQ(ExpandPathIn("Maps", "/etc/hosts"), "/etc/hosts");
    EXPECT_EQ(ExpandPathIn("Maps", "ftp://h/a.map"), "ftp://h/a.map");
    // An absolute folder takes a relative name with its backslash turned into a slash: /srv/maps
    // plus a\b.map gives /srv/maps/a/b.map.
    EXPECT_EQ(ExpandPathIn("/srv/maps", "a\\b.map"), "/srv/maps/a/b.map");
}

TEST_F(ProgramFolderFixture, ExpandPathInsideRefusesAbsoluteNamesAndEscapes)
{
    // ExpandPathInside returns an empty string for any name that would leave Maps. This covers
    // absolute names in every recognised form, ftp URLs, empty or separator-only names, and ".."
    // parts that climb past the folder. For example, a/../../ ends one level above Maps. A single
    // leading backslash still counts as relative, so \Sub\a.png stays inside Maps.
    const struct { const char *in; QString out; } cases[] = {
        {"office.map", pf + "Maps/Office.map"},
        {"\\Sub\\a.png", pf + "Maps/Sub/a.png"},
        {"..", ""},
        {"../Quorvel.ini", ""},
        {"a/../../Quorvel.ini", ""},
        {"..\\..\\etc\\passwd", ""},
        {"/etc/passwd", ""},
        {"C:\\x", ""},
        {"\\\\h\\s\\x", ""},
        {"ftp://h/x", ""},
        {"", ""},
        {"//", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandPathInside("Maps", c.in), c.out) << c.in;
    // A folder that is itself only a foreign form gives nothing to open.
    EXPECT_EQ(ExpandPathInside("X:\\maps", "a.map"), "");
}

// The prefix is stripped only when it matches in exact letter case and is followed by a "/".
// /opt/q differs in case, /opt/Qx shares the text but not the folder boundary, and /opt/Q has
// nothing after the prefix. All three come back unchanged. Blanks around the input are trimmed
// first.
TEST(SysUnit, MakeRelativeToProgramDirComparesCaseAtAFolderBoundary)
{
    const QString saved = ProgramFolder();
    SetProgramFolder("/opt/Q");
    const struct { const char *in; const char *out; } cases[] = {
        {"/opt/Q/Maps/a.map", "Maps/a.map"},
        {" /opt/Q/a.ini ", "a.ini"},
        {"/opt/q/Maps/a.map", "/opt/q/Maps/a.map"},
        {"/opt/Qx/a.map", "/opt/Qx/a.map"},
        {"/opt/Q", "/opt/Q"},
        {"/srv/a.map", "/srv/a.map"},
        {"Maps/a.map", "Maps/a.map"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeRelativeToProgramDir(c.in), c.out) << c.in;
    // Without a fixture the folder must be restored by hand; EXPECT failures above are not fatal,
    // so this line still runs.
    SetProgramFolder(saved);
}

TEST_F(ProgramFolderFixture, ExpandFileWithDefaultExt)
{
    // The extension is added only when the name has none, or ends in a bare dot, and the completed
    // file exists; otherwise the expanded name is returned as it was written.
    EXPECT_EQ(ExpandFileWithDefaultExt("Maps/Office", "map"), pf + "Maps/Office.map");
    EXPECT_EQ(ExpandFileWithDefaultExt("Maps/Office.", "map"), pf + "Maps/Office.map");
    EXPECT_EQ(ExpandFileWithDefaultExt("Maps/Office.map", "txt"), pf + "Maps/Office.map");
    // There is no Maps/Other.map on disk, so the name stays without an extension.
    EXPECT_EQ(ExpandFileWithDefaultExt("Maps/Other", "map"), pf + "Maps/Other");
    // Office.bak already has an extension, so "map" is not tried.
    EXPECT_EQ(ExpandFileWithDefaultExt("Maps/Office.bak", "map"), pf + "Maps/Office.bak");
    // The completed name is found without regard to letter case as well.
    EXPECT_EQ(ExpandFileWithDefaultExt("maps/office", "map"), pf + "Maps/Office.map");
    EXPECT_EQ(ExpandFileWithDefaultExt("MAPS\\OFFICE.", "map"), pf + "Maps/Office.map");
    // The folder part is found as Maps by the case lookup, but the missing file keeps its own
    // spelling.
    EXPECT_EQ(ExpandFileWithDefaultExt("maps/other", "map"), pf + "Maps/other");
    // Trailing control and Unicode blank characters are trimmed before the extension is added.
    EXPECT_EQ(ExpandFileWithDefaultExt("Maps/Office\x01\xC2\xA0", "map"), pf + "Maps/Office.map");
}

TEST(SysUnit, ExtractParts)
{
    // The directory part keeps its trailing separator, and after a drive letter that separator is
    // ":". A single leading backslash is the exception: it gives an empty directory, and the name
    // drops the backslash.
    const struct { const char *in; const char *dir; const char *name; } cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt"},
        {"a\\b.txt", "a\\", "b.txt"},
        {"/x", "/", "x"},
        {"\\x", "", "x"},
        {"X:y.txt", "X:", "y.txt"},
        {"name", "", "name"},
        {"dir/", "dir/", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractFileDir2(c.in), c.dir) << c.in;
        EXPECT_EQ(ExtractFileName2(c.in), c.name) << c.in;
    }
    // Blanks are trimmed, the file name is taken, and only the last extension is dropped: b.tar.gz
    // gives b.tar.
    EXPECT_EQ(ExtractNameNoExt(" a/b.tar.gz "), "b.tar");
    EXPECT_EQ(ExtractNameNoExt("c:\\x\\noext"), "noext");
    // A name that is all extension gives an empty string.
    EXPECT_EQ(ExtractNameNoExt(".hidden"), "");
}

// GetFileSize64 gives the byte count for a regular file, including 0 for an empty one. It gives -1
// for a folder, with or without a trailing slash, and for a missing path, so -1 and not 0 means
// there is no file.
TEST_F(ProgramFolderFixture, GetFileSize64)
{
    ASSERT_TRUE(testutil::writeBytes(pf + "empty", ""));
    EXPECT_EQ(GetFileSize64(pf + "Quorvel.ini"), 5);
    EXPECT_EQ(GetFileSize64(pf + "empty"), 0);
    EXPECT_EQ(GetFileSize64(pf + "Maps"), -1);
    EXPECT_EQ(GetFileSize64(pf + "Maps/"), -1);
    EXPECT_EQ(GetFileSize64(pf + "missing"), -1);
}

TEST(SysUnit, FtpPathsAndDisplayedNames)
{
    EXPECT_TRUE(IsFTPPath("ftp://h/x"));
    EXPECT_TRUE(IsFTPPath("Ftp://h"));
    EXPECT_FALSE(IsFTPPath("ftp:/h"));
    EXPECT_FALSE(IsFTPPath(" ftp://h"));
    EXPECT_FALSE(IsFTPPath("ftps://h"));

    // The password runs from the colon after the user name up to the first "@", whatever it holds,
    // even ":" or "/". It is replaced with ***, and only for ftp paths. A local path with the same
    // shape is left alone.
    const struct { const char *in; const char *out; } cases[] = {
        {"ftp://u:pw@h/x", "ftp://u:***@h/x"},
        {"FTP://u:p:w@h/", "FTP://u:***@h/"},
        {"ftp://u:pa/ss@h/x.ini", "ftp://u:***@h/x.ini"},
        {"ftp://u:p@ss@h/x", "ftp://u:***@ss@h/x"},   // credentials end at the first "@"
        {"ftp://u:@h/", "ftp://u:***@h/"},
        {"ftp://u@h:21/x", "ftp://u@h:21/x"},         // no password to hide
        {"ftp://h/x", "ftp://h/x"},
        {"/home/u:p@x/a", "/home/u:p@x/a"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DisplayFileName(c.in), c.out) << c.in;
}

TEST(SysUnit, StartedAndClosing)
{
    // IsClosingOrNotStarted is true unless started is set and closing is clear. These flags are
    // process-wide, so the test ends with both cleared.
    SetStarted(false);
    SetClosing(false);
    EXPECT_TRUE(IsClosingOrNotStarted());
    SetStarted(true);
    EXPECT_FALSE(IsClosingOrNotStarted());
    SetClosing(true);
    EXPECT_TRUE(IsClosingOrNotStarted());
    SetClosing(false);
    SetStarted(false);
}

TEST(SysUnit, HasCmdLineSwitch)
{
    // Only arguments starting with "-", "--" or "/" count, and the whole switch name is compared
    // without regard to case. A bare prefix, a switch carrying "=value", or an empty name never
    // matches, and neither does a word with no prefix.
    const QStringList args{"-show", "--Updatelng", "/Minimized", "plain", "-", "--", "/", "-x=1"};
    const struct { const char *name; bool found; } cases[] = {
        {"show", true},
        {"SHOW", true},
        {"updatelng", true},
        {"minimized", true},
        {"plain", false},
        {"sho", false},
        {"x", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HasCmdLineSwitch(c.name, args), c.found) << c.name;
}

// The folder is chosen in order: a home argument first, then the home environment variable, then
// the executable's folder. Each call also resets the show switch from its own arguments.
TEST(SysUnit, InitProgramFolderChoosesHomeThenEnvironmentThenExecutable)
{
    const QString saved = ProgramFolder();
    // The fallback folder, computed the same way and given a trailing slash.
    const QString exeDir = QFileInfo(GetProgramPath()).absolutePath() + "/";
    QTemporaryDir a, b;
    QByteArray aPath = a.path().toLocal8Bit();
    // Writable char arrays, because InitProgramFolder takes argv as char*[], the form main
    // receives.
    char prog[] = "quorvel", home[] = "--home", show[] = "-SHOW";

    // The variable points at b while the argument points at a, so the first call shows that the
    // argument wins.
    qputenv("QUORVEL_HOME", b.path().toLocal8Bit());
    char *withHome[] = {prog, home, aPath.data(), show};
    EXPECT_TRUE(InitProgramFolder(4, withHome));
    EXPECT_EQ(ProgramFolder(), a.path() + "/");
    EXPECT_TRUE(ProgramFolderOverridden());
    EXPECT_TRUE(HasShowSwitch());

    char *plain[] = {prog};
    // With no arguments the variable's folder is used, and the show switch from the previous call
    // is cleared.
    EXPECT_TRUE(InitProgramFolder(1, plain));
    EXPECT_EQ(ProgramFolder(), b.path() + "/");
    EXPECT_FALSE(HasShowSwitch());

    qunsetenv("QUORVEL_HOME");
    // With neither an argument nor the variable, the executable folder is used and no override is
    // reported.
    EXPECT_TRUE(InitProgramFolder(1, plain));
    EXPECT_EQ(ProgramFolder(), exeDir);
    EXPECT_FALSE(ProgramFolderOverridden());

    // Any switch form of "home", in any letter case.
    char slashHome[] = "/HOME", dashHome[] = "-Home";
    for (char *spelling : {slashHome, dashHome}) {
        char *other[] = {prog, spelling, aPath.data()};
        EXPECT_TRUE(InitProgramFolder(3, other)) << spelling;
        EXPECT_EQ(ProgramFolder(), a.path() + "/") << spelling;
    }
    const QStringList parsed{"-show", "--HOME", "/elsewhere"};
    // In this overload the home value is passed separately, and the --HOME inside the list is not
    // used as a folder. An empty value falls through to the executable folder, because the
    // variable was unset above.
    EXPECT_TRUE(InitProgramFolder(parsed, a.path()));
    EXPECT_EQ(ProgramFolder(), a.path() + "/");
    EXPECT_TRUE(HasShowSwitch());
    EXPECT_TRUE(InitProgramFolder(parsed, QString()));
    EXPECT_EQ(ProgramFolder(), exeDir);

    QString error;
    char *noValue[] = {prog, home};
    // A home switch with no value fails with a message, and the folder stays at exeDir.
    EXPECT_FALSE(InitProgramFolder(2, noValue, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ProgramFolder(), exeDir);
    QByteArray missing = (a.path() + "/missing").toLocal8Bit();
    char *missingHome[] = {prog, home, missing.data()};
    // A home folder that does not exist also fails, and the message names the path.
    EXPECT_FALSE(InitProgramFolder(3, missingHome, &error));
    EXPECT_TRUE(error.contains("missing"));
    EXPECT_EQ(ProgramFolder(), exeDir);

    SetProgramFolder(saved);
}

TEST(SysUnit, ReportFileIsInAPrivateFolder)
{
    // The report lives in a folder of its own, not the temp folder itself, created with mode 0700.
    // The same name comes back on later calls until RemovePrivateTempFolder deletes that folder.
    const QString name = GetReportFileName();
    ASSERT_TRUE(name.endsWith("/Report.htm"));
    const QString folder = QFileInfo(name).absolutePath();
    EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(QDir::tempPath()));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission bits are compared: 0700 gives read, write and search to the owner and
    // nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetReportFileName(), name);

    // At the end of the run the folder goes, with what it holds; a report
    // asked for after that gets a fresh one.
    ASSERT_TRUE(SaveBytesAtomically(name, "<html></html>"));
    // A nested folder shows that the removal takes subfolders too.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    RemovePrivateTempFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
    const QString again = GetReportFileName();
    // A new folder is made, so the name differs from the first one.
    EXPECT_NE(again, name);
    EXPECT_TRUE(QFileInfo(QFileInfo(again).absolutePath()).isDir());
    RemovePrivateTempFolder();
    // Removing again with no folder left must not fail.
    RemovePrivateTempFolder();
}

TEST(SysUnit, SaveDialogAsksBeforeReplacingAnExistingFile)
{
    QTemporaryDir dir;
    const QString existing = dir.path() + "/old.map";
    ASSERT_TRUE(testutil::writeBytes(existing, "x"));
    // The question must match the recorded call exactly, including the CR LF.
    const QString question =
        "YesNo: File \"" + existing + "\" already exist.\r\nDo you want to replace it?";
    TScriptedUiHost host;
    SetUiHost(&host);
    SetClosing(false);
    // Each row gives the save mode, the path the host will pick, the confirm flag, the scripted
    // answer, the expected result, and whether the replace question should appear. The question
    // appears only when saving, with confirmation on, over an existing file. A No makes the dialog
    // return false, yet name still receives the picked path.
    const struct { bool save; QString pick; bool confirm; bool answer; bool result; bool asked; } cases[] = {
        {true, existing, true, true, true, true},
        {true, existing, true, false, false, true},
        {true, existing, false, false, true, false},
        {true, dir.path() + "/new.map", true, false, true, false},
        {false, existing, true, false, true, false},
    };
    for (const auto &c : cases) {
        // Cleared so that the question check sees only this row's dialog.
        host.Calls.clear();
        host.Texts = {c.pick};
        host.Answers = {c.answer};
        QString name;
        EXPECT_EQ(ExecuteSaveDialog(c.save, "Save map", dir.path(), "*.map", name, c.confirm), c.result)
            << c.pick.toStdString();
        EXPECT_EQ(name, c.pick);
        EXPECT_EQ(host.Calls.contains(question), c.asked) << c.pick.toStdString();
    }
    host.Texts.clear();
    QString name;
    // With Texts empty the scripted picker returns no path, which the dialog takes as a cancel.
    EXPECT_FALSE(ExecuteSaveDialog(true, "Save map", dir.path(), "*.map", name));   // cancelled

    // Closing while the picker was open: nothing is written, the close goes on.
    int closes = 0;
    // If closing is set while the dialog runs, it returns false and calls the installed close
    // handler once, so the close request still goes through.
    CloseMainWindowHandler.Install([&] { ++closes; });
    host.Texts = {dir.path() + "/new.map"};
    SetClosing(true);
    EXPECT_FALSE(ExecuteSaveDialog(true, "Save map", dir.path(), "*.map", name));
    EXPECT_EQ(closes, 1);
    SetClosing(false);
    // Both hooks are cleared so later tests do not call into this test's locals.
    CloseMainWindowHandler.Install(nullptr);
    SetUiHost(nullptr);
}

TEST(SysUnit, FolderAndComputerPickersKeepTheOldValueOnCancel)
{
    TScriptedUiHost host;
    SetUiHost(&host);
    QString folder = "/srv/old", computer = "old-pc";
    EXPECT_FALSE(BrowseForFolder("Pick", folder));
    EXPECT_FALSE(BrowseForComputer("Computer", computer));
    // A name made only of blanks is treated like a cancel.
    host.Texts = {"   "};
    EXPECT_FALSE(BrowseForComputer("Computer", computer));
    EXPECT_EQ(folder, "/srv/old");
    EXPECT_EQ(computer, "old-pc");
    // Texts is consumed in call order: the first entry answers BrowseForFolder and the second
    // BrowseForComputer, which trims " pc-2 " to "pc-2".
    host.Texts = {"/srv/new", " pc-2 "};
    EXPECT_TRUE(BrowseForFolder("Pick", folder));
    EXPECT_TRUE(BrowseForComputer("Computer", computer));
    EXPECT_EQ(folder, "/srv/new");
    EXPECT_EQ(computer, "pc-2");
    SetUiHost(nullptr);
}

TEST(SysUnit, ProductTexts)
{
    EXPECT_EQ(GetProductNameVersion(), "Tarnwell Vantel 5.0.1");
    // The update file name carries the version with its dots turned into underscores.
    EXPECT_EQ(GetUpdateFileName(), "Quorvel_5_0_1.exe");
    const QString saved = WebSite();
    SetWebSite("http://127.0.0.1:8080");
    // The site and the fixed page path are joined with exactly one slash, whether or not the site
    // already ends in "/".
    EXPECT_EQ(GetDownloadURL(), "http://127.0.0.1:8080/quorvel/download.htm");
    SetWebSite("http://127.0.0.1:8080/site/");
    EXPECT_EQ(GetDownloadURL(), "http://127.0.0.1:8080/site/quorvel/download.htm");
    SetWebSite(saved);
}

TEST(SysUnit, RemoveInventoryLines)
{
    // Lines containing "nventory" with exactly that case are removed, along with their line
    // ending. A "," or ";" ending the line just before a removed line becomes "."; in the ":" case
    // the colon stays.
    const struct { const char *in; const char *out; } cases[] = {
        {"a,\r\nInventory=1\r\nb\r\n", "a.\r\nb\r\n"},
        {"x;\ninventory one\nthe inventory two\ny", "x.\ny"},
        {"Inventory first\nz,\n", "z,\n"},
        {"keep,\nINVENTORY\n", "keep,\nINVENTORY\n"},     // "nventory" is matched as written
        {"a:\nInventory", "a:\n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemoveInventoryLines(c.in), c.out) << c.in;
}

// PRETTY_NAME is read under the given root, with etc/os-release preferred over usr/lib/os-release.
// Surrounding double or single quotes and backslash escapes are removed, and when neither file
// exists the name falls back to Linux. The version is the kernel release from uname, and the third
// output is cleared.
TEST(SysUnit, SystemVersionFromOsRelease)
{
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    QTemporaryDir root;
    // sp starts non-empty so the test can see it being cleared.
    QString product, version, sp = "x";

    testutil::writeBytes(root.path() + "/usr/lib/os-release", "PRETTY_NAME=\"Fallback OS\"\n");
    GetWindowsVersion(product, version, sp, root.path());
    EXPECT_EQ(product, "Fallback OS");
    EXPECT_EQ(version, QString::fromLocal8Bit(u.release));
    EXPECT_EQ(sp, "");

    // The key sits among others and holds escaped quotes: each \" in the file becomes a plain
    // quote in the result.
    testutil::writeBytes(root.path() + "/etc/os-release",
                         "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 \\\"bookworm\\\"\"\nID=debian\n");
    GetWindowsVersion(product, version, sp, root.path());
    EXPECT_EQ(product, "Debian GNU/Linux 12 \"bookworm\"");

    testutil::writeBytes(root.path() + "/etc/os-release", "PRETTY_NAME='Single Quoted'\n");
    GetWindowsVersion(product, version, sp, root.path());
    EXPECT_EQ(product, "Single Quoted");

    QTemporaryDir empty;
    // A root with neither file gives the plain fallback name.
    GetWindowsVersion(product, version, sp, empty.path());
    EXPECT_EQ(product, "Linux");
}

TEST(SysUnit, CurrentUserName)
{
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
}
