/*
 * Returns the language table's text for a key when the table exists and holds a non-empty text
 * there, else the built-in English entry whose key matches exactly; a key found in neither gives
 * an empty string.
 */
#include "GuardTexts.h"

#include "LanguageUnit.h"

#include <cstring>

QString GuardText(const char *key)
{
    if (Strings) {
        const QString text = Strings->GetItem(QString::fromLatin1(key));
        // An empty translation falls through to the English table, so a box never shows a blank
        // text.
        if (!text.isEmpty())
            return text;
    }
    // Before the language table exists (early failures, tools), the English texts.
    static const struct { const char *key; const char *text; } table[] = {
        {"IncorrectPassword", "Wrong password."},
        {"Unlock", "&Unlock..."},
        {"PleaseWait", "Please, wait ..."},
        {"SomeErrorsOccured", "Some errors occured"},
        {"MoreInformation", "Click to view more information"},
        {"OK", "OK"},
        {"Cancel", "Cancel"},
        {"DeleteFromTheList", "Delete \"%s\" from the list ?"},
    };
    for (const auto &e : table)
        if (std::strcmp(e.key, key) == 0)
            return QString::fromUtf8(e.text);
    return {};
}
