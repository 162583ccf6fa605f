#pragma once
// Commands built from templates take a device's values (its name, address,
// notification texts) into their arguments. Such a value must never become
// an option of the program run: "--help" or "-oProxyCommand=..." as a
// device's name would change what the command does.
#include <QString>

// Whether values filled into an argument's template made it an option of the
// program: the argument begins with "-" and its template did not.
inline bool BecameOption(const QString &argTemplate, const QString &arg)
{
    return arg.startsWith(QLatin1Char('-')) && !argTemplate.startsWith(QLatin1Char('-'));
}
