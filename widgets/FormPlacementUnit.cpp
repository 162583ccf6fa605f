#include "FormPlacementUnit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

// The part of a rectangle that must stay reachable: 50 pixels to the right of
// the desktop's left edge, the title no higher than 16 pixels above the top.
QRect PulledBack(QRect r)
{
    if (r.left() + r.width() < 50)
        r.moveLeft(50 - r.width());
    if (r.top() < -16)
        r.moveTop(-16);
    return r;
}

void MakeSizeable(QWidget *form)
{
    // A fixed-size dialog hint is the one border that cannot be resized; tool
    // windows keep their kind. Flags are only touched when they change,
    // since setting them hides a shown window.
    const Qt::WindowFlags flags = form->windowFlags();
    if (flags & Qt::MSWindowsFixedSizeDialogHint)
        form->setWindowFlags(flags & ~Qt::MSWindowsFixedSizeDialogHint);
}

} // namespace

void ReadPlacement(TFormPlacement &p, const QWidget *form)
{
    if (!form || !form->isWindow()) {
        p.Reset();
        return;
    }
    const QRect r = form->normalGeometry();
    if (r.isNull()) {
        p.Reset();
        return;
    }
    p.Left = r.left();
    p.Top = r.top();
    p.Width = r.width();
    p.Height = r.height();
    p.Maximized = form->isMaximized();
}

void ApplyPlacement(const TFormPlacement &p, QWidget *form)
{
    if (!form)
        return;
    MakeSizeable(form);
    if (!p.IsValid()) {
        const QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
        if (screen)
            form->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form->size(),
                                                  screen->availableGeometry()));
        return;
    }
    // Pulled back before it is set, so a window that is not shown yet comes
    // back onto the desktop too.
    form->setGeometry(PulledBack(QRect(p.Left, p.Top, p.Width, p.Height)));
    if (p.Maximized)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}

void KeepOnScreen(QWidget *form)
{
    if (!form || !form->isVisible())
        return;
    const QRect r = PulledBack(form->geometry());
    if (r != form->geometry())
        form->setGeometry(r);
}
