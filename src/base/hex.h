// Hexadecimal digits, the one place that reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// 0..15 for 0-9, A-F and a-f; -1 for any other character.
[[nodiscard]] constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

enum class HexCase { upper, lower };

// The digit of a value 0..15 (upper case unless asked otherwise).
[[nodiscard]] constexpr char hexDigitChar(unsigned value, HexCase letters = HexCase::upper) {
    return (letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0x0Fu];
}

// Appends a byte as two digits.
inline void appendHexByte(std::string& out, std::uint8_t byte, HexCase letters = HexCase::upper) {
    out += hexDigitChar(byte >> 4u, letters);
    out += hexDigitChar(byte, letters);
}

// An address as "0x" and at least eight upper-case digits ("0x1D07C000"), as the messages name addresses.
[[nodiscard]] inline std::string hexAddress(std::uint64_t address) {
    std::string out = "0x";
    int digits = 8;
    while (digits < 16 && (address >> (4 * digits)) != 0) ++digits;
    for (int digit = digits - 1; digit >= 0; --digit)
        out += hexDigitChar(static_cast<unsigned>(address >> (4 * digit)));
    return out;
}

// A byte as two upper-case digits ("3A").
[[nodiscard]] inline std::string hexByte(std::uint8_t byte) {
    std::string out;
    appendHexByte(out, byte);
    return out;
}

// One Intel HEX record: ':', the byte count, the 16-bit offset, the type, the data, the two's-complement
// checksum of them all, then lineEnd. The record writer of the tree's HEX writers.
inline void appendIntelHexRecord(std::string& out, std::uint8_t type, std::uint16_t offset,
                                 const std::uint8_t* data, std::size_t count, const char* lineEnd) {
    unsigned sum = static_cast<unsigned>(count) + (offset >> 8u) + (offset & 0xFFu) + type;
    out += ':';
    appendHexByte(out, static_cast<std::uint8_t>(count));
    appendHexByte(out, static_cast<std::uint8_t>(offset >> 8u));
    appendHexByte(out, static_cast<std::uint8_t>(offset & 0xFFu));
    appendHexByte(out, type);
    for (std::size_t i = 0; i < count; ++i) {
        appendHexByte(out, data[i]);
        sum += data[i];
    }
    appendHexByte(out, static_cast<std::uint8_t>(0x100u - (sum & 0xFFu)));
    out += lineEnd;
}

}  // namespace base
