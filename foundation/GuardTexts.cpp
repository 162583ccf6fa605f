#include "GuardTexts.h"

#include <cstring>

QString GuardText(const char *key)
{
    // Built-in English texts until the language table takes over the lookup.
    static const struct { const char *key; const char *text; } table[] = {
        {"IncorrectPassword", "Wrong password."},
        {"Unlock", "&Unlock..."},
        {"PleaseWait", "Please, wait ..."},
        {"SomeErrorsOccured", "Some errors occured"},
        {"MoreInformation", "Click to view more information"},
        {"OK", "OK"},
        {"Cancel", "Cancel"},
    };
    for (const auto &e : table)
        if (std::strcmp(e.key, key) == 0)
            return QString::fromUtf8(e.text);
    return {};
}
