#pragma once
// Settings stored: every save of a settings file, whoever made it, is told
// by the file's own store with the file and the keys it changed. Those who
// follow the settings subscribe: the core's wiring for the whole run, a
// window while it is open. Those who save thus need not know who listens.
#include "SubscriberList.h"

#include <QString>
#include <QStringView>

#include <vector>

class TMyIniFile;

enum class TSettingsFile { Program, Inventory, Notification, ShareWatch };

// What one save of a settings file changed, key by key, against the file as
// its store held it before: a follower does only what the values it uses
// need (the program's settings are saved for a tool bar or the print
// settings as for the options).
class TSettingsChanges {
public:
    // Every key counts as changed: the store had nothing to compare with.
    static TSettingsChanges Everything();
    // The keys whose values differ between two renderings of one file. A
    // sub-section counts as one key under its own name; a section or key
    // found on one side only is changed.
    static TSettingsChanges Between(const TMyIniFile &before, const TMyIniFile &after);

    bool Any() const { return everything_ || !keys_.empty(); }
    // Nothing was compared: every key counts as changed.
    bool IsEverything() const { return everything_; }
    // Whether that key of that section changed (names with case ignored); a
    // section name ending in "*" stands for every section it begins.
    bool Touches(QStringView section, QStringView key) const;
    // Whether any key of that section changed (the same "*" rule).
    bool TouchesSection(QStringView section) const;
    // Whether a section's name is the one given, or begins it with "*".
    static bool SectionMatches(QStringView name, QStringView pattern);

    struct TKeyName {
        QString Section;
        QString Key;
    };
    // The changed keys by section and key, a section found on one side only
    // under an empty key too; empty for Everything.
    const std::vector<TKeyName> &Keys() const { return keys_; }

private:
    bool everything_ = false;
    std::vector<TKeyName> keys_;
};

namespace SettingsNotice {

using TSubscribers = TSubscriberList<TSettingsFile>;
TSubscribers &Changed();

// Tells the followers of the file of a save, with what it changed: while
// they hear of it, Changes(file) gives them that. A save told through
// Changed().Publish alone changed Everything.
void Publish(TSettingsFile file, TSettingsChanges changes);
const TSettingsChanges &Changes(TSettingsFile file);

} // namespace SettingsNotice
