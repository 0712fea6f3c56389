/*
 * Takes and tests an flock on a folder opened read-only without following a link. The constructor
 * keeps the descriptor even when the lock is refused, so release, and the destructor through it,
 * always close it, and closing ends the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folder_lock.h"

namespace platform {

FolderLock::FolderLock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    handle_ = fd;
    held_ = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    held_ = false;
}

bool folderLockedElsewhere(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return true;
    // The probe's own lock, when got, ends at the close below.
    const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !unlocked;
}

}  // namespace platform
