/*
 * Simulates HID boxes, each holding two targets' memory, behind the backend calls enumerate, open,
 * write, read and close, with all state guarded by one mutex_. A handle records its box, its
 * access and the box's generation when it was opened. Unplugging raises the generation, which
 * turns every older handle's write and read into an error. write records the host frame and hands
 * it to process; deliver queues each answer, with a ready time, on every read handle of that box,
 * and read waits on answered_ until an answer is ready or the timeout ends. The fail, drop, stop,
 * unplug-after and filter setters inject faults into these paths.
 */
#include "sim/box/sim_backend.h"

#include <cerrno>
#include <cstdio>
#include <thread>

#include "hid/tracing_backend.h"

namespace sim {

namespace {

using std::chrono::milliseconds;

// Failures are errno values, and 0 means success.
constexpr int kNoDevice = ENODEV;
constexpr int kIoError = EIO;

}  // namespace

SimBackend::SimBackend(const std::vector<BoxConfig>& boxes, SimSettings settings) : settings_(settings) {
    for (const BoxConfig& config : boxes) addBox(config);
}

SimBackend::~SimBackend() {
    if (trace_ != nullptr) std::fclose(trace_);
}

std::size_t SimBackend::addBox(const BoxConfig& config) {
    std::lock_guard lock(mutex_);
    Box box;
    box.config = config;
    for (int t = 0; t < 2; ++t) box.targets[t] = BoxMemory(config.targets[t]);
    boxes_.push_back(std::move(box));
    // The returned index is the number in the box's path: index 2 is "sim:box2".
    return boxes_.size() - 1;
}

std::string SimBackend::pathOf(std::size_t box) {
    return "sim:box" + std::to_string(box);
}

void SimBackend::setPaced(bool paced) {
    std::lock_guard lock(mutex_);
    settings_.paced = paced;
}

void SimBackend::setResetOffBusMs(int ms) {
    std::lock_guard lock(mutex_);
    settings_.resetOffBusMs = ms;
}

void SimBackend::setEraseMs(int ms) {
    std::lock_guard lock(mutex_);
    settings_.eraseMs = ms;
}

void SimBackend::setFacilities(std::uint32_t facilities) {
    std::lock_guard lock(mutex_);
    settings_.facilities = facilities;
}

BoxConfig SimBackend::config(std::size_t box) const {
    std::lock_guard lock(mutex_);
    return boxes_.at(box).config;
}

std::uint32_t SimBackend::facilities() const {
    std::lock_guard lock(mutex_);
    return settings_.facilities;
}

// A box is present only while it is plugged and its offBusUntil time has passed; before then it is
// neither enumerated nor openable.
bool SimBackend::presentLocked(const Box& box, Clock::time_point now) const {
    return box.plugged && now >= box.offBusUntil;
}

int SimBackend::enumerations() const {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

int SimBackend::expiredReads() const {
    std::lock_guard lock(mutex_);
    return expiredReads_;
}

bool SimBackend::isPresent(std::size_t box) const {
    std::lock_guard lock(mutex_);
    return presentLocked(boxes_.at(box), Clock::now());
}

std::vector<hid::DeviceInterface> SimBackend::enumerate() {
    std::lock_guard lock(mutex_);
    ++enumerations_;
    std::vector<hid::DeviceInterface> present;
    const auto now = Clock::now();
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (presentLocked(boxes_[i], now)) present.push_back({boxes_[i].config.hardwareId, pathOf(i)});
    return present;
}

int SimBackend::open(const std::string& path, hid::Access access, hid::Handle& handle) {
    std::lock_guard lock(mutex_);
    handle = hid::kNoHandle;
    const auto now = Clock::now();
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (path != pathOf(i)) continue;
        // A known path whose box is absent gives ENODEV, a path of no box gives ENOENT, and an
        // injected open failure gives EACCES.
        if (!presentLocked(boxes_[i], now)) return kNoDevice;
        if ((access == hid::Access::read && failReadOpens_) ||
            (access == hid::Access::write && failWriteOpens_))
            return EACCES;
        handle = nextHandle_++;
        // The generation is taken now, so a later leaveBus makes this handle stale.
        handles_[handle] = OpenHandle{i, boxes_[i].generation, access, {}};
        return 0;
    }
    return ENOENT;
}

void SimBackend::close(hid::Handle handle) {
    std::lock_guard lock(mutex_);
    handles_.erase(handle);
}

void SimBackend::leaveBus(Box& box) {
    // Callers hold mutex_. Waking the readers lets a blocked read see the new generation and
    // return an error instead of waiting out its timeout.
    ++box.generation;
    answered_.notify_all();
}

int SimBackend::write(hid::Handle handle, const hid::Report& report) {
    std::unique_lock lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return EBADF;
    const std::size_t boxIndex = it->second.box;
    Box& box = boxes_[boxIndex];
    if (it->second.generation != box.generation || !presentLocked(box, Clock::now())) return kNoDevice;
    if (failWrites_) return kIoError;
    // A countdown: failNthWrite(3) lets two writes pass and fails the third, then stays at 0, so
    // no later write fails this way.
    if (failWriteIn_ > 0 && --failWriteIn_ == 0) return kIoError;

    const auto sentAt = box.link.sendSlot(Clock::now(), settings_.paced);
    // In paced mode the lock is released while sleeping until the send slot, so other threads are
    // not held up. The handle is then looked up again, since it may have been closed meanwhile.
    if (settings_.paced) {
        lock.unlock();
        std::this_thread::sleep_until(sentAt);
        lock.lock();
        if (it = handles_.find(handle); it == handles_.end()) return EBADF;
    }
    box.hostFrames.push_back(report);
    traceLocked('>', report);
    process(boxIndex, report, sentAt);
    // The box leaves the bus only after the nth write has been recorded and processed; e.g.
    // unplugAfterReports(1) unplugs right after the next write.
    if (box.unplugAfter > 0 && --box.unplugAfter == 0) {
        box.plugged = false;
        leaveBus(box);
    }
    return 0;
}

hid::ReadStatus SimBackend::read(hid::Handle handle, hid::Report& report, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // A negative timeout counts as 0, which makes the read a single check.
    const auto deadline = Clock::now() + milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        auto it = handles_.find(handle);
        if (it == handles_.end()) return hid::ReadStatus::error;
        OpenHandle& open = it->second;
        const Box& box = boxes_[open.box];
        const auto now = Clock::now();
        if (open.generation != box.generation || !presentLocked(box, now)) return hid::ReadStatus::error;
        // A queued answer is handed out only once its readyAt has passed.
        if (!open.answers.empty() && open.answers.front().readyAt <= now) {
            report = open.answers.front().report;
            open.answers.pop_front();
            return hid::ReadStatus::ok;
        }
        if (now >= deadline) {
            // Only reads that were given time to wait count as expired; a zero-timeout poll does
            // not.
            if (timeoutMs > 0) ++expiredReads_;
            return hid::ReadStatus::timeout;
        }
        auto wake = deadline;
        if (!open.answers.empty()) wake = std::min(wake, open.answers.front().readyAt);
        // Wakes at the deadline, when the first queued answer becomes ready, or on a notify; the
        // loop then checks everything again.
        answered_.wait_until(lock, wake);
    }
}

