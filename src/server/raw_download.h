// The hand-built download: an HTTP/1.0 multipart POST over a plain TCP connection whose answer body,
// after a short status block, is streamed straight into a file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "server/documents.h"
#include "server/download_target.h"
#include "server/progress_sink.h"

namespace server {

// How a download into a file ended; the numbers are the codes that the download's line shows.
enum class RawDownloadResult : int {
    ok = 0,
    noPayload = 1,      // no payload or no progress sink
    readFailed = 3,     // time-out, connection or disk error while reading the body
    refused = 4,        // the status block begins with "0"
    cannotCreate = 5,   // the target file cannot be created
    connectFailed = 6,  // no TCP connection (or any unexpected failure)
    protocol = 7,       // write failed, no "HTTP/1.1 200 OK", bad status block
    sizeMismatch = 8,   // received size differs from the declared one, or 0 was declared
};

struct RawDownloadSettings {
    int connectTimeoutMs = 20000;
    int headTimeoutMs = 20000;  // request written, reply head awaited
    int bodyTimeoutMs = 12000;  // between data of the status block and the body
    std::size_t lineLimit = 2048;
    // Bounds on top of the time-outs between reads: a server that trickles or streams for ever is cut off.
    int wholeTimeoutMs = 10 * 60 * 1000;                  // the whole exchange, connect to last byte
    std::int64_t maxFileBytes = std::int64_t{256} << 20;  // a larger announced file is refused unread
    OutputRules output;                                   // what may happen to what is at the target
};

// The User-Agent of every request, hand-built or not.
inline constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; qOS 1.0)";

// The multipart boundary of the hand-built request and the pieces around the payload.
inline constexpr const char* kRawBoundary = "--------022014161244160";
std::string rawBodyHead();  // 211 bytes
std::string rawBodyTail();  // 39 bytes
std::string rawRequestHead(const std::string& path, std::int64_t payloadSize, const std::string& hostHeader);

// How a download ended: its result and, for a failure, the cause as a sentence ("cannot connect to
// 127.0.0.1:1: connection refused"); on success savedAs is where the file went (another name than the
// target when the target was kept, see OutputRules).
struct [[nodiscard]] RawDownloadOutcome : base::Outcome<RawDownloadResult> {
    using base::Outcome<RawDownloadResult>::Outcome;
    RawDownloadOutcome(base::Outcome<RawDownloadResult> outcome)  // NOLINT(google-explicit-constructor)
        : base::Outcome<RawDownloadResult>(std::move(outcome)) {}

    std::string savedAs;
};

// POSTs payload to the endpoint's host, port and request path, with its Host header. At most the announced
// number of bytes is stored; more, or a trickle past settings.wholeTimeoutMs, is a failure. A file target is
// written through a temporary file beside it that appears under its name only on success (see
// DownloadTarget); on any failure an existing target is left untouched and nothing is left behind.

[[nodiscard]] RawDownloadOutcome rawPostToFile(const Endpoint& endpoint, const RawDownloadSettings& settings,
                                               const std::string& targetFile,
                                               const std::vector<std::uint8_t>* payload,
                                               const ProgressSink* sink);

}  // namespace server
