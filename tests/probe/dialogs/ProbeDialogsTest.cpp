// The port scanner window and the discovery wizard driven as a user drives
// them, against listeners and addresses on loopback. With QUORVEL_SHOTS_DIR
// set, each window is saved there as it looks with its results.
#include "ProbeDialogs.h"
#include "ScanFormUnit.h"
#include "WizardFormUnit.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "MapsUnit.h"
#include "ResolveUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "UndoRedoUnit.h"
#include "WindowTestUtil.h"
#include "../../platform/IcmpTestNet.h"
#include <TestUtil.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <sched.h>
#include <sys/mount.h>
#include <arpa/inet.h>
#include <netdb.h>

namespace {

// Runs events until done holds; false after 20 s.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 20000) { return QTest::qWaitFor(done, timeoutMs); }

// Saves the window as shown when QUORVEL_SHOTS_DIR names a folder.
void Shoot(QWidget &window, const char *name)
{
    // Without a shots folder nothing is saved, so the tests behave the same either way.
    if (!testutil::ShotsDir().isEmpty())
        testutil::Shoot(window, name);
}

// Each test gets a temporary program folder, the scripted UI host, two groups (1 Server, 2
// WorkStation), an empty current map, no scan ports, and a reverse lookup that names only some
// addresses.
class ProbeDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = ProgramFolder();
        // Anything the code keeps in the program folder goes to this temporary one and is gone
        // after the test.
        SetProgramFolder(home.path());
        // Messages and questions go to the scripted host, which records them in Calls and answers
        // from Answers and Texts.
        SetUiHost(&host);
        SetClosing(false);
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        for (const auto &[id, name] : {std::pair{1, "Server"}, std::pair{2, "WorkStation"}}) {
            auto g = std::make_unique<TGroup>();
            g->ID = id;
            g->Name = QString::fromLatin1(name);
            g->PollMode = 2;
            GroupUnit::Groups().Add(std::move(g));
        }
        GroupUnit::Groups().Sort();
        map = MapsUnit::Maps().Add(std::make_unique<TMap>());
        MapsUnit::SetCurrentMap(map);
        ScanUnit::Ports().clear();
        ScanUnit::ScanAll() = false;
        oldReverse = Resolve::SetReverseFunction([](const in_addr &a, QString &name, int &error) {
            const uint32_t host = ntohl(a.s_addr);
            if ((host & 0xFF) % 3 == 0) {
                name = QStringLiteral("pc%1.office.lan").arg(host & 0xFF);
                return true;
            }
            error = EAI_NONAME;
            return false;
        });
    }
    // Undoes SetUp, including the change hook a test may have installed.
    void TearDown() override
    {
        Resolve::SetReverseFunction(oldReverse);
        ProbeDialogs::CanChangeHook.Install(nullptr);
        ScanUnit::Ports().clear();
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        GroupUnit::Groups().Clear();
        SetUiHost(nullptr);
        SetProgramFolder(oldFolder);
    }

    // Devices go to group 1; Alive is set directly, and the scanner uses it to choose devices. The
    // returned pointer is the map's own.
    TDevice *addDevice(const QString &name, const QString &address, bool alive, int x, int y)
    {
        auto d = std::make_unique<TDevice>();
        d->ID = map->Devices.NewID();
        d->Name = name;
        d->Address = address;
        d->GroupID = 1;
        d->LinkGroup();
        d->Alive = alive;
        d->SetPos(x, y);
        d->Update();
        return map->Devices.Add(std::move(d));
    }

    // Builds a port entry with no picture.
    static TPortInfo port(const QString &name, int number, const QString &command)
    {
        TPortInfo p;
        p.Name = name;
        p.Port = number;
        p.Command = command;
        return p;
    }

    QTemporaryDir home;
    QString oldFolder;
    TScriptedUiHost host;
    TMap *map = nullptr;
    Resolve::TReverseFn oldReverse;
};

