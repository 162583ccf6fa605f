#include "StatusUnit.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString slashesEqual(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}

const char *const codeTexts[] = {nullptr, "1", "0", "-1", "-0"};

} // namespace

TLastStatus::TLastStatus(const QString &fileName) : ini(fileName) {}

bool TLastStatus::Load() { return ini.Load() || ini.LoadState() == TMyIniFile::TLoadState::Missing; }

bool TLastStatus::Save()
{
    if (reorder) {
        // A renamed section may belong elsewhere in the order: parse the
        // text again, which sorts it the way every file is sorted.
        const QString text = ini.SaveToText();
        while (!ini.Sections().empty())
            ini.EraseSection(ini.Sections().front()->Name);
        ini.LoadFromText(text);
        reorder = false;
    }
    const bool isNew = !ini.FileName.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive) &&
                       !QFileInfo::exists(ini.FileName);
    if (!ini.Save())
        return false;
    if (isNew)
        QFile::setPermissions(ini.FileName, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

TSection *TLastStatus::findMapSection(const QString &mapFileName) const
{
    TSection *loose = nullptr;
    const QString wanted = slashesEqual(mapFileName);
    for (const auto &section : ini.Sections()) {
        if (section->Name == mapFileName)
            return section.get();
        if (!loose && slashesEqual(section->Name).compare(wanted, Qt::CaseInsensitive) == 0)
            loose = section.get();
    }
    return loose;
}

bool TLastStatus::OpenMapSection(const QString &mapFileName)
{
    ini.Current = findMapSection(mapFileName);
    return ini.Current != nullptr;
}

int TLastStatus::Get(int id, int positionHint) const
{
    const QString value = ini.ReadStringAt(QString::number(id), positionHint);
    for (int code = 1; code <= 4; ++code) {
        if (value == QLatin1String(codeTexts[code]))
            return code;
    }
    return 0;
}

void TLastStatus::BeginMapSection(const QString &mapFileName)
{
    TSection *section = findMapSection(mapFileName);
    if (!section) {
        ini.AddSection(mapFileName);
        return;
    }
    // Emptied in place, so that a section of another map with an equal name
    // (differing in case) is never the one replaced.
    section->Entries.clear();
    section->SubSections.clear();
    if (section->Name != mapFileName) {
        if (section->Name.compare(mapFileName, Qt::CaseInsensitive) != 0)
            reorder = true;
        section->Name = mapFileName;
    }
    ini.Current = section;
}

void TLastStatus::Add(int id, int code)
{
    if (code >= 1 && code <= 4)
        ini.WriteString(QString::number(id), QLatin1String(codeTexts[code]));
}

void TLastStatus::Remember(int id, bool alive, bool suspended)
{
    Add(id, suspended ? (alive ? 3 : 4) : (alive ? 1 : 2));
}
