/*
 * Process ids through getpid and a kill with signal 0.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/processes.h"

namespace platform {

ProcessId currentProcessId() {
    return ::getpid();
}

bool processRunning(ProcessId id) {
    // An id that does not fit pid_t would be cut short, so it counts as not running.
    if (id <= 0 || static_cast<pid_t>(id) != id) return false;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace platform
