// A box that resets leaves the bus and may come back under another device path (a real kernel gives it
// the first free hidraw node). The jobs of one --all or --wait-new run share a BoxDirectory of the paths
// they hold; each job talks through a FollowingBackend that keeps the path the job started with for its
// box, wherever the box is now, and finds the box again by its serial.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/fleet.h"
#include "hid/backend.h"

namespace cli {

class BoxDirectory {
public:
    explicit BoxDirectory(SerialReader readSerial) : readSerial_(std::move(readSerial)) {}

    // False when a job already holds the path.
    bool claim(const std::string& path);
    void release(const std::string& path);
    [[nodiscard]] bool held(const std::string& path) const;
    // A running job works with the box of this serial (until forgetJobSerial).
    void noteJobSerial(const std::string& serial);
    void forgetJobSerial(const std::string& serial);
    [[nodiscard]] bool isJobSerial(const std::string& serial) const;
    // The serial of the box at a path the caller holds ("" when it cannot be read).
    std::string serialAt(const std::string& path);
    // A path of `present` that no job holds and whose box carries `serial`, held for the caller from now;
    // "" when there is none.
    std::string findFree(const std::string& serial, const std::vector<std::string>& present);

private:
    SerialReader readSerial_;
    mutable std::mutex mutex_;
    std::set<std::string> held_;
    std::multiset<std::string> jobSerials_;
};

// One job's view of the bus: the box keeps the job's first path (`path`), and the job's reads and writes
// go to wherever the box is now. `serial` gives the box's serial once the job has read it ("" before).
class FollowingBackend final : public hid::Backend {
public:
    FollowingBackend(std::shared_ptr<hid::Backend> bus, BoxDirectory& directory, std::string path,
                     std::function<std::string()> serial);
    ~FollowingBackend() override;

    std::uint32_t facilities() const override { return bus_->facilities(); }
    std::vector<hid::DeviceInterface> enumerate() override;
    int open(const std::string& path, hid::Access access, hid::Handle& handle) override;
    int write(hid::Handle handle, const hid::Report& report) override { return bus_->write(handle, report); }
    hid::ReadStatus read(hid::Handle handle, hid::Report& report, int timeoutMs) override {
        return bus_->read(handle, report, timeoutMs);
    }
    void close(hid::Handle handle) override { bus_->close(handle); }
    [[nodiscard]] std::string lastError() const override { return bus_->lastError(); }

    // Where the box is now.
    [[nodiscard]] std::string currentPath() const;

private:
    std::shared_ptr<hid::Backend> bus_;
    BoxDirectory& directory_;
    const std::string path_;
    std::function<std::string()> serial_;
    mutable std::mutex mutex_;
    std::string current_;
};

// The job, run on its box through a FollowingBackend of the directory; the job's first argument is the
// backend to use.
using FollowedJob = std::function<BoxOutcome(const std::shared_ptr<hid::Backend>& backend,
                                             const std::string& path, BoxReporter& reporter)>;
BoxJob followingTheirBox(const std::shared_ptr<hid::Backend>& bus, BoxDirectory& directory, FollowedJob job);

}  // namespace cli
