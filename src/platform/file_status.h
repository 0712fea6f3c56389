// What stands at a path or behind an open descriptor: its kind, size, permission bits, time and whether the
// current user owns it. POSIX: lstat / stat / fstat. Windows: a handle opened for its attributes only; a
// symbolic link or a junction is a reparse point of that tag (other reparse points, such as a cloud file's
// placeholder, are the file or folder they stand for); a device name (NUL, CON, COM1, ..., or a "\\.\" path)
// is a character device and is never opened to be looked at; a "\\.\pipe\" path is a FIFO.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

enum class FileKind {
    missing,
    regular,
    folder,
    symbolicLink,
    fifo,
    characterDevice,
    blockDevice,
    socket,
    other
};

struct FileStatus {
    FileKind kind = FileKind::missing;
    std::uint64_t size = 0;
    // POSIX mode bits (07777). Windows: 0666 (0777 for a folder), without the write bits for a read-only
    // file, as the C runtime's stat reports them.
    unsigned permissions = 0;
    std::time_t modified = 0;
    // The file's owner is this process's user. Windows: the owner SID is the user's, or the token's owner
    // for new objects (an elevated administrator's files are owned by the Administrators group).
    bool ownedByUser = false;
};

enum class Links { notFollowed, followed };

// What stands at path; a missing path (or a missing folder on the way) is FileKind::missing, not a failure.
// False when the system cannot tell (errno; errorText gives the text).
[[nodiscard]] bool statusAt(const std::string& path, FileStatus& status, Links links = Links::notFollowed);

// The same for an open descriptor.
[[nodiscard]] bool statusOf(int fd, FileStatus& status);

// Why path could not be opened or made, as an errno value that names the same cause on every system: EISDIR
// when a folder stands at path, ENOTDIR when something other than a folder stands where one of its folders
// belongs; else error as it is. Only ENOENT and EACCES are looked into: Windows says "path not found" and
// "access denied" there, where POSIX already says ENOTDIR and EISDIR.
[[nodiscard]] int openFailureCause(const std::string& path, int error);

// "a folder", "a FIFO", "a character device", ...: for messages.
[[nodiscard]] const char* kindName(FileKind kind);

}  // namespace platform
