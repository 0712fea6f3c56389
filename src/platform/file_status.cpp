/*
 * Turns a failed open's errno into a cause named alike on every system, and names each FileKind
 * for messages. openFailureCause first looks at the path itself, then walks its folders upward
 * with statusAt following links, and the first part found there decides.
 */
#include "platform/file_status.h"

#include <cerrno>
#include <filesystem>

namespace platform {

int openFailureCause(const std::string& path, int error) {
    if (error != ENOENT && error != EACCES) return error;
    FileStatus status;
    if (statusAt(path, status, Links::followed) && status.kind == FileKind::folder) return EISDIR;
    // The nearest part of the path that is there decides: a file where a folder belongs.
    std::filesystem::path part = std::filesystem::path(path).parent_path();
    // The walk ends at an empty parent, when a relative path is used up, or at a root, whose
    // parent_path is itself.
    while (!part.empty() && part != part.parent_path()) {
        // A part that cannot be looked at leaves the error as it came.
        if (!statusAt(part.string(), status, Links::followed)) return error;
        if (status.kind == FileKind::folder) return error;
        // Example: opening a/b/c where a/b is a regular file: a/b is found, is neither a folder
        // nor missing, so the answer is ENOTDIR.
        if (status.kind != FileKind::missing) return ENOTDIR;
        part = part.parent_path();
    }
    return error;
}

const char* kindName(FileKind kind) {
    switch (kind) {
        case FileKind::missing:
            return "nothing";
        case FileKind::regular:
            return "a regular file";
        case FileKind::folder:
            return "a folder";
        case FileKind::symbolicLink:
            return "a symbolic link";
        case FileKind::fifo:
            return "a FIFO";
        case FileKind::characterDevice:
            return "a character device";
        case FileKind::blockDevice:
            return "a block device";
        case FileKind::socket:
            return "a socket";
        // This kind, like a value outside the enumeration, gets the text after the switch.
        case FileKind::other:
            break;
    }
    return "not a regular file";
}

}  // namespace platform