TEST_F(ProbeDialogsTest, ScannerWindowListsTheOpenPortsOfTheMap)
{
    QTcpServer web, admin, mail;
    ASSERT_TRUE(web.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ASSERT_TRUE(admin.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    ASSERT_TRUE(mail.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // A port taken and let go again gives a number with no listener.
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = gone.serverPort();
    gone.close();
    addDevice(QStringLiteral("Web server\n%Address"), QStringLiteral("127.0.0.1"), true, 40, 40);
    addDevice(QStringLiteral("Printer"), QStringLiteral("127.0.0.2"), true, 160, 40);
    addDevice(QStringLiteral("Switched off"), QStringLiteral("127.0.0.3"), false, 280, 40);
    // Commands use %Address, %IP and %Port; SMTP has none, and Telnet names the closed port.
    ScanUnit::Ports() = {port("HTTP", web.serverPort(), "http://%Address:%Port/"),
                         port("Admin", admin.serverPort(), "https://%IP:%Port/admin"),
                         port("SMTP", mail.serverPort(), QString()), port("Telnet", closed, "telnet %Address")};
    const QString images = QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images/Ports/");
    // SMTP (index 2) gets the POP3 picture; Telnet gets none, but it never answers.
    for (const auto &[index, file] : {std::pair{0, "HTTP.bmp"}, std::pair{1, "HTTP.bmp"}, std::pair{2, "POP3.bmp"}})
        ScanUnit::Ports()[size_t(index)].Image = images + QLatin1String(file);

    TScanForm form;
    form.ShowScanPage();
    form.show();
    form.Scan();
    // Stop replaces Scan while the scan runs.
    EXPECT_FALSE(form.btStop->isHidden());
    ASSERT_TRUE(WaitFor([&] { return !form.Scanning() && !form.btScan->isHidden(); }));
    // Two devices take part (the third is down): HTTP and SMTP answer on
    // the first, Admin on the second; nothing answers on the closed port.
    ASSERT_EQ(form.edList->topLevelItemCount(), 3);
    // Rows are sorted because replies arrive in no fixed order; each row reads port, device and
    // command with placeholders filled.
    QStringList rows;
    for (int i = 0; i < form.edList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = form.edList->topLevelItem(i);
        rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
    }
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Admin|Printer|https://127.0.0.2:%1/admin").arg(admin.serverPort()),
                                 QStringLiteral("HTTP|Web server; 127.0.0.1|http://127.0.0.1:%1/").arg(web.serverPort()),
                                 QStringLiteral("SMTP|Web server; 127.0.0.1|")}));
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("Scanning complete"));
    EXPECT_TRUE(form.lbStatus->font().bold());
    for (int i = 0; i < form.edList->topLevelItemCount(); ++i)
        EXPECT_FALSE(form.edList->topLevelItem(i)->icon(0).isNull()) << "the port's picture";
    Shoot(form, "port-scanner-results");
    // Shots of the options page, then back to the scan page for the rerun.
    form.ShowOptionsPage();
    form.edPortsList->setCurrentRow(1);
    Shoot(form, "port-scanner-options");
    form.ShowScanPage();

    // "All computers" lets the down device take part too.
    form.cbScanAllComputers->setChecked(true);
    form.Scan();
    ASSERT_TRUE(WaitFor([&] { return !form.Scanning() && !form.btScan->isHidden(); }));
    EXPECT_EQ(form.edList->topLevelItemCount(), 3) << "nothing listens on 127.0.0.3";
}

// With only a down device, Scan reports it at once and does not start.
TEST_F(ProbeDialogsTest, ScannerWithoutAliveDevicesSaysSo)
{
    addDevice(QStringLiteral("Down"), QStringLiteral("127.0.0.5"), false, 10, 10);
    ScanUnit::Ports() = {port("HTTP", 80, "http://%Address")};
    TScanForm form;
    form.Scan();
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("There are no pinged computers for scanning"));
    EXPECT_TRUE(form.lbStatus->font().bold());
    EXPECT_FALSE(form.Scanning());
    EXPECT_EQ(form.edList->topLevelItemCount(), 0);
}

TEST_F(ProbeDialogsTest, ScannerForOneAddressAndStopAtOnce)
{
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress(QStringLiteral("127.0.0.9")), 0));
    ScanUnit::Ports() = {port("HTTP", web.serverPort(), "http://%Address")};
    TScanForm form;
    form.SetSingleAddress(QStringLiteral("127.0.0.9"));
    form.Scan();
    // OnStop is called before control returns to the event loop.
    form.OnStop();
    // Stopped before any delivery: the row never shows.
    QTest::qWait(300);
    EXPECT_EQ(form.edList->topLevelItemCount(), 0);
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("Scanning complete"));
    // A stopped scan leaves the form ready for another that runs to the end.
    form.Scan();
    ASSERT_TRUE(WaitFor([&] { return !form.Scanning() && !form.btScan->isHidden(); }));
    ASSERT_EQ(form.edList->topLevelItemCount(), 1);
    EXPECT_EQ(form.edList->topLevelItem(0)->text(1), QStringLiteral("127.0.0.9"));
}

