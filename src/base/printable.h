// Text from outside (the box, the server, a file) shown to a person: control characters would move the
// cursor, recolour the terminal or cut a log line, so they are shown as escapes instead.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The text with every control character (below 0x20, and 0x7F) written as "\x1B"; other bytes, the
// Windows-1252 letters among them, unchanged. A tab stays a tab where keepTabs is set.
[[nodiscard]] inline std::string printable(std::string_view text, bool keepTabs = false) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || (keepTabs && c == '\t')) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0x0F];
    }
    return shown;
}

}  // namespace base
