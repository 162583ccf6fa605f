// Probe plug-ins: the folder scan, names and look-up, and what the program
// makes of each kind of library (the fixture plug-ins built beside the tests).
#include "ProbeTestUtil.h"
#include "DNSUnit.h"
#include "ErrorsUnit.h"
#include "GroupUnit.h"
#include "ResolveUnit.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <unistd.h>

using namespace probetest;

namespace {

TEST(TPlugin, ReadsTitleDescriptionAndFlagsOnceAtLoad)
{
    TProgramFolder home;
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("flags"), "Flags/flags.so"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("service"), "service.so"));
    TPlugin flags, service;
    ASSERT_TRUE(flags.LoadFromFile(home.Path("Plugins/Flags/flags.so")));
    ASSERT_TRUE(service.LoadFromFile(home.Path("Plugins/service.so")));

    EXPECT_EQ(flags.Title, "Fixture flags");
    EXPECT_EQ(flags.Description, "Every flag set");
    EXPECT_EQ(flags.FileName, "Flags\\flags.so");
    EXPECT_EQ(flags.GetFullTitle(), "Fixture flags (Flags\\flags.so)");
    EXPECT_TRUE(flags.PortRequired && flags.UserNameRequired && flags.PasswordRequired && flags.ParamsRequired
                && flags.SolveIP);
    EXPECT_EQ(flags.DefaultPort, 8080);

    // Missing optional exports read as empty and false.
    EXPECT_EQ(service.FileName, "service.so");
    EXPECT_EQ(service.Description, "");
    EXPECT_FALSE(service.PortRequired || service.UserNameRequired || service.PasswordRequired
                 || service.ParamsRequired || service.SolveIP);
    EXPECT_EQ(service.DefaultPort, 0);
    EXPECT_EQ(service.PluginFileName(), service.FileName);
    EXPECT_EQ(service.PluginName(), service.Title);
}