// Takes no lock itself, so its caller must already hold mutex_.
void SimBackend::deliver(std::size_t boxIndex, hid::Report answer, Clock::time_point sentAt) {
    if (stopAnswering_) return;
    // The same countdown as failNthWrite: dropNthAnswer(1) drops the next answer.
    if (dropAnswerIn_ > 0 && --dropAnswerIn_ == 0) return;
    // The filter may change the answer before it is traced and queued.
    if (answerFilter_) answerFilter_(answer);
    Box& box = boxes_[boxIndex];
    const auto readyAt = box.link.answerSlot(sentAt, settings_.paced);
    traceLocked('<', answer);
    // Like the platform's HID driver: every handle open for reading gets its own copy.
    for (auto& [handle, open] : handles_)
        if (open.box == boxIndex && open.access == hid::Access::read && open.generation == box.generation)
            open.answers.push_back({answer, readyAt});
    answered_.notify_all();
}

void SimBackend::traceLocked(char direction, const hid::Report& report) {
    if (trace_ == nullptr) return;
    const std::string line = hid::traceLine(direction, report) + '\n';
    std::fwrite(line.data(), 1, line.size(), trace_);
    // Flushed after each line, so the trace holds every report up to the last one.
    std::fflush(trace_);
}

bool SimBackend::setTraceFile(const std::string& file) {
    std::lock_guard lock(mutex_);
    if (trace_ != nullptr) std::fclose(trace_);
    trace_ = nullptr;
    // An empty name only turns tracing off. Otherwise the file is opened for appending, and false
    // means it could not be opened.
    if (file.empty()) return true;
    trace_ = std::fopen(file.c_str(), "a");
    return trace_ != nullptr;
}

