/*
 * Tests for enciphering stored passwords, the lock-password verifier, hex conversion and the
 * password prompt. Each PasswordTest makes a fresh temporary folder the program folder, and
 * EncryptPassword creates its key file there on first use. The tests check the key's mode and
 * size, that reading never creates a key, that links and folders in its place are refused, and
 * that forked processes racing to create it all end up with the key that stays. Unreadable stored
 * texts decrypt to an empty string.
 */
#include "ScriptedUiHost.h"
#include "ErrorsUnit.h"
#include "PasswordUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// SetUp points the program folder at the temporary directory, so each test starts without a key,
// and the directory is removed with the fixture.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        SetProgramFolder(home.path());
    }
    QString keyFile() const { return home.path() + "/Quorvel.key"; }
    QTemporaryDir home;
};

// lstat reports a symbolic link's own mode rather than its target's; only the permission bits are
// kept.
mode_t keyModeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(PasswordTest, RoundTripsAndGivesEqualTextForEqualPasswords)
{
    // Lengths 15 and 16 sit on either side of a multiple of 16, and the other passwords carry
    // separators, percent signs and non-ASCII text.
    for (const QString &pw : {QString("secret"), QString("123456789012345"), QString("1234567890123456"),
                             QString("pa:ss@w\"rd;%HOME%"), QString::fromUtf8("пароль ключ")}) {
        const QString stored = EncryptPassword(pw);
        EXPECT_FALSE(stored.isEmpty()) << pw.toStdString();
        EXPECT_NE(stored, pw);
        EXPECT_EQ(stored, stored.toUpper()) << "stored as upper-case hex";
        EXPECT_EQ(EncryptPassword(pw), stored) << "a saved map must not change on every save";
        EXPECT_EQ(DecryptPassword(stored), pw);
        // Stored hex is read back in either case.
        EXPECT_EQ(DecryptPassword(stored.toLower()), pw);
    }
    EXPECT_NE(EncryptPassword("a"), EncryptPassword("b"));
}

TEST_F(PasswordTest, EmptyStaysEmptyAndCreatesNoKey)
{
    EXPECT_EQ(EncryptPassword(""), "");
    EXPECT_EQ(DecryptPassword(""), "");
    EXPECT_FALSE(QFile::exists(keyFile()));
}

TEST_F(PasswordTest, KeyFileIsPrivateAndLeavesNoTemporaryFiles)
{
    ASSERT_FALSE(EncryptPassword("x").isEmpty());
    EXPECT_EQ(keyModeOf(keyFile()), mode_t(0600));
    EXPECT_EQ(QFile(keyFile()).size(), 64);
    // Hidden files are listed too, so a leftover temporary file of any name would add an entry
    // beside the key.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quorvel.key"});
}

TEST_F(PasswordTest, UnreadableTextsGiveAnEmptyPassword)
{
    const QString stored = EncryptPassword("secret");
    ASSERT_FALSE(stored.isEmpty());
    QString tampered = stored;
    // Flipping between '0' and '1' always changes the digit, whatever it held.
    tampered[tampered.size() - 1] = tampered.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString tamperedTag = stored;
    tamperedTag[4] = tamperedTag[4] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // Every form that cannot be read back, from one changed digit to a wrong version prefix or an
    // older 32-digit text, must give an empty string.
    const struct { const char *what; QString text; } cases[] = {
        {"tampered ciphertext", tampered},
        {"tampered tag", tamperedTag},
        {"odd length", stored.left(stored.size() - 1)},
        {"not hex", QString(stored).replace(2, 1, "G")},
        {"cut", stored.left(20)},
        {"another version", "02" + stored.mid(2)},
        {"old 32-digit form", "0123456789ABCDEF0123456789ABCDEF"},
        {"blank", " "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecryptPassword(c.text), "") << c.what;
}

TEST_F(PasswordTest, AnotherInstallationsKeyOrNoKeyGivesAnEmptyPassword)
{
    const QString stored = EncryptPassword("secret");
    ASSERT_TRUE(QFile::remove(keyFile()));
    EXPECT_EQ(DecryptPassword(stored), "") << "no key";
    EXPECT_FALSE(QFile::exists(keyFile())) << "reading never makes a key";
    // Encrypting again makes a fresh key, so the old text, enciphered under the removed key, still
    // reads as empty.
    ASSERT_FALSE(EncryptPassword("other").isEmpty()); // a new, different key
    EXPECT_EQ(DecryptPassword(stored), "");
}

TEST_F(PasswordTest, KeyThatIsNotAPrivateFileOfOursIsRefused)
{
    const QString stored = EncryptPassword("secret");
    const QString saved = home.path() + "/saved.key";
    ASSERT_TRUE(QFile::rename(keyFile(), saved));

    // A symbolic link could point a copy at someone else's key.
    ASSERT_TRUE(QFile::link(saved, keyFile()));
    EXPECT_EQ(DecryptPassword(stored), "");
    // Encrypting through the link is refused as well and gives an empty text.
    EXPECT_EQ(EncryptPassword("secret"), "");
    ASSERT_TRUE(QFile::remove(keyFile()));

    // A directory standing at the key's path is refused the same way.
    ASSERT_TRUE(QDir(home.path()).mkdir("Quorvel.key"));
    EXPECT_EQ(EncryptPassword("secret"), "");
    ASSERT_TRUE(QDir(home.path()).rmdir("Quorvel.key"));

    // A key readable by others is still ours: it is taken and made private,
    // and the user is told once that it may have been copied.
    int added = 0;
    // The callback counts only reports that are shown; the final check on added proves the warning
    // appears once, although the mode is wrong twice.
    ErrorsUnit::Init([&added](bool shown) { added += shown ? 1 : 0; });
    ASSERT_TRUE(QFile::rename(saved, keyFile()));
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0644), 0);
    EXPECT_EQ(DecryptPassword(stored), "secret");
    EXPECT_EQ(keyModeOf(keyFile()), mode_t(0600));
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_TRUE(ErrorList()[0].contains(keyFile())) << ErrorList()[0].toStdString();
    EXPECT_TRUE(ErrorList()[0].contains("treat the stored passwords as exposed")) << ErrorList()[0].toStdString();
    // Open again in the same run (a file system without modes looks so on
    // every read): still used, not reported again.
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0640), 0);
    // The same ciphertext as before shows that the key was kept and only its mode was changed.
    EXPECT_EQ(EncryptPassword("secret"), stored);
    EXPECT_EQ(keyModeOf(keyFile()), mode_t(0600));
    EXPECT_EQ(added, 1);
    ErrorsUnit::Destroy();
}

