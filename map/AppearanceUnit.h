#pragma once
// How a map is drawn: the font and colours of device names, the bevel
// around selected devices and the background. One global default (from the
// "Config" section of "Quorvel.ini") and one per open map, which starts as a
// copy of the default and then reads the map file's own keys.
#include "ColorUnit.h"
#include "FontTextUnit.h"

#include <QString>

class TMyIniFile;

class TAppearance {
public:
    TAppearance();

    FontSpec NameFont;
    TColor SelectedBevelColor = clYellow;
    TColor InactiveColor = clSilver;
    QString BackGroundFileName;
    bool TileBackGroundImage = true;
    TColor BackGroundColor = clTeal;
    // Indent of device names, -100..100.
    int Indent = 1;

    void Assign(const TAppearance &source) { *this = source; }
    // Reads the seven keys from the current section, each with the present
    // value as default. A colour or font text that does not parse keeps the
    // present value and is recorded as a non-fatal error; an Indent outside
    // -100..100 becomes 0.
    void Load(TMyIniFile &settings);
    // Writes the seven keys into the current section, always.
    void Save(TMyIniFile &settings) const;

    bool operator==(const TAppearance &) const = default;
};

// The font of device names on a fresh install.
FontSpec DefaultNameFont();

namespace AppearanceUnit {
// The global default appearance.
TAppearance &DefaultAppearance();
} // namespace AppearanceUnit

// Reads a colour key; a value present but not a colour keeps def and is
// recorded as a non-fatal error naming the section and key.
TColor ReadColorChecked(const TMyIniFile &settings, const QString &key, TColor def);
