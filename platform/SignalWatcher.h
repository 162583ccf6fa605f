#pragma once
// Process signals delivered as Qt signals on the thread that owns the
// watcher: the handler only writes the signal number into a self-pipe, so
// nothing that is unsafe in a signal handler ever runs there.
#include <QObject>
#include <initializer_list>

class QSocketNotifier;

class TSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject *parent = nullptr);
    // Restores the default action of the signals it watched.
    ~TSignalWatcher() override;
    // False when the pipe or a handler could not be set up.
    bool Watch(std::initializer_list<int> sigs);
    // Catches the signals from now on, before any watcher or event loop
    // exists: each one waits in the pipe until a watcher delivers it, so
    // that none that comes while the program starts is lost or ends it
    // half-way. False when the pipe or a handler could not be set up.
    static bool Catch(std::initializer_list<int> sigs);
    // For a run that will have no watcher after all: the signals get back
    // the actions they had before Catch, and each one caught meanwhile is
    // raised again, to take the effect it would have had.
    static void Release(std::initializer_list<int> sigs);
    // Whether sig reached a watcher since the process started, from any
    // thread: for a wait that cannot return to the event loop to see it.
    static bool Arrived(int sig);

signals:
    void Signalled(int sig);

private:
    void drain();
    QSocketNotifier *notifier_ = nullptr;
    QList<int> watched_;
};
