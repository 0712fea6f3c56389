#include <windows.h>

#include "platform/processes.h"

namespace platform {

ProcessId currentProcessId() {
    return static_cast<ProcessId>(::GetCurrentProcessId());
}

bool processRunning(ProcessId id) {
    if (id <= 0 || id > static_cast<ProcessId>(MAXDWORD)) return false;
    HANDLE process =
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it is there
    // An ended process stays openable while somebody holds a handle to it: it is signalled then.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

}  // namespace platform
