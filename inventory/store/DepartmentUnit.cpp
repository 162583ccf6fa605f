/*
 * Departments copy, look up and store their host lists. Save numbers sections from 0 with no gaps,
 * which lets Load read them back by counting up until a section is missing.
 */
#include "DepartmentUnit.h"

#include "MyIniFileUnit.h"
#include "SortedTextUnit.h"

void TDepartment::Assign(const TDepartment &source)
{
    Name = source.Name;
    Hosts = source.Hosts;
    Expanded = source.Expanded;
}

std::unique_ptr<TDepartment> TDepartment::NewCopy() const
{
    auto copy = std::make_unique<TDepartment>();
    copy->Assign(*this);
    return copy;
}

bool TDepartment::HasHost(const QString &hostName) const
{
    // A linear search, so it does not rely on Hosts being sorted.
    return Hosts.contains(hostName, Qt::CaseInsensitive);
}

TDepartment *TDepartments::FindByHostName(const QString &hostName) const
{
    for (TDepartment *d : *this) {
        if (d->HasHost(hostName))
            return d;
    }
    return nullptr;
}

int TDepartments::GetSQL_ID(const QString &hostName) const
{
    // The first department gives 1, the second 2.
    return IndexOf(FindByHostName(hostName)) + 1;
}

void TDepartments::Save(TMyIniFile &ini) const
{
    for (int i = 0; i < Count(); ++i) {
        const TDepartment *d = Get(i);
        ini.AddSection(QStringLiteral("Department") + QString::number(i));
        ini.WriteString(QStringLiteral("Name"), d->Name);
        ini.WriteBool(QStringLiteral("Expanded"), d->Expanded);
        ini.WriteStrings(QStringLiteral("Hosts"), d->Hosts);
    }
}

void TDepartments::Load(TMyIniFile &ini)
{
    // Appends to the departments already held; nothing is cleared first.
    for (int i = 0; ini.OpenSection(QStringLiteral("Department") + QString::number(i)); ++i) {
        auto d = std::make_unique<TDepartment>();
        d->Name = ini.ReadString(QStringLiteral("Name"), QString());
        d->Expanded = ini.ReadBool(QStringLiteral("Expanded"), true);
        ini.ReadStrings(QStringLiteral("Hosts"), d->Hosts);
        // A file may hold hosts in any order, and sorting here keeps the rule that Hosts is
        // sorted.
        SortedTextUnit::SortIgnoringCase(d->Hosts);
        Add(std::move(d));
    }
}
