#include "sim/virtual_box/uhid_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace virtual_box {

namespace {

// Reports the host may write ahead of the box: uhid has no flow control, and a host streams a whole image
// (about 10 000 reports) without waiting for an answer. About 5 MB, taken once at the start.
constexpr std::size_t kQueueBound = 65536;
// Reports the reader keeps while the queue's lock is taken; the consumer holds it for a few instructions.
constexpr std::size_t kUnhandedBound = 4096;

std::string errorText(int error) {
    return std::strerror(error);
}

}  // namespace

std::string uhidOpenFailure(const std::string& path, int error) {
    std::string text = "cannot open " + path + ": " + errorText(error);
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return text + "; load the kernel's uhid module (sudo modprobe uhid) and try again";
    if (error == EACCES || error == EPERM)
        return text +
               "; run as root, or let your group use it with a udev rule such as KERNEL==\"uhid\", "
               "GROUP=\"plugdev\", MODE=\"0660\" in /etc/udev/rules.d/ (see docs/kernel-hid.md)";
    return text;
}

base::Result<int> openUhid(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return base::Status::failure(uhidOpenFailure(path, errno));
    return fd;
}

UhidChannel::UhidChannel(int fd) : fd_(fd), ring_(kQueueBound) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

UhidChannel::~UhidChannel() {
    if (reader_.joinable()) {
        const char stop = 1;
        if (::write(wake_[1], &stop, 1) < 0) {
            // The pipe is ours and empty; a failed write leaves the reader to end with the descriptor.
        }
        reader_.join();
    }
    for (int end : wake_)
        if (end >= 0) ::close(end);
    ::close(fd_);
}

base::Status UhidChannel::send(const uhid_event& event) {
    std::lock_guard lock(sendMutex_);
    const ssize_t written = ::write(fd_, &event, sizeof event);
    if (written == static_cast<ssize_t>(sizeof event)) return {};
    if (written < 0) return base::Status::failure("cannot write to uhid: " + errorText(errno));
    return base::Status::failure("uhid took " + std::to_string(written) + " of " +
                                 std::to_string(sizeof event) + " bytes");
}

void UhidChannel::startReading() {
    reader_ = std::thread([this] { readLoop(); });
}

void UhidChannel::readLoop() {
    // A real-time priority keeps the reader ahead of the kernel's queue of 32 on a busy machine; without
    // the right to it the normal priority has to do.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority); refused != 0)
        std::fprintf(
            stderr,
            "arvex-virtual-box: no real-time priority for the uhid reader (%s); on a busy machine the "
            "kernel may drop reports\n",
            errorText(refused).c_str());

    Event event = emptyEvent();
    std::string cause;
    // Events read but not handed over yet. The reader never waits for the queue's lock: a consumer that
    // holds it and is then preempted by the host's writer would hold the reader up as well (a priority
    // inversion), and the kernel's 32 places fill up meanwhile. It only tries the lock, and while it fails
    // it keeps reading and looks again within a millisecond.
    // Nothing on this path takes memory from the heap either: an allocator lock held by a preempted thread
    // would hold the reader up just the same.
    std::vector<HostEvent> unhanded;
    unhanded.reserve(kUnhandedBound);
    std::size_t lost = 0;
    for (;;) {
        pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waits, 2, unhanded.empty() ? -1 : 1) < 0) {
            if (errno == EINTR) continue;
            cause = "cannot wait for uhid: " + errorText(errno);
            break;
        }
        if (waits[1].revents != 0) {
            cause = "stopped";
            break;
        }
        if (waits[0].revents != 0) {
            const ssize_t got = ::read(fd_, event.get(), sizeof(uhid_event));
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                cause = got == 0 ? "uhid was closed" : "cannot read from uhid: " + errorText(errno);
                break;
            }
            if (static_cast<std::size_t>(got) < sizeof(uhid_event))
                std::memset(reinterpret_cast<char*>(event.get()) + got, 0, sizeof(uhid_event) - got);
            if (HostEvent host = readHostEvent(*event); host.kind != HostEvent::Kind::other) {
                if (unhanded.size() < unhanded.capacity())
                    unhanded.push_back(host);
                else
                    ++lost;
            }
        }
        if (unhanded.empty() || !mutex_.try_lock()) continue;
        for (const HostEvent& host : unhanded) {
            if (count_ == ring_.size()) {
                ++overflows_;
                continue;
            }
            ring_[(head_ + count_) % ring_.size()] = host;
            ++count_;
        }
        overflows_ += lost;
        lost = 0;
        mutex_.unlock();
        unhanded.clear();
        arrived_.notify_one();
    }
    {
        std::lock_guard lock(mutex_);
        closedCause_ = cause;
    }
    arrived_.notify_all();
}

std::optional<HostEvent> UhidChannel::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [this] { return count_ != 0 || !closedCause_.empty(); });
    if (count_ == 0) return std::nullopt;
    HostEvent event = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return event;
}

void UhidChannel::discardQueued() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
}

std::string UhidChannel::closedCause() const {
    std::lock_guard lock(mutex_);
    return closedCause_;
}

std::size_t UhidChannel::overflows() const {
    std::lock_guard lock(mutex_);
    return overflows_;
}

}  // namespace virtual_box
