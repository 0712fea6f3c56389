// Moving a finished file into place. POSIX rename replaces an existing file; Windows' does not, so each
// platform says which of the two it means.
#pragma once

#include <string>

namespace platform {

// Moves from to to, replacing a file already there. False when the move fails; errno says why.
[[nodiscard]] bool replaceFile(const std::string& from, const std::string& to);

// Moves from to to only when nothing is there yet: an existing file is never replaced. False when the move
// fails or to exists (errno EEXIST).
[[nodiscard]] bool renameWithoutReplacing(const std::string& from, const std::string& to);

// Writes what the system holds of the open file fd to the disk (fsync); false when it cannot (errno says
// why).
[[nodiscard]] bool flushToDisk(int fd);

}  // namespace platform
