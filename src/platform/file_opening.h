// Opening files the careful way: for reading without ever waiting on a FIFO or taking a controlling terminal,
// a FIFO or a character device for writing, a new file of a unique name that can be removed while it is
// open, and the permission bits of a file made that way. Descriptors
// are the C runtime's, not inherited by programs this one starts.
#pragma once

#include <optional>
#include <string>

#include "platform/file_status.h"

namespace platform {

// Opens path read-only (binary); -1 with errno on failure. POSIX: O_NONBLOCK, so a FIFO put at the path
// opens at once instead of waiting for a writer (check the kind with statusOf before reading), O_NOCTTY.
// Windows: there are no FIFOs at a path (statusAt calls a "\\.\pipe\" path one and a device name a
// character device: look first and never open those here).
[[nodiscard]] int openForReading(const std::string& path);

// Opens a FIFO or a character device (what statusAt said path is) for writing, to be written as it is. A
// FIFO nobody reads fails at once with ENXIO instead of waiting; the descriptor then blocks as usual.
// Windows: a device name such as NUL or CON, or a "\\.\" path; a pipe without its server fails at once.
[[nodiscard]] int openStreamForWriting(const std::string& path, FileKind kind);

// Makes a new file from pattern, whose last six characters "XXXXXX" become letters and digits in place, open
// for reading and writing (binary, not inherited); -1 with errno on failure (openFailureCause's words).
// POSIX: mkstemp, 0600. Windows: opened with FILE_SHARE_DELETE, so that removeFile takes it away while a
// thread still writes it (the user's interrupt); the name is then gone at the latest when the process ends.
[[nodiscard]] int createUniqueFile(std::string& pattern);

// Removes the file at path, also one that createUniqueFile made and that is still open. False with errno.
bool removeFile(const std::string& path);

// Gives the new file fd (made by createUniqueFile, 0600) the bits a file made with 0666 gets under the
// process's umask, or keptBits, the bits of the file it replaces. POSIX: fchmod; the umask is read from
// /proc/self/status (umask() itself would change it for every thread for a moment), 0644 when unknown.
// Windows: nothing to do: a new file, and one that replaces another, gets the access rules its folder
// passes on, as every file saved there does; there are no bits to keep. False with errno on failure.
[[nodiscard]] bool setNewFileBits(int fd, std::optional<unsigned> keptBits);

}  // namespace platform
