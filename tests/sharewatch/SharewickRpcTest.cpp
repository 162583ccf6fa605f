// The RPC route: rpcclient's structure dump read into the raw lists, and
// the status codes of its runs (a fake rpcclient first on PATH).
#include "SharewickFixture.h"

#include <QFile>

using namespace sharetest;

namespace {

// As rpcclient writes it at debug level 10 (trimmed to what is read, with
// the noise around it that must be skipped).
const QByteArray kDump = R"(rpc_api_pipe: host 127.0.0.1 returned 284 bytes.
     srvsvc_NetShareEnumAll: struct srvsvc_NetShareEnumAll
        out: struct srvsvc_NetShareEnumAll
                                array: ARRAY(2)
                                    array: struct srvsvc_NetShareInfo2
                                        name                     : *
                                            name                     : 'share1'
                                        type                     : STYPE_DISKTREE (0x0)
                                        path                     : *
                                            path                     : 'C:\srv\share1'
                                    array: struct srvsvc_NetShareInfo2
                                        name                     : *
                                            name                     : 'IPC$'
                                        type                     : STYPE_IPC_HIDDEN (0x80000003)
                                        path                     : *
                                            path                     : 'C:\tmp'
                                    array: struct srvsvc_NetShareInfo2
                                        name                     : *
                                            name                     : 'unused'
                                        type                     : STYPE_DISKTREE (0x0)
                                        path                     : *
                                            path                     : 'C:\srv\unused'
     srvsvc_NetSessEnum: struct srvsvc_NetSessEnum
        in: struct srvsvc_NetSessEnum
            client                   : *
                client                   : 'ignored'
        out: struct srvsvc_NetSessEnum
                                array: ARRAY(3)
                                    array: struct srvsvc_NetSessInfo1
                                        client                   : *
                                            client                   : '127.0.0.1'
                                        user                     : *
                                            user                     : 'qvsmb2'
                                        num_open                 : 0x00000001 (1)
                                        time                     : 0x00000007 (7)
                                        idle_time                : 0x00000002 (2)
                                    array: struct srvsvc_NetSessInfo1
                                        client                   : *
                                            client                   : '127.0.0.1'
                                        user                     : *
                                            user                     : 'root'
                                        num_open                 : 0x00000000 (0)
                                    array: struct srvsvc_NetSessInfo1
                                        client                   : *
                                            client                   : '10.0.0.5'
                                        user                     : *
                                            user                     : 'qvsmb1'
                                        num_open                 : 0x00000000 (0)
                                        garbage line the reader does not know
                                        time                     : 0x0000000A (ten)
            result                   : WERR_OK
     srvsvc_NetFileEnum: struct srvsvc_NetFileEnum
        out: struct srvsvc_NetFileEnum
                                    array: struct srvsvc_NetFileInfo3
                                        permissions              : 0x00000003 (3)
                                        path                     : *
                                            path                     : 'C:\srv\share1\b.txt'
                                        user                     : *
                                            user                     : 'qvsmb2'
                                    array: struct srvsvc_NetFileInfo3
                                        permissions              : 0x00000001 (1)
                                        path                     : *
                                            path                     : 'C:\elsewhere\c.txt'
                                        user                     : *
                                            user                     : 'qvsmb2'
[0000] 01 00 00 00 01 00 00 00   0C 00 02 00 03 00 00 00   ........ ........
)";

// Two connection records as netconnenum prints them; the second has no conn_id or num_open. The
// test adds the share to them after parsing.
const QByteArray kConnections = R"(
                                    array: struct srvsvc_NetConnInfo1
                                        conn_id                  : 0x00000001 (1)
                                        num_open                 : 0x00000001 (1)
                                        conn_time                : 0x00000005 (5)
                                        user                     : *
                                            user                     : 'qvsmb2'
                                        share                    : *
                                            share                    : '127.0.0.1'
                                    array: struct srvsvc_NetConnInfo1
                                        conn_time                : 0x00000005 (5)
                                        user                     : *
                                            user                     : 'qvsmb1'
                                        share                    : *
                                            share                    : '10.0.0.5'
)";

} // namespace

