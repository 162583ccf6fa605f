// The X11 grab against a private Xvfb server: a key press made with xdotool
// reaches the window that registered the key. Skipped where Xvfb or xdotool
// is not installed, except in CI.
#include "HotKey.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for a window. It records the Id of every hot-key event posted to it, in arrival order,
// and hands any other event to QObject so ordinary object handling still happens.
class Receiver : public QObject {
public:
    QList<int> ids;
    bool event(QEvent *e) override
    {
        // Only the hot-key event type is consumed; returning true marks it handled.
        if (e->type() == HotKey::THotKeyEvent::Type()) {
            ids << static_cast<HotKey::THotKeyEvent *>(e)->Id;
            return true;
        }
        return QObject::event(e);
    }
};

// Runs the Qt event loop in 20 ms slices with 5 ms pauses until done() holds, so posted hot-key
// events get delivered. It gives up after 30 s and returns false, which every caller turns into an
// assertion failure instead of a hang.
bool PumpUntil(const std::function<bool()> &done)
{
    QDeadlineTimer limit(30000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class HotKeyX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both tools are looked up on PATH; if either is missing the test is skipped, or fails in
        // CI.
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            SKIP_OR_FAIL_IN_CI("Xvfb or xdotool is not installed");
        // Xvfb picks a free display itself and prints its number.
        server.setProgram(xvfb);
        // -displayfd 1 makes Xvfb write its chosen display number to standard output. -nolisten
        // tcp limits it to local clients. -noreset keeps the server from resetting when its last
        // client, such as one xdotool run, disconnects.
        server.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24", "-noreset"});
        server.start();
        ASSERT_TRUE(server.waitForStarted());
        QByteArray out;
        // Reads until a full line arrives or Xvfb exits. If it exits first, out holds no number,
        // display is ":" alone, and the next check reports it.
        ASSERT_TRUE(PumpUntil([&] {
            server.waitForReadyRead(50);
            out += server.readAllStandardOutput();
            return out.contains('\n') || server.state() == QProcess::NotRunning;
        }));
        display = ":" + out.trimmed();
        ASSERT_NE(display, ":") << "Xvfb did not start";
        // The registrar is bound to the private server's display name, not to the DISPLAY of the
        // test environment.
        registrar.reset(HotKey::CreateX11Registrar(display));
        ASSERT_TRUE(registrar);
    }

    void TearDown() override
    {
        // The registrar is dropped first, while its X server is still running.
        registrar.reset();
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            // terminate is tried first; after 10 s, kill forces the end so that no Xvfb outlives
            // the test.
            if (!server.waitForFinished(10000)) {
                server.kill();
                server.waitForFinished();
            }
        }
    }

    // Runs "xdotool key" with the given key names against the private display, set through DISPLAY
    // in the child's environment. It fails if xdotool takes over 30 s or exits non-zero, and shows
    // its stderr.
    void press(const QStringList &keys)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        p.setProcessEnvironment(env);
        p.start(xdotool, QStringList{"key"} + keys);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QProcess server;
    QString xdotool;
    QByteArray display;
    std::unique_ptr<HotKey::IHotKeyRegistrar> registrar;
};

TEST_F(HotKeyX11Test, GrabReceivesKeyPressAlsoWithNumLock)
{
    Receiver window;
    ASSERT_TRUE(registrar->Register(&window, 3, 'K', HotKey::ModCtrl | HotKey::ModAlt));
    press({"ctrl+alt+k"});
    ASSERT_TRUE(PumpUntil([&] { return !window.ids.isEmpty(); }));
    EXPECT_EQ(window.ids, QList<int>{3});

    // Num Lock adds a modifier to the second press, and the grab must still match it. It is
    // toggled off again afterwards.
    press({"Num_Lock", "ctrl+alt+k", "Num_Lock"});
    // This waits for at least two ids; the exact comparison then also catches a duplicate
    // delivery.
    ASSERT_TRUE(PumpUntil([&] { return window.ids.size() >= 2; }));
    EXPECT_EQ(window.ids, QList<int>({3, 3}));
}

TEST_F(HotKeyX11Test, OldKeyIsReleasedWhenAnotherIsRegistered)
{
    Receiver window;
    ASSERT_TRUE(registrar->Register(&window, 1, 'J', HotKey::ModCtrl | HotKey::ModShift));
    registrar->Unregister(&window, 1);
    ASSERT_TRUE(registrar->Register(&window, 2, 0x74 /* F5 */, HotKey::ModAlt));
    // Events of one connection arrive in order: had the first key still
    // been held, its press would be seen before the second one.
    press({"ctrl+shift+j", "alt+F5"});
    ASSERT_TRUE(PumpUntil([&] { return !window.ids.isEmpty(); }));
    // The ctrl+shift+j press went out first, so id 1 being absent shows that its grab was
    // released.
    EXPECT_EQ(window.ids, QList<int>{2});
    // A key code that maps to no key must be refused with false rather than grabbed.
    EXPECT_EQ(registrar->Register(&window, 4, 0x99, HotKey::ModAlt), false) << "a code without a key";
}

} // namespace
