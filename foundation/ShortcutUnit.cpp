#include "ShortcutUnit.h"

#include <array>

namespace {

struct KeyName {
    int code;
    const char *name;
};

constexpr std::array<KeyName, 15> namedKeys{{
    {0x08, "BkSp"},
    {0x09, "Tab"},
    {0x0D, "Enter"},
    {0x1B, "Esc"},
    {0x20, "Space"},
    {0x21, "PgUp"},
    {0x22, "PgDn"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left"},
    {0x26, "Up"},
    {0x27, "Right"},
    {0x28, "Down"},
    {0x2D, "Ins"},
    {0x2E, "Del"},
}};

QString keyName(int code)
{
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return QString(QLatin1Char(char(code)));
    if (code >= 0x70 && code <= 0x7B)
        return QStringLiteral("F%1").arg(code - 0x70 + 1);
    for (const KeyName &k : namedKeys) {
        if (k.code == code)
            return QString::fromLatin1(k.name);
    }
    return {};
}

// Every code's name (empty for none), made once: a text is matched against
// all of them, and making them afresh took some 250 strings per call.
const std::array<QString, 0x100> &keyNames()
{
    static const std::array<QString, 0x100> names = [] {
        std::array<QString, 0x100> made;
        for (int code = 0x08; code <= 0xFF; ++code)
            made[size_t(code)] = keyName(code);
        return made;
    }();
    return names;
}

constexpr struct {
    TShortCut flag;
    const char *prefix;
} modifiers[] = {{scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}};

} // namespace

QString ShortCutToText(TShortCut shortCut)
{
    const QString name = keyName(shortCut & 0xFF);
    if (name.isEmpty())
        return {};
    QString text;
    for (const auto &m : modifiers) {
        if (shortCut & m.flag)
            text += QLatin1String(m.prefix);
    }
    return text + name;
}

TShortCut TextToShortCut(const QString &text)
{
    TShortCut flags = 0;
    QStringView rest(text);
    for (bool found = true; found;) {
        found = false;
        for (const auto &m : modifiers) {
            if (rest.startsWith(QLatin1String(m.prefix), Qt::CaseInsensitive)) {
                flags |= m.flag;
                rest = rest.sliced(qstrlen(m.prefix));
                found = true;
            }
        }
    }
    if (rest.isEmpty())
        return 0;
    for (int code = 0x08; code <= 0xFF; ++code) {
        const QString &name = keyNames()[size_t(code)];
        if (!name.isEmpty() && rest.compare(name, Qt::CaseInsensitive) == 0)
            return TShortCut(flags | code);
    }
    return 0;
}