TEST(SharewickRpc, DumpToRawLists)
{
    // The test expects one record for each "array: struct" header: three shares, three sessions
    // and two files make 8. The ARRAY(n) lines, the in: block and the hex dump yield none.
    std::vector<TRpcRecord> records = SharewickAPIUnit::ParseRpcDump(kDump);
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].Type, "srvsvc_NetShareInfo2");
    // A value comes from the indented line under the "name : *" pointer line, with its quotes
    // removed and its backslashes kept.
    EXPECT_EQ(records[0].Fields.at("path"), "C:\\srv\\share1");
    // An enumeration is read by its number.
    EXPECT_EQ(records[0].Fields.at("type"), "0");
    // The number in parentheses after the enumeration name, 0x80000003, is read in decimal.
    EXPECT_EQ(records[1].Fields.at("type"), "2147483651");
    // A number that is not one is skipped, not read as 0.
    EXPECT_EQ(records[5].Fields.count("time"), 0u);
    std::vector<TRpcRecord> conns = SharewickAPIUnit::ParseRpcDump(kConnections);
    ASSERT_EQ(conns.size(), 2u);
    for (TRpcRecord &c : conns) {
        // Each connection is given a qualifier naming the share it was asked for, which ties it to
        // that share's index.
        c.Fields["qualifier"] = "share1";
        records.push_back(c);
    }

    // Local paths: "C:\srv\share1" becomes "/srv/share1", with the drive dropped and the
    // backslashes turned to slashes. The session of the account "root" with no opens is treated as
    // the watcher's own.
    const TRawListing l = SharewickAPIUnit::RawListingFromRpc(records, true, "root");
    // A share nobody is connected to is not listed.
    ASSERT_EQ(l.Shares.size(), 1u);
    EXPECT_EQ(l.Shares[0].Name, "share1");
    EXPECT_EQ(l.Shares[0].Path, "/srv/share1");
    ASSERT_EQ(l.Connections.size(), 2u);
    EXPECT_EQ(l.Connections[0].UserName, "qvsmb2");
    EXPECT_EQ(l.Connections[0].NetName, "127.0.0.1");
    EXPECT_EQ(l.Connections[0].OpenCount, 1);
    // The connected time comes from conn_time, which is 5 in both connection records.
    EXPECT_EQ(l.Connections[0].Time, 5);
    // Share holds an index into Shares. It is 0 because "share1" is the only share listed.
    EXPECT_EQ(l.Connections[0].Share, 0);
    // The watcher's own session (its account "root", IPC$ only) is left out.
    ASSERT_EQ(l.Sessions.size(), 2u);
    EXPECT_EQ(l.Sessions[0].UserName, "qvsmb2");
    EXPECT_EQ(l.Sessions[0].OpenCount, 1);
    EXPECT_EQ(l.Sessions[0].Time, 7);
    EXPECT_EQ(l.Sessions[0].IdleTime, 2);
    EXPECT_EQ(l.Sessions[1].ComputerName, "10.0.0.5");
    // The second session's time line holds "(ten)", which is not a number, so the time stays 0.
    EXPECT_EQ(l.Sessions[1].Time, 0);
    ASSERT_EQ(l.Files.size(), 2u);
    EXPECT_EQ(l.Files[0].Path, "/srv/share1/b.txt");
    EXPECT_EQ(l.Files[0].ShareName, "share1");
    EXPECT_EQ(l.Files[0].SharePath, "/srv/share1");
    // Permissions 0x3 give read and write.
    EXPECT_EQ(l.Files[0].Permissions, PermRead | PermWrite);
    // A file whose path lies under no listed share is kept, with an empty share name.
    EXPECT_EQ(l.Files[1].ShareName, "");

    // Another computer's paths stay as it gives them.
    const TRawListing remote = SharewickAPIUnit::RawListingFromRpc(records, false);
    // Without local conversion the path keeps its backslashes, and the file is still matched to
    // its share.
    EXPECT_EQ(remote.Shares[0].Path, "C:\\srv\\share1");
    EXPECT_EQ(remote.Files[0].ShareName, "share1");
}

