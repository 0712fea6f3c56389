#include "server/download_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/printable.h"

namespace server {

namespace {

constexpr int kMostNumberedNames = 999;

// The mode a new file gets from open(..., 0666): the process's umask read without changing it (umask()
// itself would change it for every thread for a moment).
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0644;
}

std::string shown(const std::string& path) {
    return "'" + base::printable(path) + "'";
}

}  // namespace

std::string numberedName(const std::string& path, int number) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();  // no extension, or a leading dot
    return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
}

DownloadTarget::DownloadTarget(const std::string& path, const OutputRules& rules)
    : path_(path), rules_(rules) {
    if (path.empty()) {
        cause_ = "no file name was given";
        return;
    }
    if (rules.dashIsStandardOutput && path == "-") {
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
        if (errno == ENOENT) {
            openTemporary(path, -1);
        } else {
            cause_ = "cannot look at " + shown(path) + ": " + std::strerror(errno);
        }
        return;
    }
    if (S_ISLNK(found.st_mode)) {
        if (!rules.replaceLinks) {
            cause_ = shown(path) + " is a symbolic link: it is neither followed nor replaced";
            return;
        }
        openTemporary(path, -1);
    } else if (S_ISFIFO(found.st_mode) || S_ISCHR(found.st_mode)) {
        openStream(path, S_ISFIFO(found.st_mode));
    } else if (S_ISDIR(found.st_mode)) {
        cause_ = shown(path) + " is a folder";
    } else if (S_ISREG(found.st_mode)) {
        openTemporary(path, rules.replaceExisting ? static_cast<int>(found.st_mode & 07777) : -1);
    } else {
        cause_ = shown(path) + " is neither a file, a FIFO nor a character device";
    }
}

DownloadTarget::~DownloadTarget() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool DownloadTarget::openTemporary(const std::string& path, int keepMode) {
    // A short name of its own beside the target: it fits wherever the target's name fits.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    temporary_ = std::make_unique<base::TemporaryFile>((folder / ".arvex-download-XXXXXX").string());
    if (!temporary_->isOpen()) {
        cause_ = "cannot create a file beside " + shown(path) + ": " + std::strerror(errno);
        temporary_.reset();
        return false;
    }
    // mkstemp's 0600 would hide a saved download from other users; a replaced file keeps its own bits.
    ::fchmod(temporary_->fd(), keepMode >= 0 ? static_cast<mode_t>(keepMode) : newFileMode());
    fd_ = temporary_->fd();
    return true;
}

bool DownloadTarget::openStream(const std::string& path, bool fifo) {
    // A FIFO without a reader would block the open for ever: refuse it at once instead.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0);
    fd_ = ::open(path.c_str(), flags);
    if (fd_ < 0) {
        cause_ = errno == ENXIO && fifo ? "nobody reads the FIFO " + shown(path)
                                        : "cannot open " + shown(path) + ": " + std::strerror(errno);
        return false;
    }
    ownsFd_ = true;
    if (fifo) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool DownloadTarget::write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            cause_ = "cannot write " + shown(path_) + ": " + std::strerror(done < 0 ? errno : EIO);
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool DownloadTarget::commit() {
    if (!temporary_) {  // written as it is
        if (ownsFd_ && ::close(fd_) != 0) {
            fd_ = -1;
            cause_ = "cannot write " + shown(path_) + ": " + std::strerror(errno);
            return false;
        }
        fd_ = -1;
        savedAs_ = path_;
        return true;
    }
    fd_ = -1;
    if (!temporary_->close()) {
        cause_ = "cannot write " + shown(path_) + ": " + std::strerror(errno);
        return false;
    }
    std::string chosen;
    const bool moved = temporary_->commit([&](const std::string& from) {
        if (rules_.replaceExisting) {
            chosen = path_;
            return platform::replaceFile(from, path_);
        }
        for (int number = 0; number <= kMostNumberedNames; ++number) {
            chosen = number == 0 ? path_ : numberedName(path_, number);
            if (renameWithoutReplacing(from, chosen)) return true;
            if (errno != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    });
    if (!moved) {
        cause_ = "cannot save " + shown(chosen) + ": " + std::strerror(errno);
        return false;
    }
    savedAs_ = chosen;
    return true;
}

}  // namespace server
