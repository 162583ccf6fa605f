// The file object over local files (locks, atomic replace, reads at the
// end, file times) and over a real FTP server on 127.0.0.1.
#include "FtpPeer.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "PasswordUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testutil::readBytes;
using testutil::writeBytes;

namespace {

// --- FTP addresses ----------------------------------------------------------

TEST(FTPAddressTest, ParsesAndComposesBack)
{
    struct Case {
        const char *text;
        bool isFtp;
        const char *host;
        int port;
        const char *user;
        const char *password;
        const char *path;
        const char *composed; // nullptr: composes back to text
    };
    const Case cases[] = {
        {"ftp://host", true, "host", 21, "anonymous", "", "", nullptr},
        {"ftp://joe:se:cret@files.example:2121/maps/sub/Net.map", true, "files.example", 2121, "joe", "se:cret",
         "maps/sub/Net.map", nullptr},
        {"FTP://Host/a.txt", true, "Host", 21, "anonymous", "", "a.txt", "ftp://Host/a.txt"},
        {"ftp://h:x/p", true, "h", 21, "anonymous", "", "p", "ftp://h/p"},
        {"ftp://:pw@h", true, "h", 21, "anonymous", "pw", "", nullptr},
        {"ftp://anonymous@h:21/", true, "h", 21, "anonymous", "", "", "ftp://h"},
        {"ftp://joe@h", true, "h", 21, "joe", "", "", nullptr},
        {"Maps/Net.map", false, "", 21, "anonymous", "", "Maps/Net.map", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString host, path, password, user;
        int port = -1;
        EXPECT_EQ(ParseFTPAddress(QString::fromLatin1(c.text), host, port, path, password, user), c.isFtp);
        EXPECT_EQ(host, QLatin1String(c.host));
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(user, QLatin1String(c.user));
        EXPECT_EQ(password, QLatin1String(c.password));
        EXPECT_EQ(path, QLatin1String(c.path));
        if (!c.isFtp)
            continue;
        QString address;
        BuildFTPAddress(host, port, user, address, path, password);
        EXPECT_EQ(address, QLatin1String(c.composed ? c.composed : c.text));
    }
}

// Stored "ftp://" names keep every part but the password as they were;
// the password is enciphered under this installation's key.
TEST(FTPAddressTest, PasswordsAreStoredEnciphered)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(home.path());
    struct Case {
        const char *plain;
        const char *password; // nullptr: stored as it is
    };
    const Case cases[] = {
        {"ftp://joe:se:cret@files.example:2121/maps/sub/Net.map", "se:cret"},
        {"FTP://Joe:pw@Host/a.map", "pw"},
        {"ftp://:pw@h", "pw"},
        {"ftp://u:{enc}literal@h/x", "{enc}literal"},
        {"ftp://u:p%41ss;w@h:x/p", "p%41ss;w"},
        {"ftp://u:@h/x", nullptr},
        {"ftp://joe@h/x.map", nullptr},
        {"ftp://host/dir/a.map", nullptr},
        {"ftp://host/dir/a@b.map", nullptr},
        {"/srv/u:pw@x.map", nullptr},
        {"Maps\\u:pw@x.map", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        const QString plain = QString::fromLatin1(c.plain);
        const QString stored = EncipherFTPPassword(plain);
        EXPECT_EQ(DecipherFTPPassword(stored), plain);
        if (!c.password) {
            EXPECT_EQ(stored, plain);
            continue;
        }
        const QString password = QString::fromLatin1(c.password);
        EXPECT_FALSE(stored.contains(password));
        EXPECT_EQ(stored, QString(plain).replace(password, "{enc}" + EncryptPassword(password)));
        // Every other part reads as before.
        QString host[2], path[2], pw[2], user[2];
        int port[2] = {};
        for (int i : {0, 1})
            ParseFTPAddress(i ? stored : plain, host[i], port[i], path[i], pw[i], user[i]);
        EXPECT_EQ(host[1], host[0]);
        EXPECT_EQ(port[1], port[0]);
        EXPECT_EQ(path[1], path[0]);
        EXPECT_EQ(user[1], user[0]);
        EXPECT_EQ(DisplayFileName(stored), DisplayFileName(plain));
    }

    // Reading: lower-case hex is read; a text that does not decipher here
    // (another installation's, damaged) leaves the password empty; a
    // password in the clear from an older file is kept.
    const QString hex = EncryptPassword("pw");
    EXPECT_EQ(DecipherFTPPassword("ftp://u:{enc}" + hex.toLower() + "@h/x"), "ftp://u:pw@h/x");
    EXPECT_EQ(DecipherFTPPassword("ftp://u:{enc}" + hex.left(hex.size() - 2) + "@h/x"), "ftp://u:@h/x");
    EXPECT_EQ(DecipherFTPPassword("ftp://u:{enc}zz@h/x"), "ftp://u:@h/x");
    EXPECT_EQ(DecipherFTPPassword("ftp://u:{ENC}41@h/x"), "ftp://u:{ENC}41@h/x");
    EXPECT_EQ(DecipherFTPPassword("ftp://u:clear@h/x"), "ftp://u:clear@h/x");
    SetProgramFolder(oldFolder);
}

// --- local files ------------------------------------------------------------

class LocalFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldProgramFolder = ProgramFolder();
        SetProgramFolder(dir.path());
        path = dir.filePath("data.bin");
    }
    void TearDown() override { SetProgramFolder(oldProgramFolder); }

