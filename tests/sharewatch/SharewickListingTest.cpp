// Listings of the server as smbstatus gives them: the raw lists, and the
// trees the watcher builds from them.
#include "SharewickFixture.h"

using namespace sharetest;

namespace {

TRawListing parseFixture(const QString &name)
{
    const QByteArray json = testutil::readBytes(testutil::fixture(QStringLiteral("sharewatch/") + name));
    EXPECT_FALSE(json.isEmpty()) << name.toStdString();
    const QDateTime now(QDate(2024, 5, 6), QTime(10, 0, 0), Qt::UTC);
    return SharewickAPIUnit::ParseStatusJson(
        json, now,
        [](const QString &share) {
            if (share == "a")
                return QStringLiteral("/srv/a");
            if (share == "ab")
                return QStringLiteral("/srv/ab");
            return QString();
        },
        [](uint uid) { return QStringLiteral("uid") + QString::number(uid); });
}

} // namespace

TEST(SharewickListing, RawListsOfTwoUsers)
{
    const TRawListing l = parseFixture("status_two_users.json");
    ASSERT_EQ(l.Status, SharewickStatus::Ok);

    ASSERT_EQ(l.Shares.size(), 2u);
    EXPECT_EQ(l.Shares[0].Name, "a");
    EXPECT_EQ(l.Shares[0].Path, "/srv/a");
    EXPECT_EQ(l.Shares[1].Name, "ab");
    EXPECT_EQ(l.Shares[1].Path, "/srv/ab");

    // One per tree connection: its session's user, the client, seconds since
    // it connected, and the opens of its process through that share only.
    struct TConn {
        const char *user;
        const char *net;
        int time;
        int opens;
        int share;
    };
    const TConn conns[] = {{"alice", "10.0.0.5", 120, 2, 0}, {"alice", "10.0.0.5", 60, 1, 1}, {"bob", "10.0.0.6", 29, 1, 0}};
    ASSERT_EQ(l.Connections.size(), std::size(conns));
    for (size_t i = 0; i < std::size(conns); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.Connections[i].UserName, conns[i].user);
        EXPECT_EQ(l.Connections[i].NetName, conns[i].net);
        EXPECT_EQ(l.Connections[i].Time, conns[i].time);
        EXPECT_EQ(l.Connections[i].OpenCount, conns[i].opens);
        EXPECT_EQ(l.Connections[i].Share, conns[i].share);
    }

    // The session without a user and without opens is not listed.
    ASSERT_EQ(l.Sessions.size(), 2u);
    EXPECT_EQ(l.Sessions[0].ComputerName, "10.0.0.5");
    EXPECT_EQ(l.Sessions[0].UserName, "alice");
    EXPECT_EQ(l.Sessions[0].ClientType, "SMB3_11");
    EXPECT_EQ(l.Sessions[0].Time, 120);  // its earliest tree connection
    EXPECT_EQ(l.Sessions[0].OpenCount, 3);
    EXPECT_EQ(l.Sessions[0].Pid, 2001);
    EXPECT_EQ(l.Sessions[0].Key, 0);
    EXPECT_EQ(l.Sessions[1].UserName, "bob");
    EXPECT_EQ(l.Sessions[1].Time, 29);
    EXPECT_EQ(l.Sessions[1].OpenCount, 1);

    // Every open, the file opened twice twice; an open no session explains
    // is named after its uid's owner.
    struct TFile {
        const char *path;
        const char *user;
        int perm;
        const char *share;
    };
    const TFile files[] = {{"/srv/a/notes.txt", "alice", PermRead, "a"},
                           {"/srv/a/notes.txt", "alice", PermWrite, "a"},
                           {"/srv/a/notes.txt", "bob", PermRead | PermWrite, "a"},
                           {"/srv/a/orphan.txt", "uid1003", PermRead, "a"},
                           {"/srv/ab/report.txt", "alice", PermRead | PermWrite | PermExecute, "ab"}};
    ASSERT_EQ(l.Files.size(), std::size(files));
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.Files[i].Path, files[i].path);
        EXPECT_EQ(l.Files[i].UserName, files[i].user);
        EXPECT_EQ(l.Files[i].Permissions, files[i].perm);
        EXPECT_EQ(l.Files[i].ShareName, files[i].share);
    }
}

