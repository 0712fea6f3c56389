/*
 * Derives a local file name from the name the server gives. It keeps the last path component,
 * replaces control bytes, strips leading dots and shortens long names. It then picks a path in the
 * folder that no existing entry occupies, numbering the name when needed.
 */
#include "app/save_name.h"

#include "platform/file_status.h"
#include "server/download_target.h"

namespace app {

namespace {

constexpr std::size_t kMostExtensionBytes = 16;  // a longer "extension" is part of the name

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Cuts text to at most bytes, never inside a UTF-8 sequence.
std::string cut(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // The cut moves back past continuation bytes (10xxxxxx) so it lands before the lead byte of a
    // split sequence. Here text[end] is in range because text.size() > bytes.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Anything at all, a dangling link among them.
bool exists(const std::string& path) {
    platform::FileStatus found;
    // A status that cannot be read counts as nothing there.
    return platform::statusAt(path, found) && found.kind != platform::FileKind::missing;
}

}  // namespace

std::string savedFileName(const std::string& serverName) {
    const std::size_t slash = serverName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? serverName : serverName.substr(slash + 1);
    for (char& c : name)
        if (isControl(c)) c = '_';
    // When the name is all dots, find_first_not_of gives npos and erase empties the name.
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty()) return "download.bin";
    if (name.size() > kMostSavedNameBytes) {
        const std::size_t dot = name.find_last_of('.');
        const std::string extension =
            dot != std::string::npos && name.size() - dot <= kMostExtensionBytes ? name.substr(dot) : "";
        name = cut(name.substr(0, name.size() - extension.size()), kMostSavedNameBytes - extension.size()) +
               extension;
    }
    return name;
}

std::string freeFileName(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    if (!exists(path)) return path;
    // Tries numbers 1 to 999. When every one is taken, the occupied unnumbered path is returned.
    for (int number = 1; number < 1000; ++number) {
        std::string candidate = server::numberedName(path, number);
        if (!exists(candidate)) return candidate;
    }
    return path;
}

}  // namespace app
