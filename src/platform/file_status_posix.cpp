/*
 * Fills FileStatus from lstat, stat or fstat: kindOf maps the mode's type bits, and fill copies
 * size, permission bits, change time and ownership. statusAt and statusOf reset status first, so
 * on any early return it holds the defaults, with kind missing.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_status.h"

namespace platform {
namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISLNK(mode)) return FileKind::symbolicLink;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISCHR(mode)) return FileKind::characterDevice;
    if (S_ISBLK(mode)) return FileKind::blockDevice;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::other;
}

void fill(const struct stat& found, FileStatus& status) {
    status.kind = kindOf(found.st_mode);
    // A negative st_size is reported as 0.
    status.size = found.st_size > 0 ? static_cast<std::uint64_t>(found.st_size) : 0;
    status.permissions = found.st_mode & 07777;
    status.modified = found.st_mtime;
    // Compared with the effective user id, the same id userTag gives.
    status.ownedByUser = found.st_uid == ::geteuid();
}

}  // namespace

bool statusAt(const std::string& path, FileStatus& status, Links links) {
    status = {};
    struct stat found {};
    const int result =
        links == Links::followed ? ::stat(path.c_str(), &found) : ::lstat(path.c_str(), &found);
    // ENOENT, for the path or a folder on the way, is a success with kind missing from the reset;
    // any other failure is false with stat's errno.
    if (result != 0) return errno == ENOENT;
    fill(found, status);
    return true;
}

bool statusOf(int fd, FileStatus& status) {
    status = {};
    struct stat found {};
    if (::fstat(fd, &found) != 0) return false;
    fill(found, status);
    return true;
}

}  // namespace platform
