/*
 * Serves one HTTP request per loopback connection. `start` opens two wake signals and the
 * listener, then starts an accept loop that waits on the listener, the stop signal and the kick
 * signal. For each accepted connection the loop starts a `Worker` thread that reads the request
 * under a deadline, runs the handler, then shuts the socket down and closes it. `workers_` and
 * each worker's socket and reading flag are guarded by `workersMutex_`, and the refusal flags by
 * `listenMutex_`. `stop` raises the stop signal before joining any thread, so every wait returns
 * early.
 */
#include "sim/server/http_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    // For example "  a b \t" gives "a b", and a line of only blanks gives an empty string.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

using platform::SocketHandle;

// What ends a connection's waits besides its own socket: the server's stop, and (while the request is read)
// the worker's eviction to make room.
struct WaitEnds {
    SocketHandle stop;
    SocketHandle evict;  // invalid once the request is read
};

// Waits for events on the socket; false on time-out, error, a stop of the server or an eviction.
bool waitFor(SocketHandle socket, short events, WaitEnds ends, int timeoutMs) {
    // Any readiness on the stop or evict entry counts as an end of the wait.
    platform::SocketWait entries[3] = {{socket, events}, {ends.stop, POLLIN}, {ends.evict, POLLIN}};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // What is left is worked out again on each pass, so a wait that is interrupted and resumed
        // still ends at the original deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready =
            platform::waitForSockets(entries, 3, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && platform::interruptedCall(platform::lastSocketError())) continue;
        // A result of 0 is a time-out. Stop and eviction are checked before the socket, so they
        // win even when data has arrived as well.
        if (ready <= 0 || entries[1].revents != 0 || entries[2].revents != 0) return false;
        return true;
    }
}

// Waits for input until the request deadline, and never longer than one read's time-out.
bool waitForRequestBytes(SocketHandle socket, WaitEnds ends, const HttpServerLimits& limits,
                         Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // With the default limits (5000 ms deadline, 10000 ms per read), each wait is capped by
    // whatever is left of the deadline.
    return waitFor(socket, POLLIN, ends, static_cast<int>(std::min<long long>(left, limits.ioTimeoutMs)));
}

enum class Received { data, again, ended };

// One read from a non-blocking connection: "again" when a wait said ready and nothing was there after all.
Received receiveInto(SocketHandle socket, std::string& into) {
    char chunk[16 * 1024];
    const long got = platform::receiveSome(socket, chunk, sizeof chunk);
    if (got > 0) {
        into.append(chunk, static_cast<std::size_t>(got));
        return Received::data;
    }
    if (got < 0) {
        const int error = platform::lastSocketError();
        if (platform::wouldBlock(error) || platform::interruptedCall(error)) return Received::again;
    }
    // A result of 0 means the peer closed. Any error other than would-block or interrupted also
    // counts as ended.
    return Received::ended;
}

// Reads the request head and its body (Content-Length); false on anything malformed, too large or late.
bool readRequest(SocketHandle socket, WaitEnds ends, const HttpServerLimits& limits, HttpRequest& request) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.requestDeadlineMs);
    std::string data;
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each wait. One read can add up to 16 KiB, so the head may
        // pass `maxHeadBytes` by one chunk before it is refused.
        if (data.size() > limits.maxHeadBytes) return false;
        if (!waitForRequestBytes(socket, ends, limits, deadline)) return false;
        if (receiveInto(socket, data) == Received::ended) return false;
    }
    const std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = requestLine.rfind(' ');
    // The line is split at its first and last blank, so "GET /a b HTTP/1.1" gives the target "/a
    // b". A line with a single blank gives equal positions and is refused.
    if (space1 == std::string::npos || space2 == space1) return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    request.version = requestLine.substr(space2 + 1);
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        // Lines without a colon are skipped. Repeated headers are all kept in order, and `header`
        // returns the first one.
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }

    std::size_t length = 0;
    const std::string lengthText = request.header("Content-Length");
    if (!lengthText.empty()) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(lengthText.c_str(), &end, 10);
        // The `*end` test refuses trailing text such as "12abc". A missing header leaves the
        // length at 0.
        if (*end != '\0' || value > limits.maxBodyBytes) return false;
        length = static_cast<std::size_t>(value);
    }
    // Bytes read beyond the blank line are the start of the body.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length) {
        if (!waitForRequestBytes(socket, ends, limits, deadline)) return false;
        if (receiveInto(socket, request.body) == Received::ended) return false;
    }
    // Only one request is served per connection, so anything sent past Content-Length is cut off
    // here.
    request.body.resize(length);
    return true;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted) return value;
    return {};
}