    QTemporaryDir dir;
    QString oldProgramFolder;
    QString path;
};

constexpr int kRead = MyFile::ModeRead;
constexpr int kWrite = MyFile::ModeWrite;
constexpr int kReplace = MyFile::ModeRead | MyFile::ModeWrite | MyFile::ModeCreateAlways;

TEST_F(LocalFileTest, SecondWriterIsRefusedWhileReadersSucceed)
{
    const int writers[] = {kReplace, kRead | kWrite, kWrite | MyFile::ModeOpenAlways};
    for (int holderMode : writers) {
        ASSERT_TRUE(writeBytes(path, "old"));
        TMyFile holder;
        ASSERT_TRUE(holder.Open(path, holderMode)) << holderMode;
        for (int contender : writers) {
            TMyFile second;
            EXPECT_FALSE(second.Open(path, contender)) << holderMode << " then " << contender;
        }
        // Readers pass, and while a replacement is pending they see the old content.
        TMyFile reader, query;
        EXPECT_TRUE(query.Open(path, 0));
        ASSERT_TRUE(reader.Open(path, kRead));
        QByteArray text;
        ASSERT_TRUE(reader.ReadAll(text));
        EXPECT_EQ(text, "old");
        // Closing another descriptor of the file does not drop the
        // writer's lock: it ends only with the holder.
        reader.Close();
        TMyFile afterReaderClosed;
        EXPECT_FALSE(afterReaderClosed.Open(path, kWrite));
        ASSERT_TRUE(holder.Close());
        TMyFile next;
        EXPECT_TRUE(next.Open(path, kWrite)) << holderMode;
    }
}