// Every session with a user name is listed, with or without open files,
// but the watcher's own: the newest without files or disk share of the
// account it logs in as. The level-2 records give the client type.
TEST(SharewickRpc, OnlyTheWatchersOwnSessionIsLeftOut)
{
    // Builds a NetSessInfo1 record from the four fields the session reader uses.
    auto session = [](const char *client, const char *user, const char *open, const char *time) {
        return TRpcRecord{"srvsvc_NetSessInfo1", {{"client", client}, {"user", user}, {"num_open", open}, {"time", time}}};
    };
    // Three sessions have user names and one does not. The NetSessInfo2 record carries only a
    // client type.
    const std::vector<TRpcRecord> records = {
        session("10.0.0.7", "ADMIN", "0", "600"),          // the same account from elsewhere, older
        session("127.0.0.1", "qvsmb2", "0", "30"),         // connected, no file open
        session("127.0.0.1", "admin", "0", "4294967295"),  // the watcher's own, just opened
        session("10.0.0.8", "", "0", "5"),                 // no user, no file
        {"srvsvc_NetSessInfo2", {{"client", "127.0.0.1"}, {"user", "QVSMB2"}, {"client_type", "Windows 10"}}},
    };
    struct TCase {
        QString own;
        QStringList listed;
    };
    const TCase cases[] = {
        {"admin", {"10.0.0.7 ADMIN", "127.0.0.1 qvsmb2"}},
        {"nobody", {"10.0.0.7 ADMIN", "127.0.0.1 qvsmb2", "127.0.0.1 admin"}},
        {"", {"10.0.0.7 ADMIN", "127.0.0.1 qvsmb2", "127.0.0.1 admin"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.own.toStdString());
        const TRawListing l = SharewickAPIUnit::RawListingFromRpc(records, true, c.own);
        QStringList listed;
        for (const TRawSession &s : l.Sessions)
            listed << s.ComputerName + " " + s.UserName;
        EXPECT_EQ(listed, c.listed);
        ASSERT_GE(l.Sessions.size(), 2u);
        EXPECT_EQ(l.Sessions[1].ClientType, "Windows 10");
        EXPECT_EQ(l.Sessions[0].ClientType, "");
        // The first session listed is the older "ADMIN" one, so its time of 600 shows that the
        // records kept their order.
        EXPECT_EQ(l.Sessions[0].Time, 600);
    }
}

// The lines a level-10 run is cut down to as it is read: the records read
// the same as from the whole text, the codes and the starts of the
// connection calls stay, the packets and structures around them go.
TEST(SharewickRpc, FilterKeepsWhatTheReaderReads)
{
    // Lines around the records: a packet block and an in: block the filter drops, and a call
    // header, out: line and code lines it keeps.
    const QByteArray noise = R"(     state->pkt: struct ncacn_packet
        ptype                    : DCERPC_PKT_RESPONSE (2)
     srvsvc_NetConnEnum: struct srvsvc_NetConnEnum
        in: struct srvsvc_NetConnEnum
            path                     : *
                path                     : 'share1'
        out: struct srvsvc_NetConnEnum
            result                   : WERR_OK
result was WERR_INVALID_LEVEL
Cannot connect to server.  Error was NT_STATUS_IO_TIMEOUT
[0000] 01 00 00 00 01 00 00 00   0C 00 02 00 03 00 00 00   ........ ........
)";
    // The noise is included twice, so each line the filter keeps shows up twice. The "\r\n    \n"
    // adds a line that ends in a carriage return and a line of blanks.
    const QByteArray whole = noise + kDump + "\r\n    \n" + kConnections + noise;
    TRpcDumpFilter filter;
    QByteArray kept;
    // The text is split on \n only, so lines are handed to Keep with any trailing \r still on
    // them.
    for (const QByteArray &line : whole.split('\n')) {
        if (filter.Keep(line))
            kept += line + '\n';
    }
    for (const char *gone : {"DCERPC_PKT", "in: struct", "rpc_api_pipe", "ARRAY(", "'ignored'"})
        EXPECT_FALSE(kept.contains(gone)) << gone;
    // Each count is 2 because the noise block appears before and after the listing.
    EXPECT_EQ(kept.count("result was WERR_INVALID_LEVEL"), 2);
    EXPECT_EQ(kept.count("Error was NT_STATUS_IO_TIMEOUT"), 2);
    EXPECT_EQ(kept.count("srvsvc_NetConnEnum: struct srvsvc_NetConnEnum"), 2);
    EXPECT_EQ(kept.count("out: struct srvsvc_NetConnEnum"), 2);
    const std::vector<TRpcRecord> all = SharewickAPIUnit::ParseRpcDump(whole);
    const std::vector<TRpcRecord> fromKept = SharewickAPIUnit::ParseRpcDump(kept);
    // The test expects 10 records: the 8 from kDump and the 2 from kConnections. The noise adds
    // none.
    ASSERT_EQ(all.size(), 10u);
    ASSERT_EQ(fromKept.size(), all.size());
    // The kept lines must give the same records, with the same fields and values, as the whole
    // text.
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(fromKept[i].Type, all[i].Type);
        EXPECT_EQ(fromKept[i].Fields, all[i].Fields) << i;
    }
}

