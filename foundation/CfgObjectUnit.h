#pragma once
// Records edited on list pages of the options dialog (device types, line
// types, external commands) share one base and one set of list routines:
// a list box shows one entry per record, the entry text being the record's
// GetComment, and the list box owns the records it shows (CfgListUnit.h).
#include <QString>

class TCfgObject {
public:
    virtual ~TCfgObject() = default;

    // Shows the record's properties dialog; True when the user confirmed
    // with OK (the record is then changed), False when nothing changed.
    virtual bool Configure() = 0;
    // The text shown for the record in a list.
    virtual QString GetComment() const = 0;
};
