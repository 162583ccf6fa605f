/*
 * Supplies the default behaviour of map objects: the full extent equals the plain box, only a
 * selected object may be aligned, and the shared rubber-band rule. It also reads a font key,
 * reporting a bad value instead of failing.
 */
#include "GrObjectUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

void TGrObject::SetSelected(bool value) { Selected = value; }

void TGrObject::Assign(const TGrObject &source) { SetSelected(source.Selected); }

int TGrObject::FullLeft() const { return GetLeft(); }
int TGrObject::FullWidth() const { return GetWidth(); }
int TGrObject::FullTop() const { return GetTop(); }
int TGrObject::FullHeight() const { return GetHeight(); }

bool TGrObject::CanAlign() const { return Selected; }

// With add, an object outside the band keeps its selection unchanged.
void TGrObject::ApplyBand(bool inside, bool add)
{
    if (!add)
        SetSelected(inside);
    else if (inside)
        SetSelected(!Selected);
}

#include "ErrorsUnit.h"
#include "MyIniFileUnit.h"
#include "SysUnit.h"

namespace {

// With no current section the section name in the message is empty.
void reportBadValue(const TMyIniFile &ini, const QString &what, const QString &text, const QString &key)
{
    AddError(Fmt(Msg(QStringLiteral("InvalidMapValue")), what, text, key, ini.Current ? ini.Current->Name : QString(),
                 DisplayFileName(ini.FileName)));
}

} // namespace

// An absent or empty key leaves the font unchanged and reports nothing.
void ReadFontChecked(const TMyIniFile &ini, const QString &key, FontSpec &font)
{
    const QString text = ini.ReadString(key, QString());
    if (!text.isEmpty() && !StrToFont(text, font))
        reportBadValue(ini, QStringLiteral("font"), text, key);
}
