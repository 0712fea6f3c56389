/*
 * Moves reports between one simulated box and its uhid device on two threads: hostToBox takes the
 * host's output reports from the channel and writes them to the box, and boxToHost reads the box's
 * answers and sends them on as input reports. Both threads share the bus handles, the plug-in
 * generation and the on-bus flag under mutex_, and plugged_ wakes the answer thread when the box
 * comes back. When a write leaves the box off the bus, hostToBox unplugs, waits for the box and
 * plugs in again with a new generation, so answers from before the reset are dropped.
 */
#include "sim/virtual_box/box_bridge.h"

#include <chrono>
#include <cstdio>

namespace virtual_box {

namespace {

using std::chrono::milliseconds;

// Bounds each wait for a host event, so hostToBox sees stopping_ within about 100 ms.
constexpr milliseconds kEventWait{100};
// Read time-out for the box's answers, so the answer thread looks at stopping_ and the generation
// again.
constexpr milliseconds kAnswerWait{100};
// Polling interval while a reset box is off the bus.
constexpr milliseconds kOffBusLook{5};

}  // namespace

BoxBridge::BoxBridge(sim::SimBackend& bus, std::size_t box, std::string name,
                     std::unique_ptr<UhidChannel> channel, std::unique_ptr<UhidChannel> placeholder)
    : bus_(bus),
      box_(box),
      name_(std::move(name)),
      channel_(std::move(channel)),
      placeholder_(std::move(placeholder)) {}

BoxBridge::~BoxBridge() {
    // Joins both threads before the members they use go away; a joinable std::thread being
    // destroyed would end the program.
    stop();
}

base::Status BoxBridge::start() {
    // Plugging in before the threads start gives generation_ 1, so boxToHost takes the read handle
    // on its first pass. If this fails, no thread exists and a later stop only finds nothing to
    // unplug.
    if (base::Status plugged = plugIn(); !plugged.ok()) return plugged;
    channel_->startReading();
    if (placeholder_) placeholder_->startReading();
    hostToBoxThread_ = std::thread([this] { hostToBox(); });
    boxToHostThread_ = std::thread([this] { boxToHost(); });
    return {};
}

void BoxBridge::stop() {
    // Only the first call goes on; the destructor's call after an explicit stop returns here.
    if (stopping_.exchange(true)) return;
    plugged_.notify_all();
    if (hostToBoxThread_.joinable()) hostToBoxThread_.join();
    if (boxToHostThread_.joinable()) boxToHostThread_.join();
    // Unplugs after the joins, so no thread uses the handles while they are closed.
    unplug();
}

std::string BoxBridge::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void BoxBridge::fail(const std::string& cause) {
    std::lock_guard lock(mutex_);
    failLocked(cause);
}

void BoxBridge::failLocked(const std::string& cause) {
    if (!failure_.empty()) return;  // the first fault says it; a repeated one would flood the terminal
    failure_ = cause;
    std::fprintf(stderr, "arvex-virtual-box: %s: %s\n", name_.c_str(), cause.c_str());
}

base::Status BoxBridge::plugIn() {
    const std::string path = sim::SimBackend::pathOf(box_);
    hid::Handle write = hid::kNoHandle, read = hid::kNoHandle;
    if (const int error = bus_.open(path, hid::Access::write, write); error != 0)
        return base::Status::failure("the simulated box does not open for writing (" + std::to_string(error) +
                                     ")");
    if (const int error = bus_.open(path, hid::Access::read, read); error != 0) {
        // The write handle is closed again, so a failed plug-in leaves no handle open.
        bus_.close(write);
        return base::Status::failure("the simulated box does not open for reading (" + std::to_string(error) +
                                     ")");
    }
    // The handles first: the host may write as soon as the device exists.
    {
        std::lock_guard lock(mutex_);
        writeHandle_ = write;
        readHandle_ = read;
        // A new generation tells boxToHost to take the new read handle and to drop answers read
        // before.
        ++generation_;
        onBus_ = true;
    }
    plugged_.notify_all();
    if (base::Status created = channel_->send(*createEvent(name_, path)); !created.ok()) {
        // onBus_ is already true here, so unplug sends the destroy event and closes both handles.
        unplug();
        return created.within("cannot put the box on the HID bus");
    }
    return {};
}

void BoxBridge::unplug() {
    hid::Handle write = hid::kNoHandle, read = hid::kNoHandle;
    {
        std::lock_guard lock(mutex_);
        // A second unplug returns here, as when stop follows a reset that failed to plug in again.
        if (!onBus_) return;
        onBus_ = false;
        std::swap(write, writeHandle_);
        std::swap(read, readHandle_);
    }
    (void)channel_->send(*destroyEvent());  // the descriptor closing destroys it as well
    // Host events still queued belong to the destroyed device and must not reach the box after it
    // returns.
    channel_->discardQueued();
    bus_.close(write);
    bus_.close(read);
}

void BoxBridge::hostToBox() {
    while (!stopping_) {
        const std::optional<HostEvent> event = channel_->next(kEventWait);
        // The count only grows, so this repeats, but failLocked keeps only the first cause.
        if (const std::size_t lost = channel_->overflows(); lost != 0)
            fail(std::to_string(lost) +
                 " reports from the host were lost: it wrote more than the queue holds "
                 "ahead of the box");
        if (!event) {
            // No event and a cause means the reader thread ended; during stop that end is expected
            // and not recorded.
            if (const std::string cause = channel_->closedCause(); !cause.empty()) {
                if (!stopping_) fail(cause);
                return;
            }
            continue;
        }
        switch (event->kind) {
            // Feature-report requests get an error reply at once so the host's call returns; the
            // box never sees them.
            case HostEvent::Kind::getReport:
                (void)channel_->send(*getReportReply(event->id));
                continue;
            case HostEvent::Kind::setReport:
                (void)channel_->send(*setReportReply(event->id));
                continue;
            case HostEvent::Kind::other:
                continue;
            case HostEvent::Kind::outputReport:
                break;
        }
        // A box on USB takes 64 data bytes after the report id 0; a shorter report would reach it as a short
        // packet. The simulated box gets the missing bytes as 0 and the run is marked failed.
        if (event->size != hid::kReportSize)
            fail("the host wrote a report of " + std::to_string(event->size) + " bytes; the box takes " +
                 std::to_string(hid::kReportSize) + " (the report id 0 and 64 data bytes)");
        // Copied under the lock because boxToHost and plugIn share the handle fields.
        hid::Handle write;
        {
            std::lock_guard lock(mutex_);
            write = writeHandle_;
        }
        (void)bus_.write(write, event->report);
        // The box still present after the write means the report did not reset it.
        if (bus_.isPresent(box_)) continue;

        // The box reset: off the bus for its time, then back as a new device.
        unplug();
        // The placeholder is created only once and then holds the old node for the rest of the
        // run.
        if (placeholder_ && !placeholderShown_) {
            placeholderShown_ = true;
            (void)placeholder_->send(*placeholderEvent());
        }
        while (!stopping_ && !bus_.isPresent(box_)) std::this_thread::sleep_for(kOffBusLook);
        if (stopping_) return;
        if (base::Status back = plugIn(); !back.ok()) {
            fail(back.cause());
            return;
        }
        // Counts only returns that plugged in successfully.
        ++replugs_;
    }
}

void BoxBridge::boxToHost() {
    unsigned seen = 0;
    hid::Handle read = hid::kNoHandle;
    while (!stopping_) {
        {
            std::unique_lock lock(mutex_);
            // Example: seen is 1 and the box resets; after the next plug-in generation_ is 2, so
            // this takes the new read handle and sets seen to 2.
            if (generation_ != seen || !onBus_) {
                plugged_.wait(lock, [this, seen] { return stopping_ || (onBus_ && generation_ != seen); });
                if (stopping_) return;
                seen = generation_;
                read = readHandle_;
            }
        }
        hid::Report answer{};
        // Any status other than ok or error, such as a time-out, just loops again.
        const hid::ReadStatus status = bus_.read(read, answer, static_cast<int>(kAnswerWait.count()));
        if (status == hid::ReadStatus::ok) {
            // Sent under the lock, so an answer of the box before its reset never reaches the new device.
            std::lock_guard lock(mutex_);
            // An answer read before an unplug or re-plug is dropped rather than sent to the new
            // device.
            if (!onBus_ || generation_ != seen) continue;
            // failLocked, because mutex_ is already held here.
            if (base::Status sent = channel_->send(*inputEvent(answer)); !sent.ok()) failLocked(sent.cause());
        } else if (status == hid::ReadStatus::error) {
            // The box left the bus; wait for its next plug-in.
            std::unique_lock lock(mutex_);
            // After waking, the loop's top finds a new generation and takes the new read handle.
            plugged_.wait(lock, [this, seen] { return stopping_ || (onBus_ && generation_ != seen); });
        }
    }
}

}  // namespace virtual_box
