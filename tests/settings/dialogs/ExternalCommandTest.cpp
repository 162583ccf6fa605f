/*
 * Checks how an external command turns its template, device values and prompted keys into the
 * argument list of a started program, and which devices it runs for. Each test builds devices on
 * the fixture's edit-mode map, calls TExternalCommand::Execute and compares its returned count
 * with the starts the recorder saw for the tool. Keys such as %User are typed into the
 * TGetKeysForm modal, which OnNextModal must arm before Execute blocks in it; with the dialogs
 * uninstalled the scripted host answers instead. Refused commands leave entries in ErrorList,
 * which ErrorsUnit::Init in SetUp makes available and TearDown destroys.
 */
#include "DialogTestUtil.h"

#include "ControlsUnit.h"
#include "ErrorsUnit.h"
#include "ExternalCommandCfgUnit.h"
#include "ExternalCommandUnit.h"
#include "GetKeysFormUnit.h"
#include "LaunchRecorder.h"
#include "MainWindowHooks.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

using namespace dialogtest;

namespace {

class ExternalCommandTest : public TDialogTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the recorder's tool path and the error list rely on
        // the program folder and host it sets.
        TDialogTest::SetUp();
        tool = recorder.bin() + QStringLiteral("/tool");
        // Installing the recorder at this path is what lets every start of the tool be read back
        // by launches and waitCalls.
        launchtest::Recorder::install(tool);
        ErrorsUnit::Init();
    }
    void TearDown() override
    {
        // Cleared before the base teardown because one test installs a resolver, and it would
        // otherwise reach later tests.
        MapHooks::ResolveHook.Install(nullptr);
        ErrorsUnit::Destroy();
        TDialogTest::TearDown();
    }

    // Application is always the recorded tool, so tests vary only the parameters, comment and
    // types; the comment is also the prompt's title.
    TExternalCommand command(const QString &parameters, const QString &comment = QStringLiteral("Tool")) const
    {
        TExternalCommand c;
        c.Comment = comment;
        c.Application = tool;
        c.Parameters = parameters;
        return c;
    }

    // The argument lists the tool was started with, in start order; waits
    // for n of them, then a little more so that extra starts show too.
    QList<QStringList> launches(int n)
    {
        QList<QStringList> out;
        // This first pass only waits until n starts were recorded; its list is thrown away below.
        for (const launchtest::Call &c : recorder.waitCalls(n))
            out << c.args;
        // The pause and event processing give any extra start time to be recorded; out is then
        // refilled from every recorded call, so the result can be longer than n, and launches(0)
        // still returns any start made.
        QThread::msleep(200);
        QCoreApplication::processEvents();
        out.clear();
        for (const launchtest::Call &c : recorder.calls())
            out << c.args;
        return out;
    }

    launchtest::Recorder recorder;
    QString tool;
};

} // namespace

TEST_F(ExternalCommandTest, ADeviceValueArrivesAsOneArgumentInItsPlace)
{
    TDevice *device = addDevice(1, kProbed, QStringLiteral("a b;rm x"));
    device->Selected = true;
    // Each placeholder's value stays one argument, spaces and semicolons included; the quotes of
    // the template are removed, and $(id) reaches the tool as literal text, not run by any shell.
    EXPECT_EQ(command(QStringLiteral("-h %Address --name=\"%Name\" $(id)")).Execute(map->Devices), 1);
    const QList<QStringList> calls = launches(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{"-h", "a b;rm x", "--name=Device 1", "$(id)"}));
}

