#include "sim/box/example_image.h"

#include <cstring>

#include "sim/box/hex_writer.h"

namespace sim {

std::vector<std::uint8_t> exampleImageBytes() {
    constexpr std::size_t kSize = 4096;
    constexpr const char* kLabel = "Arvex sample image for the simulated box";
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i & 0xFF);
    std::memcpy(bytes.data(), kLabel, std::strlen(kLabel));
    return bytes;
}

std::string exampleImageHex() {
    // Every record is written: the counting pattern holds 0xFF bytes that must not be left out as blank.
    return toIntelHex({{kExampleImageAddress, exampleImageBytes()}}, false);
}

}  // namespace sim
