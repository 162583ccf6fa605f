#pragma once
// Text lists the inventory keeps in order ignoring letter case (department
// hosts, hardware exceptions, the files of the store's folder): one order for
// all of them, the settings files' own, with equal texts kept as they came.
#include <QString>
#include <QStringList>

namespace SortedTextUnit {

void SortIgnoringCase(QStringList &list);

} // namespace SortedTextUnit