// The rows of the plug-in fixtures table that one call settles.
TEST(TPlugin, RequestCallsTheRightExportAndReadsAtMost255Bytes)
{
    // Each case names the fixture library to load, the value Request must return, and the texts it
    // must leave in its status and error out-strings.
    struct Case {
        const char *kind;
        bool alive;
        QString status;
        QString error;
    };
    // In the "long" row exactly 255 'x' characters are expected, because the 300-byte reply is cut
    // at the 255-byte bound.
    const Case cases[] = {
        // Title and PingService only: PingService with the port and credentials.
        {"service", true, "service host 8081 user pass a=1 700", ""},
        // Both probe exports: PingAddress wins.
        {"both", true, "address host 700", ""},
        {"error", true, "ignored", "fixture failure"},
        // 300 bytes without a terminating zero.
        {"long", true, QString(255, QLatin1Char('x')), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        auto plugin = Load(FixturePlugin(c.kind));
        ASSERT_TRUE(plugin);
        // Both out-strings start as "stale", so each case shows that Request overwrites them, even
        // with an empty string.
        QString status = "stale", error = "stale";
        // The arguments are the host, the two out-strings, port 8081, user, password, parameters
        // and the 700 ms time-out; the fixtures echo these back in their status text.
        EXPECT_EQ(plugin->Request("host", status, error, 8081, "user", "pass", "a=1", 700), c.alive);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(error, c.error);
    }
    // The port travels as 16 bits.
    auto service = Load(FixturePlugin("service"));
    QString status, error;
    // 65536 + 25 cut to 16 bits is 25. The empty user, password and parameters leave blanks, so
    // four spaces stand between 25 and the time-out 1.
    service->Request("host", status, error, 65536 + 25, "", "", "", 1);
    EXPECT_EQ(status, "service host 25    1");
}

TEST(TPlugin, LibrariesThatAreNoPluginsAreRefused)
{
    // Each pair is a fixture kind and the exact reason LoadFromFile reports through its optional
    // out-string.
    const std::pair<const char *, const char *> cases[] = {
        {"notitle", "no GetTitle"},
        {"noprobe", "neither PingAddress nor PingService"},
    };
    for (const auto &[kind, reason] : cases) {
        TPlugin p;
        QString why;
        EXPECT_FALSE(p.LoadFromFile(FixturePlugin(kind), &why)) << kind;
        EXPECT_EQ(why, reason);
        // A refused library leaves the TPlugin empty: no handle is kept and no export pointer is
        // set.
        EXPECT_EQ(p.Handle, nullptr);
        EXPECT_EQ(p.PingAddress, nullptr);
    }
    TPlugin p;
    QString why;
    // For a file that cannot be opened, only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(p.LoadFromFile("/nonexistent/x.so", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(PluginsUnit, ScanOrderSubfoldersAndLookupByStoredName)
{
    TProgramFolder home;
    // Files of a folder in name order (letter case ignored), before its
    // subfolders; any letter case of ".so"; other files and links to folders
    // are passed over.
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("both"), "b.so"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("service"), "A.SO"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("flags"), "Sub/x.so"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("error"), "Sub/Deeper/e.so"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("long"), "aa/long.so"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("both"), "Sub/readme.txt"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("notitle"), "Sub/notitle.so"));
    // This is a symbolic link to Sub inside Plugins; following it would list Sub's plug-ins a
    // second time.
    ASSERT_TRUE(QFile::link(home.Path("Plugins/Sub"), home.Path("Plugins/zlink")));

    TPlugins list;
    QStringList failed;
    // ScanFolder appends each library that loads to list, and each one that does not to failed as
    // "<full path>: <reason>".
    PluginsUnit::ScanFolder(list, home.Path("Plugins"), failed);
    QStringList names;
    for (TPlugin *p : list)
        names << p->FileName;
    // The folder's own files come first, in case-blind order (A.SO, b.so). Then come its
    // subfolders aa and Sub in the same order, each with its files before its own subfolders.
    // readme.txt, the refused notitle.so and zlink leave no entry.
    EXPECT_EQ(names, QStringList({"A.SO", "b.so", "aa\\long.so", "Sub\\x.so", "Sub\\Deeper\\e.so"}));
    // Order numbers the plug-ins by their position in the scan, starting from 0.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Get(i)->Order, i);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].endsWith("Plugins/Sub/notitle.so: no GetTitle")) << qPrintable(failed[0]);

    TPlugin *x = list.Get(3);
    // Lookup ignores letter case, reads '/' as '\\', treats ".dll" and ".so" alike, and needs the
    // whole relative name. So "x.so" alone misses Sub\\x.so, and an empty name finds nothing.
    const std::pair<const char *, TPlugin *> lookups[] = {
        {"Sub\\x.so", x},
        {"SUB\\X.SO", x},
        {"Sub\\x.dll", x},
        {"sub/X.so", x},
        {"Sub\\Deeper\\E.DLL", list.Get(4)},
        {"a.so", list.Get(0)},
        {"x.so", nullptr},
        {"", nullptr},
        {"Sub\\y.so", nullptr},
    };
    for (const auto &[name, expected] : lookups)
        EXPECT_EQ(list.FindPlugin(name), expected) << name;
    // The program folder's path itself finds it too.
    EXPECT_EQ(list.FindPlugin(home.Path("Plugins/Sub/x.so")), x);
}

TEST(PluginsUnit, InitReportsEachLibraryThatIsNotLoadedAndFeedsDeviceTypes)
{
    TProgramFolder home;
    // The error list is set up so that ErrorList can show what Init reports.
    ErrorsUnit::Init(nullptr);
    // ProgramPlugin gives one of the program's own plug-ins, here the one the standard type
    // "Connect" names.
    ASSERT_TRUE(home.AddPlugin(ProgramPlugin("Connect"), "Connect/Connect.so"));
    ASSERT_TRUE(home.AddPlugin(FixturePlugin("noprobe"), "Broken/Broken.so"));

    // Init scans the program folder's Plugins folder into the global list returned by Plugins(),
    // and reports each library it refuses as an error.
    PluginsUnit::Init();
    // Only Connect loads; Broken has neither probe export.
    ASSERT_EQ(PluginsUnit::Plugins().Count(), 1);
    TPlugin *connect = PluginsUnit::Plugins().Get(0);
    EXPECT_EQ(connect->FileName, "Connect\\Connect.so");
    const QStringList errors = ErrorList();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Probe plug-in not loaded: " + home.Path("Plugins/Broken/Broken.so")
                                   + ": neither PingAddress nor PingService"))
        << qPrintable(errors[0]);

    // A standard device type names its plug-in "<P>\<P>.so", looked up in
    // the list as the core's wiring looks it up.
    const TFindPluginFunc find = [](const QString &name) -> IPluginInfo * {
        return PluginsUnit::Plugins().FindPlugin(name);
    };
    // AddGroup gets only the plug-in name and resolves it through find.
    TGroups groups;
    TGroup *web = groups.AddGroup("Web", "Web", 2, "Connect", false, find);
    TGroup *folder = groups.AddGroup("Folder", "Folder", 2, "FolderExist", false, find);
    EXPECT_EQ(web->Plugin, connect);
    // FromInfo maps the IPluginInfo pointer a group holds back to the TPlugin in the list.
    EXPECT_EQ(PluginsUnit::FromInfo(web->Plugin), connect);
    // No plug-in named FolderExist is in the folder, so the group keeps a null Plugin instead of
    // failing.
    EXPECT_EQ(folder->Plugin, nullptr);

    // Destroy empties the global list, so later tests start with no plug-ins.
    PluginsUnit::Destroy();
    EXPECT_EQ(PluginsUnit::Plugins().Count(), 0);
    ErrorsUnit::Destroy();
}

