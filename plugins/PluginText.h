#pragma once
// Writing the texts a probe hands back. The program shows a plug-in's status
// text in the device's hint after replacing "%Status" by the word "Status"
// (translated) and "%Address" by the device's address, so every status here
// starts the way the built-in probe's hint line does.
#include "probe_plugin.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace plugintext {

// Copies text into a caller's buffer, cut to what the caller reads back.
inline void Put(char *buffer, const std::string &text)
{
    const size_t n = std::min(text.size(), size_t(PROBE_TEXT_BUF - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// The system's text for an errno value; safe on any thread.
inline std::string ErrorText(int err)
{
    char buffer[128];
    return strerror_r(err, buffer, sizeof buffer);  // the GNU form returns the text
}

inline void PutStatus(char *buffer, const std::string &text)
{
    Put(buffer, "<b>%Status %Address:</b> " + text);
}

} // namespace plugintext
