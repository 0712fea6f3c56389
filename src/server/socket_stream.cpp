/*
 * Wraps one socket with a read buffer (buffer_ with start_ marking the first unread byte), so
 * bytes read past a terminator wait for the next call. connect resolves the host, copies each
 * address and lets connectWithinBudget try them with connectAddress under one deadline. writeAll
 * sends in a loop, waiting for POLLOUT when the socket would block. fill waits for POLLIN and
 * appends up to one chunk; readUntil searches the buffer for a terminator, filling as needed, and
 * readSome hands out buffered bytes before reading new ones. timedOut_ records whether the last
 * failed fill ran out of time.
 */
#include "server/socket_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace server {

namespace {

// Each fill grows the buffer by this much for the receive, then trims it to what arrived.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

using Clock = std::chrono::steady_clock;

// The time left, rounded up to whole milliseconds: a truncated value would end every wait up to 1 ms early.
int remainingMs(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Waits for events until the deadline has passed; poll's 0 before then only means "look again".
bool waitUntil(platform::SocketHandle socket, short events, Clock::time_point deadline) {
    for (;;) {
        // Recomputed each round, so interrupted or early waits never extend the deadline; a
        // deadline already passed polls once with 0.
        const int ready = platform::waitForSocket(socket, events, remainingMs(deadline));
        if (ready > 0) return true;
        if (ready < 0 && !platform::interruptedCall(platform::lastSocketError())) return false;
        // A 0 from the wait before the deadline loops again with the shorter remaining time.
        if (ready == 0 && Clock::now() >= deadline) return false;
    }
}

bool waitFor(platform::SocketHandle socket, short events, int timeoutMs) {
    // A timeoutMs of 0 gives one immediate poll.
    return waitUntil(socket, events, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

}  // namespace

SocketStream::~SocketStream() {
    close();
}

void SocketStream::close() {
    // Resetting to an empty handle keeps a second close, such as the destructor's after an
    // explicit one, from passing the old handle again.
    platform::closeSocket(socket_);
    socket_ = {};
}

platform::SocketHandle connectAddress(const ResolvedAddress& address, Clock::time_point deadline) {
    const platform::SocketHandle socket =
        platform::openSocket(address.family, address.socketType, address.protocol);
    if (!socket.valid()) return {};
    // Doubles as the running result: false when non-blocking mode cannot be set, which skips the
    // connect.
    bool connected = platform::setNonBlocking(socket);
    int error = 0;
    int waitError = 0;
    // A return of 0 means connected at once; otherwise only an in-progress connect is waited for,
    // and it counts only when the socket's pending error is 0.
    if (connected && platform::connectSocket(socket, reinterpret_cast<const sockaddr*>(&address.address),
                                             address.length) != 0) {
        connected = platform::connectStillRunning(platform::lastSocketError()) &&
                    waitUntil(socket, POLLOUT, deadline) && platform::pendingError(socket, error) &&
                    error == 0;
        // Saved straight after the wait, before closeSocket can change the last error.
        waitError = platform::lastSocketError();
    }
    if (connected) return socket;
    // The last socket error tells the caller why: the socket's own error, or a time-out when the wait ran
    // out.
    const int cause =
        error != 0 ? error
                   : (waitError == 0 || platform::connectStillRunning(waitError) ? platform::timedOutError()
                                                                                 : waitError);
    // The cause is set after closing so that closing cannot replace it.
    platform::closeSocket(socket);
    platform::setLastSocketError(cause);
    return {};
}

platform::SocketHandle connectWithinBudget(const std::vector<ResolvedAddress>& addresses,
                                           Clock::time_point deadline, const ConnectAttempt& attempt) {
    for (const ResolvedAddress& address : addresses) {
        // With no time left the loop ends without trying; the timed-out error preset by connect
        // then explains the failure.
        if (Clock::now() >= deadline) break;
        const platform::SocketHandle socket = attempt(address, deadline);
        if (socket.valid()) return socket;
    }
    return {};
}

bool SocketStream::connect(const std::string& host, std::uint16_t port, int timeoutMs) {
    close();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Socket initialisation comes before getaddrinfo, which runs outside the deadline.
    platform::initialiseSockets();
    const std::string where = host + ":" + std::to_string(port);
    if (const int code = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        code != 0) {
        failure_ = "cannot resolve " + host + ": " + platform::resolverErrorText(code);
        return false;
    }
    std::vector<ResolvedAddress> addresses;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Skipping oversized entries keeps the memcpy inside sockaddr_storage.
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        ResolvedAddress& address = addresses.emplace_back();
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<platform::SocketLength>(entry->ai_addrlen);
        address.family = entry->ai_family;
        address.socketType = entry->ai_socktype;
        address.protocol = entry->ai_protocol;
    }
    ::freeaddrinfo(found);
    platform::setLastSocketError(platform::timedOutError());  // when the budget is spent before any attempt
    // The deadline counts from before name look-up, so a slow resolver shortens the time left for
    // connecting.
    socket_ = connectWithinBudget(addresses, deadline, connectAddress);
    if (!socket_.valid())
        failure_ =
            "cannot connect to " + where + ": " + platform::socketErrorText(platform::lastSocketError());
    return socket_.valid();
}

bool SocketStream::writeAll(const void* data, std::size_t size, int timeoutMs) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const long sent = platform::sendSome(socket_, bytes, size);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        // A send of 0 bytes is treated as failure, like any error other than interruption or a
        // successful wait for POLLOUT.
        const int error = sent < 0 ? platform::lastSocketError() : 0;
        if (sent < 0 && platform::interruptedCall(error)) continue;
        // Each stall gets the full timeoutMs afresh.
        if (sent < 0 && platform::wouldBlock(error) && waitFor(socket_, POLLOUT, timeoutMs)) continue;
        return false;
    }
    return true;
}