TEST(PluginsUnit, AnEmptyOrMissingFolderGivesNoPlugins)
{
    TProgramFolder home;
    // This first Init runs with no Plugins folder at all. The second Init, after the folder is
    // created empty, must also leave the list empty.
    PluginsUnit::Init();
    EXPECT_EQ(PluginsUnit::Plugins().Count(), 0);
    QDir().mkpath(home.Path("Plugins"));
    PluginsUnit::Init();
    EXPECT_EQ(PluginsUnit::Plugins().Count(), 0);
    PluginsUnit::Destroy();
}

// Plug-ins probed through the dispatcher: errors, exceptions, the address a
// plug-in is given, and the pool's bound.
class PluginCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No name is ever looked up for real.
        Resolve::SetLookupFunction([](const QString &, in_addr &, int &) { return false; });
        // The DNS cache is fresh for each test. Names added with DNSUnit::Add are answered from
        // it; any other name reaches only the failing lookup above.
        ASSERT_TRUE(DNSUnit::Init(TLocalAddressSource{}));
        options.RandomDelays = false;
        // TimeOutMs is passed to each plug-in call, and the fixtures echo it as the last number of
        // their text, e.g. "service svc 21 u p x 700".
        options.TimeOutMs = 700;
    }
    void TearDown() override
    {
        // Plug-in calls still running, such as a hung one, are waited for before the DNS cache and
        // the lookup function they may use are torn down.
        PluginsUnit::Pool().waitForDone(10000);
        DNSUnit::Destroy();
        Resolve::SetLookupFunction(nullptr);
    }

    std::unique_ptr<TPlugin> load(const char *kind)
    {
        auto plugin = Load(FixturePlugin(kind));
        EXPECT_TRUE(plugin) << kind;
        // Each loaded plug-in gets the next Order (0, 1, 2 and so on), as a folder scan would give
        // it.
        plugin->Order = order_++;
        return plugin;
    }

    TPingOptions options;
    // sink collects every result the dispatcher delivers; ForDevice finds one by its device
    // number.
    TRecordingSink sink;

private:
    int order_ = 0;
};

TEST_F(PluginCycleTest, ResultsErrorsAndExceptionsEachArriveOnce)
{
    auto service = load("service");
    auto error = load("error");
    auto thrower = load("throw");
    auto flags = load("flags");
    DNSUnit::Add("named.test", inet_addr("127.0.0.9"));

    TPingInfos requests;
    // Request builds a probe of the named host for device 1 through the given plug-in; the port,
    // credentials and parameters set here reach PingService.
    auto withCredentials = Request("svc", 1, service.get());
    withCredentials->Port = 21;
    withCredentials->UserName = "u";
    withCredentials->Password = "p";
    withCredentials->Params = "x";
    requests.Add(std::move(withCredentials));
    // With no port of its own, this request passes 139 to the plug-in, as the second expected row
    // shows, and the fixture answers it as not alive.
    requests.Add(Request("down", 2, service.get()));
    requests.Add(Request("e", 3, error.get()));
    requests.Add(Request("t", 4, thrower.get()));
    // SolveIP: the dotted address the cache knows, not the name.
    requests.Add(Request("named.test", 5, flags.get()));
    requests.Add(Request("unknown.test", 6, flags.get()));
    // MultyPing takes the requests over and leaves the list empty; the results arrive later from
    // the pool.
    PingUnit::MultyPing(requests, options);
    EXPECT_EQ(requests.Count(), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Results.size() == 6; }, 5000));

    struct Expected {
        int device;
        bool error;
        QString text;
        bool alive;
    };
    // A returned error and a thrown exception both become error results that carry their message
    // and are not alive.
    const Expected rows[] = {
        {1, false, "service svc 21 u p x 700", true},
        {2, false, "service down 139    700", false},
        {3, true, "fixture failure", false},
        {4, true, "fixture exception", false},
        {5, false, "address 127.0.0.9 700", true},
        {6, false, "Incorrect address", false},
    };
    for (const Expected &e : rows) {
        SCOPED_TRACE(e.device);
        const TResult *r = sink.ForDevice(e.device);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Error, e.error);
        EXPECT_EQ(r->Text, e.text);
        EXPECT_EQ(r->Alive, e.alive);
    }
    // Waiting a little longer shows that no result is delivered twice.
    Settle(200);
    EXPECT_EQ(sink.Results.size(), 6u);
}

