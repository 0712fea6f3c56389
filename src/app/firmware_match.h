// Whether a firmware container is for the box it is about to be programmed into: the catalogue folder it
// was listed in and the product references the container itself names are compared with the box's own
// reference, before anything is erased.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The box as its identity read left it.
struct BoxReference {
    std::string reference;        // as the box reports it (trimmed), also when its identity failed its check
    bool identityChecked = true;  // false: the identity failed its check ("_FIX" in the window)
};

struct FirmwareMatch {
    bool matches = true;
    // The product the firmware is for, as the folder or the container names it; empty when neither does.
    std::string firmwareReference;
    // Why it does not match, naming both references: "'ak03_fw_2.0.hex' is firmware for AK03 (catalogue
    // folder /AK03), and this box is an AK02". Empty when it matches.
    std::string sentence;
};

// The product reference a catalogue folder names: its first component ("AK02/Older" names AK02), when that
// is a product of the catalogue; empty otherwise (the top folder, a folder of notes).
[[nodiscard]] std::string folderReference(std::string_view folder);

// The product references the container names in the text before its first image (the part that is never
// programmed), in the order they appear, each once.
[[nodiscard]] std::vector<std::string> containerReferences(std::string_view container);

// The rule: the firmware matches when the box's identity passed its check, the folder it was listed in is
// the box's reference (or names no product) and every reference the container names is the box's.
// `folder` is the catalogue location as the window shows it after "/" ("AK02", "AK02/Older", "").
[[nodiscard]] FirmwareMatch matchFirmware(const BoxReference& box, std::string_view fileName,
                                          std::string_view folder, std::string_view container);

}  // namespace app
