// The text of a failure of a system call, for messages. POSIX: strerror. Windows: the platform functions turn
// the system's error code into an errno value for the callers' decisions (EEXIST, ENOENT, ...) and keep the
// code itself, so that the message can come from the system's message table, which knows far more causes
// than the C runtime's few errno texts.
#pragma once

#include <string>

namespace platform {

// What went wrong, for error: the errno value a platform function (or the C runtime) left. On Windows, when
// the last platform function that failed on this thread set error from a system code, the system's own text
// for that code.
[[nodiscard]] std::string errorText(int error);

}  // namespace platform
