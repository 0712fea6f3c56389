// Writes that last: a folder's entries flushed to the disk, and a line appended as one piece. (A file's own
// bytes: flushToDisk in file_replacement.h.)
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Flushes folder's entries (a file just renamed into it) to the disk. POSIX: fsync of the folder; some file
// systems cannot, which is a failure with errno. Windows: nothing to do, the moves of file_replacement.h
// are write-through and NTFS journals its folders: true.
[[nodiscard]] bool flushFolder(const std::string& folder);

struct AppendOutcome {
    bool opened = false;      // false: the file could not be opened or made (error says why)
    std::size_t written = 0;  // bytes that reached the file
    int error = 0;            // errno of the failure; 0 when all of it was written
};

// Appends text to path in one write, so that lines appended by several processes never mix: POSIX
// O_APPEND, Windows an append-only handle. A new file is the user's alone (POSIX 0600; Windows: what its
// folder passes on).
[[nodiscard]] AppendOutcome appendInOneWrite(const std::string& path, const std::string& text);

}  // namespace platform
