#pragma once
// Settings keys listed as tables: each section's keys once, in the order
// written, read by one loop and written by another. The type of a key's
// field picks how its text is read and written; what is more than a typed
// value is a TOwnKey of the unit that owns the section.
#include "MyIniFileUnit.h"
#include "ShortcutUnit.h"

#include <QString>
#include <QtGlobal>

#include <array>

#include <climits>
#include <cstddef>
#include <variant>
#include <vector>

namespace IniKeyTable {

// UnlessDefault keys are written only where they differ from a fresh
// record's value; a missing key reads as the record's present value.
enum class TWrite { Always, UnlessDefault };

// A number read outside min..max becomes fallback, or with clamp the nearer
// bound.
struct TRange {
    int min = INT_MIN;
    int max = INT_MAX;
    int fallback = 0;
    bool clamp = false;
};

// A file name: the password of an "ftp://" name is stored enciphered.
template <class S>
struct TFileNameField {
    QString S::*field;
};
// Spelled out for compilers that deduce no template arguments for aggregates
// (the fuzz build's clang).
template <class S>
TFileNameField(QString S::*) -> TFileNameField<S>;

// A key whose reading or writing is more than its typed value. It is always
// written.
template <class S>
struct TOwnKey {
    void (*read)(const TMyIniFile &ini, const QString &key, S &record);
    void (*write)(TMyIniFile &ini, const QString &key, const S &record);
};

template <class S>
struct TKey {
    const char *key;
    std::variant<bool S::*, int S::*, quint8 S::*, QString S::*, TShortCut S::*, TFileNameField<S>, TOwnKey<S>> field;
    TWrite write = TWrite::Always;
    // Numbers only.
    TRange range = {};
};

// A value-initialised record, what UnlessDefault keys are compared with
// where the caller names no other.
template <class S>
const S &FreshRecord()
{
    static const S fresh{};
    return fresh;
}

namespace Detail {

template <class... F>
struct TOverload : F... {
    using F::operator()...;
};
template <class... F>
TOverload(F...) -> TOverload<F...>;

// A table's key name as the settings object takes it, made once for each
// name and thread: tables are read and written whole, key by key. Key names
// are the tables' literals, so the text's address stands for the text.
inline QString keyName(const char *name)
{
    struct TSlot {
        const char *Name = nullptr;
        QString Text;
    };
    thread_local std::array<TSlot, 1024> names;
    const quint64 at = reinterpret_cast<quintptr>(name);
    TSlot &slot = names[(at * 0x9E3779B97F4A7C15ULL) >> 54];
    if (slot.Name != name) {
        slot.Name = name;
        slot.Text = QString::fromLatin1(name);
    }
    return slot.Text;
}

inline int inRange(int value, const TRange &range)
{
    if (range.clamp)
        return value < range.min ? range.min : value > range.max ? range.max : value;
    return value < range.min || value > range.max ? range.fallback : value;
}

template <class S>
void readKey(const TMyIniFile &ini, const TKey<S> &k, S &record)
{
    const QString key = keyName(k.key);
    std::visit(TOverload{
                   [&](bool S::*f) { record.*f = ini.ReadBool(key, record.*f); },
                   [&](int S::*f) { record.*f = inRange(ini.ReadInteger(key, record.*f), k.range); },
                   // Stored as an integer; a byte keeps the low 8 bits.
                   [&](quint8 S::*f) {
                       const quint8 stored = quint8(ini.ReadInteger(key, record.*f));
                       record.*f = quint8(inRange(stored, k.range));
                   },
                   [&](QString S::*f) { record.*f = ini.ReadString(key, record.*f); },
                   [&](TShortCut S::*f) {
                       record.*f = TextToShortCut(ini.ReadString(key, ShortCutToText(record.*f)));
                   },
                   [&](TFileNameField<S> f) { record.*f.field = ini.ReadFileName(key, record.*f.field); },
                   [&](TOwnKey<S> own) { own.read(ini, key, record); },
               },
               k.field);
}

template <class S>
bool isDefault(const TKey<S> &k, const S &record, const S &fresh)
{
    return std::visit(TOverload{
                          [&]<class F>(F S::*f) { return record.*f == fresh.*f; },
                          [&](TFileNameField<S> f) { return record.*f.field == fresh.*f.field; },
                          [](TOwnKey<S>) { return false; },
                      },
                      k.field);
}

template <class S>
void writeKey(TMyIniFile &ini, const TKey<S> &k, const S &record, const S &fresh)
{
    if (k.write == TWrite::UnlessDefault && isDefault(k, record, fresh))
        return;
    const QString key = keyName(k.key);
    std::visit(TOverload{
                   [&](bool S::*f) { ini.WriteBool(key, record.*f); },
                   [&](int S::*f) { ini.WriteInteger(key, record.*f); },
                   [&](quint8 S::*f) { ini.WriteInteger(key, record.*f); },
                   [&](QString S::*f) { ini.WriteString(key, record.*f); },
                   [&](TShortCut S::*f) { ini.WriteString(key, ShortCutToText(record.*f)); },
                   [&](TFileNameField<S> f) { ini.WriteFileName(key, record.*f.field); },
                   [&](TOwnKey<S> own) { own.write(ini, key, record); },
               },
               k.field);
}

} // namespace Detail

// Reads the keys from the current section.
template <class S, std::size_t N>
void ReadKeys(const TMyIniFile &ini, const TKey<S> (&keys)[N], S &record)
{
    for (const TKey<S> &k : keys)
        Detail::readKey(ini, k, record);
}

// The same for a table made from another one at start.
template <class S>
void ReadKeys(const TMyIniFile &ini, const std::vector<TKey<S>> &keys, S &record)
{
    for (const TKey<S> &k : keys)
        Detail::readKey(ini, k, record);
}

// Appends the keys to the current section.
template <class S, std::size_t N>
void WriteKeys(TMyIniFile &ini, const TKey<S> (&keys)[N], const S &record, const S &fresh = FreshRecord<S>())
{
    for (const TKey<S> &k : keys)
        Detail::writeKey(ini, k, record, fresh);
}

template <class S>
void WriteKeys(TMyIniFile &ini, const std::vector<TKey<S>> &keys, const S &record, const S &fresh = FreshRecord<S>())
{
    for (const TKey<S> &k : keys)
        Detail::writeKey(ini, k, record, fresh);
}

// A section of nothing but table keys; a missing one leaves the record alone.
template <class S, std::size_t N>
void ReadSection(TMyIniFile &ini, const char *name, const TKey<S> (&keys)[N], S &record)
{
    if (ini.OpenSection(QString::fromLatin1(name)))
        ReadKeys(ini, keys, record);
}

template <class S, std::size_t N>
void WriteSection(TMyIniFile &ini, const char *name, const TKey<S> (&keys)[N], const S &record,
                  const S &fresh = FreshRecord<S>())
{
    ini.AddSection(QString::fromLatin1(name));
    WriteKeys(ini, keys, record, fresh);
}

} // namespace IniKeyTable