// The scanner opened from the menus closes while its scan runs: the stopped
// scan goes with the window (LeakSanitizer reports it otherwise).
TEST_F(ProbeDialogsTest, ScannerClosedDuringAScanLeavesNoScanBehind)
{
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress(QStringLiteral("127.0.0.9")), 0));
    ScanUnit::Ports() = {port("HTTP", web.serverPort(), "http://%Address")};
    // Set by the queued call: whether the window was still scanning when it was closed.
    bool wasScanning = false;
    // Queued before the scan starts, so it runs before any of its results.
    QMetaObject::invokeMethod(
        qApp,
        [&wasScanning] {
            // Closes every visible scanner window, here the one ShowPortScannerFor opened.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *form = qobject_cast<TScanForm *>(w); form && form->isVisible()) {
                    wasScanning = form->Scanning();
                    form->close();
                }
            }
        },
        Qt::QueuedConnection);
    // The queued call can only find the window if this call runs events while it shows; closing
    // the window mid-scan makes the call return false.
    EXPECT_FALSE(ProbeDialogs::ShowPortScannerFor(nullptr, QStringLiteral("127.0.0.9")));
    EXPECT_TRUE(wasScanning);
    // Anything left queued for the scan runs now.
    QTest::qWait(100);
}

TEST_F(ProbeDialogsTest, ScannerOptionsAreKeptOnlyByOkAndWhileUnlocked)
{
    ScanUnit::Ports() = {port("HTTP", 80, "http://%Address")};
    {
        TScanForm form;
        form.ShowOptionsPage();
        // Add creates a port named "New port" in the form's copies.
        form.btAdd->click();
        EXPECT_EQ(form.edName->text(), QStringLiteral("New port"));
        form.edName->setText(QStringLiteral("Wiki"));
        // setText does not emit textEdited, so the edit is signalled by hand, as a user's typing
        // would.
        emit form.edName->textEdited(form.edName->text());
        form.btCancel->click();
    }
    EXPECT_EQ(ScanUnit::Ports().size(), 1u) << "cancel drops the copies";
    EXPECT_FALSE(QFile::exists(ScanUnit::ConfigFileName()));

    // While the hook answers false, changes are locked.
    ProbeDialogs::CanChangeHook.Install([] { return false; });
    {
        TScanForm form;
        form.show();
        form.btAdd->click();
        form.btOK->click();
        EXPECT_TRUE(form.isVisible()) << "locked: OK changes nothing";
        // Unlocked, the same OK keeps the added port and the checkbox, closes the window and
        // writes the settings file.
        ProbeDialogs::CanChangeHook.Install(nullptr);
        form.cbScanAllComputers->setChecked(true);
        form.btOK->click();
        EXPECT_FALSE(form.isVisible());
    }
    // Kept: two ports, scan-all on, and the settings file written.
    ASSERT_EQ(ScanUnit::Ports().size(), 2u);
    EXPECT_EQ(ScanUnit::Ports()[1].Name, QStringLiteral("New port"));
    EXPECT_TRUE(ScanUnit::ScanAll());
    EXPECT_TRUE(QFile::exists(ScanUnit::ConfigFileName()));

    // Delete asks first; No keeps the port.
    TScanForm form;
    // A picture must be 16 x 16 pixels; it is kept relative to the program
    // folder.
    QDir(home.path()).mkpath(QStringLiteral("Images/Ports"));
    for (const auto &[file, size] : {std::pair{"Ok.bmp", 16}, std::pair{"Big.bmp", 32}}) {
        QImage picture(size, size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(home.path() + QStringLiteral("/Images/Ports/") + QLatin1String(file)));
    }
    form.edPortsList->setCurrentRow(0);
    // The host hands out these file names in order: Big.bmp for the first click, Ok.bmp for the
    // second.
    host.Texts = {home.path() + QStringLiteral("/Images/Ports/Big.bmp"), home.path() + QStringLiteral("/Images/Ports/Ok.bmp")};
    form.PortImage->click();
    EXPECT_EQ(host.Calls.last(), QStringLiteral("Error: Allowed only 16x16 bitmaps."));
    // The 32 x 32 picture is refused with an error and leaves the copy unchanged.
    EXPECT_TRUE(form.PortCopies()[0].Image.isEmpty());
    form.PortImage->click();
    // The accepted picture is stored relative to the program folder.
    EXPECT_EQ(form.PortCopies()[0].Image, QStringLiteral("Images/Ports/Ok.bmp"));
    EXPECT_FALSE(form.PortImage->icon().isNull());

    form.edPortsList->setCurrentRow(1);
    // The first question is answered No, the second Yes.
    host.Answers = {false, true};
    form.btDelete->click();
    EXPECT_EQ(form.PortCopies().size(), 2u);
    form.btDelete->click();
    ASSERT_EQ(form.PortCopies().size(), 1u);
    EXPECT_TRUE(host.Calls.last().contains(QStringLiteral("Delete port \"New port\" ?"))) << qPrintable(host.Calls.last());
}