TEST(SharewickRpc, NothingButNoise)
{
    // The inputs are empty text, a header with no type, a field with no record, and a session with
    // a client but no user. The test expects none of them to give a listed session.
    for (const QByteArray &text : {QByteArray(), QByteArray("array: struct"), QByteArray("x : 'y'\n"),
                                   QByteArray("array: struct srvsvc_NetSessInfo1\nclient : 'a'\n")})
        EXPECT_TRUE(SharewickAPIUnit::RawListingFromRpc(SharewickAPIUnit::ParseRpcDump(text), true).Sessions.empty());
}

namespace {

// Puts a private temporary folder alone on PATH, so the scripts written by tool() are the only
// programs found. The watcher is pointed at the remote computer "\\server9".
class SharewickRpcStatus : public TSharewickTest {
protected:
    void SetUp() override
    {
        TSharewickTest::SetUp();
        ASSERT_TRUE(bin_.isValid());
        // The old PATH is kept so that TearDown can put it back for the tests that follow.
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit());
        // These variables are cleared so that values set in the test environment cannot reach the
        // runs.
        qunsetenv("QUORVEL_SMB_CONF");
        qunsetenv("QUORVEL_SMB_PORT");
        SharewickOptionsUnit::SetRemoteComputer(true, "\\\\server9");
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath_);
        TSharewickTest::TearDown();
    }
    // Writes a shell script under the given name into the PATH folder and makes it readable,
    // writable and executable by its owner only.
    void tool(const QString &name, const QByteArray &body)
    {
        const QString path = bin_.path() + QLatin1Char('/') + name;
        ASSERT_TRUE(testutil::writeBytes(path, "#!/bin/sh\n" + body + "\n"));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    }
    // Writes the authentication file at the place the watcher reads it from, with the given mode.
    void authFile(QFileDevice::Permissions perms)
    {
        const QString auth = SharewickAPIUnit::RpcAuthFileName();
        ASSERT_TRUE(testutil::writeBytes(auth, "username = u\npassword = secret-pw\n"));
        ASSERT_TRUE(QFile::setPermissions(auth, perms));
    }

    QTemporaryDir bin_;
    QByteArray oldPath_;
};

