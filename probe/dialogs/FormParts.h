#pragma once
// Controls the probing windows build alike.
#include <QPushButton>

namespace ProbeDialogs {

// A push button named for translation that Enter in another control does
// not press.
inline QPushButton *NamedButton(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace ProbeDialogs
