#include "MessagesUnit.h"

// Apart from the catalogue itself: a build that brings its own catalogue (a
// fuzz target's short one) still finds texts by key.
namespace MessagesUnit {

QString BuiltInText(QStringView key)
{
    for (const TMessage &m : BuiltInMessages())
        if (key.compare(QLatin1String(m.Key), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(m.Text);
    return {};
}

} // namespace MessagesUnit
