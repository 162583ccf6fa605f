#pragma once
// The built-in English message catalogue: every key the program fetches from
// the language table, in registration order (which is also the order of the
// message block of a written language file). A language file overrides texts
// by key; the keys themselves never change.
#include <QString>

#include <cstddef>
#include <span>

namespace MessagesUnit {

struct TMessage {
    const char *Key;    // letters and digits; "Hardware name" holds a blank
    const char *Text;   // UTF-8; line breaks are "\r\n"
};

// All built-in messages, in registration order.
std::span<const TMessage> BuiltInMessages();
// The built-in English text of a key (case ignored); empty for an unknown key.
QString BuiltInText(QStringView key);

} // namespace MessagesUnit
