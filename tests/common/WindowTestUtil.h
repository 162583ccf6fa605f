#pragma once
// Windows in tests: pictures of them as a person sees them, and a hand on a
// modal dialog while its own event loop runs. Needs Qt Widgets only (no Qt
// Test library), so that any test executable can include it.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace testutil {

// The folder QUORVEL_SHOTS_DIR names for pictures; empty when none is set.
inline QString ShotsDir() { return QString::fromLocal8Bit(qgetenv("QUORVEL_SHOTS_DIR")); }

// Shows the window on top and lets it draw itself.
inline void ShowSettled(QWidget &window, bool activate = true)
{
    window.show();
    window.raise();
    if (activate)
        window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
}

// The window as shown: what the X server shows where the window lies when
// there is one, else as the widget draws itself.
inline QImage GrabWindow(QWidget &window)
{
    QImage shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect frame = window.frameGeometry();
        shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    }
    if (shot.isNull())
        shot = window.grab().toImage();
    return shot;
}

// Keeps the picture as <name>.png in the shots folder when one is set.
inline void KeepShot(const QImage &shot, const char *name)
{
    const QString dir = ShotsDir();
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
    }
}

// Shows the window, takes its picture and keeps it when a shots folder is set.
inline QImage Shoot(QWidget &window, const char *name, bool activate = true)
{
    ShowSettled(window, activate);
    const QImage shot = GrabWindow(window);
    KeepShot(shot, name);
    return shot;
}

// Many colours, as a drawn window has, rather than an empty surface.
inline int Colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// Runs act on the next modal dialog of type T as soon as it shows. A dialog
// that act leaves open is closed with Cancel after a while, so that a failing
// test ends instead of waiting for a hand that never comes.
template <class T = QDialog>
void OnNextModal(std::type_identity_t<std::function<void(T &)>> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        QPointer<T> guarded(dialog);
        act(*dialog);
        QTimer::singleShot(5000, [guarded] {
            if (guarded && guarded->isVisible()) {
                ADD_FAILURE() << "dialog left open: " << qPrintable(guarded->objectName());
                guarded->reject();
            }
        });
    });
    poll->start();
}

// The child widget of that name, a failure when there is none.
template <class T>
T *Child(QWidget &form, const char *name)
{
    T *w = form.findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace testutil
