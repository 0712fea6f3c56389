/*
 * Implements Device, which holds one HID path open for its lifetime and sends every open, write,
 * read and close through the Backend it was given. It turns the backend's error numbers and read
 * statuses into base::Status messages that name the path. The constructor opens at once and
 * records openError_. A Device whose open failed can still be used: each later write or read
 * reports the open's failure instead of calling the backend.
 */
#include "hid/backend.h"

#include <cstring>

#include "hid/hidapi_backend.h"

namespace hid {

std::shared_ptr<Backend> makePlatformBackend() {
    return std::make_shared<HidapiBackend>();
}

namespace {

// Errors that stand in for the platform's own when an open is refused before it reaches the platform.
constexpr int kPathNotFound = 2;

}  // namespace

Device::Device(Backend& backend, std::string path, Access access)
    : backend_(backend), path_(std::move(path)) {
    // An empty path (no box found) is refused without asking the backend, so openStatus can tell
    // it apart from a platform failure.
    if (path_.empty()) {
        openError_ = kPathNotFound;
        return;
    }
    openError_ = backend_.open(path_, access, handle_);
    // isOpen looks only at the handle, so a failed open must leave it at kNoHandle.
    if (openError_ != 0) {
        handle_ = kNoHandle;
    } else if (handle_ == kNoHandle) {
        // A backend that reports success but gives no handle still counts as a failed open.
        openError_ = kPathNotFound;
    }
}

Device::~Device() {
    close();
}

namespace {

// The platform's text for an error number, with the library's own text when it keeps one.
std::string describe(const Backend& backend, int error) {
    // A zero error has no platform text, so "failed" is used instead; the library's last text,
    // when it has one, is added in parentheses.
    std::string text = error != 0 ? std::strerror(error) : "failed";
    if (const std::string library = backend.lastError(); !library.empty()) text += " (" + library + ")";
    return text;
}

}  // namespace

base::Status Device::openStatus() const {
    if (isOpen()) return {};
    if (path_.empty()) return base::Status::failure("no box found to open");
    return base::Status::failure("cannot open " + path_ + ": " + describe(backend_, openError_));
}

base::Status Device::write(const Report& report) {
    if (!isOpen()) return openStatus().within("cannot write to " + (path_.empty() ? "the box" : path_));
    const int error = backend_.write(handle_, report);
    if (error == 0) return {};
    return base::Status::failure("cannot write to " + path_ + ": " + describe(backend_, error));
}

base::Outcome<ReadStatus> Device::read(Report& report, int timeoutMs) {
    // poll does the read; the cause is built afterwards, from the status alone.
    const ReadStatus status = poll(report, timeoutMs);
    return {status, readFailure(status, timeoutMs)};
}

ReadStatus Device::poll(Report& report, int timeoutMs) {
    if (!isOpen()) return ReadStatus::error;
    return backend_.read(handle_, report, timeoutMs);
}

base::Status Device::readFailure(ReadStatus status, int timeoutMs) const {
    const std::string where = path_.empty() ? std::string("the box") : path_;
    switch (status) {
        case ReadStatus::ok:
            return {};
        case ReadStatus::timeout:
            return base::Status::failure("no answer from " + where + " within " + std::to_string(timeoutMs) +
                                         " ms");
        case ReadStatus::error:
            break;
    }
    // An error on a Device that never opened reports the open's failure rather than the library's
    // last text.
    if (!isOpen()) return openStatus().within("cannot read from " + where);
    const std::string library = backend_.lastError();
    return base::Status::failure(
        "cannot read from " + where + ": " +
        (library.empty() ? "the device is gone or its handle is unusable" : library));
}

void Device::close() {
    // Closing twice, or closing a Device that never opened, does nothing; resetting the handle
    // stops the destructor from closing it again.
    if (!isOpen()) return;
    backend_.close(handle_);
    handle_ = kNoHandle;
}

}  // namespace hid