// Read and write for the owner only: mode 0600, the only mode the watcher accepts.
const QFileDevice::Permissions kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// The checks come in a fixed order. A missing rpcclient comes first, then missing credentials,
// then the file's mode, and only then what rpcclient prints.
TEST_F(SharewickRpcStatus, StatusCodes)
{
    const QString auth = SharewickAPIUnit::RpcAuthFileName();
    EXPECT_TRUE(auth.startsWith(ProgramFolder()));
    // A missing tool is said first, before anything about credentials.
    TRawListing l = SharewickAPIUnit::List();
    // No rpcclient is on PATH yet, so the test expects status 2 with the package hint.
    EXPECT_EQ(l.Status, 2);
    EXPECT_EQ(l.StatusText, "rpcclient is not installed (package smbclient).");
    // With rpcclient present but no klist on PATH and no file yet, there is no way to log in, and
    // the test expects status 5.
    tool("rpcclient", "exit 0");
    l = SharewickAPIUnit::List();
    EXPECT_EQ(l.Status, 5);
    EXPECT_EQ(l.StatusText, "No Kerberos ticket and no authentication file " + auth + " to log in to the server with.");
    // A file that others can read is refused before rpcclient is run.
    authFile(kOwner | QFileDevice::ReadOther);
    l = SharewickAPIUnit::List();
    EXPECT_EQ(l.Status, 5);
    EXPECT_EQ(l.StatusText, "The authentication file " + auth +
                                " is not used: it must be readable by its owner only (mode 0600).");
    authFile(kOwner);

    struct TCase {
        QByteArray body;
        int status;
        const char *text;
    };
    // The output is read from stdout and from stderr. An unknown WERR code is reported as the
    // server's answer, and a failing run with no known line gives "rpcclient failed." A clean run
    // with nothing to read gives 0 and no sessions.
    const TCase cases[] = {
        {"echo 'Cannot connect to server.  Error was NT_STATUS_LOGON_FAILURE'; exit 1", 5,
         "The server refused the log-in with the Kerberos ticket or the authentication file "
         "(NT_STATUS_LOGON_FAILURE)."},
        {"echo 'result was WERR_ACCESS_DENIED'; exit 1", 5,
         "The server does not let this user read the session list (WERR_ACCESS_DENIED)."},
        {"echo 'Cannot connect to server.  Error was NT_STATUS_CONNECTION_REFUSED' >&2; exit 1", 2114,
         "The server does not answer (NT_STATUS_CONNECTION_REFUSED)."},
        {"echo 'result was WERR_NERR_NETNAMENOTFOUND'; exit 1", 1, "The server answered WERR_NERR_NETNAMENOTFOUND."},
        {"exit 3", 1, "rpcclient failed."},
        {"echo 'nothing to read'", 0, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.body.constData());
        tool("rpcclient", c.body);
        l = SharewickAPIUnit::List();
        EXPECT_EQ(l.Status, c.status);
        EXPECT_EQ(l.StatusText, c.text);
        EXPECT_TRUE(l.Sessions.empty());
    }
}

