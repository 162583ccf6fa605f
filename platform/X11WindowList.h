#pragma once
// The top-level windows of the X11 desktop with their titles: the window
// manager's client list when one runs, else the mapped children of the root
// window. Without an X11 display there are no windows to list.
#include <QByteArray>
#include <QList>
#include <QString>

struct TX11Window {
    quint32 Window = 0;
    QString Title;
    // The process that owns the window as it says itself; 0 when unknown.
    qint64 Pid = 0;
};

namespace X11WindowList {

// The visible top-level windows that are not transient for another window,
// in stacking order. display is the X11 display name ("" takes $DISPLAY).
// False (with the reason in error) when no display can be opened.
bool TopLevelWindows(QList<TX11Window> &windows, QString &error, const QByteArray &display = {});

// Asks the window manager to make a visible top-level window of that process
// the active one (raised, given the focus, its desktop shown): the desktop's
// standard request for another client's window, sent as a pager does, since
// it comes from the user's own action. The window listed last (the one the
// window manager took on last) is taken. False with the reason when no
// display can be opened, the process shows no window or no window manager
// runs that takes such requests.
bool ActivateWindowOfProcess(qint64 pid, QString &error, const QByteArray &display = {});

} // namespace X11WindowList
