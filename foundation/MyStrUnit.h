#pragma once
// Small text routines used throughout the program. Positions count from 1 and
// lengths count QString characters; byte routines take QByteArray. Every
// routine returns a new value and leaves its input alone unless it takes a
// reference it documents as changed in place.
#include <QString>

// Blanks (code 32 only) removed from both ends; tabs and other controls stay.
QString TrimSpaces(const QString &s);
// Characters below 33 removed from the start / end / both ends. Code 31 is
// kept and stops the removal: some stored values end in it on purpose.
QString TrimLeftCtl(const QString &s);
QString TrimRightCtl(const QString &s);
QString TrimCtl(const QString &s);
