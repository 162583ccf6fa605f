#include "StatusUnit.h"

#include "MyFileUnit.h"

namespace {

QString slashesEqual(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}

const char *const codeTexts[] = {nullptr, "1", "0", "-1", "-0"};

} // namespace

TLastStatus::TLastStatus(const QString &fileName) : ini_(fileName)
{
    // Map names in it may hold "ftp://" passwords (enciphered, or in the
    // clear from older versions).
    ini_.OwnerOnly = true;
}

bool TLastStatus::Load()
{
    reader_.reset();
    return ini_.Load() || ini_.LoadState() == TMyIniFile::TLoadState::Missing;
}

bool TLastStatus::Save()
{
    return ini_.Save();
}

QString TLastStatus::ErrorText() const
{
    return ini_.ErrorText();
}

TSection *TLastStatus::findMapSection(const QString &mapFileName) const
{
    TSection *loose = nullptr;
    const QString wanted = slashesEqual(mapFileName);
    for (const auto &section : ini_.Sections()) {
        const QString name = DecipherFTPPassword(section->Name);
        if (name == mapFileName)
            return section.get();
        // A section that is another open map's own (its name but for the
        // separators) is never taken by a map differing in case only.
        const QString n = slashesEqual(name);
        if (!loose && n.compare(wanted, Qt::CaseInsensitive) == 0 && (n == wanted || !mapNames_.contains(n)))
            loose = section.get();
    }
    return loose;
}

void TLastStatus::SetMapNames(const QStringList &names)
{
    mapNames_.clear();
    for (const QString &name : names)
        mapNames_ << slashesEqual(name);
}

bool TLastStatus::OpenMapSection(const QString &mapFileName)
{
    reader_.reset();
    ini_.Current = findMapSection(mapFileName);
    return ini_.Current != nullptr;
}

int TLastStatus::Get(int id, int positionHint) const
{
    if (!ini_.Current)
        return 0;
    if (!reader_ || &reader_->List() != ini_.Current)
        reader_.emplace(*ini_.Current);
    const QString value = reader_->ReadStringAt(QString::number(id), positionHint);
    for (int code = 1; code <= 4; ++code) {
        if (value == QLatin1String(codeTexts[code]))
            return code;
    }
    return 0;
}

void TLastStatus::BeginMapSection(const QString &mapFileName)
{
    reader_.reset();
    const QString stored = EncipherFTPPassword(mapFileName);
    TSection *section = findMapSection(mapFileName);
    if (!section) {
        ini_.AddSection(stored);
        return;
    }
    // Emptied in place, so that a section of another map with an equal name
    // (differing in case) is never the one replaced.
    section->Entries.clear();
    section->SubSections.clear();
    if (section->Name != stored)
        ini_.RenameSection(section, stored);
    ini_.Current = section;
}

void TLastStatus::Add(int id, int code)
{
    reader_.reset();
    if (code >= 1 && code <= 4)
        ini_.WriteString(QString::number(id), QLatin1String(codeTexts[code]));
}

void TLastStatus::Remember(int id, bool alive, bool suspended)
{
    Add(id, suspended ? (alive ? 3 : 4) : (alive ? 1 : 2));
}
