// Processes by their number: this one's, and whether another is still running.
#pragma once

namespace platform {

using ProcessId = long long;

[[nodiscard]] ProcessId currentProcessId();

// False only when no process with id exists (it has ended); a process of another user counts as running.
// POSIX: kill(id, 0). Windows: the process can be opened and has not ended.
[[nodiscard]] bool processRunning(ProcessId id);

}  // namespace platform