std::vector<std::uint8_t> SimBackend::memory(int target, std::uint32_t address, std::size_t byteCount,
                                             std::size_t box) const {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an unknown box or target.
    return boxes_.at(box).targets.at(target).read(address, byteCount);
}

void SimBackend::setMemory(int target, std::uint32_t address, const std::vector<std::uint8_t>& bytes,
                           std::size_t box) {
    std::lock_guard lock(mutex_);
    boxes_.at(box).targets.at(target).write(address, bytes);
}

std::vector<hid::Report> SimBackend::hostFrames(std::size_t box) const {
    std::lock_guard lock(mutex_);
    return boxes_.at(box).hostFrames;
}

void SimBackend::clearHostFrames() {
    std::lock_guard lock(mutex_);
    for (Box& box : boxes_) box.hostFrames.clear();
}

CommandCounts SimBackend::counts(int target, std::size_t box) const {
    std::lock_guard lock(mutex_);
    return boxes_.at(box).counts.at(target);
}

int SimBackend::command50Count(std::size_t box) const {
    std::lock_guard lock(mutex_);
    return boxes_.at(box).command50;
}

void SimBackend::failOpens(hid::Access access, bool fail) {
    std::lock_guard lock(mutex_);
    (access == hid::Access::read ? failReadOpens_ : failWriteOpens_) = fail;
}

void SimBackend::failWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

void SimBackend::failNthWrite(int n) {
    std::lock_guard lock(mutex_);
    failWriteIn_ = std::max(n, 0);
}

void SimBackend::dropNthAnswer(int n) {
    std::lock_guard lock(mutex_);
    dropAnswerIn_ = std::max(n, 0);
}

void SimBackend::stopAnswering(bool stop) {
    std::lock_guard lock(mutex_);
    stopAnswering_ = stop;
}

void SimBackend::unplug(std::size_t box) {
    std::lock_guard lock(mutex_);
    Box& b = boxes_.at(box);
    b.plugged = false;
    // unplug raises the generation and plug leaves it as it is, so handles opened before an unplug
    // stay invalid after the box is plugged back in.
    leaveBus(b);
}

void SimBackend::plug(std::size_t box) {
    std::lock_guard lock(mutex_);
    boxes_.at(box).plugged = true;
}

void SimBackend::unplugAfterReports(int n, std::size_t box) {
    std::lock_guard lock(mutex_);
    boxes_.at(box).unplugAfter = std::max(n, 0);
}

void SimBackend::setAnswerFilter(AnswerFilter filter) {
    std::lock_guard lock(mutex_);
    answerFilter_ = std::move(filter);
}

}  // namespace sim
