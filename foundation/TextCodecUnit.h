#pragma once
// The one rule for turning bytes from files and peers into text: a UTF-8
// byte-order mark is dropped, valid UTF-8 is read as UTF-8, and anything else
// is taken to be in the legacy code page, because files written by older
// copies of the program and by other systems' tools use that page.
#include <QByteArray>
#include <QString>

namespace TextCodecUnit {

// The legacy code page used when bytes are not valid UTF-8 (windows-1252
// until changed).
QByteArray LegacyCodePage();
// Sets the legacy code page by its name ("windows-1251", "KOI8-R", ...).
// An unknown name changes nothing and gives False.
bool SetLegacyCodePage(const QByteArray &name);

// Decodes with the given legacy page in place of the current one.
QString DecodeText(const QByteArray &bytes, const QByteArray &legacyCodePage);
QString DecodeText(const QByteArray &bytes);

} // namespace TextCodecUnit
