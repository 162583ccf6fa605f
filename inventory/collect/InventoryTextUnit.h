#pragma once
// Reads inventory text back into a TInventory. The text arrives from other
// computers, so any bytes at all give either an inventory or an error: the
// reader keeps only what it uses, in one pass over the text, and refuses
// texts that would make it hold more than the limits below.
//
// The text is read as the settings text format reads a file: lines end at
// CR, LF or CR LF and are trimmed; sections and keys are found by name
// ignoring case, the first one of a name counting; a line indented by a
// blank that looks like a section header opens a sub-section, whose keys do
// not belong to the section. Bytes are UTF-8 when they are valid UTF-8, else
// the legacy code page; the text ends at its first NUL character.
#include "InventoryRecordUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>

namespace InventoryTextUnit {

// A received text is refused above this size (bytes, or characters for
// decoded text), as the inventory access server refuses it.
constexpr qsizetype MaxTextSize = 16 * 1024 * 1024;
// At most this many "HW", "Drive" and "SW" sections each, and this many
// additional values. A computer lists a few thousand packages at most.
constexpr int MaxItems = 100000;

enum class TParseError {
    None,
    // Longer than MaxTextSize.
    TooLong,
    // No [General] section, or no "HostName" in it.
    NoHostName,
    // More than MaxItems sections of one kind, or additional values.
    TooManyItems,
};

struct TParseResult {
    // Set exactly when Error is None.
    std::unique_ptr<TInventory> Inventory;
    TParseError Error = TParseError::None;
    // An English sentence naming what was wrong, empty on success.
    QString ErrorText;
};

// Device classes are looked up in the device-class table, which must be
// registered: devices of classes it does not know are dropped.
TParseResult ParseInventoryText(const QByteArray &bytes);
TParseResult ParseInventoryText(QStringView text);
// The inventory sections of a store file's decoded text, read whole: the
// settings reader that takes the file's other sections does not stop at a
// NUL, and both must see the same sections, or a value holding a NUL would
// hide every device saved after it.
TParseResult ParseStoreText(QStringView text);

} // namespace InventoryTextUnit
