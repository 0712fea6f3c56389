/*
 * POSIX side of the durable writes: fsync on a folder opened with O_DIRECTORY, and an O_APPEND
 * open followed by a single write() call.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable_files.h"

namespace platform {

bool flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    // Saved before close, which may change errno, so the caller sees the fsync's own error.
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

AppendOutcome appendInOneWrite(const std::string& path, const std::string& text) {
    AppendOutcome outcome;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        outcome.error = errno;
        return outcome;
    }
    outcome.opened = true;
    // A single write() call; a short count is reported in written and is not retried.
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0)
        outcome.error = errno;
    else
        outcome.written = static_cast<std::size_t>(wrote);
    ::close(fd);
    return outcome;
}

}  // namespace platform
