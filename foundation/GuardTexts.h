#pragma once
// Texts of the boxes and reports shown by the trace, error, password and
// launch units, fetched by their language-table key just before they are
// shown, so a language chosen at run time applies.
#include <QString>

QString GuardText(const char *key);
