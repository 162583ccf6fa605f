/*
 * Turns a window's own minimise into a minimise of the main window. An event filter, parented to
 * the watched window, reacts once a minimise has gone through: it restores that window and calls
 * MinimizeMain. FollowMainWindow attaches the filter, and MinimizeMain forwards to
 * MinimizeMainHandler only when one is installed.
 */
#include "MinimizeMainUnit.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class TFollower : public QObject
{
public:
    // The filter's parent is the watched window, so the filter is deleted together with it.
    explicit TFollower(QWidget *window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::WindowStateChange && window_->isMinimized()) {
            // After the state change is through: restoring from inside it
            // would be undone by the window system.
            QTimer::singleShot(0, window_, [window = QPointer<QWidget>(window_)] {
                if (window)
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                MinimizeMainUnit::MinimizeMain();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *window_;
};

} // namespace

namespace MinimizeMainUnit {

TJoin<void()> MinimizeMainHandler{"MinimizeMainUnit::MinimizeMainHandler", TJoinBy::Window};

void MinimizeMain()
{
    if (MinimizeMainHandler)
        MinimizeMainHandler();
}

void FollowMainWindow(QWidget *window)
{
    window->installEventFilter(new TFollower(window));
}

} // namespace MinimizeMainUnit
