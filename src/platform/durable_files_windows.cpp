#include <windows.h>

#include <cerrno>
#include <limits>

#include "platform/durable_files.h"
#include "platform/windows_error.h"
#include "platform/windows_user.h"

namespace platform {

bool flushFolder(const std::string& /*folder*/) {
    return true;
}

AppendOutcome appendInOneWrite(const std::string& path, const std::string& text) {
    AppendOutcome outcome;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end, as with O_APPEND.
    HANDLE file = ::CreateFileW(windows::widePath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        (void)windows::failWith(::GetLastError());
        outcome.error = errno;
        return outcome;
    }
    outcome.opened = true;
    if (text.size() > std::numeric_limits<DWORD>::max()) {
        outcome.error = EFBIG;
    } else {
        DWORD wrote = 0;
        if (::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) == 0) {
            (void)windows::failWith(::GetLastError());
            outcome.error = errno;
        }
        outcome.written = wrote;
    }
    ::CloseHandle(file);
    return outcome;
}

}  // namespace platform
