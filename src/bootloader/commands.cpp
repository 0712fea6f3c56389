// Connect, session open and the single commands.
#include <cstdio>
#include <new>
#include <vector>

#include "bootloader/frames.h"
#include "bootloader/link.h"
#include "bootloader/session.h"
#include "bootloader/transfer.h"

namespace bootloader {

namespace {

// Device family (query answer byte 3) to image bytes per address unit; 0: left as it was.
std::uint8_t bytesPerAddressOfFamily(std::uint8_t family) {
    // Families 1, 3 and 4 give one image byte per address unit and family 2 gives two. For any
    // other family, the 0 makes readQueryAnswer keep the bytesPerAddress the map already had.
    switch (family) {
        case 1:
        case 3:
        case 4:
            return 1;
        case 2:
            return 2;
        default:
            return 0;
    }
}

// The answer holds the packet data size at byte 2 and the family at byte 3. From byte 4 come up to
// four 9-byte region entries: a type byte, then the start and the size as little-endian 32-bit
// words, so the second entry sits at bytes 13 to 21.
void readQueryAnswer(const hid::Report& answer, MemoryMap& map) {
    map.regionCount = 0;
    for (std::size_t entry = 0; entry < 4; ++entry) {
        const std::size_t at = 4 + 9 * entry;
        // A type of 0xFF ends the list; entries after it are not read even when they hold data.
        if (answer[at] == 0xFF) break;
        Region& region = map.regions[entry];
        region.type = answer[at];
        region.start = littleEndian32(&answer[at + 1]);
        region.size = littleEndian32(&answer[at + 5]);
        ++map.regionCount;
    }
    map.packetDataSize = answer[2];
    map.family = answer[3];
    if (const std::uint8_t perUnit = bytesPerAddressOfFamily(answer[3]); perUnit != 0)
        map.bytesPerAddress = perUnit;
}

// Zero-padded to at least eight upper-case digits; the 24-byte buffer holds all sixteen digits of
// a 64-bit value and the terminator.
std::string hex8(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
    return text;
}

// Target 1, then target 0, with the dual option; otherwise the selected target only.
std::vector<hid::Report> framesForEachTarget(const BootLoader& session, Command command) {
    if ((session.options & kOptionDual) != 0) return {commandFrame(command, 1), commandFrame(command, 0)};
    return {commandFrame(command, session.target)};
}

}  // namespace

// A busy session is left untouched. Otherwise the previous failure is cleared, the box is looked
// for, and its two ends are opened once as a probe. openSession runs either way and done is
// returned, so callers read the result from connected, the recorded failure and the memory map.
ConnectResult BootLoader::connect() {
    if (isBusy()) return ConnectResult::busy;
    {
        std::lock_guard lock(failureMutex_);
        lastFailure_ = {};
    }
    discoveryResult = findDevice();
    if (discoveryResult != 1)
        noteFailure(base::Status::failure(std::string("no box found (USB ") + hid::deviceMatchPattern + ")"));
    if (discoveryResult == 1) {
        BoxLink link(*this, BoxLink::Ends::both);  // a failed open is recorded by the link
        if (link.writerOpen() && link.readerOpen()) {
            connected = 1;
            link.close();
            (void)openSession();  // its outcome is in the memory map
            return ConnectResult::done;
        }
    }
    // Even after a failed probe, openSession runs, so no map from an earlier connection survives:
    // queryDevice zeroes the region count before it tries the box.
    connected = 0;
    disconnect();
    (void)openSession();
    return ConnectResult::done;
}

// Queries the box, then replaces every region image with a buffer of (size + 1) units filled with
// the erased pattern. Returns 1 when any region is out of 32-bit reach, too large or cannot be
// allocated, and then all images are released, those already allocated too. Otherwise it returns
// 0, also when the query left no regions.
int BootLoader::openSession() {
    if (progress > 100) progress = 100;
    (void)queryDevice();  // a failed query leaves no regions, so nothing is allocated below
    releaseImages();
    MemoryMap& map = memoryMap();
    const std::uint8_t perUnit = map.bytesPerAddress;
    for (std::size_t r = 0; r < map.regionCount; ++r) {
        const std::uint64_t units = static_cast<std::uint64_t>(map.regions[r].size) + 1;
        // Example: a region of size 0x1000 with two bytes per unit gets 0x1001 units, which is
        // 0x2002 bytes.
        const std::uint64_t bytes = units * perUnit;
        // A region whose end does not fit 32-bit frame addresses would wrap to 0x00000000 on the wire.
        const bool addressable = std::uint64_t{map.regions[r].start} + map.regions[r].size <= 0x100000000ull;
        bool allocated = addressable && bytes <= kMaxImageBytes + perUnit;
        if (allocated) {
            try {
                map.images[r].assign(static_cast<std::size_t>(bytes), 0);
            } catch (const std::bad_alloc&) {
                allocated = false;
            }
        }
        if (!allocated) {
            diagnostic(1, "??? malloc failed ??? " + hex8(map.regions[r].size) + " " + hex8(perUnit));
            releaseImages();
            return 1;
        }
        // The erased pattern; the spare unit at the end stays as allocated.
        std::vector<std::uint8_t>& image = map.images[r];
        const std::size_t filled = static_cast<std::size_t>(map.regions[r].size) * perUnit;
        // With two bytes per unit every fourth byte is 0x00, so size 4 fills FF FF FF 00 FF FF FF
        // 00 and leaves the two spare bytes at 0.
        for (std::size_t j = 0; j < filled; ++j) image[j] = (perUnit == 2 && (j + 1) % 4 == 0) ? 0x00 : 0xFF;
    }
    return 0;
}

// The region count is zeroed first, so every path except a done exchange leaves no regions. Write
// and read failures still return ok; their cause is found only in the recorded failure and the
// empty map.
CommandResult BootLoader::queryDevice() {
    memoryMap().regionCount = 0;
    beginPhase(base::ProgressPhase::none);
    progress = 10;
    hid::Report answer{};
    const ExchangeOutcome outcome = exchange(*this, commandFrame(kCmdQuery, target), answer);
    CommandResult result = CommandResult::ok;
    switch (outcome.code()) {
        case ExchangeResult::writeOpenFailed:
            result = CommandResult::noWriteHandle;
            break;
        case ExchangeResult::readOpenFailed:
            result = CommandResult::noReadHandle;
            break;
        case ExchangeResult::writeFailed:
        case ExchangeResult::readFailed:
            break;  // the exchange recorded why
        case ExchangeResult::done:
            progress = 90;
            readQueryAnswer(answer, memoryMap());
            break;
    }
    progress = 100;
    return result;
}

// Only a failed open changes the result; a failed write still returns ok.
CommandResult BootLoader::eraseDevice() {
    beginPhase(base::ProgressPhase::erase);
    const SendOutcome outcome = sendCommand(*this, commandFrame(kCmdErase, target));
    return outcome == SendResult::openFailed ? CommandResult::noWriteHandle : CommandResult::ok;
}

// When onlyIfRequested is set and no erase was requested, an empty frame list still goes to
// sendCommand. The request flag is cleared on every outcome except a failed open.
CommandResult BootLoader::eraseUserData(bool onlyIfRequested) {
    std::vector<hid::Report> frames;
    if (!onlyIfRequested || eraseUserDataRequested != 0)
        frames = framesForEachTarget(*this, kCmdEraseUserData);
    const SendOutcome outcome = sendCommand(*this, frames);
    if (outcome == SendResult::openFailed) return CommandResult::noWriteHandle;
    eraseUserDataRequested = 0;
    return CommandResult::ok;
}

// Unlike the erase, a failed write is reported here too, and the reset flag is cleared in that
// case as well; progress ends at 100 on every path.
CommandResult BootLoader::resetDevice(bool onlyIfRequested) {
    progress = 0;
    std::vector<hid::Report> frames;
    if (!onlyIfRequested || resetRequested != 0) frames = framesForEachTarget(*this, kCmdReset);
    progress = 10;
    const SendOutcome outcome = sendCommand(*this, frames);
    if (outcome == SendResult::openFailed) {
        progress = 100;
        return CommandResult::resetNoWriteHandle;
    }
    resetRequested = 0;
    progress = 100;
    return outcome == SendResult::writeFailed ? CommandResult::resetWriteFailed : CommandResult::ok;
}

namespace {

// Commands 0x06 and 0x50: a failed write is recorded with its cause, only a failed open changes the result.
CommandResult sendPlainCommand(BootLoader& session, Command command) {
    session.progress = 0;
    session.progress = 10;
    const SendOutcome outcome = sendCommand(session, commandFrame(command, session.target));
    session.progress = 100;
    return outcome == SendResult::openFailed ? CommandResult::noWriteHandle : CommandResult::ok;
}

}  // namespace

CommandResult BootLoader::sendCommand06() {
    return sendPlainCommand(*this, kCmd06);
}

CommandResult BootLoader::sendCommand50() {
    return sendPlainCommand(*this, kCmd50);
}

}  // namespace bootloader
