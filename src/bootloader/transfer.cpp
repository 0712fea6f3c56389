/*
 * Moves frames between a session and its box over a BoxLink. sendCommand writes a batch of frames,
 * exchange writes one request and waits for one answer, and WriteStream keeps both ends open for a
 * series of writes and reads. readMemory pipelines read requests over the listed regions and
 * copies the answers into the memory map's images. Each failure is wrapped with what was under way
 * ("sending", "asking", "writing", "reading" an address), passed to link.record, and what that
 * returns is reported. requestByteCount and placeAnswer do readMemory's arithmetic: how many bytes
 * to ask for near a region's end, and where an answer lands in the image.
 */
#include "bootloader/transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/hex.h"
#include "bootloader/frames.h"
#include "bootloader/read_answer.h"

namespace bootloader {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

SendOutcome sendCommand(BootLoader& session, std::span<const hid::Report> frames) {
    BoxLink link(session, BoxLink::Ends::writer);
    // A failed open returns before any frame is written, carrying the open's cause.
    if (!link.writerOpen()) return {SendResult::openFailed, link.opened()};
    base::Status firstFailure;
    // Every frame is written even after one fails; only the first failure's cause is kept and
    // recorded.
    for (const hid::Report& frame : frames) {
        const base::Status written = link.write(frame);
        if (!written.ok() && firstFailure.ok())
            firstFailure = written.within("sending " + describeFrame(frame));
    }
    if (firstFailure.ok()) return SendResult::done;
    return {SendResult::writeFailed, link.record(firstFailure)};
}

SendOutcome sendCommand(BootLoader& session, const hid::Report& frame) {
    return sendCommand(session, std::span<const hid::Report>(&frame, 1));
}

ExchangeOutcome exchange(BootLoader& session, const hid::Report& request, hid::Report& answer) {
    BoxLink link(session, BoxLink::Ends::writerThenReader);
    // The writer is checked first, so when both ends fail the result names the write side.
    if (!link.writerOpen()) return {ExchangeResult::writeOpenFailed, link.opened()};
    if (!link.readerOpen()) return {ExchangeResult::readOpenFailed, link.opened()};
    const std::string context = "asking " + describeFrame(request);
    if (const base::Status written = link.write(request); !written.ok())
        return {ExchangeResult::writeFailed, link.record(written.within(context))};
    // The answer gets the session's ordinary answer time-out. programDevice instead waits for the
    // erase answer with its own, longer setting through WriteStream::readAnswer.
    const base::Outcome<hid::ReadStatus> read = link.read(answer, session.transferSettings().answerTimeoutMs);
    if (!read.ok()) return {ExchangeResult::readFailed, link.record(read.status().within(context))};
    return ExchangeResult::done;
}

// Both ends are opened at construction and nothing is checked here. A failed open shows up as the
// first failed write or read.
WriteStream::WriteStream(BootLoader& session) : link_(session, BoxLink::Ends::both) {}

base::Status WriteStream::write(const hid::Report& frame) {
    base::Status written = link_.write(frame);
    if (written.ok()) return written;
    return link_.record(written.within("writing " + describeFrame(frame)));
}

base::Status WriteStream::readAnswer(hid::Report& answer, int timeoutMs) {
    const base::Outcome<hid::ReadStatus> read = link_.read(answer, timeoutMs);
    if (read.ok()) return {};
    return link_.record(read.status().within("waiting for an answer"));
}

std::uint8_t requestByteCount(std::uint64_t address, std::uint64_t end, std::uint8_t packetDataSize,
                              std::uint8_t bytesPerAddress) {
    // A request asks for a full packet unless its step would pass end; then the count is cut to
    // the units left. For example, with 58 bytes and 2 bytes per unit the step is 29. At address
    // 100 with end 140, 129 <= 140 gives 58. At address 130, 58 - 2*(130+29-140) = 20 bytes, which
    // is the 10 units left. The caller keeps address below end and bytesPerAddress nonzero.
    const std::uint64_t step = packetDataSize / bytesPerAddress;
    if (address + step <= end) return packetDataSize;
    std::uint64_t count = packetDataSize - bytesPerAddress * (address + step - end);
    while (count % bytesPerAddress != 0) ++count;
    return static_cast<std::uint8_t>(count);
}

bool placeAnswer(MemoryMap& map, std::size_t region, const hid::Report& answer) {
    // Nothing is copied for a region index out of range, an undecodable answer, an address below
    // the region, or data running past the image. The caller ignores the false.
    if (region >= map.regionCount) return false;
    const std::optional<ReadAnswer> decoded = decodeReadAnswer(answer, map.packetDataSize);
    if (!decoded) return false;
    const Region& where = map.regions[region];
    if (decoded->address < where.start) return false;
    std::vector<std::uint8_t>& image = map.images[region];
    // The byte offset is the unit distance times the unit width. With the region at 0x1000, an
    // answer for 0x1010 at 2 bytes per unit lands at byte 32.
    const std::uint64_t offset =
        static_cast<std::uint64_t>(decoded->address - where.start) * map.bytesPerAddress;
    if (offset + decoded->data.size() > image.size()) return false;
    std::copy(decoded->data.begin(), decoded->data.end(),
              image.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

namespace {

// Where the read of the listed regions starts, for the cause of a failure before the first request.
std::uint64_t firstReadAddress(const MemoryMap& map, std::span<const std::size_t> regions,
                               std::uint32_t firstAddress) {
    // The first listed region in range decides; out-of-range indexes are skipped, as readMemory
    // skips them.
    for (const std::size_t index : regions)
        if (index < map.regionCount) return std::max<std::uint64_t>(firstAddress, map.regions[index].start);
    return firstAddress;
}

ReadMemoryOutcome failedAt(BoxLink& link, ReadMemoryResult result, std::uint64_t address,
                           const base::Status& cause) {
    return {result, link.record(cause.within("reading " + base::hexAddress(address)))};
}

}  // namespace

ReadMemoryOutcome readMemory(BootLoader& session, std::span<const std::size_t> regions,
                             std::uint32_t firstAddress, const ReplyConsumer& consumeReply) {
    MemoryMap& map = session.memoryMap();
    BoxLink link(session, BoxLink::Ends::writerThenReader);
    if (!link.writerOpen() || !link.readerOpen()) {
        // The cause is attributed to where the read would have started, since no request has gone
        // out yet.
        const base::Status why =
            link.opened().within("reading " + base::hexAddress(firstReadAddress(map, regions, firstAddress)));
        return {link.writerOpen() ? ReadMemoryResult::readOpenFailed : ReadMemoryResult::writeOpenFailed,
                why};
    }

    const std::uint8_t packetSize = map.packetDataSize;
    const std::uint8_t perUnit = map.bytesPerAddress;
    // A geometry that cannot advance or does not fit a frame would never end or overrun the frame.
    if (packetSize == 0 || perUnit == 0 || packetSize / perUnit == 0 || packetSize > kMaxFrameData)
        return failedAt(link, ReadMemoryResult::layoutUnusable, firstReadAddress(map, regions, firstAddress),
                        base::Status::failure(
                            "the box's layout cannot be read: " + std::to_string(packetSize) +
                            " bytes per packet, " + std::to_string(perUnit) + " bytes per address unit"));
    const std::uint64_t step = packetSize / perUnit;
    // The window is at least 1 ms, so a setting of zero still leaves a measurable window.
    const int windowMs = std::max(session.transferSettings().inactivityWindowMs, 1);
    const auto window = std::chrono::milliseconds(windowMs);

    // The phase's progress counts the units of all the regions together, from where the read starts.
    std::uint64_t unitsToRead = 0;
    // Units are counted from the later of firstAddress and each region's start. A region lying
    // wholly below firstAddress adds nothing, and the floor of 1 keeps the percent division
    // defined.
    for (const std::size_t index : regions) {
        if (index >= map.regionCount) continue;
        const std::uint64_t end = std::uint64_t{map.regions[index].start} + map.regions[index].size;
        const std::uint64_t from = std::max<std::uint64_t>(firstAddress, map.regions[index].start);
        if (end > from) unitsToRead += end - from;
    }
    unitsToRead = std::max<std::uint64_t>(unitsToRead, 1);
    std::uint64_t unitsBefore = 0;  // of the regions read before this one

    // The time-out needs two window expiries in a row with no request written and no answer read
    // in between. The first expiry sets strike and restarts the window; any write or answer clears
    // strike.
    auto reference = Clock::now();
    bool strike = false;
    int inFlight = 0;
    hid::Report answer{};
    for (const std::size_t index : regions) {
        if (index >= map.regionCount) continue;
        const Region& region = map.regions[index];
        const std::uint64_t end = static_cast<std::uint64_t>(region.start) + region.size;
        // A region that starts before firstAddress is read only from firstAddress on.
        std::uint64_t next = std::max<std::uint64_t>(firstAddress, region.start);
        const std::uint64_t regionFirst = next;
        // Addresses are sent as 32 bits, so a region ending past 0x100000000 is refused before any
        // request for it.
        if (end > 0x100000000ull)  // frame addresses would wrap
            return failedAt(
                link, ReadMemoryResult::layoutUnusable, regionFirst,
                base::Status::failure("the region of " + std::to_string(region.size) + " units at " +
                                      base::hexAddress(region.start) + " passes the 32-bit address space"));
        // An empty region divides by 1 instead of 0.
        const std::uint64_t span = region.size == 0 ? 1 : region.size;
        // Answers still outstanding keep the loop in this region, so every answer is placed
        // against the region it was asked for before the next region starts.
        while (inFlight > 0 || next < end) {
            const std::uint64_t done = next > region.start ? next - region.start : 0;
            session.progress = static_cast<std::uint8_t>(std::min<std::uint64_t>(done * 100 / span, 100));
            // Overall progress counts units requested, not answered. For example, with 200 units
            // in all, 100 from earlier regions and 50 requested here, it reports 75.
            session.advancePhase(static_cast<int>(std::min<std::uint64_t>(
                (unitsBefore + std::min(next, end) - regionFirst) * 100 / unitsToRead, 100)));

            const auto now = Clock::now();
            if (now - reference > window) {
                if (strike)
                    return failedAt(link, ReadMemoryResult::timedOut, regionFirst,
                                    base::Status::failure("the box stopped answering: nothing moved for two "
                                                          "windows of " +
                                                          std::to_string(windowMs) + " ms, " +
                                                          std::to_string(inFlight) + " requests unanswered"));
                strike = true;
                reference = now;
            }
            // Two write slots: up to two requests go out per turn while fewer than 10 are in flight.
            for (int slot = 0; slot < 2 && inFlight < kMaxRequestsInFlight && next < end; ++slot) {
                hid::Report request = commandFrame(kCmdReadMemory, session.target);
                putAddress(request, static_cast<std::uint32_t>(next));
                // Byte 6 carries the byte count; for a region's last packet it is cut to the units
                // left.
                request[6] = requestByteCount(next, end, packetSize, perUnit);
                if (const base::Status written = link.write(request); !written.ok())
                    return failedAt(link, ReadMemoryResult::writeFailed, next, written);
                ++inFlight;
                next += step;
                strike = false;
            }
            // With nothing in flight, the loop above sent nothing because next has reached end, so
            // the while condition ends the region.
            if (inFlight == 0) continue;

            // One read slot: only look while more requests can go out, else wait until the window ends.
            int waitMs = 0;
            // While more requests can go out, the poll does not wait, so sending continues.
            // Otherwise it waits until the window ends, rounded up and at least 1 ms even when the
            // window has already passed.
            if (inFlight >= kMaxRequestsInFlight || next >= end) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(reference + window - Clock::now());
                waitMs = static_cast<int>(std::max<std::int64_t>(left.count(), 1));
            }
            const hid::ReadStatus status = link.poll(answer, waitMs);
            if (status == hid::ReadStatus::error)
                return failedAt(link, ReadMemoryResult::readFailed, regionFirst,
                                link.readFailure(status, waitMs));
            // A time-out goes back to the window check, which counts a strike or fails.
            if (status == hid::ReadStatus::timeout) continue;
            strike = false;
            --inFlight;
            // A count beyond the frame is a lying answer: neither its data nor the answer are used.
            if (answer[6] > kMaxFrameData) continue;
            (void)placeAnswer(map, index,
                              answer);  // one outside the region is dropped; the consumer still sees it
            if (consumeReply) consumeReply(answer);
        }
        // The units of this region, from where its read started, go into the running total that
        // the overall percent is taken from.
        if (end > regionFirst) unitsBefore += end - regionFirst;
    }
    // Reports the phase as finished even when the regions held no units.
    session.advancePhase(100);
    return ReadMemoryResult::done;
}

}  // namespace bootloader
