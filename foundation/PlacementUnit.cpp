#include "PlacementUnit.h"

#include "MyIniFileUnit.h"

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

void TFormPlacement::Reset()
{
    Left = Top = Width = Height = -1;
    Maximized = false;
}

bool TFormPlacement::IsValid() const
{
    return Left != -1 && Top != -1 && Width >= 1 && Height >= 1;
}

void TFormPlacement::Load(const TMyIniFile &ini)
{
    Left = ini.ReadInteger(QStringLiteral("FormLeft"), -1);
    Top = ini.ReadInteger(QStringLiteral("FormTop"), -1);
    Width = ini.ReadInteger(QStringLiteral("FormWidth"), -1);
    Height = ini.ReadInteger(QStringLiteral("FormHeight"), -1);
    Maximized = ini.ReadBool(QStringLiteral("Maximized"), false);
}

void TFormPlacement::Save(TMyIniFile &ini) const
{
    if (Maximized)
        ini.WriteBool(QStringLiteral("Maximized"), true);
    ini.WriteInteger(QStringLiteral("FormLeft"), Left);
    ini.WriteInteger(QStringLiteral("FormTop"), Top);
    ini.WriteInteger(QStringLiteral("FormWidth"), Width);
    ini.WriteInteger(QStringLiteral("FormHeight"), Height);
}

void TFormPlacement::ReadFrom(const QWidget *form)
{
    if (!form || !form->isWindow()) {
        Reset();
        return;
    }
    const QRect r = form->normalGeometry();
    if (r.isNull()) {
        Reset();
        return;
    }
    Left = r.left();
    Top = r.top();
    Width = r.width();
    Height = r.height();
    Maximized = form->isMaximized();
}

void TFormPlacement::ApplyTo(QWidget *form) const
{
    if (!form)
        return;
    MakeSizeable(form);
    if (!IsValid()) {
        const QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
        if (screen)
            form->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form->size(),
                                                  screen->availableGeometry()));
        return;
    }
    // Pulled back before it is set, so a window that is not shown yet comes
    // back onto the desktop too.
    form->setGeometry(PulledBack(QRect(Left, Top, Width, Height)));
    if (Maximized)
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
