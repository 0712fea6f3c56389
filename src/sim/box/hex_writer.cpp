/*
 * Writes byte images as Intel HEX text: data records of at most recordSize bytes, an extended
 * linear address record (type 4) whenever the upper 16 address bits change, and a closing
 * end-of-file record.
 */
#include "sim/box/hex_writer.h"

#include <algorithm>

#include "base/hex.h"

namespace sim {
namespace {

void record(std::string& out, std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
            std::size_t count) {
    base::appendIntelHexRecord(out, type, address, data, count, "\n");
}

}  // namespace

std::string toIntelHex(const std::vector<HexImage>& images, bool skipBlank, std::size_t recordSize) {
    std::string out;
    // A record's byte count is a single byte, so the size is clamped to 1 through 255.
    recordSize = std::clamp<std::size_t>(recordSize, 1, 255);
    std::uint32_t upper = 0;
    bool upperSent = false;
    for (const HexImage& image : images) {
        for (std::size_t at = 0; at < image.bytes.size();) {
            const std::uint32_t address = image.address + static_cast<std::uint32_t>(at);
            // A record never crosses a 64 KiB boundary, where the upper address changes.
            const std::size_t toBoundary = 0x10000 - (address & 0xFFFF);
            const std::size_t count = std::min({recordSize, image.bytes.size() - at, toBoundary});
            const std::uint8_t* data = image.bytes.data() + at;
            at += count;
            // A blank chunk is skipped only after at has advanced, so the next record starts at
            // its own address.
            if (skipBlank && std::all_of(data, data + count, [](std::uint8_t b) { return b == 0xFF; }))
                continue;
            if (!upperSent || address >> 16 != upper) {
                upper = address >> 16;
                upperSent = true;
                const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8),
                                               static_cast<std::uint8_t>(upper)};
                record(out, 4, 0, value, 2);
            }
            record(out, 0, static_cast<std::uint16_t>(address), data, count);
        }
    }
    record(out, 1, 0, nullptr, 0);
    return out;
}

}  // namespace sim
