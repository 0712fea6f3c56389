#include <windows.h>

#include <cerrno>
#include <limits>

#include "platform/durable_files.h"
#include "platform/file_status.h"
#include "platform/windows_error.h"
#include "platform/windows_user.h"

namespace platform {
namespace {

// The byte the writers lock around their append: far past any real line, so that no reader waits for it.
constexpr DWORD kAppendLockHigh = 0x7FFFFFFF;
constexpr DWORD kAppendLockLow = 0xFFFFFFFE;

}  // namespace

bool flushFolder(const std::string& /*folder*/) {
    return true;
}

AppendOutcome appendInOneWrite(const std::string& path, const std::string& text) {
    AppendOutcome outcome;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end, as with O_APPEND. FILE_READ_DATA
    // only for the lock below (LockFileEx wants read or write access).
    HANDLE file =
        ::CreateFileW(windows::widePath(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        (void)windows::failWith(::GetLastError());
        outcome.error = openFailureCause(path, errno);
        return outcome;
    }
    outcome.opened = true;
    // Under Wine, appends of writers at once through such handles overlapped and cut each other's lines (the
    // history test saw it). A lock every writer takes around its one write keeps a line one piece there too;
    // a writer holds it for that write only.
    OVERLAPPED where{};
    where.Offset = kAppendLockLow;
    where.OffsetHigh = kAppendLockHigh;
    const bool locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) != 0;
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
    if (locked) ::UnlockFileEx(file, 0, 1, 0, &where);
    ::CloseHandle(file);
    return outcome;
}

}  // namespace platform