TEST(SharewickListing, MissingKeysAndUnreadableText)
{
    const TRawListing none = parseFixture("status_no_keys.json");
    EXPECT_EQ(none.Status, SharewickStatus::Ok);
    EXPECT_TRUE(none.Shares.empty());
    EXPECT_TRUE(none.Connections.empty());
    EXPECT_TRUE(none.Sessions.empty());
    EXPECT_TRUE(none.Files.empty());

    // A session without tree connections: connected no time, no shares.
    const TRawListing sessionsOnly = parseFixture("status_sessions_only.json");
    EXPECT_EQ(sessionsOnly.Status, SharewickStatus::Ok);
    ASSERT_EQ(sessionsOnly.Sessions.size(), 1u);
    EXPECT_EQ(sessionsOnly.Sessions[0].UserName, "alice");
    EXPECT_EQ(sessionsOnly.Sessions[0].Time, 0);
    EXPECT_TRUE(sessionsOnly.Connections.empty());

    for (const char *text : {"", "smbstatus only works as root!", "[1,2]", "{\"sessions\": "}) {
        SCOPED_TRACE(text);
        const TRawListing bad = SharewickAPIUnit::ParseStatusJson(text, QDateTime::currentDateTimeUtc(), {}, {});
        EXPECT_EQ(bad.Status, SharewickStatus::Failed);
        EXPECT_FALSE(bad.StatusText.isEmpty());
    }
}

class SharewickTree : public TSharewickTest {};

// The file opened twice is one item; a file of "/srv/ab" stays in share "ab"
// even though its path begins with share "a"'s path and "a" has an open
// left over after the duplicate went.
TEST_F(SharewickTree, FixtureBuildsTheCurrentTree)
{
    SharewickUnit::Process(parseFixture("status_two_users.json"));
    const QStringList expected = {"10.0.0.5 (alice)", " a", "  /srv/a/notes.txt", " ab", "  /srv/ab/report.txt",
                                  "10.0.0.6 (bob)",   " a", "  /srv/a/notes.txt"};
    EXPECT_EQ(Dump(SharewickUnit::Current()), expected);
    const TConnection *alice = SharewickUnit::Current().Get(0);
    EXPECT_EQ(alice->OS, "SMB3_11");
    EXPECT_EQ(alice->TimeText, "2024-05-06 10:00:00");
    // The first open's rights stand for the file.
    EXPECT_EQ(alice->Shares->Get(0)->Files->Get(0)->Permission, PermRead);
    EXPECT_EQ(alice->Shares->Get(1)->Files->Get(0)->Permission, PermRead | PermWrite | PermExecute);
    EXPECT_EQ(Dump(SharewickUnit::Former()), expected);
    EXPECT_TRUE(SharewickUnit::ConnectionsExist());
    EXPECT_TRUE(SharewickUnit::OpenFilesExist());

    // Connected times come from each later poll's sessions.
    TRawListing later = parseFixture("status_two_users.json");
    later.Sessions[0].Time = 180;
    SharewickUnit::Process(later);
    EXPECT_EQ(SharewickUnit::Current().Get(0)->Time, 180);
    EXPECT_EQ(SharewickUnit::Current().Get(1)->Time, 29);
    EXPECT_EQ(Dump(SharewickUnit::Current()), expected);
}

// Two sessions of one user from one computer add up their open counts in
// one share; files beyond a share's count are dropped.
TEST_F(SharewickTree, OpenCountsDecideHowManyFilesAttach)
{
    TRawListing surplus = ListingOf({{"pc1", "u1", {{"s", {"f1", "f2"}}}}});
    surplus.Connections[0].OpenCount = 1;
    SharewickUnit::Process(surplus);
    EXPECT_EQ(Dump(SharewickUnit::Current()), (QStringList{"pc1 (u1)", " s", "  /nonexistent/s/f1"}));

    SharewickUnit::Current().Clear();
    SharewickUnit::Process(ListingOf({{"pc2", "u2", {{"s", {"f1"}}}}, {"pc2", "u2", {{"s", {"f2"}}}}}));
    EXPECT_EQ(Dump(SharewickUnit::Current()), (QStringList{"pc2 (u2)", " s", "  /nonexistent/s/f1", "  /nonexistent/s/f2"}));
}

// Samba lists each client connection as a session: sessions of one computer
// and user (letter case ignored) are one connection, so a poll like the one
// before it changes nothing and alerts nobody.
TEST_F(SharewickTree, SessionsOfOneNameAreOneConnection)
{
    TRawListing twins = ListingOf({{"pc", "u", {{"s", {"f1"}}}}, {"pc", "u", {{"t", {"f2"}}}},
                                   {"PC", "U", {{"S", {"f3"}}}}});
    twins.Sessions[1].Time = 50;
    EXPECT_TRUE(SharewickUnit::Process(twins));
    const QStringList expected = {"pc (u)", " s", "  /nonexistent/s/f1", " t", "  /nonexistent/t/f2"};
    EXPECT_EQ(Dump(SharewickUnit::Current()), expected);
    EXPECT_EQ(SharewickUnit::Current().Get(0)->Time, 0);  // taken from the next poll's sessions
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(SharewickUnit::Process(twins));
        EXPECT_EQ(Dump(SharewickUnit::Current()), expected);
        EXPECT_EQ(Dump(SharewickUnit::Former()), expected);
    }
    EXPECT_EQ(SharewickUnit::Current().Get(0)->Time, 50);
}
