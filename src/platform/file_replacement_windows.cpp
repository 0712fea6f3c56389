// Windows: MoveFileEx replaces only when asked to (MOVEFILE_REPLACE_EXISTING); without it a file already
// there makes the move fail, which is the exclusive rename. Write-through: the move is on disk when it
// returns.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_replacement.h"

namespace platform {
namespace {

// The callers read errno, as on POSIX.
int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

bool moveFile(const std::string& from, const std::string& to, DWORD flags) {
    const std::filesystem::path source(from);
    const std::filesystem::path target(to);
    if (::MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0) return true;
    errno = errnoFor(::GetLastError());
    return false;
}

}  // namespace

bool flushToDisk(int fd) {
    return ::_commit(fd) == 0;
}

bool replaceFile(const std::string& from, const std::string& to) {
    return moveFile(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    return moveFile(from, to, 0);
}

}  // namespace platform
