/*
 * Sends a payload as a hand-built multipart POST over a SocketStream and streams the reply body
 * into a DownloadTarget. rawPostToFile checks its pointers and turns any exception into a result;
 * exchange then connects, writes the request head, body head, payload and body tail, reads the
 * reply head up to its blank line, reads the status block, reads the body in chunks and commits
 * the file only when exactly the announced size arrived. Each wait is capped both by its own
 * time-out and by one deadline for the whole exchange. The Content-Length from rawRequestHead is
 * built from rawBodyHead and rawBodyTail, so all three must stay in step.
 */
#include "server/raw_download.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "base/printable.h"
#include "server/documents.h"
#include "server/download_target.h"
#include "server/socket_stream.h"
#include "server/status_block.h"

namespace server {

namespace {

// Defined before kDelimiter and kBoundaryParameter: namespace-scope objects in one file are
// initialised in order of definition, so both see it already filled.
const std::string kBoundary = kRawBoundary;

// The parts that every delimiter line and the boundary parameter share.
const std::string kDelimiter = "----------" + kBoundary;
// kDelimiter is "--" followed by kBoundaryParameter (ten dashes against eight before the same
// kBoundary), as a multipart delimiter line must be.
const std::string kBoundaryParameter = "--------" + kBoundary;

using Clock = std::chrono::steady_clock;

// The outcome is converted to RawDownloadOutcome through its implicit constructor, so savedAs
// stays empty on every failure.
RawDownloadOutcome failure(RawDownloadResult code, std::string cause) {
    return base::Outcome<RawDownloadResult>(code, std::move(cause));
}

// The milliseconds left until the deadline, at most limitMs.
int boundedWait(int limitMs, Clock::time_point deadline) {
    // Rounding up keeps 0.4 ms left from becoming a 0 ms wait; the clamp keeps a passed deadline
    // at 0 and caps the rest, e.g. limit 20000 with 3.2 s left gives 3200.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, limitMs));
}

// Why a terminated read (reply head or status block) failed, as a sentence.
std::string lineFailure(SocketStream::LineStatus status, const char* what, const std::string& where,
                        std::size_t limit, int waitedMs) {
    // LineStatus::found never reaches here; callers call this only after a failed readUntil.
    switch (status) {
        case SocketStream::LineStatus::tooLong:
            return std::string("the ") + what + " from " + where + " is longer than " +
                   std::to_string(limit) + " characters";
        case SocketStream::LineStatus::timedOut:
            return std::string("no complete ") + what + " from " + where + " within " +
                   std::to_string(waitedMs) + " ms";
        case SocketStream::LineStatus::closed:
            return where + " closed the connection before the end of its " + what;
        default:
            return std::string("the connection to ") + where + " failed while reading its " + what;
    }
}

RawDownloadOutcome exchange(const Endpoint& endpoint, const RawDownloadSettings& settings,
                            const std::string& targetFile, const std::vector<std::uint8_t>& payload,
                            const ProgressSink& sink) {
    // Fixed once; every boundedWait below measures against it, so connect, head, status block and
    // body together cannot outlast wholeTimeoutMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings.wholeTimeoutMs);
    const std::string where = endpoint.host + ":" + std::to_string(endpoint.port);
    SocketStream connection;
    if (!connection.connect(endpoint.host, static_cast<std::uint16_t>(endpoint.port),
                            boundedWait(settings.connectTimeoutMs, deadline)))
        return failure(RawDownloadResult::connectFailed, connection.failure());

    const std::string head =
        rawRequestHead(endpoint.requestPath, static_cast<std::int64_t>(payload.size()), endpoint.hostHeader);
    const std::string bodyHead = rawBodyHead();
    const std::string bodyTail = rawBodyTail();
    // Computed once for all four writes; writeAll applies it to each stall in its own sends.
    const int writeTimeout = boundedWait(settings.headTimeoutMs, deadline);
    // Sent in this order, these four pieces make up exactly the body length announced by
    // rawRequestHead.
    if (!connection.writeAll(head.data(), head.size(), writeTimeout) ||
        !connection.writeAll(bodyHead.data(), bodyHead.size(), writeTimeout) ||
        !connection.writeAll(payload.data(), payload.size(), writeTimeout) ||
        !connection.writeAll(bodyTail.data(), bodyTail.size(), writeTimeout))
        return failure(RawDownloadResult::protocol, "cannot send the request to " + where);

    std::string replyHead;
    const int headWait = boundedWait(settings.headTimeoutMs, deadline);
    if (const auto status = connection.readUntil("\r\n\r\n", settings.lineLimit, headWait, replyHead);
        status != SocketStream::LineStatus::found)
        return failure(RawDownloadResult::protocol,
                       lineFailure(status, "reply head", where, settings.lineLimit, headWait));
    // The text may stand anywhere in the head; only its first line, made printable, is quoted in
    // the cause.
    if (replyHead.find("HTTP/1.1 200 OK") == std::string::npos)
        return failure(RawDownloadResult::protocol,
                       where + " answered '" + base::printable(replyHead.substr(0, replyHead.find("\r\n"))) +
                           "', not 'HTTP/1.1 200 OK'");

    std::string block;
    const int blockWait = boundedWait(settings.bodyTimeoutMs, deadline);
    // Bytes that arrived together with the reply head stay in the SocketStream's buffer, so the
    // status block and the start of the body are read from there.
    if (const auto status =
            connection.readUntil(std::string(kStatusBlockEnd), settings.lineLimit, blockWait, block);
        status != SocketStream::LineStatus::found)
        return failure(RawDownloadResult::protocol,
                       lineFailure(status, "status block", where, settings.lineLimit, blockWait));
    std::int32_t expected = 0;
    // readStatusBlock fills expected; a refusal quotes the whole block as the server's reason.
    if (const RawDownloadResult code = readStatusBlock(block, expected); code != RawDownloadResult::ok)
        return failure(code, code == RawDownloadResult::refused
                                 ? where + " refused the file: " + base::printable(block)
                                 : "bad status block: " + base::printable(block));
    // Checked before the target is opened, so an oversized announcement creates no file at all.
    if (expected > settings.maxFileBytes)
        return failure(RawDownloadResult::sizeMismatch,
                       "the server announced " + std::to_string(expected) + " bytes, more than the " +
                           std::to_string(settings.maxFileBytes) + " bytes a downloaded file may have");
    // A negative announcement is treated as 0 bytes allowed: then any body byte overflows and an
    // empty body fails the check after the loop.
    const std::int64_t allowed = expected > 0 ? expected : 0;

    DownloadTarget file(targetFile, settings.output);
    if (!file.isOpen()) return failure(RawDownloadResult::cannotCreate, file.cause());

    // From here every return calls sink.end() first, so begin and end always pair up.
    sink.begin(allowed);
    std::int64_t received = 0;
    std::vector<std::uint8_t> chunk;
    for (;;) {
        // One byte past the announced size is enough to know that the server sent too much.
        const auto room = static_cast<std::size_t>(allowed - received) + 1;
        const SocketStream::ReadStatus status =
            connection.readSome(chunk, boundedWait(settings.bodyTimeoutMs, deadline), room);
        // The server closing the connection is the normal end of the body; the size check after
        // the loop decides whether it was complete.
        if (status == SocketStream::ReadStatus::closed) break;
        if (status == SocketStream::ReadStatus::failed) {
            sink.end();
            // Tells the whole-exchange deadline apart from a silence of bodyTimeoutMs between
            // reads.
            const bool late = Clock::now() >= deadline;
            return failure(
                RawDownloadResult::readFailed,
                late ? "the file from " + where + " did not arrive within " +
                           std::to_string(settings.wholeTimeoutMs) + " ms (" + std::to_string(received) +
                           " of " + std::to_string(allowed) + " bytes received)"
                     : "the file from " + where + " stopped after " + std::to_string(received) +
                           " bytes (nothing for " + std::to_string(settings.bodyTimeoutMs) + " ms)");
        }
        // Checked before writing, so bytes past the announced size never reach the file.
        if (received + static_cast<std::int64_t>(chunk.size()) > allowed) {
            sink.end();
            return failure(
                RawDownloadResult::sizeMismatch,
                "the server sent more than the " + std::to_string(allowed) + " bytes it announced");
        }
        if (!file.write(chunk.data(), chunk.size())) {
            sink.end();
            return failure(RawDownloadResult::readFailed, file.cause());
        }
        received += static_cast<std::int64_t>(chunk.size());
        sink.work(received);
    }
    sink.end();
    connection.close();

    // An announced size of 0 always fails, even when 0 bytes arrived.
    if (expected == 0 || received != expected)
        return failure(RawDownloadResult::sizeMismatch, "received " + std::to_string(received) +
                                                            " bytes, the server announced " +
                                                            std::to_string(expected));
    // Only here is the target committed; every earlier return leaves it uncommitted.
    if (!file.commit()) return failure(RawDownloadResult::cannotCreate, file.cause());
    RawDownloadOutcome done(RawDownloadResult::ok);
    done.savedAs = file.savedAs();
    return done;
}

}  // namespace

std::string rawBodyHead() {
    return kDelimiter +
           "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n"
           "Content-Type: multipart/form-data; boundary=" +
           kBoundaryParameter + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
}

std::string rawBodyTail() {
    return "\r\n" + kDelimiter + "--\r\n";
}

std::string rawRequestHead(const std::string& path, std::int64_t payloadSize, const std::string& hostHeader) {
    // Both pieces are built just to measure them, e.g. a 100-byte payload gives 211 + 39 + 100 =
    // 350.
    const std::int64_t length =
        static_cast<std::int64_t>(rawBodyHead().size() + rawBodyTail().size()) + payloadSize;
    char number[32];
    // Thirty-two characters hold any int64 with its sign.
    std::snprintf(number, sizeof number, "%" PRId64, length);
    // path is appended after a '/' of its own, so it comes without a leading slash.
    return "POST /" + path +
           " HTTP/1.0\r\nConnection: keep-alive\r\nContent-Type: multipart/form-data; boundary=" +
           kBoundaryParameter + "\r\nContent-Length: " + number + "\r\nHost: " + hostHeader +
           "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: " + kUserAgent +
           "\r\n\r\n";
}

RawDownloadOutcome rawPostToFile(const Endpoint& endpoint, const RawDownloadSettings& settings,
                                 const std::string& targetFile, const std::vector<std::uint8_t>* payload,
                                 const ProgressSink* sink) {
    // Checked before anything is connected or opened; no sink call is made.
    if (payload == nullptr || sink == nullptr)
        return failure(RawDownloadResult::noPayload, "no payload or no progress sink");
    // Exceptions thrown while building strings or talking to the socket become connectFailed with
    // their message, so no exception leaves this function.
    try {
        return exchange(endpoint, settings, targetFile, *payload, *sink);
    } catch (const std::exception& error) {
        return failure(RawDownloadResult::connectFailed, std::string("download failed: ") + error.what());
    } catch (...) {
        return failure(RawDownloadResult::connectFailed, "download failed");
    }
}

}  // namespace server