bool ResponseWriter::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // Each wait gets the full `timeoutMs_`, so a slow peer can stretch a long answer over
        // several time-outs. Only the stop signal ends it.
        if (!waitFor(socket_, POLLOUT, {stopSignal_, {}}, timeoutMs_)) return false;
        const long sent = platform::sendSome(socket_, bytes, size);
        if (sent < 0 && (platform::wouldBlock(platform::lastSocketError()) ||
                         platform::interruptedCall(platform::lastSocketError())))
            continue;
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void ResponseWriter::holdOpen(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string sink;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Incoming bytes are read and thrown away so the socket does not stay readable and spin
        // the wait.
        if (left <= 0 || !waitFor(socket_, POLLIN, {stopSignal_, {}}, static_cast<int>(left))) return;
        if (receiveInto(socket_, sink) == Received::ended) return;  // the peer closed
        sink.clear();
    }
}

void ResponseWriter::pause(int delayMs) {
    // The stop signal stays readable once raised, so the wait returns at once after a stop.
    platform::SocketWait entry{stopSignal_, POLLIN};
    (void)platform::waitForSockets(&entry, 1, delayMs);
}

namespace {

constexpr int kBacklog = 64;

}  // namespace

HttpServer::HttpServer(RequestHandler handler, HttpServerLimits limits, ServerLog log)
    : handler_(std::move(handler)), limits_(limits), log_(std::move(log)) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(std::uint16_t port) {
    // A second start is refused while the accept thread runs.
    if (acceptThread_.joinable()) return false;
    if (!stopSignal_.open() || !kickSignal_.open()) {
        // `stop` closes whatever this call managed to open.
        stop();
        return false;
    }
    listener_ = platform::listenOnLoopback(port, kBacklog);
    // With port 0, `localPort` reports the port the system picked.
    port_ = listener_.valid() ? platform::localPort(listener_) : 0;
    if (port_ == 0) {
        stop();
        return false;
    }
    {
        std::lock_guard lock(listenMutex_);
        // Any refusal requested before `start` is then applied to the fresh listener here.
        refusing_ = false;  // the fresh listener listens
        applyRefusal();
        loopRunning_ = true;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpServer::stop() {
    // Raising first makes the accept loop and every worker's waits return, so the joins below do
    // not sit out time-outs.
    stopSignal_.raise();
    if (acceptThread_.joinable()) acceptThread_.join();
    // The accept thread is already joined at this point, so no worker can be added after the
    // splice.
    std::list<Worker> ending;  // joined without the lock, which each worker takes as it ends
    {
        std::lock_guard lock(workersMutex_);
        ending.splice(ending.end(), workers_);
    }
    for (Worker& worker : ending) worker.thread.join();
    platform::closeSocket(listener_);
    listener_ = {};
    // The signals are closed only after every thread that waits on them has been joined.
    stopSignal_.close();
    kickSignal_.close();
}

void HttpServer::setRefuseConnections(bool refuse) {
    std::unique_lock lock(listenMutex_);
    refuse_ = refuse;
    if (!loopRunning_) return;  // start() applies it
    // The accept loop owns the listener and changes it; the caller may rely on the change once this returns.
    kickSignal_.raise();
    // The wait also ends when the loop stops, so a caller cannot hang on a loop that has exited.
    refusalApplied_.wait(lock, [this] { return refusing_ == refuse_ || !loopRunning_; });
}

void HttpServer::applyRefusal() {
    if (refuse_ == refusing_) return;
    if (refuse_) {
        listener_ = platform::stopListening(listener_);
    } else {
        listener_ = platform::listenAgain(listener_, port_, kBacklog);
        if (!listener_.valid() && log_)
            log_("cannot listen on port " + std::to_string(port_) +
                 " again: " + platform::socketErrorText(platform::lastSocketError()));
    }
    // `refusing_` follows `refuse_` in both branches, which ends the wait in
    // `setRefuseConnections`.
    refusing_ = refuse_;
    refusalApplied_.notify_all();
}

void HttpServer::reapFinished() {
    std::lock_guard lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        // `done` is set as a worker's last step, so its join returns almost at once.
        if (it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpServer::acceptLoop() {
    for (;;) {
        platform::SocketHandle listening;
        {
            std::lock_guard lock(listenMutex_);
            applyRefusal();
            // While refusing, `listening` stays a default handle, and only the two signals are
            // watched.
            if (!refusing_) listening = listener_;
        }
        platform::SocketWait entries[3] = {
            {listening, POLLIN}, {stopSignal_.socket(), POLLIN}, {kickSignal_.socket(), POLLIN}};
        // The one-second time-out lets finished workers be reaped even when no connection arrives.
        const int ready = platform::waitForSockets(entries, 3, 1000);
        if ((ready < 0 && !platform::interruptedCall(platform::lastSocketError())) || entries[1].revents != 0)
            break;
        // The kick is drained so it does not stay readable and wake every pass.
        if (entries[2].revents != 0) kickSignal_.drain();
        reapFinished();
        if (ready <= 0 || (entries[0].revents & POLLIN) == 0) continue;
        const platform::SocketHandle connection = platform::acceptConnection(listening);
        if (!connection.valid()) continue;
        std::lock_guard lock(workersMutex_);
        if (workers_.size() >= limits_.maxConnections && !makeRoom()) {
            if (log_) log_("every connection is answering a request: a new one is refused");
            platform::resetAndClose(connection);  // the peer sees a refused exchange
            continue;
        }
        platform::WakeSignal evict;
        if (!evict.open()) {
            if (log_)
                log_("a new connection is refused: " +
                     platform::socketErrorText(platform::lastSocketError()));
            platform::resetAndClose(connection);
            continue;
        }
        // `std::list` keeps the `Worker` reference captured by the thread valid while other
        // workers are added or erased.
        Worker& worker = workers_.emplace_back();
        worker.evict = std::move(evict);
        worker.socket = connection;
        worker.order = accepted_++;
        worker.thread = std::thread([this, connection, &worker] {
            serve(worker, connection);
            worker.done = true;
        });
    }
    std::lock_guard lock(listenMutex_);
    loopRunning_ = false;
    refusalApplied_.notify_all();
}

// Called with workersMutex_ held. The connection is shut down, not closed: its worker still owns the
// socket, and sees its end.
bool HttpServer::makeRoom() {
    Worker* oldest = nullptr;
    for (Worker& worker : workers_)
        if (worker.reading && worker.socket.valid() && (oldest == nullptr || worker.order < oldest->order))
            oldest = &worker;
    if (oldest == nullptr) return false;
    // The shutdown ends the connection for the peer at once; the raise ends the worker's wait, which a
    // shutdown from another thread does not on Windows.
    (void)platform::shutdownSocket(oldest->socket, platform::ShutdownSide::both);
    oldest->evict.raise();
    // Clearing `reading` keeps the same worker from being chosen twice.
    oldest->reading = false;
    if (log_)
        log_("all " + std::to_string(limits_.maxConnections) +
             " connections are taken: the one waiting longest for its request is closed");
    return true;
}

void HttpServer::serve(Worker& worker, platform::SocketHandle socket) {
    HttpRequest request;
    ResponseWriter response(socket, stopSignal_.socket(), limits_.ioTimeoutMs);
    // The evict signal only ends the request read; the response waits only on the stop signal.
    const bool read = readRequest(socket, {stopSignal_.socket(), worker.evict.socket()}, limits_, request);
    {
        std::lock_guard lock(workersMutex_);
        // Set under the lock before the handler runs, so `makeRoom` never ends a connection that
        // is being answered.
        worker.reading = false;
    }
    if (read) {
        handler_(request, response);
    } else {
        // The connection is closed right after: a failed write leaves nothing to undo.
        (void)response.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    (void)platform::shutdownSocket(socket, platform::ShutdownSide::sending);
    std::lock_guard lock(workersMutex_);
    // The socket is cleared and closed under the lock, so `makeRoom` never shuts down a handle
    // that has already been closed.
    worker.socket = {};
    platform::closeSocket(socket);
}

}  // namespace sim
