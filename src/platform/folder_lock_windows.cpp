#include <windows.h>

#include "platform/folder_lock.h"
#include "platform/windows_user.h"

namespace platform {
namespace {

// Read access to the folder's listing is what share modes are checked against; a link is never followed.
HANDLE openFolder(const std::string& folder, DWORD share) {
    return ::CreateFileW(windows::widePath(folder).c_str(), FILE_LIST_DIRECTORY, share, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
    // Shared for everything, so that the folder and its files can still be written and removed; the lock
    // is only that it is open.
    HANDLE handle = openFolder(folder, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    held_ = true;
}

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    held_ = false;
}

bool folderLockedElsewhere(const std::string& folder) {
    // Opening without sharing fails while anybody has the folder open for reading.
    HANDLE handle = openFolder(folder, 0);
    if (handle == INVALID_HANDLE_VALUE) return true;
    ::CloseHandle(handle);
    return false;
}

}  // namespace platform
