// An exclusive lock on a folder, held while the object lives, so that another process can tell a folder in
// use from one left behind. POSIX: flock on the open folder. Windows (a folder cannot be locked with
// LockFileEx): the folder stays open for reading while the lock lives, and another process that cannot open
// it without sharing it sees it held; so does one that looks while anything else has it open, which only
// makes a folder look in use for a moment longer.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FolderLock {
public:
    // Takes the lock on folder without waiting; held() says whether it was got.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    [[nodiscard]] bool held() const { return held_; }
    // Gives the lock up before the object ends (the folder can then be removed on every system).
    void release();

private:
    std::intptr_t handle_ = -1;  // the open folder: a descriptor on POSIX, a HANDLE on Windows
    bool held_ = false;
};

// Another process (or another FolderLock of this one) holds folder's lock, or the folder cannot be opened
// to tell (a link, a missing folder: then it is not ours to judge either).
[[nodiscard]] bool folderLockedElsewhere(const std::string& folder);

}  // namespace platform
