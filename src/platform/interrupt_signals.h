// The user's interrupt as the system delivers it: SIGINT and SIGTERM on POSIX, Ctrl+C, Ctrl+Break and closing
// the console window on Windows. Either way the reaction runs on a thread of its own, never inside a signal
// handler, so it may take locks.
#pragma once

namespace platform {

// Calls onInterrupt once, on a thread of its own, when the process is interrupted. onInterrupt ends the
// process (endProcessNow) and does not return. POSIX: blocks SIGINT and SIGTERM in the calling thread and
// every thread it starts later, so call it first in main(), before any thread starts.
void callOnInterrupt(void (*onInterrupt)());

// Ends the process at once with exitCode: no destructors of static objects, no atexit functions.
[[noreturn]] void endProcessNow(int exitCode);

}  // namespace platform
