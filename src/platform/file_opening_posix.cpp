/*
 * POSIX versions of the careful opens: thin wrappers over open, mkstemp, unlink and fchmod, each
 * with the flags its use needs.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/file_opening.h"

namespace platform {
namespace {

mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    // Without a readable Umask line the mode falls back to 0644.
    return 0644;
}

}  // namespace

int createUniqueFile(std::string& pattern) {
    return ::mkstemp(pattern.data());
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

int openForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int openStreamForWriting(const std::string& path, FileKind kind) {
    const bool fifo = kind == FileKind::fifo;
    // A FIFO without a reader would block the open for ever: refuse it at once instead.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    // Switched back to blocking once open, so later writes wait for the reader as usual.
    if (fd >= 0 && fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool setNewFileBits(int fd, std::optional<unsigned> keptBits) {
    // & 07777 keeps the permission, setuid, setgid and sticky bits; for example, 0100644 becomes
    // 0644.
    return ::fchmod(fd, keptBits ? static_cast<mode_t>(*keptBits & 07777) : newFileMode()) == 0;
}

}  // namespace platform
