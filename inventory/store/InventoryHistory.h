#pragma once
// What changed on a computer between two collections: each merge that finds
// differences adds one collection of events at the head of the computer's
// history. The filters of "Inventory.ini" decide which events are shown,
// stored, mailed and exported.
#include "OwnedList.h"

#include <QDateTime>
#include <QString>

enum TInvEventType : quint8 {
    ietAdded = 0,
    ietRemoved = 1,
    ietChanged = 2,
};

// What an event is about.
enum TInvSourceType : quint8 {
    istUserName = 0,
    istWindows = 1,
    istIPAddresses = 2,
    istMACAddresses = 3,
    istDiskSpace = 4,
    istHardware = 5,
    istSoftware = 6,
};

class TInvEvent {
public:
    quint8 EventType = ietAdded;
    quint8 SourceType = istUserName;
    // The device-class key of a hardware event, else empty.
    QString HardwareClass;
    QString OldValue;
    QString NewValue;
    // The result of the last UpdateCanDisplay.
    bool CanDisplay = false;

    // Whether the history filters let the event through; also kept in
    // CanDisplay.
    bool UpdateCanDisplay();
    // The new value of an addition, the old value of a removal, and
    // "old" <=> "new" for a change.
    QString GetCaption() const;
    // What the event is about, as the history view names it: the translated
    // field name, or the caption of the hardware event's device class.
    QString GetTypeComment() const;
    // The picture of the inventory window's image list; -1 when none.
    int GetIcon() const;
};

// "UserName", "Windows", "IP", "MAC", "Space", "Hardware", "Software"; empty
// for any other value.
QString SourceTypeToStr(quint8 sourceType);

// The changes one merge found.
class TInvEvents : public TOwnedList<TInvEvent> {
public:
    QDateTime Time;
    // The collection's branch is expanded in the history view.
    bool Expanded = true;
    // At least one event passed the filters at the last UpdateCanDisplay.
    bool CanDisplay = false;

    // Appends an event; its index.
    int AddNew(quint8 eventType, quint8 sourceType, const QString &oldValue, const QString &newValue,
               const QString &hardwareClass);
    bool UpdateCanDisplay();
    // Mails every event of the collection to the inventory's mail
    // recipients (InventoryMergeUnit sends it).
    void SendEmail(const QString &hostName) const;
};

// Collections, newest first.
class TInvHistory : public TOwnedList<TInvEvents> {
public:
    // DeleteOld dropped collections.
    bool Truncated = false;

    void UpdateCanDisplay();
    // Keeps the newest collections, as many as "NumberOfEventsToRemember"
    // says; true when any were dropped.
    bool DeleteOld();
};