// Runs fn in a forked child and returns its exit status.
template <class Fn>
int InChild(Fn fn)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(LocalFileTest, LocksHoldAcrossProcessesAndAnUncommittedReplaceLeavesTheOldFile)
{
    ASSERT_TRUE(writeBytes(path, "old"));
    {
        TMyFile holder;
        ASSERT_TRUE(holder.Rewrite(path));
        const int status = InChild([&] {
            TMyFile w, r;
            QByteArray text;
            const bool writerRefused = !w.Open(path, kRead | kWrite);
            const bool readerOk = r.Open(path, kRead) && r.ReadAll(text) && text == "old";
            return writerRefused && readerOk ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(holder.Write("new"));
        ASSERT_TRUE(holder.Close());
    }
    EXPECT_EQ(readBytes(path), "new");

    // A writer that dies before Close leaves the file as it was, and its lock goes with it.
    const int status = InChild([&] {
        TMyFile w;
        if (!w.Rewrite(path) || !w.Write("half"))
            return 1;
        _exit(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(path), "new");
    TMyFile again;
    EXPECT_TRUE(again.Rewrite(path));
}

TEST_F(LocalFileTest, ReplaceNeverOverwritesAFolderNorLeavesAFileWhenNothingWasMade)
{
    const QString folder = dir.filePath("Quorvel.ini");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    TMyFile f;
    EXPECT_FALSE(f.Rewrite(folder));
    EXPECT_FALSE(f.Open(folder, kRead));
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());

    // A refused second replace of a new file removes nothing the first made.
    const QString fresh = dir.filePath("fresh.txt");
    TMyFile first;
    ASSERT_TRUE(first.Rewrite(fresh));
    TMyFile second;
    EXPECT_FALSE(second.Rewrite(fresh));
    ASSERT_TRUE(first.Write("x"));
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(readBytes(fresh), "x");
}

// Mode bits of a file, permissions only.
int modeOf(const QString &file)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

TEST_F(LocalFileTest, NewFileStandsUnderItsNameOnlyWhenWhole)
{
    const QString fresh = dir.filePath("fresh.ini");
    const QString aside = dir.filePath(".fresh.ini.new");
    TMyFile f;
    ASSERT_TRUE(f.Rewrite(fresh));
    ASSERT_TRUE(f.Write("first "));
    // Until Close nothing stands under the name: a reader finds no file,
    // not an empty one.
    EXPECT_FALSE(QFileInfo::exists(fresh));
    TMyFile reader;
    EXPECT_FALSE(reader.Open(fresh, kRead));
    EXPECT_TRUE(reader.LastErrorWasMissing());
    ASSERT_TRUE(f.Write("second"));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(readBytes(fresh), "first second");
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"fresh.ini"});

    // A writer killed half-way leaves no file under the name; the next
    // first save takes its leftover over.
    const QString other = dir.filePath("other.map");
    const int status = InChild([&] {
        TMyFile w;
        if (!w.Rewrite(other) || !w.Write("half"))
            return 1;
        _exit(0);
    });
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(QFileInfo::exists(other));
    TMyFile again;
    ASSERT_TRUE(again.Rewrite(other));
    ASSERT_TRUE(again.Write("whole"));
    ASSERT_TRUE(again.Close());
    EXPECT_EQ(readBytes(other), "whole");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".other.map.new")));

    // A name taken by a link to nowhere is not replaced.
    const QString dangling = dir.filePath("dangling.ini");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dangling).constData()), 0);
    TMyFile link;
    EXPECT_FALSE(link.Rewrite(dangling));
    EXPECT_EQ(QFileInfo(dangling).symLinkTarget(), dir.filePath("nowhere"));

    // A name too long for the additions is written aside under a hash.
    const QString longName = dir.filePath(QString(250, QLatin1Char('n')));
    TMyFile named;
    ASSERT_TRUE(named.Rewrite(longName));
    ASSERT_TRUE(named.Write("x"));
    ASSERT_TRUE(named.Close());
    EXPECT_EQ(readBytes(longName), "x");
}

