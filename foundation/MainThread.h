#pragma once
// Maps, devices, settings, the language table and windows belong to the main
// thread; workers hand results over by queued calls. State of that kind takes
// no lock: it is reached through these checks instead, which debug builds
// enforce.
#include <QCoreApplication>
#include <QThread>

// True on the application's thread, and before an application exists.
inline bool IsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

inline void AssertMainThread()
{
    Q_ASSERT_X(IsMainThread(), "AssertMainThread", "main-thread state reached from a worker");
}

// A value only the main thread may touch: every access goes through Get,
// which asserts the thread.
template <class T>
class TMainThreadOnly {
public:
    TMainThreadOnly() = default;
    explicit TMainThreadOnly(T value) : value_(std::move(value)) {}

    T &Get()
    {
        AssertMainThread();
        return value_;
    }
    const T &Get() const
    {
        AssertMainThread();
        return value_;
    }

private:
    T value_{};
};