SocketStream::ReadStatus SocketStream::fill(std::chrono::steady_clock::time_point deadline) {
    // Once everything is consumed the buffer starts over, so it does not grow across reads.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    timedOut_ = false;
    if (!waitUntil(socket_, POLLIN, deadline)) {
        // Set only when the deadline has passed, so readUntil can tell a time-out from a socket
        // error.
        timedOut_ = Clock::now() >= deadline;
        return ReadStatus::failed;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    long got = 0;
    do {
        got = platform::receiveSome(socket_, buffer_.data() + old, kChunk);
    } while (got < 0 && platform::interruptedCall(platform::lastSocketError()));
    // Trims the chunk back to the bytes received; 0 or an error adds nothing.
    buffer_.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got > 0) return ReadStatus::data;
    return got == 0 ? ReadStatus::closed : ReadStatus::failed;
}

SocketStream::LineStatus SocketStream::readUntil(const std::string& terminator, std::size_t limit,
                                                 int timeoutMs, std::string& out) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t searched = start_;
    for (;;) {
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(searched);
        const auto hit = std::search(begin, buffer_.end(), terminator.begin(), terminator.end());
        if (hit != buffer_.end()) {
            const auto offset = static_cast<std::size_t>(hit - buffer_.begin());
            // Found but too far away: e.g. limit 2048 with the terminator 3000 bytes past start_
            // is tooLong, and nothing is consumed.
            if (offset - start_ > limit) return LineStatus::tooLong;
            out.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), hit);
            // Bytes after the terminator stay buffered for the next readUntil or readSome.
            start_ = offset + terminator.size();
            return LineStatus::found;
        }
        // The extra terminator.size() lets a line of exactly limit characters wait for the rest of
        // a terminator that arrived only in part.
        if (buffer_.size() - start_ > limit + terminator.size()) return LineStatus::tooLong;
        // A terminator may straddle two reads: search again from just before the old end.
        searched = std::max(start_,
                            buffer_.size() >= terminator.size() ? buffer_.size() - terminator.size() + 1 : 0);
        // searched restarts terminator.size() - 1 bytes before the old end, e.g. from 97 in a
        // 100-byte buffer with a 4-byte terminator; dropping consumed bytes then shifts it by
        // start_.
        if (start_ > 0) {  // keep the buffer small: drop what was consumed
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
            searched -= start_;
            start_ = 0;
        }
        // The same deadline serves every fill, so timeoutMs bounds the whole readUntil, not each
        // read.
        switch (fill(deadline)) {
            case ReadStatus::data:
                break;
            case ReadStatus::closed:
                return LineStatus::closed;
            case ReadStatus::failed:
                return timedOut_ ? LineStatus::timedOut : LineStatus::failed;
        }
    }
}

SocketStream::ReadStatus SocketStream::readSome(std::vector<std::uint8_t>& out, int timeoutMs,
                                                std::size_t maxBytes) {
    out.clear();
    // Buffered bytes are handed out without any wait; the socket is read only when none are left.
    if (start_ == buffer_.size()) {
        const ReadStatus status = fill(Clock::now() + std::chrono::milliseconds(timeoutMs));
        if (status != ReadStatus::data) return status;
    }
    // At most maxBytes; the rest stays buffered, e.g. 5000 buffered with maxBytes 1001 hands out
    // 1001.
    const std::size_t count = std::min(maxBytes, buffer_.size() - start_);
    const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    out.assign(from, from + static_cast<std::ptrdiff_t>(count));
    start_ += count;
    // Fully drained, the buffer is emptied so the next fill starts from the beginning.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return ReadStatus::data;
}

}  // namespace server