// The arguments: the file by name, never the password; the computer
// without its backslashes; netconnenum for each disk share; netsessdel
// with the computer and user of the session.
TEST_F(SharewickRpcStatus, ArgumentsAndKick)
{
    // The fake rpcclient logs one line of arguments per run and then prints kDump, so each List
    // makes two runs.
    authFile(kOwner);
    const QString log = bin_.path() + "/args.log";
    const QString dump = bin_.path() + "/dump.txt";
    ASSERT_TRUE(testutil::writeBytes(dump, kDump));
    tool("rpcclient", "printf '%s\\n' \"$*\" >> '" + log.toLocal8Bit() + "'\n/bin/cat '" + dump.toLocal8Bit() + "'");
    // klist exits 1, which counts as no Kerberos ticket, so the runs use the file.
    tool("klist", "exit 1");
    // The first run lists shares, sessions and files. The second asks netconnenum for each disk
    // share, skipping IPC$, and asks the level-2 session for each session.
    const TRawListing l = SharewickAPIUnit::List();
    EXPECT_EQ(l.Status, 0) << l.StatusText.toStdString();
    TRawSession s;
    s.ComputerName = "127.0.0.1";
    s.UserName = "qvsmb2";
    EXPECT_EQ(SharewickAPIUnit::KickSession(s), 0) << testutil::readBytes(log).toStdString();
    // A name that would change rpcclient's command is not sent.
    s.UserName = "x;netsessdel";
    // The rejected name never reaches a run: the log holds only three lines.
    EXPECT_EQ(SharewickAPIUnit::KickSession(s), SharewickStatus::NoSuchSession);
    // Every run gives the file with -A and debug level 10.
    const QString a = "-A " + SharewickAPIUnit::RpcAuthFileName() + " -d 10 -c ";
    const QByteArray logged = testutil::readBytes(log);
    EXPECT_FALSE(logged.contains("secret-pw"));
    // The client types are asked per session, never of the watcher's own
    // account ("u" in the file).
    EXPECT_EQ(QString::fromLocal8Bit(logged).split('\n', Qt::SkipEmptyParts),
              (QStringList{a + "netshareenumall 2; netsessenum; netfileenum 3 server9",
                           a + "netconnenum 1 share1; netconnenum 1 unused; netsessenum 127.0.0.1 qvsmb2 2; "
                               "netsessenum 127.0.0.1 root 2; netsessenum 10.0.0.5 qvsmb1 2 server9",
                           a + "netsessdel 127.0.0.1 qvsmb2 server9"}));
    // A Kerberos ticket is used in place of the file.
    tool("klist", "exit 0");
    QFile::remove(log);
    // With klist exiting 0, the test expects --use-kerberos=required in place of the -A file
    // argument.
    SharewickAPIUnit::KickSession(s = TRawSession{0, 0, 0, {}, "pc", "u"});
    EXPECT_EQ(QString::fromLocal8Bit(testutil::readBytes(log)).trimmed(),
              "--use-kerberos=required -d 10 -c netsessdel pc u server9");
}

// A run that keeps writing is under way, however long it takes: the
// time-out counts silence. A server that refuses the session level with the
// client type is not asked it again.
TEST_F(SharewickRpcStatus, SlowRunThatKeepsWritingIsWaitedFor)
{
    authFile(kOwner);
    const QString log = bin_.path() + "/args.log";
    const QString dump = bin_.path() + "/dump.txt";
    ASSERT_TRUE(testutil::writeBytes(dump, kDump));
    // The first run takes six seconds, never more than one without a line.
    const QByteArray slow = QFile::encodeName(bin_.path() + "/slow-done");
    // Any run with " 2 " in its arguments prints WERR_INVALID_LEVEL and fails. The first other run
    // creates the marker file and prints six lines one second apart, and the later runs print at
    // once.
    tool("rpcclient", "printf '%s\\n' \"$*\" >> '" + log.toLocal8Bit() +
                          "'\ncase \"$*\" in *' 2 '*) echo 'result was WERR_INVALID_LEVEL'; exit 1;; esac\n"
                          "if [ ! -e '" + slow + "' ]; then : > '" + slow + "'\n"
                          "for i in 1 2 3 4 5 6; do echo \"working $i\"; /bin/sleep 1; done; fi\n/bin/cat '" +
                          dump.toLocal8Bit() + "'");
    tool("klist", "exit 1");
    // Both polls must still list the three sessions of kDump, although the level-2 request fails.
    for (int poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        const TRawListing l = SharewickAPIUnit::List();
        EXPECT_EQ(l.Status, 0) << l.StatusText.toStdString();
        EXPECT_EQ(l.Sessions.size(), 3u);
    }
    const QStringList runs = QString::fromLocal8Bit(testutil::readBytes(log)).split('\n', Qt::SkipEmptyParts);
    // Two polls of two runs each make four. The first poll's second run asks level 2, and the
    // second poll's second run no longer does.
    ASSERT_EQ(runs.size(), 4);
    EXPECT_TRUE(runs[1].contains("netsessenum 127.0.0.1 qvsmb2 2")) << runs[1].toStdString();
    EXPECT_FALSE(runs[3].contains("netsessenum")) << runs[3].toStdString();
}

