/*
 * Sorts a text list in place, ignoring letter case.
 */
#include "SortedTextUnit.h"

#include <algorithm>

namespace SortedTextUnit {

void SortIgnoringCase(QStringList &list)
{
    // Stable, so "a" and "A" keep their incoming order.
    std::stable_sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

} // namespace SortedTextUnit
