// loadHexImage on a 1.4 MB Intel HEX file, in MB/s, next to Debian's srec_cat converting the same file to
// binary in the same run; then the loader with its accounting on a file of scattered records (reverse
// order, an extension record before each, every other record outside the box's memory), with the peak
// memory of the process.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bootloader/hex_loader.h"
#include "bootloader/line_reader.h"
#include "sim/box/hex_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Base address of the single flash region; srec_cat subtracts the same value so that its binary
// starts at offset 0.
constexpr std::uint32_t kFlash = 0x1D000000;
constexpr int kRounds = 5;

// ru_maxrss is a peak and never falls, so the before and after values show only growth.
long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One record after the Intel HEX rules.
std::string record(int type, std::uint16_t address, const std::uint8_t* data, std::size_t count) {
    // A record is laid out as count, address high byte then low byte, type, data, and a checksum.
    // The checksum is the two's complement of the low byte of the sum, e.g. the end record sums to
    // 1 and gets 0x100 - 1 = 0xFF. A sum of 0 gives put(0x100), which the masks turn into "00".
    static const char* digits = "0123456789ABCDEF";
    std::string line = ":";
    unsigned sum = 0;
    const auto put = [&](unsigned byte) {
        line += digits[(byte >> 4) & 0xF];
        line += digits[byte & 0xF];
        sum += byte & 0xFF;
    };
    put(static_cast<unsigned>(count));
    put(address >> 8u);
    put(address & 0xFFu);
    put(static_cast<unsigned>(type));
    for (std::size_t i = 0; i < count; ++i) put(data[i]);
    put(0x100 - (sum & 0xFF));
    return line + "\r\n";
}

// Records of 16 bytes from the end backwards, each behind its own extension record; every other one at
// 0x30000000 and up, outside the box's memory.
std::string scatteredText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Walks down from the end in 16-byte steps and stops when offset reaches 0. Any tail shorter
    // than 16 bytes would be skipped; 0x7E000 divides evenly.
    for (std::size_t offset = bytes.size(); offset >= 16; offset -= 16) {
        const std::size_t at = offset - 16;
        // Even-numbered blocks go to kFlash + at and odd ones to 0x30000000 + at, e.g. at = 0x10
        // goes to 0x30000010.
        const std::uint32_t address =
            ((at / 16) % 2 == 0 ? kFlash : 0x30000000u) + static_cast<std::uint32_t>(at);
        const std::uint8_t upper[] = {static_cast<std::uint8_t>(address >> 24),
                                      static_cast<std::uint8_t>(address >> 16)};
        // The type 4 record carries the upper 16 bits (0x3000 in that example), and the data
        // record that follows carries the lower 16 bits (0x0010).
        text += record(4, 0, upper, 2);
        text += record(0, static_cast<std::uint16_t>(address), bytes.data() + at, 16);
    }
    return text + ":00000001FF\r\n";
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A fresh map is made for each round, so no round sees bytes loaded by an earlier one. Its one
// region is 0x80000 bytes at kFlash, and the image is filled with 0xFF.
bootloader::MemoryMap targetMap() {
    bootloader::MemoryMap map;
    map.regionCount = 1;
    map.bytesPerAddress = 1;
    map.packetDataSize = 56;
    map.regions[0] = {1, kFlash, 0x80000};
    map.images[0].assign(0x80001, 0xFF);
    return map;
}

}  // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("arvex-hex-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string hexPath = (folder / "image.hex").string();
    const std::string binPath = (folder / "image.bin").string();

    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(0x7E000);
    // Clearing bit 0 means no source byte is 0xFF, so every loaded byte differs from the 0xFF fill
    // of the image.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() & 0xFE);
    const std::string text = sim::toIntelHex({{kFlash, bytes}});
    std::ofstream(hexPath, std::ios::binary) << text;
    const double megabytes = static_cast<double>(text.size()) / 1e6;

    double best = 1e9;
    bool correct = true;
    for (int round = 0; round < kRounds; ++round) {
        bootloader::MemoryMap map = targetMap();
        const auto began = Clock::now();
        bootloader::FileLineReader reader(hexPath);
        const bootloader::HexResult result = bootloader::loadHexRecords(reader, map, nullptr);
        best = std::min(best, seconds(Clock::now() - began));
        // Compares the first 0x7E000 image bytes, which are all the file holds, with the source
        // bytes.
        correct = correct && result == bootloader::HexResult::loaded &&
                  std::equal(bytes.begin(), bytes.end(), map.images[0].begin());
    }

    // srec_cat's output is thrown away, and its time includes starting the process.
    const std::string command =
        "srec_cat " + hexPath + " -intel -offset -0x1D000000 -o " + binPath + " -binary >/dev/null 2>&1";
    double peer = 1e9;
    bool havePeer = true;
    // The first failure ends the loop, and without srec_cat only the loader's figures are printed.
    for (int round = 0; round < kRounds && havePeer; ++round) {
        const auto began = Clock::now();
        havePeer = std::system(command.c_str()) == 0;
        peer = std::min(peer, seconds(Clock::now() - began));
    }
    const std::string scattered = scatteredText(bytes);
    // Taken after the scattered text is built, so the growth reflects the loading rounds.
    const long kilobytesBefore = peakKilobytes();
    double scatteredBest = 1e9;
    bootloader::ImageAccounting accounting;
    for (int round = 0; round < kRounds; ++round) {
        bootloader::MemoryMap map = targetMap();
        const auto began = Clock::now();
        bootloader::StringLineReader reader(scattered);
        accounting = bootloader::loadHexRecordsWithReport(reader, map, nullptr).accounting;
        scatteredBest = std::min(scatteredBest, seconds(Clock::now() - began));
    }
    // Every odd block lies outside the region, so exactly half the bytes (0x3F000) must be counted
    // there.
    correct =
        correct && accounting.outsideRegions.bytes() == bytes.size() / 2 && accounting.notWritten.bytes() > 0;
    std::filesystem::remove_all(folder);
    if (!correct) {
        std::fprintf(stderr, "hex_loader: the loaded image differs from the file's bytes\n");
        return 1;
    }
    std::printf("hex_loader: %.2f MB of Intel HEX, best of %d rounds\n", megabytes, kRounds);
    std::printf("  loadHexImage:  %7.1f MB/s\n", megabytes / best);
    std::printf(
        "  scattered:     %7.1f MB/s over %.2f MB (%zu pieces outside the box's memory, "
        "peak memory %ld -> %ld kB)\n",
        static_cast<double>(scattered.size()) / 1e6 / scatteredBest,
        static_cast<double>(scattered.size()) / 1e6, accounting.outsideRegions.pieces(), kilobytesBefore,
        peakKilobytes());
    if (!havePeer) {
        std::printf("  srec_cat:      not available (Debian package srecord)\n");
        return 0;
    }
    std::printf("  srec_cat:      %7.1f MB/s (process start included)\n", megabytes / peer);
    std::printf("  ratio:         %.2f x srec_cat (target > 1)\n", peer / best);
    // The ratio is srec_cat's time over the loader's, e.g. 0.1 s against 0.02 s gives 5.00; above
    // 1 means the loader was faster.
    return peer / best > 1.0 ? 0 : 1;
}
