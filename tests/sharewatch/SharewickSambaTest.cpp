// The watcher against a real, private smbd on loopback with two users
// (qvsmb1 and qvsmb2, made by scripts/setup) connected by smbclient. smbd
// refuses to run in a user namespace, so these need real root; scripts/test
// runs them in a network namespace of their own.
#include "SambaFixture.h"

using namespace sharetest;

namespace {
class SharewickSamba : public TSambaTest {};
} // namespace

TEST_F(SharewickSamba, ListsBothSessionsTheirSharesAndOpenFiles)
{
    QProcess *one = connect("qvsmb1");
    QProcess *two = connect("qvsmb2");
    ASSERT_TRUE(waitForServer(2, 0));
    ASSERT_TRUE(open(one, "a.txt", 2));
    ASSERT_TRUE(open(one, "a.txt", 2));
    ASSERT_TRUE(open(two, "b.txt", 2));
    sounds.clear();
    ASSERT_TRUE(poll());
    const QString share = d_ + "/share1/";
    const TRawListing direct = SharewickAPIUnit::List();
    ASSERT_EQ(SharewickUnit::Current().Count(), 2)
        << "the poll saw nothing; the server lists " << direct.Sessions.size() << " sessions, status "
        << direct.Status << " " << direct.StatusText.toStdString() << "; ui: "
        << ui_.Calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Dump(SharewickUnit::Current()), (QStringList{"127.0.0.1 (qvsmb1)", " share1", "  " + share + "a.txt",
                                                           "127.0.0.1 (qvsmb2)", " share1", "  " + share + "b.txt"}));
    const TConnection *c = SharewickUnit::Current().Get(0);
    EXPECT_TRUE(c->OS.startsWith("SMB3")) << c->OS.toStdString();
    EXPECT_GE(c->Time, 0);
    EXPECT_EQ(c->Shares->Get(0)->Path, d_ + "/share1");
    EXPECT_EQ(c->Shares->Get(0)->Files->Get(0)->Permission & PermRead, PermRead);
    // Both connections opened their first file: one alert for the poll.
    EXPECT_EQ(sounds.size(), 1);
    EXPECT_FALSE(SharewickAPIUnit::ApiError());
}

TEST_F(SharewickSamba, BlackListDropsOneClient)
{
    QProcess *gone = connect("qvsmb1");
    QProcess *keep = connect("qvsmb2");
    ASSERT_TRUE(waitForServer(2, 0));
    ASSERT_TRUE(open(gone, "a.txt", 2));
    ASSERT_TRUE(open(keep, "b.txt", 2));
    auto kick = std::make_unique<TKick>();
    kick->AnyUser = false;
    kick->User = "QVSMB1";
    SharewickOptionsUnit::Kicks().Add(std::move(kick));
    SharewickOptionsUnit::Options().KickStatus = 1;
    ASSERT_TRUE(poll());
    const QStringList left = {"127.0.0.1 (qvsmb2)", " share1", "  " + d_ + "/share1/b.txt"};
    EXPECT_EQ(Dump(SharewickUnit::Current()), left);
    EXPECT_FALSE(SharewickAPIUnit::ApiError());
    // The server and the other client stay.
    EXPECT_EQ(smbd_.state(), QProcess::Running);
    EXPECT_EQ(keep->state(), QProcess::Running);
    ASSERT_TRUE(poll());
    EXPECT_EQ(Dump(SharewickUnit::Current()), left);
    EXPECT_EQ(Dump(SharewickUnit::Former()),
              (QStringList{"127.0.0.1 (qvsmb2)", " share1", "  " + d_ + "/share1/b.txt"}));
}