TEST_F(PluginCycleTest, AHungCallIsAnsweredAtItsDeadlineAndItsLateReturnDropped)
{
    auto hang = load("hang");
    // With a 200 ms time-out and 300 ms of grace, the hung call is answered at about 500 ms,
    // before its 1500 ms sleep ends; the bounds below check both.
    options.TimeOutMs = 200;
    options.HungPluginGraceMs = 300;
    TPingInfos requests;
    requests.Add(Request("1500", 1, hang.get()));  // sleeps 1.5 s
    requests.Add(Request("50", 2, hang.get()));
    QElapsedTimer timer;
    timer.start();
    PingUnit::MultyPing(requests, options);
    ASSERT_TRUE(WaitFor([&] { return sink.Results.size() == 2; }, 5000));
    const qint64 answered = timer.elapsed();
    EXPECT_GE(answered, 500);
    EXPECT_LT(answered, 1400);
    // The 50 ms call finishes normally and its own text arrives.
    EXPECT_EQ(sink.ForDevice(2)->Text, "slept 50");
    const TResult *hung = sink.ForDevice(1);
    EXPECT_FALSE(hung->Error);
    EXPECT_FALSE(hung->Alive);
    // A hung call is answered as a time-out, not as an error.
    EXPECT_EQ(hung->Text, "Request timed out");

    // The call returns later; its thread goes back to the pool and nothing
    // more is delivered.
    EXPECT_TRUE(PluginsUnit::Pool().waitForDone(5000));
    Settle(100);
    EXPECT_EQ(sink.Results.size(), 2u);
    using Fn = int (*)();
    // RTLD_NOLOAD only finds the library that load already opened, so the count read is the one
    // the dispatcher's calls raised; dlclose drops the extra reference.
    void *handle = dlopen(FixturePlugin("hang").toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    // Two calls means both requests ran to their end inside the plug-in, the hung one included.
    EXPECT_EQ(reinterpret_cast<Fn>(dlsym(handle, "FixtureCalls"))(), 2);
    dlclose(handle);
}

TEST_F(PluginCycleTest, CallsRunOnABoundedPool)
{
    auto sleeper = load("sleeper");
    options.TimeOutMs = 10000;
    TPingInfos requests;
    // Two hundred calls of 40 ms each are far more than the pool's threads, so most of them must
    // wait for a free thread.
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        auto r = Request("40", i, sleeper.get());
        r->Port = i;  // distinct requests
        requests.Add(std::move(r));
    }
    ASSERT_EQ(requests.Count(), n);
    PingUnit::MultyPing(requests, options);
    ASSERT_TRUE(WaitFor([&] { return int(sink.Results.size()) == n; }, 20000));
    using Fn = int (*)();
    void *handle = dlopen(FixturePlugin("sleeper").toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    // FixturePeak is the highest number of calls the sleeper fixture saw running at the same time.
    const int peak = reinterpret_cast<Fn>(dlsym(handle, "FixturePeak"))();
    dlclose(handle);
    EXPECT_LE(peak, PluginsUnit::MaxPluginThreads);
    // A peak above one shows the calls ran in parallel; the bound above shows the pool never ran
    // more than MaxPluginThreads at once.
    EXPECT_GT(peak, 1);
    EXPECT_LE(PluginsUnit::Pool().maxThreadCount(), PluginsUnit::MaxPluginThreads);
}

} // namespace
