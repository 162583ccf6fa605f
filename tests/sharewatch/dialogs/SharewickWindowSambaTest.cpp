// The window over a real, private smbd with two users: their sessions as
// the window shows them, and the kick command ending one of them. With
// QUORVEL_SHOTS_DIR set, the window is saved there as a picture.
#include "../SambaFixture.h"
#include "DNSUnit.h"
#include "ResolveUnit.h"
#include "SharewickDialogs.h"
#include "SharewickForm.h"

#include <QAction>
#include <QLabel>
#include <QThreadPool>
#include <QTreeWidget>

#include <netdb.h>

using namespace sharetest;

namespace {

class SharewickWindowSamba : public TSambaTest {
protected:
    void SetUp() override
    {
        TSambaTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The clients' addresses are dotted; no name is ever looked up.
        Resolve::SetLookupFunction([](const QString &, in_addr &, int &error) {
            error = EAI_NONAME;
            return false;
        });
        TLocalAddressSource local;
        local.HostName = [] { return QStringLiteral("watch-host"); };
        local.Interfaces = [] { return std::vector<TNetInterface>{}; };
        local.RouteTable = [] { return QByteArray(); };
        ASSERT_TRUE(DNSUnit::Init(local));
        dns_ = true;
        SharewickDialogs::Install();
    }
    void TearDown() override
    {
        WaitForPoll();
        SharewickUnit::ChangedHook.Install({});
        SharewickDialogs::Changed.Uninstall();
        if (dns_) {
            DNSUnit::ResolverPool().waitForDone(5000);
            DNSUnit::Destroy();
            Resolve::SetLookupFunction(nullptr);
        }
        TSambaTest::TearDown();
    }

    bool dns_ = false;
};

QStringList topLevel(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

} // namespace

TEST_F(SharewickWindowSamba, ShowsBothUsersAndKicksOne)
{
    QProcess *one = connect("qvsmb1");
    QProcess *two = connect("qvsmb2");
    ASSERT_TRUE(waitForServer(2, 0));
    ASSERT_TRUE(open(one, "a.txt", 2));
    ASSERT_TRUE(open(two, "a.txt", 2));
    ASSERT_TRUE(open(two, "b.txt", 2));
    ASSERT_TRUE(poll());

    TSharewickForm form;
    form.resize(820, 460);
    ASSERT_EQ(topLevel(form.tvCurrent), (QStringList{"127.0.0.1 (qvsmb1)", "127.0.0.1 (qvsmb2)"}));
    EXPECT_EQ(form.lbStatus->text(), "Connections: 2     Shares: 2     Files: 3");
    ASSERT_TRUE(form.SelectPath(0, {"127.0.0.1 (qvsmb2)", "share1", d_ + "/share1/b.txt"}));
    ASSERT_TRUE(form.SelectPath(0, {"127.0.0.1 (qvsmb1)"}));
    EXPECT_EQ(form.edInfo->topLevelItem(1)->text(1), "127.0.0.1");
    form.show();
    QCoreApplication::processEvents();
    const QByteArray shots = qgetenv("QUORVEL_SHOTS_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(form.grab().save(QString::fromLocal8Bit(shots) + "/sharewick-window.png"));
    }

    form.actKick->trigger();
    ASSERT_TRUE(WaitForPoll());
    EXPECT_EQ(topLevel(form.tvCurrent), QStringList{"127.0.0.1 (qvsmb2)"});
    EXPECT_EQ(form.lbStatus->text(), "Connections: 1     Shares: 1     Files: 2");
    EXPECT_EQ(topLevel(form.tvFormer), (QStringList{"127.0.0.1 (qvsmb1)", "127.0.0.1 (qvsmb2)"}));
    EXPECT_EQ(smbd_.state(), QProcess::Running);
    EXPECT_EQ(two->state(), QProcess::Running);
    EXPECT_TRUE(ui_.Calls.isEmpty()) << ui_.Calls.join("\n").toStdString();
}

// While the server cannot be read, every opening of the window says why at
// once, without waiting for the next poll or a Refresh: here the log-in
// refused on the RPC route, then the server stopped on the local route.
TEST_F(SharewickWindowSamba, CauseToldAtEveryOpening)
{
    QProcess *one = connect("qvsmb1");
    ASSERT_TRUE(waitForServer(1, 0));
    ASSERT_TRUE(open(one, "a.txt", 1));
    SetStarted(true);
    const struct {
        const char *route;
        const char *cause;
    } cases[] = {{"rpc", "The server refused the log-in"}, {"local", "The Samba server (smbd) is not running."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        if (QByteArray(c.route) == "rpc") {
            rpcRoute("wrong");
        } else {
            SharewickOptionsUnit::SetRemoteComputer(false, QString());
            EXPECT_EQ(stopServer(), QString());
        }
        ui_.Calls.clear();
        for (int opening = 1; opening <= 3; ++opening) {
            // A poll while the window is closed says nothing.
            ASSERT_TRUE(poll());
            EXPECT_TRUE(SharewickAPIUnit::ApiError());
            EXPECT_EQ(ui_.Calls.size(), opening - 1);
            TSharewickForm form;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_EQ(ui_.Calls.size(), opening) << ui_.Calls.join("\n").toStdString();
            EXPECT_TRUE(ui_.Calls.last().contains(c.cause)) << ui_.Calls.last().toStdString();
            // Once per opening.
            form.actRefresh->trigger();
            ASSERT_TRUE(WaitForPoll());
            EXPECT_EQ(ui_.Calls.size(), opening);
        }
    }
}