TEST_F(ProbeDialogsTest, WizardFindsLoopbackHostsAndAddsThemWithUndo)
{
    // A device addressed "pc6" is already on the map; the undo history is cleared so one Undo
    // takes back only the wizard's additions.
    const int knownID = addDevice(QStringLiteral("pc6"), QStringLiteral("pc6"), true, 20, 20)->ID;
    UndoRedoUnit::Clear();
    TWizardSettings settings;
    settings.Range = QStringLiteral("127.1.2.1-12");
    int added = -1;
    // Runs once RunDiscoveryWizard's modal loop is running, and drives the wizard while that call
    // blocks.
    QTimer::singleShot(0, [&] {
        TWizardForm *form = nullptr;
        // Waits up to 5 s for the wizard to become the active modal window.
        if (!WaitFor([&] { return (form = qobject_cast<TWizardForm *>(QApplication::activeModalWidget())); }, 5000)) {
            ADD_FAILURE() << "no wizard";
            return;
        }
        EXPECT_EQ(form->edRange->text(), QStringLiteral("127.1.2.1-12"));
        Shoot(*form, "wizard-range");
        // "127.1.2" is no range: an error is shown and the wizard stays on page 1.
        form->edRange->setText(QStringLiteral("127.1.2"));
        form->btNext->click();
        EXPECT_EQ(form->Page(), 1);
        EXPECT_EQ(host.Calls.value(0), QStringLiteral("Error: Incorrect range format"));
        form->edRange->setText(QStringLiteral("127.1.2.12-1"));
        form->btNext->click();
        EXPECT_EQ(form->Page(), 2);
        EXPECT_FALSE(form->btNext->isEnabled()) << "not while the inquiry runs";
        if (!WaitFor([&] { return !form->Inquiring(); })) {
            ADD_FAILURE() << "inquiry did not end";
            form->btCancel->click();
            return;
        }
        // Of 1 to 12, the reverse function names 3, 6, 9 and 12, so 4 are found.
        EXPECT_EQ(form->lbStatus->text(), QStringLiteral("The inquiry is completed. 4 devices found."));
        EXPECT_TRUE(form->btNext->isEnabled());
        const std::vector<TWizardRow> rows = form->Rows();
        QStringList listed;
        for (const TWizardRow &r : rows) {
            listed << r.Address + QLatin1Char('=') + r.Name;
            EXPECT_EQ(r.Checked, r.Address != QLatin1String("127.1.2.6")) << qPrintable(r.Address) << " " << qPrintable(r.Name);
        }
        // The named hosts only, in address order.
        EXPECT_EQ(listed, QStringList({"127.1.2.3=pc3.office.lan", "127.1.2.6=pc6.office.lan", "127.1.2.9=pc9.office.lan",
                                       "127.1.2.12=pc12.office.lan"}));
        Shoot(*form, "wizard-found");
        form->btNext->click();
        EXPECT_EQ(form->Page(), 3);
        // Page 3 proposes the common suffix office.lan and the WorkStation group; the suffix edit
        // opens only when the suffix is to be cut.
        EXPECT_EQ(form->edDNSSuffix->text(), QStringLiteral("office.lan"));
        EXPECT_EQ(form->cbType->currentText(), QStringLiteral("WorkStation"));
        EXPECT_FALSE(form->edDNSSuffix->isEnabled());
        form->cbRemoveDNSSuffix->setChecked(true);
        EXPECT_TRUE(form->edDNSSuffix->isEnabled());
        Shoot(*form, "wizard-devices");
        form->btNext->click();
    });
    // Returns the number of devices added: the 3 checked rows.
    added = ProbeDialogs::RunDiscoveryWizard(nullptr, settings, {800, 600});
    EXPECT_EQ(added, 3);
    EXPECT_EQ(settings.Range, QStringLiteral("127.1.2.12-1")) << "the last range is given back";
    // The known device plus the 3 new ones.
    ASSERT_EQ(map->Devices.Count(), 4);
    QStringList names;
    for (const TDevice *d : map->Devices) {
        if (d->ID != knownID) {
            names << d->Name + QLatin1Char('=') + d->Address;
            EXPECT_EQ(d->GroupID, 2);
        }
    }
    // Named by their DNS name with the suffix cut, addressed by the full name.
    names.sort();
    EXPECT_EQ(names, QStringList({"pc12=pc12.office.lan", "pc3=pc3.office.lan", "pc9=pc9.office.lan"}));
    // One Undo takes back all three additions.
    UndoRedoUnit::Undo();
    EXPECT_EQ(map->Devices.Count(), 1);
}

