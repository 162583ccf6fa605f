#pragma once
// A window's place as a TFormPlacement record and back.
#include "PlacementUnit.h"

class QWidget;

// Takes the window's normal (restored) rectangle and its maximized state;
// resets when there is no top-level window to read.
void ReadPlacement(TFormPlacement &placement, const QWidget *form);
// A valid record gives the window its rectangle (pulled back onto the
// desktop), a sizeable border and, when recorded, the maximized state;
// otherwise the window is centred on its screen with a sizeable border.
void ApplyPlacement(const TFormPlacement &placement, QWidget *form);
// For a visible window: a right edge left of x = 50 moves it so that 50
// pixels' worth can be grabbed again; a top above -16 moves down to -16.
void KeepOnScreen(QWidget *form);
