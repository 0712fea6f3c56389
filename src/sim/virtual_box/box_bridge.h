// One simulated box on the kernel's HID bus: the host's output reports go to the box, the box's answers come
// back as input reports. When the box resets it leaves the bus, so the bridge destroys the uhid device and
// creates it again once the box's time off the bus is over, as a re-plugged box would appear.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/result.h"
#include "sim/box/sim_backend.h"
#include "sim/virtual_box/uhid_channel.h"

namespace virtual_box {

class BoxBridge {
public:
    // `placeholder`, when given, takes the box's old hidraw node while the box is off the bus, so the box
    // comes back under another node (a box re-plugged into another port does that).
    BoxBridge(sim::SimBackend& bus, std::size_t box, std::string name, std::unique_ptr<UhidChannel> channel,
              std::unique_ptr<UhidChannel> placeholder = nullptr);
    ~BoxBridge();
    BoxBridge(const BoxBridge&) = delete;
    BoxBridge& operator=(const BoxBridge&) = delete;

    // Puts the box on the bus and starts moving reports.
    base::Status start();
    // Takes the box off the bus and ends the threads.
    void stop();
    // How many times the box came back after leaving the bus.
    int replugs() const { return replugs_.load(); }
    // The first fault: why the bridge stopped on its own, or a report the box could not have taken as sent
    // ("" when none).
    std::string failure() const;

private:
    base::Status plugIn();
    void unplug();
    void hostToBox();
    void boxToHost();
    void fail(const std::string& cause);
    void failLocked(const std::string& cause);

    sim::SimBackend& bus_;
    std::size_t box_;
    std::string name_;
    std::unique_ptr<UhidChannel> channel_;
    std::unique_ptr<UhidChannel> placeholder_;
    bool placeholderShown_ = false;

    mutable std::mutex mutex_;
    std::condition_variable plugged_;
    hid::Handle writeHandle_ = hid::kNoHandle, readHandle_ = hid::kNoHandle;
    unsigned generation_ = 0;  // changes at every plug-in; the answer thread follows it
    bool onBus_ = false;
    std::string failure_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> replugs_{0};
    std::thread hostToBoxThread_, boxToHostThread_;
};

}  // namespace virtual_box