// A file made only as a new one (a copy kept at a stop) is never written
// over what stands under its name, through a link, or into a pipe; nor does
// any open take a pipe for a file or wait on it. The test holds the pipe
// open at both ends, so that an open that took it would not wait either.
TEST_F(LocalFileTest, ANewFileTakesOnlyAFreeNameAndNoOpenTakesAPipe)
{
    const QString victim = dir.filePath("victim.txt");
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int pipeEnds = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipeEnds, 0);
    const struct {
        const char *name;
        const char *linkTo; // a link to this, or a file when empty
        bool taken;
    } cases[] = {
        {"free.map", nullptr, false},
        {"file.map", "", true},
        {"link.map", "victim.txt", true},
        {"dangling.map", "nowhere", true},
        {"pipe", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(victim, "victim"));
        const QString name = dir.filePath(QLatin1String(c.name));
        const bool file = c.linkTo && !*c.linkTo;
        if (file) {
            ASSERT_TRUE(writeBytes(name, "earlier"));
        } else if (c.linkTo) {
            ASSERT_EQ(::symlink(c.linkTo, QFile::encodeName(name).constData()), 0);
        }
        TMyFile f;
        const bool opened = f.Open(name, kReplace | MyFile::ModeCreateNew);
        EXPECT_EQ(opened, !c.taken);
        EXPECT_EQ(f.LastErrorWasTaken(), c.taken);
        if (opened) {
            ASSERT_TRUE(f.Write("copy"));
            EXPECT_TRUE(f.Close());
            EXPECT_EQ(readBytes(name), "copy");
        }
        EXPECT_EQ(readBytes(victim), "victim");
        if (file) {
            EXPECT_EQ(readBytes(name), "earlier");
        } else if (c.linkTo) {
            EXPECT_EQ(QFileInfo(name).symLinkTarget(), dir.filePath(QLatin1String(c.linkTo)));
        }
    }
    // A pipe is no file to read, write or replace.
    for (const int mode : {kRead, kRead | kWrite, kWrite | MyFile::ModeOpenAlways, kReplace}) {
        SCOPED_TRACE(mode);
        TMyFile f;
        EXPECT_FALSE(f.Open(pipe, mode));
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(pipeEnds);

    // A name taken between the open and the close is left to its taker.
    const QString raced = dir.filePath("raced.map");
    TMyFile late;
    ASSERT_TRUE(late.Open(raced, kReplace | MyFile::ModeCreateNew));
    ASSERT_TRUE(late.Write("copy"));
    ASSERT_EQ(::symlink("victim.txt", QFile::encodeName(raced).constData()), 0);
    EXPECT_FALSE(late.Close());
    EXPECT_TRUE(late.LastErrorWasTaken());
    EXPECT_EQ(readBytes(victim), "victim");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".raced.map.new")));
}

