#pragma once
// Extra addresses of a device (the interfaces of a router, the services of a
// server): each is probed like a device of its own and shown as a small
// square placed relative to the device's top-left corner.
#include "OwnedList.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

class TAddress {
public:
    QString Address;
    int X = 0;
    int Y = 0;
    bool Alive = false;
    QString StatusText;

    void Assign(const TAddress &source) { *this = source; }
    // The structured hint: down flag, address line, and the status line when
    // a result is known.
    QString GetHint() const;
};

// Copies are deep: a device copy gets addresses of its own.
class TAddresses : public TOwnedList<TAddress> {
public:
    TAddresses() = default;
    TAddresses(const TAddresses &source) : TOwnedList() { Assign(source); }
    TAddresses &operator=(const TAddresses &source)
    {
        Assign(source);
        return *this;
    }

    void Assign(const TAddresses &source);
    TAddress *AddAddress(const QString &text);

    // Map-file "Addresses": the addresses joined with "; ".
    QString GetAddressesAsStr() const;
    // Clears, then one item per ";"-separated token, blanks and control
    // characters around it removed; empty tokens and repeats (letter case
    // ignored, first spelling kept) are dropped.
    void SetAddressesFromStr(const QString &text);
    // Map-file "AddressesPos": "[X;Y]" per item, nothing between.
    QString GetPositionsAsStr() const;
    // Assigns the groups of the text to the items in order; items without a
    // group keep their position, groups beyond the items are ignored.
    void SetPositionsFromStr(const QString &text);
};

// The "[X;Y][X;Y]..." form shared by extra-address positions and line nodes.
// Reading: "[" opens a group, the digits and "-" up to ";" make X and those
// up to "]" make Y, any other character is skipped, a number that does not
// convert is 0, and each "]" ends a point. At most maxCount points are read
// when maxCount >= 0.
QList<QPoint> ParsePointGroups(const QString &text, int maxCount = -1);
QString FormatPointGroups(const QList<QPoint> &points);
