// For the Windows files of this folder only: a failed system call's code turned into errno, with the code
// kept for errorText (system_error.h).
#pragma once

#include <windows.h>

namespace platform::windows {

// Sets errno for code (EEXIST, ENOENT, EACCES, ...; EIO for the rest), remembers code for errorText on this
// thread, and returns false so that a failing function can end with `return failWith(GetLastError());`.
bool failWith(DWORD code);

// The system's message for code, without its line break; "error N" when the table has none.
[[nodiscard]] std::string systemMessage(DWORD code);

}  // namespace platform::windows