TEST_F(PasswordTest, RacingCopiesShareOneKey)
{
    // Several processes create the key at the same moment; every one must end
    // up enciphering with the key that stands in the folder.
    constexpr int copies = 6;
    // Each child blocks reading the pipe until every write end is closed; read then returns end of
    // file in all children at once.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < copies; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char c;
            (void)::read(go[0], &c, 1);
            // A child exits 0 only if it got a non-empty text and wrote all of it to its own
            // output file.
            const QByteArray out = EncryptPassword("shared").toLatin1();
            QFile f(home.path() + QString("/out%1.txt").arg(i));
            const bool ok = f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
            f.close();
            ::_exit(ok && !out.isEmpty() ? 0 : 1);
        }
        pids.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]); // releases every copy at once
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent's call uses the key left in the folder. Since equal passwords give equal text,
    // every child that used that key must have written exactly this.
    const QString expected = EncryptPassword("shared");
    for (int i = 0; i < copies; ++i)
        EXPECT_EQ(QString::fromLatin1(testutil::readBytes(home.path() + QString("/out%1.txt").arg(i))), expected);
}

TEST(LockPassword, VerifierAcceptsOnlyItsPassword)
{
    const QString v = MakeLockVerifier("open sesame");
    // Version, count, salt and hash, as hex.
    EXPECT_EQ(v.size(), 2 * (1 + 4 + 16 + 32));
    EXPECT_TRUE(v.startsWith("01000927C0")) << v.toStdString(); // 600,000 rounds
    // Each verifier carries a new salt, so two made for one password differ.
    EXPECT_NE(MakeLockVerifier("open sesame"), v) << "salted";
    EXPECT_TRUE(VerifyLockPassword("open sesame", v));
    EXPECT_TRUE(VerifyLockPassword("open sesame", v.toLower()));
    EXPECT_FALSE(VerifyLockPassword("open sesamE", v));
    // The check is case-sensitive, and an empty password never matches.
    EXPECT_FALSE(VerifyLockPassword("", v));
}

TEST(LockPassword, ForeignVerifiersNeverMatch)
{
    const QString v = MakeLockVerifier("pw");
    // Truncated texts, wrong versions, zero or absurd round counts and a non-hex digit must all
    // fail without raising an error.
    const QString cases[] = {
        "",
        "0123456789ABCDEF0123456789ABCDEF", // an older one-way form
        v.left(v.size() - 2),
        "02" + v.mid(2),
        "0100000000" + v.mid(10),          // no rounds
        "01FFFFFFFF" + v.mid(10),          // absurd rounds
        v.left(v.size() - 1) + "X",
    };
    for (const QString &c : cases)
        EXPECT_FALSE(VerifyLockPassword("pw", c)) << c.toStdString();
}

TEST(HexText, RefusesOddLengthAndNonHexDigits)
{
    // On failure the output keeps its old contents, and StrToHex writes upper-case digits.
    QByteArray b = "keep";
    EXPECT_FALSE(HexToStr("ABC", b));
    EXPECT_FALSE(HexToStr("0G", b));
    EXPECT_EQ(b, "keep");
    EXPECT_TRUE(HexToStr("0aFf", b));
    EXPECT_EQ(b, QByteArray("\x0a\xff", 2));
    EXPECT_EQ(StrToHex(QByteArray("\x0a\x00", 2)), "0A00");
}

TEST(PasswordForm, AskPasswordWithoutWindowsRefusesWrongAnswersUntilCancelled)
{
    // The scripted host answers prompts from Texts in order and records each call; once Texts is
    // used up, the prompt counts as cancelled.
    TScriptedUiHost host;
    SetUiHost(&host);
    const QString v = MakeLockVerifier("right");
    host.Texts = {"wrong", "right"};
    EXPECT_TRUE(AskPassword(v));
    host.Texts = {"wrong"};
    EXPECT_FALSE(AskPassword(v)); // then cancelled
    // The host is detached before its recorded calls are read, while it is still alive.
    SetUiHost(nullptr);
    EXPECT_EQ(host.Calls.filter("Error:"), QStringList({"Error: Wrong password.", "Error: Wrong password."}));
    // Four prompts in total, two per call, and one error after each of the two wrong answers.
    EXPECT_EQ(host.Calls.filter("Password:").size(), 4);
}
