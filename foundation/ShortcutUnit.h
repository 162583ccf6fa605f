#pragma once
// Keyboard shortcuts in files: a 16-bit value of a key code plus $2000 for
// Shift, $4000 for Ctrl and $8000 for Alt, and its text such as
// "Shift+Ctrl+F5". The text uses fixed English key names and the
// Shift+Ctrl+Alt+ order whatever the desktop's locale, so files stay
// portable; QKeySequence's own text is never used for files.
#include <QString>
#include <QtGlobal>

using TShortCut = quint16;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Empty for 0 and for a key code without a name.
QString ShortCutToText(TShortCut shortCut);
// Modifiers in any order and letter case, then a key name; 0 for an empty or
// unknown text.
TShortCut TextToShortCut(const QString &text);
