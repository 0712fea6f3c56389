// The backup file's Intel HEX text. Records of types 04 (extended linear address), 00 (data, 16 bytes) and 01
// (end of file), in two sections: first every byte that a restore programs, closed by an end-of-file
// record; then the information area that programming never writes, closed by a second end-of-file record.
// A reader that stops at the first end-of-file record (the HEX loader, any programming tool) sees only what
// may be written back; the second section tells which box and which firmware the copy came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bootloader/memory_snapshot.h"

namespace app {

// The file text of a snapshot: file byte address = device address * bytes per address unit.
[[nodiscard]] std::string backupHexText(const bootloader::MemorySnapshot& snapshot);

struct ParsedBackup {
    std::string writableText;  // the text up to and including the first end-of-file record
    bootloader::MemorySnapshot snapshot;
};

// Reads a backup's text back for a box whose memory has bytesPerAddress image bytes per address unit. A
// line that is not a valid record of types 00, 01 or 04, a missing first end-of-file record, or data that
// do not line up with address units are refused with the line's number.
[[nodiscard]] base::Result<ParsedBackup> parseBackupHex(std::string_view text, std::uint8_t bytesPerAddress);

}  // namespace app
