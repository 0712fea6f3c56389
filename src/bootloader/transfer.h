// The four ways the operations talk to the box: a one-shot command, a request with one answer, a stream
// of writes, and the pipelined memory read. Each opens the device path itself and closes it at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"
#include "bootloader/link.h"
#include "bootloader/session.h"
#include "hid/backend.h"

namespace bootloader {

// Each pattern records its failure in the session with its cause (BootLoader::lastFailure) and returns it.
enum class SendResult : int { done = 0, openFailed = 1, writeFailed = 2 };
using SendOutcome = base::Outcome<SendResult>;

// Writes the frames in order on one write handle; SendResult::writeFailed when any write failed.
// Every frame is written even after one failed; the cause is the first failure's.
[[nodiscard]] SendOutcome sendCommand(BootLoader& session, std::span<const hid::Report> frames);
[[nodiscard]] SendOutcome sendCommand(BootLoader& session, const hid::Report& frame);

enum class ExchangeResult : int {
    done = 0,
    writeOpenFailed = 1,
    readOpenFailed = 2,
    writeFailed = 3,
    readFailed = 4,  // also when no answer came within answerTimeoutMs
};
using ExchangeOutcome = base::Outcome<ExchangeResult>;

[[nodiscard]] ExchangeOutcome exchange(BootLoader& session, const hid::Report& request, hid::Report& answer);

// A write handle for any number of frames, and a read handle for the one answer the stream waits for.
class WriteStream {
public:
    explicit WriteStream(BootLoader& session);
    [[nodiscard]] bool writeOpened() const { return link_.writerOpen(); }
    bool readOpened() const { return link_.readerOpen(); }
    // Success, or why the frame was not written ("writing command 0x03 at 0x1D001000: cannot write ...").
    [[nodiscard]] base::Status write(const hid::Report& frame);
    // Success, or an error or no answer within timeoutMs ("waiting for an answer: no answer from ...").
    [[nodiscard]] base::Status readAnswer(hid::Report& answer, int timeoutMs);

private:
    BoxLink link_;
};

// Which step of the memory read failed; the identity read turns writeOpenFailed into its status 3 and
// every other failure into 2.
enum class ReadMemoryResult : int {
    done = 0,
    writeOpenFailed = 1,
    readOpenFailed = 2,
    layoutUnusable = 3,  // zero sizes, M / N of 0, M > 58, a region past the 32-bit address space
    writeFailed = 4,
    readFailed = 5,
    timedOut = 6,  // two inactivity windows without traffic
};
// With its cause and the address: "reading 0x1D07C000: cannot read from sim:box0: ...".
using ReadMemoryOutcome = base::Outcome<ReadMemoryResult>;

using ReplyConsumer = std::function<void(const hid::Report& answer)>;

inline constexpr int kMaxRequestsInFlight = 10;

// Reads each listed region of the memory map from max(firstAddress, region start) to its end, keeping
// up to 10 requests in flight. Answers land in the region's image by the address they carry and go to
// consumeReply in arrival order. Fails on an open, write or read error, or after two inactivity windows
// without traffic; also when the packet geometry is unusable (zero sizes, M / N of 0, M > 58).
[[nodiscard]] ReadMemoryOutcome readMemory(BootLoader& session, std::span<const std::size_t> regions,
                                           std::uint32_t firstAddress, const ReplyConsumer& consumeReply);

// The byte count of a read request at address for a region ending at end (exclusive).
[[nodiscard]] std::uint8_t requestByteCount(std::uint64_t address, std::uint64_t end,
                                            std::uint8_t packetDataSize, std::uint8_t bytesPerAddress);

// Copies an answer's data (placed as decodeReadAnswer says for the map's packet size) into the region's
// image when they fit it; false when ignored (count 0 or above 58, address before the region or data
// beyond its image).
[[nodiscard]] bool placeAnswer(MemoryMap& map, std::size_t region, const hid::Report& answer);

}  // namespace bootloader