TEST_F(ExternalCommandTest, UserAndPasswordAreAskedOnceInTwoRowsThePasswordMasked)
{
    TDevice *device = addDevice(1, kProbed, QStringLiteral("10.0.0.1"));
    device->Selected = true;
    // Armed before Execute, since Execute does not return until the modal closes.
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TGetKeysForm &>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Radmin"));
        ASSERT_EQ(form.Edits.size(), 2);
        EXPECT_EQ(form.EditKeys, (QStringList{"%User", "%Password"}));
        EXPECT_EQ(form.Edits[0]->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(form.Edits[1]->echoMode(), QLineEdit::Password);
        QStringList labels;
        for (QLabel *l : form.findChildren<QLabel *>())
            labels << l->text();
        labels.sort();
        EXPECT_EQ(labels, (QStringList{"&Password", "&User"}));
        form.Edits[0]->setText(QStringLiteral("admin"));
        form.Edits[1]->setText(QStringLiteral("Müller pw"));
        form.btOK->click();
    });
    // The trailing lower-case %user gets the same typed value and no third edit, so keys are
    // matched without regard to case and each is asked once.
    EXPECT_EQ(command(QStringLiteral("-u:%User -p:%Password -r \\\\%Address %user"), QStringLiteral("Radmin"))
                  .Execute(map->Devices),
              1);
    const QList<QStringList> calls = launches(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{"-u:admin", "-p:Müller pw", "-r", "\\\\10.0.0.1", "admin"}));
}

TEST_F(ExternalCommandTest, CancelStartsNothing)
{
    addDevice(1, kProbed, QStringLiteral("10.0.0.1"))->Selected = true;
    // Cancel makes Execute return 0, and launches(0) confirms that nothing at all was started.
    OnNextModal([](QDialog &d) { static_cast<TGetKeysForm &>(d).btCancel->click(); });
    EXPECT_EQ(command(QStringLiteral("-u:%User %Address")).Execute(map->Devices), 0);
    EXPECT_TRUE(launches(0).isEmpty());
}

TEST_F(ExternalCommandTest, OnlyTheTargetOrTheSelectedDevicesRun)
{
    addDevice(1, kProbed, QStringLiteral("r1"))->Selected = true;
    addDevice(2, kProbed, QStringLiteral("r2"));
    addDevice(3, kBuilding, QStringLiteral("t3"))->Selected = true;
    addDevice(4, kBuilding, QStringLiteral("t4"));
    struct Row {
        QList<int> types;
        int target; // device ID, 0 none
        QStringList ran;
    };
    // A row with no types runs on any type; with a target, the selection is used only when the
    // target itself is selected.
    const QList<Row> rows = {
        {{}, 0, {"r1", "t3"}},
        {{kProbed}, 0, {"r1"}},            // an assigned type never reaches unselected devices
        {{kBuilding, kProbed}, 0, {"r1", "t3"}},
        {{}, 2, {"r2"}},                   // an unselected target runs alone
        {{}, 1, {"r1", "t3"}},             // a selected target runs with the selection
        {{kProbed}, 4, {}},                // a target of another type does not run
        {{kBuilding}, 4, {"t4"}},
    };
    // Running total of starts, because the recorder keeps the starts of every earlier row.
    int expected = 0;
    for (const Row &r : rows) {
        TExternalCommand c = command(QStringLiteral("%Address"));
        for (int t : r.types)
            c.Groups.Add(t);
        const TDevice *target = r.target ? map->Devices.FindByID(r.target) : nullptr;
        EXPECT_EQ(c.Execute(map->Devices, target), r.ran.size());
        expected += int(r.ran.size());
        QStringList ran;
        // Only this row's starts are taken: after the first row expected is 2, the second row
        // makes it 3, and mid(2) keeps its one new start.
        for (const QStringList &args : launches(expected).mid(expected - int(r.ran.size())))
            ran << args.join(QLatin1Char(' '));
        ran.sort();
        EXPECT_EQ(ran, r.ran) << "target " << r.target;
    }

    // With nothing selected and no target, no device qualifies and nothing runs.
    for (TDevice *d : map->Devices)
        d->Selected = false;
    EXPECT_EQ(command(QStringLiteral("%Address")).Execute(map->Devices), 0) << "no selection, no target";
}

