/*
 * Keeps the last Windows failure per thread so that errorText can show the system's own message.
 * failWith maps a system code to an errno value through a fixed table, stores both in lastFailure
 * and sets errno. errorText uses the system message only while the errno it is given still matches
 * the stored value, and falls back to strerror otherwise.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system_error.h"
#include "platform/windows_error.h"

namespace platform {
namespace {

struct LastFailure {
    DWORD code = 0;
    int error = 0;  // the errno value it became
};

thread_local LastFailure lastFailure;  // per thread, as errno and GetLastError are

// Any code outside the table becomes EIO: callers deciding on errno see a generic I/O failure,
// while errorText still gives the precise message.
int errnoFor(DWORD code) {
    switch (code) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PIPE_BUSY:
            return EBUSY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

}  // namespace

namespace windows {

bool failWith(DWORD code) {
    lastFailure = {code, errnoFor(code)};
    errno = lastFailure.error;
    // Returning false lets a failing function end with return failWith(code).
    return false;
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        // With no output buffer, this first call only measures the UTF-8 size, and the second call
        // converts into the resized string.
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        if (bytes > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes, nullptr,
                                  nullptr);
    }
    if (text != nullptr) ::LocalFree(text);
    // The trailing line break, spaces and period are trimmed so the text fits inside a sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace windows

std::string errorText(int error) {
    // The errno match skips a stale record: if failWith stored EACCES and a later C runtime call
    // set ENOENT, errorText(ENOENT) falls back to strerror.
    if (lastFailure.code != 0 && lastFailure.error == error) return windows::systemMessage(lastFailure.code);
    return std::strerror(error);
}

}  // namespace platform