TEST_F(LocalFileTest, OwnerOnlyReplaceLeavesThePrivateMode)
{
    constexpr int kOwnerOnly = kReplace | MyFile::ModeOwnerOnly;
    const mode_t mask = ::umask(022);
    struct Case {
        const char *what;
        int before; // -1: no file yet
        int mode;
        int after;
    };
    const Case cases[] = {
        {"new, owner only", -1, kOwnerOnly, 0600},
        {"looser, owner only", 0644, kOwnerOnly, 0600},
        {"new, plain", -1, kReplace, 0644},
        {"existing mode kept", 0640, kReplace, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (c.before >= 0) {
            ASSERT_TRUE(writeBytes(path, "old"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        }
        TMyFile f;
        ASSERT_TRUE(f.Open(path, c.mode));
        ASSERT_TRUE(f.Write("new"));
        ASSERT_TRUE(f.Close());
        EXPECT_EQ(readBytes(path), "new");
        EXPECT_EQ(modeOf(path), c.after);
    }
    ::umask(mask);
}

TEST_F(LocalFileTest, ReadsWritesAndSeeksInPlace)
{
    TMyFile f;
    // Relative names live in the program folder; a missing file is reported as missing.
    EXPECT_FALSE(f.Open("data.bin", kRead));
    EXPECT_TRUE(f.LastErrorWasMissing());
    EXPECT_FALSE(f.Open("C:\\data.bin", kRead | kWrite | MyFile::ModeOpenAlways));

    ASSERT_TRUE(f.Open("data.bin", kRead | kWrite | MyFile::ModeOpenAlways));
    EXPECT_EQ(f.FileName(), path);
    EXPECT_TRUE(f.Write(""));
    EXPECT_TRUE(f.WriteLn("ab"));
    EXPECT_TRUE(f.Write(QByteArray("\x01\x02\x03\x04\x05\x06", 6)));
    qint64 size = 0;
    ASSERT_TRUE(f.GetSize(size));
    EXPECT_EQ(size, 10);

    qint32 i32 = 0;
    qint16 i16 = 0;
    ASSERT_TRUE(f.Seek(4, MyFile::Origin::Start));
    ASSERT_TRUE(f.ReadInt32(i32));
    EXPECT_EQ(i32, 0x04030201);
    // Two bytes before the end: a 32-bit read fails, a 16-bit one still works.
    ASSERT_TRUE(f.Seek(-2, MyFile::Origin::End));
    EXPECT_FALSE(f.ReadInt32(i32));
    ASSERT_TRUE(f.Seek(-2, MyFile::Origin::End));
    ASSERT_TRUE(f.ReadInt16(i16));
    EXPECT_EQ(i16, 0x0605);
    char buffer[8];
    qint64 got = -1;
    EXPECT_TRUE(f.Read(buffer, sizeof buffer, got));
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(f.ReadInt16(i16));
    EXPECT_FALSE(f.Seek(-1, MyFile::Origin::Start));

    ASSERT_TRUE(f.Seek(-4, MyFile::Origin::Current));
    ASSERT_TRUE(f.Truncate());
    QByteArray text;
    ASSERT_TRUE(f.ReadAll(text));
    EXPECT_EQ(text, QByteArray("ab\r\n\x01\x02", 6));
    ASSERT_TRUE(f.Close());

    // A write-only file cannot be read; a closed one does nothing.
    ASSERT_TRUE(f.Open(path, kWrite));
    EXPECT_FALSE(f.ReadAll(text));
    EXPECT_TRUE(text.isEmpty());
    f.Close();
    EXPECT_FALSE(f.Write("x"));
    EXPECT_FALSE(f.GetSize(size));
}

TEST_F(LocalFileTest, FileTimeRoundTrip)
{
    const QDateTime stamp(QDate(2021, 3, 5), QTime(7, 9, 11, 250), Qt::UTC);
    for (int mode : {kReplace, kRead | kWrite | MyFile::ModeOpenAlways}) {
        TMyFile f;
        ASSERT_TRUE(f.Open(path, mode));
        ASSERT_TRUE(f.Write("content"));
        ASSERT_TRUE(f.SetTime(stamp));
        QDateTime got;
        ASSERT_TRUE(f.GetTime(got));
        EXPECT_EQ(got, stamp) << mode;
        ASSERT_TRUE(f.Close());
        EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), stamp) << mode;
        ASSERT_TRUE(f.Open(path, kRead));
        ASSERT_TRUE(f.GetTime(got));
        EXPECT_EQ(got, stamp) << mode;
    }
}

// --- FTP --------------------------------------------------------------------

const char kUser[] = "tester";
const char kPassword[] = "pa:ss9wd";

class FTPFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        peer_ = new testutil::TFtpPeer(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        port = peer_->Port();
        std::printf("FTP peer on 127.0.0.1:%d\n", port);
        ASSERT_GT(port, 0) << "the FTP peer did not start or report its port";
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { oldLimits = MyFile::FTPTimeouts(); }
    void TearDown() override
    {
        MyFile::SetFTPTimeouts(oldLimits);
        MyFile::SetWholeReadLimit(MyFile::DefaultWholeReadLimit);
    }

    static QString Address(const QString &path, const QString &password = kPassword)
    {
        return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/%4").arg(kUser, password).arg(port).arg(path);
    }
    static QString OnServer(const QString &path) { return QDir(peer_->Root()).filePath(path); }

    static inline testutil::TFtpPeer *peer_ = nullptr;
    static inline int port = 0;
    MyFile::TFTPTimeouts oldLimits;
};

TEST_F(FTPFileTest, RewriteThenTwoWritesLeaveTheConcatenation)
{
    ASSERT_TRUE(QDir().mkpath(OnServer("Maps/sub dir")));
    for (const QString &path : {QStringLiteral("top.txt"), QStringLiteral("Maps/sub dir/Net 1.map")}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(writeBytes(OnServer(path), "stale content that must go"));
        TMyFile f;
        ASSERT_TRUE(f.Rewrite(Address(path))) << f.ErrorText().toStdString();
        EXPECT_TRUE(f.IsFTP());
        ASSERT_TRUE(f.Write("first\r\n")) << f.ErrorText().toStdString();
        ASSERT_TRUE(f.WriteLn("second")) << f.ErrorText().toStdString();
        EXPECT_EQ(readBytes(OnServer(path)), "first\r\nsecond\r\n");
        QByteArray text;
        ASSERT_TRUE(f.ReadAll(text)) << f.ErrorText().toStdString();
        EXPECT_EQ(text, "first\r\nsecond\r\n");
        // Back to the start: the next write replaces again.
        EXPECT_TRUE(f.SeekToStart());
        ASSERT_TRUE(f.Write("third"));
        EXPECT_EQ(readBytes(OnServer(path)), "third");
        // Nothing positional works on FTP.
        qint64 size = 0;
        EXPECT_FALSE(f.GetSize(size));
        EXPECT_FALSE(f.Seek(0, MyFile::Origin::Start));
        EXPECT_FALSE(f.Truncate());
        ASSERT_TRUE(f.Close());
    }
    UploadStream(Address("top.txt"), QByteArray("uploaded"));
    EXPECT_EQ(readBytes(OnServer("top.txt")), "uploaded");
}

TEST_F(FTPFileTest, FailuresCarryTheirTextAndNeverThePassword)
{
    MyFile::SetFTPTimeouts({5000, 5, 5});
    ASSERT_TRUE(QDir().mkpath(OnServer("Maps")));
    struct Case {
        QString address;
        bool opens;
        const char *prefix;
        bool missing;
    };
    const Case cases[] = {
        {Address("no such folder/x.txt"), false, "Unable to change directory on FTP server: ", false},
        {Address("x.txt", "wrong:pass"), false, "Unable to connect to FTP server: ", false},
        {Address("missing.txt"), true, "Unable to read from FTP server: ", true},
        {Address("Maps/"), true, "Unable to read from FTP server: ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(DisplayFileName(c.address).toStdString());
        TMyFile f;
        QByteArray text;
        const bool ok = f.Open(c.address, kRead) && f.ReadAll(text);
        EXPECT_FALSE(ok);
        EXPECT_EQ(f.IsOpen(), c.opens);
        EXPECT_TRUE(f.ErrorText().startsWith(QLatin1String(c.prefix))) << f.ErrorText().toStdString();
        EXPECT_GT(f.ErrorText().size(), qsizetype(strlen(c.prefix)));
        EXPECT_EQ(f.LastErrorWasMissing(), c.missing);
        for (const QString &secret : {QStringLiteral("pa:ss9wd"), QStringLiteral("wrong:pass")}) {
            EXPECT_FALSE(f.ErrorText().contains(secret));
            EXPECT_FALSE(DisplayFileName(f.FileName()).contains(secret));
        }
    }

    // A local name is no upload target, and nothing is written locally.
    QTemporaryDir local;
    const QString name = local.filePath("x.png");
    try {
        UploadStream(name, "x");
        ADD_FAILURE() << "no exception";
    } catch (const FileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Unable to write to FTP server: "));
    }
    EXPECT_FALSE(QFileInfo::exists(name));
    // A failed upload throws with the masked text.
    try {
        UploadStream(Address("no such folder/x.png", "wrong:pass"), "x");
        ADD_FAILURE() << "no exception";
    } catch (const FileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Unable to connect to FTP server: "));
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains("wrong:pass"));
    }
}

// A whole read takes at most the limit, from a local file and from the
// server alike; one byte more is refused with a text that says why.
TEST_F(FTPFileTest, WholeReadsStopAtTheLimit)
{
    constexpr qint64 limit = 64 * 1024;
    MyFile::SetWholeReadLimit(limit);
    QTemporaryDir local;
    struct Case {
        qint64 size;
        bool reads;
    };
    const Case cases[] = {{0, true}, {limit, true}, {limit + 1, false}, {64 * limit, false}};
    for (const Case &c : cases) {
        const QByteArray content(c.size, 'm');
        ASSERT_TRUE(writeBytes(local.filePath("big.map"), content));
        ASSERT_TRUE(writeBytes(OnServer("big.map"), content));
        for (const QString &name : {local.filePath("big.map"), Address("big.map")}) {
            SCOPED_TRACE(DisplayFileName(name).toStdString() + " " + std::to_string(c.size));
            TMyFile f;
            ASSERT_TRUE(f.Open(name, kRead)) << f.ErrorText().toStdString();
            QByteArray text("stale");
            EXPECT_EQ(f.ReadAll(text), c.reads) << f.ErrorText().toStdString();
            EXPECT_EQ(f.LastErrorWasTooLarge(), !c.reads);
            if (c.reads) {
                EXPECT_EQ(text, content);
                continue;
            }
            EXPECT_TRUE(text.isEmpty());
            const QString prefix = f.IsFTP() ? QStringLiteral("Unable to read from FTP server: ") : QString();
            EXPECT_EQ(f.ErrorText(), prefix + QStringLiteral("the file is larger than 64 KB"));
            EXPECT_FALSE(f.LastErrorWasMissing());
        }
    }
}

// A server that keeps sending, slowly but above any low-speed limit, is cut
// off when the transfer's time is up.
TEST_F(FTPFileTest, TricklingDownloadEndsAtTheDeadline)
{
    testutil::TFtpPeer slow(QString::fromLatin1(kUser), QString::fromLatin1(kPassword), QString(),
                            {QStringLiteral("--rate"), QStringLiteral("1024")});
    ASSERT_GT(slow.Port(), 0);
    // About a minute at that rate.
    ASSERT_TRUE(writeBytes(QDir(slow.Root()).filePath("slow.map"), QByteArray(60 * 1024, 'm')));
    MyFile::SetFTPTimeouts({5000, 5, 5, 2});
    const QString address =
        QStringLiteral("ftp://%1:%2@127.0.0.1:%3/slow.map").arg(kUser, kPassword).arg(slow.Port());
    TMyFile f;
    ASSERT_TRUE(f.Open(address, kRead)) << f.ErrorText().toStdString();
    QElapsedTimer timer;
    timer.start();
    QByteArray text;
    EXPECT_FALSE(f.ReadAll(text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(f.ErrorText().startsWith(QStringLiteral("Unable to read from FTP server: Operation timed out")))
        << f.ErrorText().toStdString();
    EXPECT_FALSE(f.ErrorText().contains(QLatin1String(kPassword)));
    // Far below the minute the whole file would take.
    EXPECT_LT(timer.elapsed(), 30000);
}

// A file on the server is copied into the private temporary folder under
// its own name, for another program to open without the address.
TEST_F(FTPFileTest, FetchedCopyIsPrivateAndNamedAfterTheFile)
{
    ASSERT_TRUE(QDir().mkpath(OnServer("pub")));
    ASSERT_TRUE(writeBytes(OnServer("pub/Events 1.htm"), "<html>events</html>"));
    ASSERT_TRUE(writeBytes(OnServer("pub/.hidden"), "hidden"));
    struct Case {
        QString address;
        const char *name; // nullptr: refused
        QByteArray content;
    };
    const Case cases[] = {
        {Address("pub/Events 1.htm"), "Events 1.htm", "<html>events</html>"},
        {Address("pub/.hidden"), "Report.htm", "hidden"},
        {Address("pub/missing.htm"), nullptr, {}},
        {Address("pub/Events 1.htm", "wrong:pass"), nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(DisplayFileName(c.address).toStdString());
        QString local;
        QString error;
        const bool ok = FetchToPrivateFile(c.address, local, error);
        ASSERT_EQ(ok, c.name != nullptr) << error.toStdString();
        if (!ok) {
            EXPECT_TRUE(local.isEmpty());
            EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to "))) << error.toStdString();
            EXPECT_FALSE(error.contains(QStringLiteral("wrong:pass")));
            EXPECT_FALSE(error.contains(QLatin1String(kPassword)));
            continue;
        }
        EXPECT_EQ(local, PrivateTempFolder() + QLatin1String(c.name));
        EXPECT_EQ(readBytes(local), c.content);
        EXPECT_FALSE(local.contains(QLatin1String(kPassword)));
    }
}

TEST_F(FTPFileTest, SettingsFileRoundTripsThroughTheServer)
{
    ASSERT_TRUE(QDir().mkpath(OnServer("conf")));
    const QString address = Address("conf/Quorvel.ini");
    TMyIniFile missing(address);
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.LoadState(), TMyIniFile::TLoadState::Missing);

    const auto fill = [](TMyIniFile &ini) {
        ini.AddSection("Main");
        ini.WriteString("Title", QString::fromUtf8("Netz \xc3\xbc ber"));
        ini.WriteInteger("Count", 3);
        ini.AddSection("Export");
        ini.WriteString("GifFileName", Address("pub/map.png"));
        ini.WriteText("Notes", "line 1\r\nline 2");
    };
    TMyIniFile out(address);
    fill(out);
    ASSERT_TRUE(out.Save()) << out.ErrorText().toStdString();

    QTemporaryDir local;
    TMyIniFile rendered(local.filePath("Quorvel.ini"));
    fill(rendered);
    ASSERT_TRUE(rendered.Save());
    const QByteArray bytes = readBytes(local.filePath("Quorvel.ini"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(readBytes(OnServer("conf/Quorvel.ini")), bytes);

    TMyIniFile in(address);
    ASSERT_TRUE(in.Load()) << in.ErrorText().toStdString();
    EXPECT_EQ(in.SaveToText().toUtf8(), bytes);

    // A server that refuses the log-in is no empty file: nothing is saved over it.
    TMyIniFile refused(Address("conf/Quorvel.ini", "wrong:pass"));
    EXPECT_FALSE(refused.Load());
    EXPECT_EQ(refused.LoadState(), TMyIniFile::TLoadState::Unreadable);
    EXPECT_FALSE(refused.ErrorText().contains("wrong:pass"));
    refused.AddSection("S");
    EXPECT_FALSE(refused.Save());
    EXPECT_EQ(readBytes(OnServer("conf/Quorvel.ini")), bytes);
}

TEST_F(FTPFileTest, SilentServerFailsAtTheTimeOut)
{
    // Accepts connections (through the backlog) and never greets.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    ASSERT_EQ(::listen(listener, 8), 0);

    MyFile::SetFTPTimeouts({500, 1, 1});
    TMyFile f;
    EXPECT_FALSE(f.Open(QStringLiteral("ftp://u:secret@127.0.0.1:%1/x.txt").arg(ntohs(a.sin_port)), kRead));
    EXPECT_TRUE(f.ErrorText().startsWith("Unable to connect to FTP server: ")) << f.ErrorText().toStdString();
    EXPECT_FALSE(f.ErrorText().contains("secret"));
    ::close(listener);
}

} // namespace