TEST_F(ExternalCommandTest, AMapValueNeverBecomesAnOption)
{
    addDevice(1, kProbed, QStringLiteral("-oProxyCommand=x"))->Selected = true;
    // A device value that would begin an argument with a dash is refused; the error names the
    // template but never the value.
    EXPECT_EQ(command(QStringLiteral("-e ssh %Address")).Execute(map->Devices), 0);
    EXPECT_EQ(command(QStringLiteral("-e ssh %IP")).Execute(map->Devices), 0);
    const QString errors = ErrorList().join(QLatin1Char('\n'));
    EXPECT_EQ(ErrorList().size(), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("-e ssh %Address"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("-e ssh %IP")));
    EXPECT_FALSE(errors.contains(QStringLiteral("ProxyCommand"))) << "no values in errors";
    // Inside an argument of the command's own it is no option.
    EXPECT_EQ(command(QStringLiteral("\\\\%Address host=%Address")).Execute(map->Devices), 1);
    const QList<QStringList> calls = launches(1);
    ASSERT_EQ(calls.size(), 1);
    // Both values follow template text inside their argument, so they start neither argument and
    // run.
    EXPECT_EQ(calls[0], (QStringList{"\\\\-oProxyCommand=x", "host=-oProxyCommand=x"}));
    // At the head of an argument with more of the template after it, it is.
    EXPECT_EQ(command(QStringLiteral("-e ssh %Address:22")).Execute(map->Devices), 0);
    // The third refusal: the value heads its argument even though ":22" follows.
    EXPECT_EQ(ErrorList().size(), 3);
    // Nor as the whole argument list, in a device's name as in its address.
    TDevice *help = map->Devices.FindByID(1);
    help->Address = help->Name = QStringLiteral("--help");
    help->Update();
    // Confirms Update carried the new name into the caption before %Name is tested.
    ASSERT_EQ(help->GetCaptionText(), QStringLiteral("--help"));
    EXPECT_EQ(command(QStringLiteral("%Address")).Execute(map->Devices), 0);
    EXPECT_EQ(command(QStringLiteral("%Name")).Execute(map->Devices), 0);
    // Five refusals so far: two at the start, the ":22" template, and the two "--help" lists.
    EXPECT_EQ(ErrorList().size(), 5);
    // Only the one accepted command has started since the recorder began.
    EXPECT_EQ(launches(1).size(), 1) << "no refused command ran";
}

TEST_F(ExternalCommandTest, ADeviceValueInTheProgramIsOnlyTakenAsAWebAddress)
{
    addDevice(1, kProbed, QStringLiteral("10.0.0.7"))->Selected = true;
    TExternalCommand web = command(QString());
    web.Application = QStringLiteral("http://%Address/admin");
    EXPECT_EQ(web.Execute(map->Devices), 1);
    QList<launchtest::Call> calls = recorder.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    // The URL reaches the recorder as the single argument, with the address filled in.
    EXPECT_EQ(calls[0].args, QStringList{"http://10.0.0.7/admin"}) << "through the opener";

    map->Devices.FindByID(1)->Address = QStringLiteral("/bin/sh");
    TExternalCommand program = command(QStringLiteral("-c id"));
    program.Application = QStringLiteral("%Address");
    // A program path made only of a device value is refused, and the recorder still shows only the
    // web start.
    EXPECT_EQ(program.Execute(map->Devices), 0);
    EXPECT_EQ(launches(1).size(), 1);
}

TEST_F(ExternalCommandTest, DeviceValuesNeverPromptAndAreFilledOnce)
{
    addDevice(1, kProbed, QStringLiteral("host1"))->Selected = true;
    addDevice(2, kProbed, QStringLiteral("%User"))->Selected = true;
    // Resolves only "host1"; every other name gets an empty result.
    MapHooks::ResolveHook.Install([](const QString &name) {
        return name == QLatin1String("host1") ? QStringLiteral("192.0.2.1") : QString();
    });
    // Letter case of the device keys does not matter; a value holding a
    // placeholder stays as it is.
    EXPECT_EQ(command(QStringLiteral("%address %IP %NAME")).Execute(map->Devices), 2);
    QStringList ran;
    for (const QStringList &args : launches(2))
        ran << args.join(QLatin1Char('|'));
    ran.sort();
    // The second device's address, itself "%User", stays as written and also fills %IP, for which
    // the hook found nothing; no prompt is shown for it.
    EXPECT_EQ(ran, (QStringList{"%User|%User|Device 2", "host1|192.0.2.1|Device 1"}));
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST_F(ExternalCommandTest, WithoutThePromptWindowTheHostAsks)
{
    // Without the dialogs, keys are asked one by one through the host: %User by Input, %Password
    // by its Password call, in order of first appearance.
    SettingsDialogs::Uninstall();
    addDevice(1, kProbed, QStringLiteral("h"))->Selected = true;
    host.Texts = {QStringLiteral("admin"), QStringLiteral("pw")};
    EXPECT_EQ(command(QStringLiteral("%User %Password %User"), QStringLiteral("Radmin")).Execute(map->Devices), 1);
    EXPECT_EQ(host.Calls, (QStringList{"Input: Radmin: User", "Password: Radmin: Password"}));
    const QList<QStringList> calls = launches(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{"admin", "pw", "admin"}));

    // A host that refuses (as the headless one does) runs nothing.
    host.Calls.clear();
    EXPECT_EQ(command(QStringLiteral("%Text")).Execute(map->Devices), 0);
    // host.Texts is empty now, so the host refuses the Input and the command starts nothing.
    EXPECT_EQ(host.Calls, QStringList{"Input: Tool: Text"});
}

