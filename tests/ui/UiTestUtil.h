#pragma once
// Helpers for the entry tests: a private home and run folder, the real
// quorvel executable as a child process, and a recording view.
#include "CommandLine.h"
#include "MainView.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace uitest {

inline QString QuorvelExe()
{
    return QStringLiteral(QUORVEL_BIN_DIR "/quorvel");
}

// Serves events until the condition holds; false when it never does. The
// limit only guards against a hang; no test depends on it.
inline bool PumpUntil(const std::function<bool()> &cond, int limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A program folder and a run folder of our own (short paths: socket names
// are limited).
struct Sandbox {
    QTemporaryDir dir{QStringLiteral("/tmp/qu.XXXXXX")};
    QString home() const { return dir.path() + QStringLiteral("/home"); }
    QString runtime() const { return dir.path() + QStringLiteral("/rt"); }
    QString runFolder() const { return runtime() + QStringLiteral("/quorvel"); }
    // The autostart entry goes here, never into the user's own folder.
    QString configHome() const { return dir.path() + QStringLiteral("/cfg"); }
    Sandbox()
    {
        QDir().mkpath(home());
        QDir().mkpath(runFolder());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(runFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void write(const QString &rel, const QByteArray &bytes) const
    {
        testutil::writeBytes(home() + QLatin1Char('/') + rel, bytes);
    }
    QStringList sockets() const
    {
        return QDir(runFolder()).entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files);
    }
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("QUORVEL_HOME"));
        return e;
    }
};

// Starts quorvel with the arguments and an environment.
inline void Start(QProcess &p, const QProcessEnvironment &env, const QStringList &args)
{
    p.setProcessEnvironment(env);
    p.setProgram(QuorvelExe());
    p.setArguments(args);
    p.start();
    p.waitForStarted();
}

// Starts quorvel with the arguments and the sandbox's environment.
inline void Start(QProcess &p, const Sandbox &box, const QStringList &args)
{
    Start(p, box.env(), args);
}

// Waits for the end while this process keeps serving its event loop.
inline bool WaitEnd(QProcess &p)
{
    return PumpUntil([&p] { return p.state() == QProcess::NotRunning; }, 60000);
}

class TRecordingView : public IMainView
{
public:
    QStringList Calls;
    bool HasWindow = false;
    void InitErrorIndicator() override { Calls << QStringLiteral("InitErrors"); }
    void DestroyErrorIndicator() override { Calls << QStringLiteral("DestroyErrors"); }
    QStringList CurrentLngList() override { return {}; }
    void ShowAppMainForm() override { Calls << QStringLiteral("Show"); }
    void MinimizeMainForm() override { Calls << QStringLiteral("Minimize"); }
    void Status(const QString &text) override { Calls << QStringLiteral("Status ") + text; }
    void SetMapCaption(const QString &fileName) override { Calls << QStringLiteral("Map ") + fileName; }
    bool CloseWindow() override
    {
        Calls << QStringLiteral("CloseWindow");
        return HasWindow;
    }
    void DismissModals() override {}
    void ShowShareWatcher() override { Calls << QStringLiteral("ShareWatcher"); }
};

// The process-wide start/close state back to "not started".
inline void ResetRunState()
{
    SetStarted(false);
    SetClosing(false);
}

// Tests of a main window core in this process: a program folder and an
// autostart folder of their own, not started, no command line.
class TCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFolder_ = ProgramFolder();
        SetProgramFolder(box_.home());
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(box_.configHome()));
        ResetRunState();
        EntryUnit::SetCommandLine(TCommandLine());
        EntryUnit::SetMapFileName(QString());
    }
    void TearDown() override
    {
        ResetRunState();
        EntryUnit::SetCommandLine(TCommandLine());
        EntryUnit::SetMapFileName(QString());
        SetProgramFolder(savedFolder_);
        if (savedConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    }
    Sandbox box_;

private:
    QString savedFolder_;
    QByteArray savedConfigHome_;
};

} // namespace uitest
