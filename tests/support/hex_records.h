// Intel HEX records written from the format's rules, for tests: ':', the byte count, the 16-bit address,
// the type, the data, then the two's complement of the sum of those bytes. Independent of the program's and
// the simulated box's own HEX code, so that a test of either compares with the format, not with itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// One record line, without its line end.
inline std::string hexRecord(int type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    char buffer[8];
    std::string line = ":";
    unsigned sum = 0;
    const auto put = [&](unsigned byte) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte & 0xFF);
        line += buffer;
        sum += byte & 0xFF;
    };
    put(static_cast<unsigned>(data.size()));
    put(address >> 8);
    put(address & 0xFF);
    put(static_cast<unsigned>(type));
    for (const std::uint8_t byte : data) put(byte);
    put(0x100 - (sum & 0xFF));
    return line;
}

}  // namespace testsupport
