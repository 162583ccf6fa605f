#pragma once
// An X server of the test's own (Xvfb), on the first free display number it
// finds, and optionally a window manager on it, for tests that need a real
// desktop: pointer, stacking, other clients' windows.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace xtest {

// For a child of the test that must not outlive it: asked to end when the
// test's process ends, however it ends (a time-out's kill included). Run in
// the child, between fork and exec.
inline void EndWithTheTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

class TXServer
{
public:
    ~TXServer() { Stop(); }

    // False with the reason when no server could be started here.
    bool Start(QString *why)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            *why = QStringLiteral("Xvfb is not installed");
            return false;
        }
        // Servers of other tests, in this namespace or another, may hold a
        // number or its lock at the same moment: a server that does not come
        // up, or does not take connections, is replaced by one on another
        // number. Without -noreset the server resets whenever its last client
        // leaves and refuses connections meanwhile, which on a busy machine is
        // long enough to turn a helper away.
        for (int attempt = 0; attempt < 8 && display_.isEmpty(); ++attempt) {
            const int number = 100 + int((QCoreApplication::applicationPid() * 8 + attempt) % 800);
            int fds[2];
            if (::pipe(fds) != 0)
                break;
            xvfb_.setProgram(QStringLiteral("Xvfb"));
            xvfb_.setArguments({QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                                QString::number(fds[1]), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                QStringLiteral("-noreset")});
            xvfb_.setChildProcessModifier([fd = fds[0]] {
                ::close(fd);
                EndWithTheTest();
            });
            xvfb_.start();
            ::close(fds[1]);
            char buf[16] = {};
            const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
            ::close(fds[0]);
            const QByteArray candidate = QByteArray(":") + QByteArray(buf, int(std::max<ssize_t>(n, 0))).trimmed();
            if (n > 0) {
                xcb_connection_t *c = xcb_connect(candidate.constData(), nullptr);
                const bool up = !xcb_connection_has_error(c);
                xcb_disconnect(c);
                if (up) {
                    display_ = candidate;
                    break;
                }
            }
            xvfb_.kill();
            xvfb_.waitForFinished(5000);
        }
        if (display_.isEmpty())
            *why = QStringLiteral("no X server of the test's own came up");
        return !display_.isEmpty();
    }

    // Starts a window manager and waits until it manages the screen (it has
    // announced itself on the root window). False with the reason otherwise.
    bool StartWindowManager(QString *why)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            *why = QStringLiteral("openbox is not installed");
            return false;
        }
        wm_.setProcessEnvironment(Environment());
        wm_.setProgram(QStringLiteral("openbox"));
        // No user configuration or session of the machine is read.
        wm_.setArguments({QStringLiteral("--sm-disable")});
        wm_.setChildProcessModifier(EndWithTheTest);
        wm_.start();
        if (!wm_.waitForStarted(10000)) {
            *why = QStringLiteral("openbox did not start");
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (WindowManagerRunning())
                return true;
            if (wm_.state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        *why = QStringLiteral("openbox did not take the screen: ") +
               QString::fromLocal8Bit(wm_.readAllStandardError());
        return false;
    }

    bool WindowManagerRunning() const
    {
        xcb_connection_t *c = xcb_connect(display_.constData(), nullptr);
        bool running = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const char name[] = "_NET_SUPPORTING_WM_CHECK";
            xcb_intern_atom_reply_t *a =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
            if (a && a->atom != XCB_ATOM_NONE) {
                xcb_get_property_reply_t *r = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                running = r && xcb_get_property_value_length(r) >= 4;
                std::free(r);
            }
            std::free(a);
        }
        xcb_disconnect(c);
        return running;
    }

    void Stop()
    {
        for (QProcess *p : {&wm_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    const QByteArray &Display() const { return display_; }
    // The machine's environment with this server as the display, on Qt's X11 platform.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }
    // What the server said, for a failure's message.
    QByteArray Output() { return xvfb_.readAllStandardOutput() + xvfb_.readAllStandardError(); }
    QProcess &Process() { return xvfb_; }

private:
    QProcess xvfb_;
    QProcess wm_;
    QByteArray display_;
};

} // namespace xtest
