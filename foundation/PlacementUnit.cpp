/*
 * Saves and restores a window's position, size and maximized flag through the current section of a
 * settings file. -1 marks an unset value, and IsValid tells whether loaded values can be applied.
 */
#include "PlacementUnit.h"

#include "MyIniFileUnit.h"

void TFormPlacement::Reset()
{
    Left = Top = Width = Height = -1;
    Maximized = false;
}

bool TFormPlacement::IsValid() const
{
    // -1 is the unset marker, so a window actually placed at x or y = -1 reads as unset.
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
