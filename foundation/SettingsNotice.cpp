/*
 * Works out which settings keys a save changed and hands that to the file's subscribers. Between
 * flattens both files into maps sorted by case-folded section and key, then walks the two maps in
 * step like a merge. It notes keys found on one side only, and keys whose values differ. Each file
 * has one slot of changes, Everything until a Publish. Publish fills the slot only while the
 * subscribers run, then puts back what it held before.
 */
#include "SettingsNotice.h"

#include "MyIniFileUnit.h"

#include <map>
#include <utility>

namespace {

// A file's values by section and key, names folded: a key written twice
// keeps both values in order, a sub-section is one value of all its lines.
struct TFlatValue {
    QString Section;
    QString Key;
    QString Value;
};
using TFlat = std::map<std::pair<QString, QString>, TFlatValue>;

// The first spelling seen for a folded pair is the one reported. Later values are appended, each
// ending in a newline, so a key written twice gives "1\n1\n" and differs from a single "1\n".
void put(TFlat &flat, const QString &section, const QString &key, const QString &value)
{
    TFlatValue &slot = flat[{section.toCaseFolded(), key.toCaseFolded()}];
    if (slot.Section.isEmpty()) {
        slot.Section = section;
        slot.Key = key;
    }
    slot.Value += value;
    slot.Value += QLatin1Char('\n');
}

// Each sub-section becomes one key "[name]" whose value is all of its key=value lines. Each
// section also gets an empty-key entry, so adding or removing a section with no keys is still
// noted.
TFlat flatten(const TMyIniFile &file)
{
    TFlat flat;
    for (const auto &section : file.Sections()) {
        for (const TIniEntry &e : section->Entries)
            put(flat, section->Name, e.Key, e.Value);
        for (const auto &sub : section->SubSections) {
            QString lines;
            for (const TIniEntry &e : sub->Entries)
                lines += e.Key + QLatin1Char('=') + e.Value + QLatin1Char('\n');
            put(flat, section->Name, QLatin1Char('[') + sub->Name + QLatin1Char(']'), lines);
        }
        // A section without keys still stands in the file.
        put(flat, section->Name, QString(), QString());
    }
    return flat;
}

// One per settings file.
static_assert(int(TSettingsFile::ShareWatch) == 3);
// Slots are indexed by the enum's value; the static_assert ties the array of 4 to ShareWatch being
// the last value, 3.
struct TNoticeState {
    TSettingsChanges Changes[4] = {TSettingsChanges::Everything(), TSettingsChanges::Everything(),
                                   TSettingsChanges::Everything(), TSettingsChanges::Everything()};
};

TNoticeState &noticeState()
{
    static TNoticeState state;
    return state;
}

TSettingsChanges &slotOf(TSettingsFile file)
{
    return noticeState().Changes[static_cast<int>(file)];
}

} // namespace

bool TSettingsChanges::SectionMatches(QStringView name, QStringView pattern)
{
    // A pattern like "Net*" matches "Network" and "net" with case ignored, but not "Ne".
    if (pattern.endsWith(QLatin1Char('*'))) {
        const QStringView prefix = pattern.chopped(1);
        return name.size() >= prefix.size() && SameIniName(name.left(prefix.size()), prefix);
    }
    return SameIniName(name, pattern);
}

TSettingsChanges TSettingsChanges::Everything()
{
    TSettingsChanges changes;
    changes.everything_ = true;
    return changes;
}

TSettingsChanges TSettingsChanges::Between(const TMyIniFile &before, const TMyIniFile &after)
{
    TSettingsChanges changes;
    const TFlat was = flatten(before);
    const TFlat is = flatten(after);
    auto a = was.begin();
    auto b = is.begin();
    const auto note = [&changes](const TFlatValue &v) { changes.keys_.push_back({v.Section, v.Key}); };
    while (a != was.end() || b != is.end()) {
        // Both maps sort by the same folded pair. A key smaller than the other side's current key
        // is on one side only, so it counts as changed. When both sides hold the key, b's spelling
        // is reported.
        if (b == is.end() || (a != was.end() && a->first < b->first)) {
            note(a->second);
            ++a;
        } else if (a == was.end() || b->first < a->first) {
            note(b->second);
            ++b;
        } else {
            if (a->second.Value != b->second.Value)
                note(b->second);
            ++a;
            ++b;
        }
    }
    return changes;
}

bool TSettingsChanges::Touches(QStringView section, QStringView key) const
{
    if (everything_)
        return true;
    for (const TKeyName &k : keys_) {
        if (SectionMatches(k.Section, section) && SameIniName(k.Key, key))
            return true;
    }
    return false;
}

bool TSettingsChanges::TouchesSection(QStringView section) const
{
    if (everything_)
        return true;
    for (const TKeyName &k : keys_) {
        if (SectionMatches(k.Section, section))
            return true;
    }
    return false;
}

namespace SettingsNotice {

TSubscribers &Changed()
{
    static TSubscribers subscribers;
    return subscribers;
}

void Publish(TSettingsFile file, TSettingsChanges changes)
{
    // A follower may save another file, or this one, while it hears.
    TSettingsChanges &slot = slotOf(file);
    // The slot is swapped out and restored after the subscribers return. A nested Publish of the
    // same file from within a follower shows its own changes, then puts the outer ones back.
    TSettingsChanges outer = std::exchange(slot, std::move(changes));
    Changed().Publish(file);
    slotOf(file) = std::move(outer);
}

const TSettingsChanges &Changes(TSettingsFile file)
{
    return slotOf(file);
}

} // namespace SettingsNotice
