/*
 * Turns a memory snapshot into Intel HEX text and reads that text back. backupHexText writes the
 * writable parts, then an end record, then the other parts, then a second end record.
 * parseBackupHex expects that shape: data before the first end record belong to writable parts,
 * data after it belong to the others, and reading stops at the second end record. Addresses in the
 * file are byte addresses, a part's start in device units times the bytes per unit. The parser
 * also returns writableText, the text up to and including the first end record.
 */
#include "app/backup_hex.h"

#include <algorithm>
#include <vector>

#include "base/hex.h"

namespace app {

namespace {

// Types follow Intel HEX: 00 for data, 01 for end of file, 04 for the upper 16 bits of a linear
// address.
constexpr std::size_t kRecordBytes = 16;
constexpr std::uint8_t kTypeData = 0x00;
constexpr std::uint8_t kTypeEnd = 0x01;
constexpr std::uint8_t kTypeLinearAddress = 0x04;

void appendRecord(std::string& out, std::uint8_t type, std::uint16_t offset, const std::uint8_t* data,
                  std::size_t count) {
    base::appendIntelHexRecord(out, type, offset, data, count, "\r\n");
}

// The records of one part; a linear address record opens every part and every 64 KiB step.
void appendPart(std::string& out, std::uint64_t fileAddress, const std::vector<std::uint8_t>& bytes) {
    // Every address shifted right by 16 is below 2^48, so it never equals this start value, and
    // the first record of each part is always an address record.
    std::uint64_t upper = ~std::uint64_t{0};
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint64_t address = fileAddress + i;
        if ((address >> 16u) != upper) {
            upper = address >> 16u;
            const std::uint8_t high[2] = {static_cast<std::uint8_t>(upper >> 8u),
                                          static_cast<std::uint8_t>(upper)};
            appendRecord(out, kTypeLinearAddress, 0, high, 2);
        }
        // A record never crosses a 64 KiB boundary.
        const std::size_t toBoundary = 0x10000 - (address & 0xFFFFu);
        // At address 0xFFF8, toBoundary is 8, so 8 bytes are written, and the next record, at
        // 0x10000, follows a new address record.
        const std::size_t count = std::min({kRecordBytes, bytes.size() - i, toBoundary});
        appendRecord(out, kTypeData, static_cast<std::uint16_t>(address & 0xFFFFu), bytes.data() + i, count);
        i += count;
    }
}

base::Status lineFailure(std::size_t line, const std::string& problem) {
    return base::Status::failure("line " + std::to_string(line) + ": " + problem);
}

struct Record {
    std::uint8_t type = 0;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> data;
};

// After the ':' a record needs at least 10 hex digits (count, two offset bytes, type, checksum) in
// pairs. The count byte must equal the data length, so the record holds count + 5 bytes. All
// bytes, checksum included, must add to 0 modulo 256: ":00000001FF" gives 0x01 + 0xFF = 0x100.
base::Result<Record> readRecord(std::string_view line, std::size_t number) {
    if (line.empty() || line.front() != ':') return lineFailure(number, "not an Intel HEX record");
    line.remove_prefix(1);
    if (line.size() < 10 || line.size() % 2 != 0) return lineFailure(number, "a record of the wrong length");
    std::vector<std::uint8_t> bytes(line.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = base::hexDigitValue(line[2 * i]);
        const int low = base::hexDigitValue(line[2 * i + 1]);
        if (high < 0 || low < 0) return lineFailure(number, "a character that is not a hexadecimal digit");
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (bytes.size() != std::size_t{bytes[0]} + 5)
        return lineFailure(number, "the byte count does not match");
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) return lineFailure(number, "the checksum does not match");
    Record record;
    record.offset = static_cast<std::uint16_t>(bytes[1] << 8u | bytes[2]);
    record.type = bytes[3];
    // The data lie between the type byte and the checksum.
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return record;
}

}  // namespace

std::string backupHexText(const bootloader::MemorySnapshot& snapshot) {
    // A bytesPerAddress of 0 is treated as 1.
    const std::uint64_t unitBytes = std::max<std::uint8_t>(snapshot.bytesPerAddress, 1);
    std::string out;
    // A full 16-byte record takes 45 characters: ':' plus 2, 4 and 2 digits, 32 data digits, 2
    // checksum digits and CRLF.
    out.reserve(snapshot.writableBytes() / kRecordBytes * 45 + 64);
    for (const bool writable : {true, false}) {
        for (const bootloader::SnapshotPart& part : snapshot.parts)
            if (part.writable == writable) appendPart(out, part.start * unitBytes, part.bytes);
        // An end record follows each of the two passes, even when a pass has no parts, so the
        // parser can always tell the two sections apart.
        appendRecord(out, kTypeEnd, 0, nullptr, 0);
    }
    return out;
}

base::Result<ParsedBackup> parseBackupHex(std::string_view text, std::uint8_t bytesPerAddress) {
    const std::uint64_t unitBytes = std::max<std::uint8_t>(bytesPerAddress, 1);
    ParsedBackup parsed;
    parsed.snapshot.bytesPerAddress = static_cast<std::uint8_t>(unitBytes);
    bool writable = true;
    std::uint64_t upper = 0;
    std::size_t number = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        const base::Result<Record> record = readRecord(line, number);
        if (!record) return record.status();
        if (record->type == kTypeEnd) {
            // The text runs through the end record's newline. The min handles a last line with no
            // newline, where position is one past the end.
            if (writable) parsed.writableText = std::string(text.substr(0, std::min(position, text.size())));
            if (!writable) break;
            writable = false;
            // The second section starts with no upper address, matching the address record that
            // opens each written part.
            upper = 0;
            continue;
        }
        if (record->type == kTypeLinearAddress) {
            if (record->data.size() != 2) return lineFailure(number, "an address record without two bytes");
            upper = std::uint64_t{record->data[0]} << 8u | record->data[1];
            continue;
        }
        if (record->type != kTypeData) return lineFailure(number, "a record type a backup never holds");
        const std::uint64_t fileAddress = upper << 16u | record->offset;
        auto& parts = parsed.snapshot.parts;
        // A record joins the last part only when it is in the same section and starts exactly
        // where that part's bytes end. Otherwise a new part opens, which must start on a unit
        // boundary: with 2 bytes per unit, 0x2000 gives start 0x1000, and 0x2001 is refused.
        const bool continues = !parts.empty() && parts.back().writable == writable &&
                               parts.back().start * unitBytes + parts.back().bytes.size() == fileAddress;
        if (!continues) {
            if (fileAddress % unitBytes != 0)
                return lineFailure(number, "data that do not start an address unit");
            bootloader::SnapshotPart part;
            part.start = static_cast<std::uint32_t>(fileAddress / unitBytes);
            part.writable = writable;
            parts.push_back(std::move(part));
        }
        parts.back().bytes.insert(parts.back().bytes.end(), record->data.begin(), record->data.end());
    }
    // The text kept at an end record always includes that record's line, so an empty writableText
    // means the first end record never came.
    if (parsed.writableText.empty())
        return base::Status::failure("no end-of-file record: the file is cut short");
    return parsed;
}

}  // namespace app
