/*
 * Checks that a TFormPlacement read from a shown widget with ReadPlacement and applied with
 * ApplyPlacement gives back the same client rectangle, keeps a maximized window's normal
 * rectangle, centres a window when the record is empty, and pulls rectangles lying off the desktop
 * back toward it. The widgets are shown, so the tests need a screen.
 */
#include "FormPlacementUnit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Placement, WindowRoundTripAndEmptySectionCentres)
{
    QWidget first;
    first.setGeometry(100, 120, 300, 200);
    first.show();
    TFormPlacement p;
    ReadPlacement(p, &first);
    EXPECT_EQ(QRect(p.Left, p.Top, p.Width, p.Height), QRect(100, 120, 300, 200));
    EXPECT_FALSE(p.Maximized);

    QWidget second;
    ApplyPlacement(p, &second);
    second.show();
    EXPECT_EQ(second.geometry(), QRect(100, 120, 300, 200)) << "client area in, client area out";

    TFormPlacement empty;
    QWidget third;
    third.resize(200, 100);
    ApplyPlacement(empty, &third);
    third.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A tolerance of 2 px allows for rounding when the centre is computed.
    EXPECT_LE((third.geometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(third.size(), QSize(200, 100));

    TFormPlacement none;
    none.Left = 1;
    // Reading from a null widget is expected to leave the record invalid, even though Left was set
    // beforehand.
    ReadPlacement(none, nullptr);
    EXPECT_FALSE(none.IsValid());
}

TEST(Placement, MaximizedWindowKeepsItsNormalRectangle)
{
    QWidget w;
    w.setGeometry(40, 50, 320, 240);
    w.show();
    w.setWindowState(Qt::WindowMaximized);
    TFormPlacement p;
    ReadPlacement(p, &w);
    EXPECT_TRUE(p.Maximized);
    EXPECT_EQ(QRect(p.Left, p.Top, p.Width, p.Height), QRect(40, 50, 320, 240));

    QWidget again;
    ApplyPlacement(p, &again);
    again.show();
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.normalGeometry(), QRect(40, 50, 320, 240));
}

TEST(Placement, OffDesktopRecordIsPulledBack)
{
    TFormPlacement p;
    p.Left = -500, p.Top = -100, p.Width = 300, p.Height = 200;
    QWidget w;
    ApplyPlacement(p, &w);
    EXPECT_EQ(w.geometry(), QRect(-250, -16, 300, 200));

    w.show();
    // KeepOnScreen applies the same horizontal limit to a shown window: x -400 becomes -250, and y
    // 30 stays unchanged.
    w.setGeometry(-400, 30, 300, 200);
    KeepOnScreen(&w);
    EXPECT_EQ(w.geometry().topLeft(), QPoint(-250, 30));
}

