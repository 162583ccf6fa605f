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

class TDeviceClassIndex;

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
// registered: devices of classes it does not know are dropped. Off the main
// thread they are looked up in a copy of the table given as classes.
TParseResult ParseInventoryText(const QByteArray &bytes);
TParseResult ParseInventoryText(QStringView text, const TDeviceClassIndex *classes = nullptr);
// The inventory sections of a store file's decoded text, read whole: the
// settings reader that takes the file's other sections does not stop at a
// NUL, and both must see the same sections, or a value holding a NUL would
// hide every device saved after it.
TParseResult ParseStoreText(QStringView text);

// Whether a received text can be the whole of what its sender wrote. This
// program's sender marks its text (TInventory::SaveToSentText): such a text
// is whole exactly when its last line is the end section's header. Texts
// without the mark come from older senders, and are judged as they always
// were: a sender ends every line, the last one too, with a line break, and
// writes some keys of a section always and last: "WindowsSP" in [General],
// "Name" after "Class" in [HW<k>], "Type" after "Drive", "Name" first in
// [SW<i>], "Frequency" in [DisplaySettings], "Count" in [Processor]. Such a
// text cut short mostly ends in the middle of a line or of such a section;
// one cut right after a whole line of optional keys cannot be told from a
// shorter inventory (the sender resets the connection when it gives up, so
// the receiver sees that). The text counts up to its first NUL, as the
// reader reads it.
bool IsWholeText(QStringView text);

} // namespace InventoryTextUnit