// The names a real name server holds: dnsmasq answers reverse lookups from
// a hosts file of the test's, on loopback of a network namespace of the
// test's own, and the lookups find it through a resolv.conf of their own in
// a mount namespace of the test's own. It runs in a child process of its
// own, so that every lookup thread starts inside those namespaces. No host
// of the ranges answers an echo, except one without a name.
TEST_F(ProbeDialogsTest, WizardListsTheHostsTheNameServerNames)
{
    // Looked for only in these three folders.
    const QString dnsmasq = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {"/usr/sbin", "/usr/bin", "/sbin"});
    if (dnsmasq.isEmpty())
        SKIP_OR_FAIL_IN_CI("dnsmasq is not installed");
    // In the parent, the test starts this executable again with QUORVEL_DNS_CHILD set and only
    // this test selected, then judges by the child's exit code and output.
    if (!qEnvironmentVariableIsSet("QUORVEL_DNS_CHILD")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_DNS_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ProbeDialogsTest.WizardListsTheHostsTheNameServerNames")});
        // Allows 10 minutes; the /16 inquiry alone may take up to 8.
        ASSERT_TRUE(child.waitForFinished(10 * 60 * 1000));
        const QByteArray out = child.readAll();
        // A skip in the child is a skip here too, not a pass.
        if (child.exitCode() == 0 && out.contains("[  SKIPPED ]"))
            SKIP_OR_FAIL_IN_CI(out.constData());
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        return;
    }

    // The system's resolver, not the fixture's names.
    Resolve::SetReverseFunction({});
    QString why;
    // Skipped, or failed in CI, when no fresh namespace can be made.
    if (!icmptest::FreshNamespace(false, &why))
        SKIP_OR_FAIL_IN_CI(qPrintable(why));
    // Answers echoes, but has no name: never listed.
    ASSERT_EQ(icmptest::Run({"ip", "addr", "add", "10.77.1.30/32", "dev", "lo"}), 0);
    QTemporaryDir dir;
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    const QString resolv = dir.filePath(QStringLiteral("resolv.conf"));
    const QString nsswitch = dir.filePath(QStringLiteral("nsswitch.conf"));
    // Written out of address order, as a zone may be.
    const QStringList small = {"10.77.1.254 last.lab.test", "10.77.1.5 alpha.lab.test", "10.77.1.77 gamma.lab.test",
                               "10.77.1.9 beta.lab.test", "10.77.1.200 delta.lab.test"};
    const QStringList large = {"10.78.255.255 top.lab.test", "10.78.0.0 zero.lab.test", "10.78.3.17 c317.lab.test",
                               "10.78.128.128 mid.lab.test", "10.78.17.0 d17.lab.test", "10.78.3.2 c302.lab.test"};
    ASSERT_TRUE(testutil::writeBytes(hosts, ((small + large).join('\n') + '\n').toUtf8()));
    // Lookups ask only the name server on loopback, with a 2 s time-out and 2 attempts.
    ASSERT_TRUE(testutil::writeBytes(resolv, "nameserver 127.0.0.1\noptions timeout:2 attempts:2\n"));
    // Host names come from DNS only, so /etc/hosts is not consulted.
    ASSERT_TRUE(testutil::writeBytes(nsswitch, "hosts: dns\n"));
    // A mount namespace for this process, so the bind mounts below change nothing outside it.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
    // Mounts are made private first; otherwise the bind mounts could spread back to the system's
    // namespace.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount(qPrintable(resolv), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount(qPrintable(nsswitch), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr), 0) << strerror(errno);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    // --no-resolv and --no-hosts leave the test's hosts file as the only source;
    // --local=/in-addr.arpa/ keeps reverse queries from being sent on.
    server.start(dnsmasq, {"--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                           "--addn-hosts=" + hosts, "--listen-address=127.0.0.1", "--bind-interfaces", "--port=53",
                           "--user=root", "--group=", "--pid-file=", "--local=/in-addr.arpa/"});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return ResolveAddressToName(QStringLiteral("10.77.1.5"), 1000) == "alpha.lab.test"; }, 20000))
        << "dnsmasq does not answer";

    const auto expected = [](QStringList lines) {
        std::sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
            in_addr x{}, y{};
            inet_pton(AF_INET, qPrintable(a.section(' ', 0, 0)), &x);
            inet_pton(AF_INET, qPrintable(b.section(' ', 0, 0)), &y);
            return ntohl(x.s_addr) < ntohl(y.s_addr);
        });
        return lines;
    };
    // Rows as "address name", in the form's order.
    const auto listed = [](const TWizardForm &form) {
        QStringList lines;
        for (const TWizardRow &r : form.Rows())
            lines << r.Address + QLatin1Char(' ') + r.Name;
        return lines;
    };

    TWizardForm form;
    // A /24 with the time-out option on, then a /16 without it.
    form.SetSettings({true, 3000, QStringLiteral("10.77.1.1-255")});
    form.show();
    form.btNext->click();
    ASSERT_EQ(form.Page(), 2);
    // Right after Next, the status names the first address of the range.
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("Getting host by address: 10.77.1.1. Please wait..."));
    ASSERT_TRUE(WaitFor([&] { return !form.Inquiring(); }, 120000));
    EXPECT_EQ(listed(form), expected(small));
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("The inquiry is completed. 5 devices found."));
    // 1 to 255 is 255 addresses, all of them done.
    EXPECT_EQ(form.ProgressBar1->value(), 255);

    form.btBack->click();
    form.cbTimeOut->setChecked(false);
    form.edRange->setText(QStringLiteral("10.78.0-255.0-255"));
    form.btNext->click();
    ASSERT_EQ(form.Page(), 2);
    // 0-255 in two places: 256 x 256 = 65536 addresses.
    EXPECT_EQ(form.ProgressBar1->maximum(), 65536);
    // Up to 8 minutes for the /16 without the time-out option.
    ASSERT_TRUE(WaitFor([&] { return !form.Inquiring(); }, 8 * 60 * 1000));
    EXPECT_EQ(listed(form), expected(large));
    EXPECT_EQ(form.lbStatus->text(), QStringLiteral("The inquiry is completed. 6 devices found."));
    // Cancel closes the wizard before the name server is stopped.
    form.btCancel->click();
    server.terminate();
    server.waitForFinished(5000);
}

TEST_F(ProbeDialogsTest, WizardBackAndCancelStopTheInquiry)
{
    TWizardForm form;
    // A /16 on loopback keeps the inquiry running long enough to be interrupted.
    form.SetSettings({false, 1000, QStringLiteral("127.3.0-255.0-255")});
    form.show();
    form.btNext->click();
    ASSERT_EQ(form.Page(), 2);
    EXPECT_TRUE(form.Inquiring());
    form.btBack->click();
    EXPECT_EQ(form.Page(), 1);
    EXPECT_FALSE(form.Inquiring());
    // Rows present when Back was clicked; any later arrival would change the count.
    const int rows = form.edList->topLevelItemCount();
    QTest::qWait(300);
    EXPECT_EQ(form.edList->topLevelItemCount(), rows) << "nothing arrives after Back";
    form.btNext->click();
    EXPECT_TRUE(form.Inquiring());
    // Cancel from page 2 stops the inquiry just as Back does.
    form.btCancel->click();
    EXPECT_FALSE(form.Inquiring());
}

} // namespace