// A long run is read as it comes and only its records are kept: a
// listing among many thousand lines of noise reads whole, a line of
// megabytes is cut, and records past the limit end the run as a failure.
TEST_F(SharewickRpcStatus, LongOutputIsReadAsItComesAndBounded)
{
    authFile(kOwner);
    const QString dump = bin_.path() + "/dump.txt";
    ASSERT_TRUE(testutil::writeBytes(dump, kDump));
    tool("klist", "exit 1");
    // The loop prints twenty blocks of 10000 noise lines, 200000 in all, before the listing.
    tool("rpcclient", "i=0; while [ $i -lt 20 ]; do /usr/bin/yes 'rpc_api_pipe: host 127.0.0.1 returned 284 bytes.' "
                      "| /usr/bin/head -n 10000; i=$((i+1)); done\n/bin/cat '" + dump.toLocal8Bit() + "'");
    const TRawListing l = SharewickAPIUnit::List();
    EXPECT_EQ(l.Status, 0) << l.StatusText.toStdString();
    EXPECT_EQ(l.Sessions.size(), 3u);
    EXPECT_EQ(l.Files.size(), 2u);

    // The script prints a code line, a record header, a line of six blanks and 3000000 x's, and
    // then 131072 path lines of 16 characters.
    tool("records", "echo 'result was WERR_OK'\necho '    array: struct srvsvc_NetFileInfo3'\nprintf '      '\n"
                    "/usr/bin/head -c 3000000 /dev/zero | /usr/bin/tr '\\0' x\necho\n"
                    "/usr/bin/yes '        path : x' | /usr/bin/head -n " + QByteArray::number(1 << 17));
    // The filter keeps state from line to line, so it is captured by reference and reset before
    // the second run.
    TRpcDumpFilter filter;
    const auto keep = [&filter](QByteArrayView line) { return filter.Keep(line); };
    // The last argument caps the kept output. 131072 lines of 17 bytes, newline included, make
    // 2228224 bytes, which is under the 4 MiB cap here.
    TCommandResult r = SharewickAPIUnit::RunTool("records", {}, 5000, true, 60000, keep, qint64(4) << 20);
    EXPECT_EQ(r.Status, 0) << r.StatusText.toStdString();
    const QList<QByteArray> lines = r.Output.split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "result was WERR_OK");
    // The line of megabytes is cut to MaxLineLength instead of failing the run.
    EXPECT_EQ(lines[2].size(), SharewickAPIUnit::MaxLineLength);
    EXPECT_EQ(lines[3], "        path : x");
    // The three lines before the path lines, 131072 path lines, and an empty piece after the final
    // newline.
    EXPECT_EQ(lines.size(), 3 + (1 << 17) + 1);
    filter = {};
    // With a 2 MiB cap, 2097152 bytes, the same output exceeds the cap, so the run fails and its
    // output is dropped.
    r = SharewickAPIUnit::RunTool("records", {}, 5000, true, 60000, keep, qint64(2) << 20);
    EXPECT_EQ(r.Status, SharewickStatus::Failed);
    EXPECT_EQ(r.StatusText, "records wrote more than 2 MiB of records: too many to list.");
    EXPECT_TRUE(r.Output.isEmpty());
}

// A server that takes the connection and never answers gives its code
// within the time-out.
TEST_F(SharewickRpcStatus, SilentServerTimesOut)
{
    authFile(kOwner);
    // exec makes the sleep take the script's place, so the process stays silent and open for 60
    // seconds.
    tool("rpcclient", "exec /bin/sleep 60");
    QElapsedTimer t;
    t.start();
    const TRawListing l = SharewickAPIUnit::List();
    EXPECT_EQ(l.Status, SharewickStatus::TimedOut);
    // The time-out must end the run well before the 60 seconds of the sleep are up.
    EXPECT_LT(t.elapsed(), 30000);
}
