/*
 * Keeps a job attached to its box after the box comes back under another device path. BoxDirectory
 * is a mutex-guarded registry, shared by the jobs, of claimed paths and of the serials jobs have
 * reported. FollowingBackend wraps the bus: when its box's path leaves the list of boxes, it looks
 * for the job's serial on unclaimed boxes and keeps showing the box under the job's first path.
 * followingTheirBox wraps each job so that the serial its reporter hears becomes the one the
 * backend searches for.
 */
#include "cli/box_follower.h"

#include <algorithm>

#include "hid/discovery.h"

namespace cli {

bool BoxDirectory::claim(const std::string& path) {
    std::lock_guard lock(mutex_);
    // insert() reports false when the path is already held, so only one caller at a time can claim
    // a path.
    return held_.insert(path).second;
}

void BoxDirectory::release(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.erase(path);
}

bool BoxDirectory::held(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return held_.count(path) != 0;
}

void BoxDirectory::noteJobSerial(const std::string& serial) {
    std::lock_guard lock(mutex_);
    jobSerials_.insert(serial);
}

void BoxDirectory::forgetJobSerial(const std::string& serial) {
    std::lock_guard lock(mutex_);
    // Erasing through the found iterator removes at most one entry, and a serial not present is
    // ignored.
    if (const auto it = jobSerials_.find(serial); it != jobSerials_.end()) jobSerials_.erase(it);
}

bool BoxDirectory::isJobSerial(const std::string& serial) const {
    std::lock_guard lock(mutex_);
    // An empty serial never counts as a job's.
    return !serial.empty() && jobSerials_.count(serial) != 0;
}

std::string BoxDirectory::serialAt(const std::string& path) {
    // Read each time: a kernel gives a freed node to the next device, so a path names no box for long.
    return readSerial_ ? readSerial_(path) : std::string();
}

// Claims each present path in turn and keeps the first whose serial matches, releasing the others.
// Paths held by other jobs are skipped unread, and an empty serial finds nothing.
std::string BoxDirectory::findFree(const std::string& serial, const std::vector<std::string>& present) {
    if (serial.empty()) return {};
    for (const std::string& path : present) {
        if (!claim(path)) continue;
        if (serialAt(path) == serial) return path;
        release(path);
    }
    return {};
}

FollowingBackend::FollowingBackend(std::shared_ptr<hid::Backend> bus, BoxDirectory& directory,
                                   std::string path, std::function<std::string()> serial)
    : bus_(std::move(bus)),
      directory_(directory),
      path_(std::move(path)),
      serial_(std::move(serial)),
      current_(path_) {
    (void)directory_.claim(path_);  // --wait-new has held it already while it read the serial
}

FollowingBackend::~FollowingBackend() {
    // Releases the path currently followed, which may differ from the first one.
    directory_.release(currentPath());
}

std::string FollowingBackend::currentPath() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::vector<hid::DeviceInterface> FollowingBackend::enumerate() {
    const std::vector<hid::DeviceInterface> all = bus_->enumerate();
    std::vector<std::string> boxes;  // another device may take the node a box left: only boxes count
    for (const hid::DeviceInterface& device : all)
        if (hid::matchesBox(device.hardwareId)) boxes.push_back(device.path);
    std::string now = currentPath();
    if (std::find(boxes.begin(), boxes.end(), now) == boxes.end()) {
        // The box is off the bus, or back under another path: look for its serial on the free boxes.
        if (const std::string found = directory_.findFree(serial_ ? serial_() : std::string(), boxes);
            !found.empty()) {
            // The old path is released only once a new one is found. Otherwise the job keeps its
            // claim, and opens keep going to the old path.
            directory_.release(now);
            now = found;
            std::lock_guard lock(mutex_);
            current_ = found;
        }
    }
    // The job sees its box under its first path, and nothing else under that path.
    std::vector<hid::DeviceInterface> shown;
    // The current device is listed under path_. A different device now sitting at path_ is hidden,
    // so the job cannot take it for its box. When now equals path_, the first branch matches it.
    for (const hid::DeviceInterface& device : all) {
        if (device.path == now)
            shown.push_back({device.hardwareId, path_});
        else if (device.path != path_)
            shown.push_back(device);
    }
    return shown;
}

int FollowingBackend::open(const std::string& path, hid::Access access, hid::Handle& handle) {
    // Opens of the first path are redirected to the current one; any other path passes through
    // unchanged.
    return bus_->open(path == path_ ? currentPath() : path, access, handle);
}

namespace {

// Passes everything on and keeps the serial the job reports.
class SerialKeepingReporter final : public BoxReporter {
public:
    SerialKeepingReporter(BoxReporter& inner, BoxDirectory& directory)
        : inner_(inner), directory_(directory) {}
    // When the job ends, the last serial it reported is dropped from the directory.
    ~SerialKeepingReporter() override {
        if (const std::string serial = known(); !serial.empty()) directory_.forgetJobSerial(serial);
    }
    void serial(const std::string& serial) override {
        {
            std::lock_guard lock(mutex_);
            // A changed serial replaces the old one in the directory, while repeating the same
            // serial changes nothing. The lock is released before the call is forwarded to the
            // inner reporter.
            if (serial_ != serial) {
                if (!serial_.empty()) directory_.forgetJobSerial(serial_);
                serial_ = serial;
                directory_.noteJobSerial(serial);
            }
        }
        inner_.serial(serial);
    }
    void progress(const base::PhaseProgress& reading) override { inner_.progress(reading); }
    void line(const std::string& text) override { inner_.line(text); }
    std::string known() const {
        std::lock_guard lock(mutex_);
        return serial_;
    }

private:
    BoxReporter& inner_;
    BoxDirectory& directory_;
    mutable std::mutex mutex_;
    std::string serial_;
};

}  // namespace

BoxJob followingTheirBox(const std::shared_ptr<hid::Backend>& bus, BoxDirectory& directory, FollowedJob job) {
    // Each run builds its own reporter and following backend, and the backend asks keeping.known()
    // for the serial on each enumerate. The directory is captured by reference, so it must outlive
    // the returned job.
    return [bus, &directory, job = std::move(job)](const std::string& path, BoxReporter& reporter) {
        SerialKeepingReporter keeping(reporter, directory);
        const auto backend =
            std::make_shared<FollowingBackend>(bus, directory, path, [&keeping] { return keeping.known(); });
        return job(backend, path, keeping);
    };
}

}  // namespace cli
