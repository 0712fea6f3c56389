// One open /dev/uhid (or, in the tests, one end of a socket pair that stands in for it): events written one
// per call, and one thread that does nothing but move the kernel's events into the program's own queue.
// uhid has no flow control: the kernel keeps at most 32 output reports for the reader and silently drops
// the rest, so the reader must never wait for the box.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "sim/virtual_box/uhid_events.h"

namespace virtual_box {

// The sentence for a /dev/uhid that cannot be opened, with the next step for the cause at hand.
std::string uhidOpenFailure(const std::string& path, int error);

// Opens the uhid device node for reading and writing; the descriptor, or the sentence above.
base::Result<int> openUhid(const std::string& path);

class UhidChannel {
public:
    // Takes the descriptor over; it is closed with the channel.
    explicit UhidChannel(int fd);
    ~UhidChannel();
    UhidChannel(const UhidChannel&) = delete;
    UhidChannel& operator=(const UhidChannel&) = delete;

    // Writes one event (several threads may send).
    base::Status send(const uhid_event& event);
    // Starts the reading thread; call once.
    void startReading();
    // The next event from the host, waiting up to `timeout`; nothing on a time-out or once the channel
    // closed.
    std::optional<HostEvent> next(std::chrono::milliseconds timeout);
    // Forgets the events not taken yet (those of a device that has just been destroyed).
    void discardQueued();
    // Why the reading thread stopped ("" while it runs).
    std::string closedCause() const;
    // Events the queue had no room for (its bound is several whole images ahead of the box).
    std::size_t overflows() const;

private:
    void readLoop();

    int fd_;
    int wake_[2] = {-1, -1};  // a pipe that ends the reading thread's wait
    std::thread reader_;
    mutable std::mutex mutex_;
    std::mutex sendMutex_;
    std::condition_variable arrived_;
    std::vector<HostEvent> ring_;  // the queue: count_ events from head_ on
    std::size_t head_ = 0, count_ = 0;
    std::string closedCause_;
    std::size_t overflows_ = 0;
};

}  // namespace virtual_box