// Through the server's RPC interface the watcher shows the same tree as
// through the local tools, and a disconnect rule ends one client.
TEST_F(SharewickSamba, RpcRouteShowsTheSameTreeAndKicks)
{
    QProcess *one = connect("qvsmb1");
    QProcess *two = connect("qvsmb2");
    ASSERT_TRUE(waitForServer(2, 0));
    ASSERT_TRUE(open(one, "a.txt", 2));
    ASSERT_TRUE(open(two, "b.txt", 2));
    ASSERT_TRUE(poll());
    const QStringList local = Dump(SharewickUnit::Current());
    const QString share = d_ + "/share1/";
    ASSERT_EQ(local, (QStringList{"127.0.0.1 (qvsmb1)", " share1", "  " + share + "a.txt", "127.0.0.1 (qvsmb2)",
                                  " share1", "  " + share + "b.txt"}));
    rpcRoute();
    ASSERT_TRUE(poll());
    const TRawListing direct = SharewickAPIUnit::List();
    EXPECT_EQ(direct.Status, 0) << direct.StatusText.toStdString();
    EXPECT_EQ(Dump(SharewickUnit::Current()).join(QLatin1Char('|')).toStdString(), local.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(SharewickUnit::Current().Get(0)->Shares->Get(0)->Path, d_ + "/share1");
    EXPECT_FALSE(SharewickAPIUnit::ApiError());

    auto kick = std::make_unique<TKick>();
    kick->AnyUser = false;
    kick->User = "QVSMB1";
    SharewickOptionsUnit::Kicks().Add(std::move(kick));
    SharewickOptionsUnit::Options().KickStatus = 1;
    ASSERT_TRUE(poll());
    EXPECT_EQ(Dump(SharewickUnit::Current()), (QStringList{"127.0.0.1 (qvsmb2)", " share1", "  " + share + "b.txt"}));
    EXPECT_FALSE(SharewickAPIUnit::ApiError());
    EXPECT_EQ(two->state(), QProcess::Running);
}

// A wrong password: the refused log-in, once while the window is open.
TEST_F(SharewickSamba, RpcRouteWrongPasswordDeniedOnce)
{
    SetStarted(true);
    rpcRoute("wrong");
    SharewickAPIUnit::SetOnceFlag(true);
    ASSERT_TRUE(poll());
    ASSERT_TRUE(poll());
    EXPECT_TRUE(SharewickAPIUnit::ApiError());
    ASSERT_EQ(ui_.Calls.size(), 1) << ui_.Calls.join('|').toStdString();
    EXPECT_TRUE(ui_.Calls[0].contains("The server refused the log-in")) << ui_.Calls[0].toStdString();
    EXPECT_FALSE(ui_.Calls[0].contains("wrong"));
}

// Every process the server started for the test, its RPC daemon and that
// daemon's workers included, ends with the test.
TEST_F(SharewickSamba, NoServerProcessOutlivesTheTest)
{
    connect("qvsmb2");
    ASSERT_TRUE(waitForServer(1, 0));
    rpcRoute();
    ASSERT_TRUE(poll());
    EXPECT_EQ(SharewickAPIUnit::List().Status, 0);
    EXPECT_FALSE(ProcessesNaming(d_ + "/").empty()) << "the server runs under the test's folder";
    EXPECT_EQ(stopServer(), QString());
    EXPECT_TRUE(ProcessesNaming(d_ + "/").empty());
}

// Through RPC every session with a user name is listed, one without any
// open file too; only the watcher's own (root, from the authentication
// file) is not. Samba does not give the client type by RPC.
TEST_F(SharewickSamba, RpcRouteListsASessionWithoutOpenFiles)
{
    QProcess *one = connect("qvsmb1");
    connect("qvsmb2");
    ASSERT_TRUE(waitForServer(2, 0));
    ASSERT_TRUE(open(one, "a.txt", 2));
    rpcRoute();
    for (int poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        ASSERT_TRUE(this->poll());
        EXPECT_FALSE(SharewickAPIUnit::ApiError()) << SharewickAPIUnit::List().StatusText.toStdString();
        EXPECT_EQ(Dump(SharewickUnit::Current()),
                  (QStringList{"127.0.0.1 (qvsmb1)", " share1", "  " + d_ + "/share1/a.txt", "127.0.0.1 (qvsmb2)"}));
    }
    ASSERT_EQ(SharewickUnit::Current().Count(), 2);
    EXPECT_EQ(SharewickUnit::Current().Get(1)->OS, "");
}
