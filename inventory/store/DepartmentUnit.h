#pragma once
// Departments group inventoried computers by host name: branches of the
// computer tree, a report scope, and a numeric ID in the database exports.
// They are kept in "Inventory.ini" as [Department<i>].
#include "OwnedList.h"

#include <QString>
#include <QStringList>
#include <memory>

class TMyIniFile;

class TDepartment {
public:
    QString Name;
    // Kept sorted, letter case ignored; looked up ignoring case.
    QStringList Hosts;
    // The department's branch is expanded in the window.
    bool Expanded = true;

    void Assign(const TDepartment &source);
    std::unique_ptr<TDepartment> NewCopy() const;
    bool HasHost(const QString &hostName) const;
};

class TDepartments : public TOwnedList<TDepartment> {
public:
    // The first department, in order, listing the host (case ignored), so a
    // computer listed twice belongs to the first; nullptr when none.
    TDepartment *FindByHostName(const QString &hostName) const;
    // 1 + the position of that department; 0 when none.
    int GetSQL_ID(const QString &hostName) const;

    // [Department<i>] with "Name", "Expanded", "Hosts".
    void Save(TMyIniFile &ini) const;
    // Appends a department per [Department<i>] until the first missing one.
    void Load(TMyIniFile &ini);
};