TEST_F(ExternalCommandTest, ThePropertiesDialogNeedsACommentAndAProgram)
{
    TExternalCommand c = command(QStringLiteral("%Address"));
    c.Groups.Add(kBound);
    // this is captured so the lambda can read host.Calls while the dialog is still open.
    OnNextModal([this](QDialog &d) {
        auto &form = static_cast<TExternalCommandCfgForm &>(d);
        // The four fixture types are listed by ID, so row 1 is the Hub type (ID 2) that the
        // command already has checked.
        ASSERT_EQ(form.edGroups->count(), 4);
        EXPECT_EQ(form.edGroups->item(0)->text(), QStringLiteral("Server"));
        EXPECT_EQ(form.edGroups->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(form.edGroups->item(0)->checkState(), Qt::Unchecked);
        // A comment of only spaces counts as empty; each refused OK reports through the host and
        // leaves the dialog open.
        form.edComment->setText(QStringLiteral("   "));
        form.btOK->click();
        EXPECT_TRUE(form.isVisible());
        form.edComment->setText(QStringLiteral("  Ping  "));
        form.edApplication->setText(QString());
        form.btOK->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(host.Calls, (QStringList{"Error: Enter comment", "Error: Enter application"}));
        form.edApplication->setText(QStringLiteral(" x-terminal-emulator "));
        form.edParameters->setText(QStringLiteral(" -e ping %Address "));
        // Row 3 is the Town type (ID 4), so the stored types become 2 and 4.
        form.edGroups->item(3)->setCheckState(Qt::Checked);
        form.btOK->click();
    });
    // Comment, program and parameters are stored trimmed.
    ASSERT_TRUE(c.Configure());
    EXPECT_EQ(c.Comment, QStringLiteral("Ping"));
    EXPECT_EQ(c.Application, QStringLiteral("x-terminal-emulator"));
    EXPECT_EQ(c.Parameters, QStringLiteral("-e ping %Address"));
    EXPECT_EQ(c.Groups.GetText(), QStringLiteral("2;4"));

    // Every type checked is no type at all.
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TExternalCommandCfgForm &>(d);
        // Checking every type stores an empty list, which, as the run table shows, runs on every
        // type.
        form.CheckAll(true);
        form.btOK->click();
    });
    ASSERT_TRUE(c.Configure());
    EXPECT_EQ(c.Groups.Count(), 0);
}

TEST_F(ExternalCommandTest, ThePropertiesDialogAsksTheLockLast)
{
    // Locked against changes, an OK that passes the dialog's own checks then asks for the
    // password.
    lock(LockUnit::ModeChanges);
    TExternalCommand c = command(QStringLiteral("%Address"));
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TExternalCommandCfgForm &>(d);
        form.edComment->setText(QStringLiteral("Changed"));
        form.btOK->click();
        EXPECT_TRUE(form.isVisible());
        // The host has no text to give, so the question fails and the dialog stays open until
        // rejected here.
        form.reject();
    });
    EXPECT_FALSE(c.Configure());
    EXPECT_EQ(c.Comment, QStringLiteral("Tool"));
    // The one host call is the password question: the valid comment and program drew no error
    // before it.
    EXPECT_EQ(host.Calls.size(), 1);
    EXPECT_TRUE(host.Calls.first().startsWith(QStringLiteral("Password: ")));
}
