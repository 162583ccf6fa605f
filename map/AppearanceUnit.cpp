/*
 * Keeps the look of a drawn map: the device-name font, two colours, the background and the name
 * indent. Load and Save move all seven values through the current section of a settings file. Each
 * value read uses the value already held as its default. A present but unparsable colour or font
 * text is reported through AddError instead of failing the read. DefaultAppearance gives one
 * shared instance that is created on first use.
 */
#include "AppearanceUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "ErrorsUnit.h"
#include "MyIniFileUnit.h"

namespace {
const QString kBackGroundColor = QStringLiteral("BackGroundColor");
const QString kBackGroundFileName = QStringLiteral("BackGroundFileName");
const QString kTileBackGroundImage = QStringLiteral("TileBackGroundImage");
const QString kIndent = QStringLiteral("Indent");
const QString kNameFont = QStringLiteral("NameFont");
const QString kInactiveColor = QStringLiteral("InactiveColor");
const QString kSelectedBevelColor = QStringLiteral("SelectedBevelColor");

// Empty when the settings object has no current section, so the error message still formats.
QString sectionName(const TMyIniFile &settings)
{
    return settings.Current ? settings.Current->Name : QString();
}

void reportBadValue(const TMyIniFile &settings, const QString &key, const QString &value)
{
    // The message template gets three arguments in this order: the offending text, the key, then
    // the section.
    AddError(Fmt(Msg(QStringLiteral("InvalidSettingValue")), value, key, sectionName(settings)));
}
} // namespace

// DejaVu Sans, 8 point, bold, white on the map.
FontSpec DefaultNameFont()
{
    FontSpec font;
    font.name = QStringLiteral("DejaVu Sans");
    font.size = 8;
    font.styles = fsBold;
    font.pitch = fpDefault;
    font.colour = clWhite;
    font.charset = 1;
    return font;
}

// The other fields take their in-class initialisers; only the font needs a function.
TAppearance::TAppearance() : NameFont(DefaultNameFont()) {}

TColor ReadColorChecked(const TMyIniFile &settings, const QString &key, TColor def)
{
    // An empty default here tells a missing or empty key apart from a bad one. In either empty
    // case def comes back unchanged.
    const QString text = settings.ReadString(key, QString());
    if (text.isEmpty())
        return def;
    QString s = text;
    // The check runs on a copy in which every '#' becomes '$', so "#FF0000" is tested as
    // "$FF0000". The error still quotes the text as written.
    s.replace(QLatin1Char('#'), QLatin1Char('$'));
    TColor c = 0;
    if (!StringToColor(s, c)) {
        reportBadValue(settings, key, text);
        return def;
    }
    // The value returned comes from ReadColor on the original key, not from the parse above.
    return settings.ReadColor(key, def);
}

void TAppearance::Load(TMyIniFile &settings)
{
    BackGroundColor = ReadColorChecked(settings, kBackGroundColor, BackGroundColor);
    BackGroundFileName = settings.ReadString(kBackGroundFileName, BackGroundFileName);
    TileBackGroundImage = settings.ReadBool(kTileBackGroundImage, TileBackGroundImage);
    Indent = settings.ReadInteger(kIndent, Indent);
    // Read as text first, so an absent key leaves NameFont untouched and only a present,
    // unparsable text is reported.
    const QString fontText = settings.ReadString(kNameFont, QString());
    if (!fontText.isEmpty() && !StrToFont(fontText, NameFont))
        reportBadValue(settings, kNameFont, fontText);
    InactiveColor = ReadColorChecked(settings, kInactiveColor, InactiveColor);
    SelectedBevelColor = ReadColorChecked(settings, kSelectedBevelColor, SelectedBevelColor);
    // Checked after every read, so an out-of-range file value such as 250 becomes 0 rather than
    // the previous Indent.
    if (Indent < -100 || Indent > 100)
        Indent = 0;
}

void TAppearance::Save(TMyIniFile &settings) const
{
    settings.WriteColor(kBackGroundColor, BackGroundColor);
    settings.WriteString(kBackGroundFileName, BackGroundFileName);
    settings.WriteBool(kTileBackGroundImage, TileBackGroundImage);
    settings.WriteInteger(kIndent, Indent);
    settings.WriteFont(kNameFont, NameFont);
    settings.WriteColor(kInactiveColor, InactiveColor);
    settings.WriteColor(kSelectedBevelColor, SelectedBevelColor);
}

namespace AppearanceUnit {

TAppearance &DefaultAppearance()
{
    // A function-local static: built with the in-class defaults on the first call, then shared by
    // every caller.
    static TAppearance appearance;
    return appearance;
}

} // namespace AppearanceUnit
