/*
 * Answers statusAt and statusOf on Windows from an open handle. statusAt gives device names their
 * kind without opening them, otherwise opens the path for attributes and owner only and hands the
 * handle to statusOfHandle; statusOf takes the C runtime's handle for a descriptor. statusOfHandle
 * sorts character devices and pipes by GetFileType, then reads a disk file's attributes, size,
 * write time and owner into the POSIX-style fields.
 */
#include <aclapi.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "platform/file_status.h"
#include "platform/windows_error.h"
#include "platform/windows_user.h"

namespace platform {
namespace {

// "C:\x\nul.txt" and "CON" are devices, whatever folder they seem to be in (Windows 11 narrowed this, but a
// name that is a device on some Windows is never made a file here); "\\.\..." names a device by itself.
FileKind deviceKind(const std::string& path) {
    // Either slash counts, and at least one character must follow the prefix.
    if (path.size() > 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        path[2] == '.' && (path[3] == '\\' || path[3] == '/')) {
        // Up to five characters after the prefix, lowercased, tell a pipe from any other device.
        std::string rest = path.substr(4, 5);
        std::transform(rest.begin(), rest.end(), rest.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return rest == "pipe\\" || rest == "pipe/" ? FileKind::fifo : FileKind::characterDevice;
    }
    // The name follows the last slash, backslash or drive colon; its extension and trailing spaces
    // go, so "C:\x\Nul .txt" becomes "Nul " after the cut, then "NUL".
    const std::size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    static constexpr std::array kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kDevices.begin(), kDevices.end(), name) != kDevices.end()) return FileKind::characterDevice;
    // COM1 to COM9 and LPT1 to LPT9 only: "COM0" and "COM10" fall through to missing.
    if (name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
        name[3] <= '9')
        return FileKind::characterDevice;
    // Missing here means the path is not a device name and must be looked at.
    return FileKind::missing;
}

std::time_t unixTime(const FILETIME& time) {
    // FILETIME counts 100-nanosecond ticks since 1601, split into two 32-bit halves.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
    constexpr ULONGLONG kUnixEpochSeconds = 11644473600ULL;  // 1601-01-01 to 1970-01-01
    const ULONGLONG seconds = ticks / kTicksPerSecond;
    // Example: 116444736000000000 ticks is 11644473600 seconds, which becomes 0; any time at or
    // before 1970 is 0 as well.
    return seconds > kUnixEpochSeconds ? static_cast<std::time_t>(seconds - kUnixEpochSeconds) : 0;
}

bool ownedByUser(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Asks for the owner only; when it cannot be read the file counts as not the user's.
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so it is compared before descriptor is freed.
    const bool own = windows::isOwnSid(owner);
    ::LocalFree(descriptor);
    return own;
}

bool statusOfHandle(HANDLE handle, FileStatus& status) {
    // A character device or pipe ends here with its kind alone: size, permissions, time and
    // ownership keep their reset values.
    switch (::GetFileType(handle)) {
        case FILE_TYPE_CHAR:
            status.kind = FileKind::characterDevice;
            return true;
        case FILE_TYPE_PIPE:
            status.kind = FileKind::fifo;
            return true;
        case FILE_TYPE_DISK:
            break;
        default:
            status.kind = FileKind::other;
            return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) == 0) return windows::failWith(::GetLastError());
    const DWORD attributes = information.dwFileAttributes;
    status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
    // Only the symbolic-link and mount-point (junction) tags make a link; a reparse point of
    // another tag, or one whose tag cannot be read, keeps the folder or regular kind.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            status.kind = FileKind::symbolicLink;
    }
    status.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32U) | information.nFileSizeLow;
    // Example: a read-only file gets 0666 & ~0222, which is 0444.
    status.permissions = status.kind == FileKind::folder ? 0777 : 0666;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) status.permissions &= ~0222U;
    status.modified = unixTime(information.ftLastWriteTime);
    status.ownedByUser = ownedByUser(handle);
    return true;
}

}  // namespace

bool statusAt(const std::string& path, FileStatus& status, Links links) {
    status = {};
    // A device is never opened only to be looked at: opening a pipe would connect to its server.
    if (const FileKind device = deviceKind(path); device != FileKind::missing) {
        status.kind = device;
        return true;
    }
    // Attributes and the owner only: no share mode is taken from anybody, nothing is read. A file whose
    // owner we may not read is still looked at (and is not ours).
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (links == Links::notFollowed ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const std::wstring wide = windows::widePath(path);
    const auto open = [&](DWORD access) {
        return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, flags, nullptr);
    };
    HANDLE handle = open(FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = open(FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Not found, at the file or on the way to it, is success with kind missing, as ENOENT is
        // on POSIX.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        return windows::failWith(error);
    }
    // The handle is closed whether or not its status could be read.
    const bool known = statusOfHandle(handle, status);
    ::CloseHandle(handle);
    return known;
}

bool statusOf(int fd, FileStatus& status) {
    status = {};
    // The handle belongs to the descriptor, so it is not closed here.
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1) {
        errno = EBADF;
        return false;
    }
    return statusOfHandle(reinterpret_cast<HANDLE>(handle), status);
}

}  // namespace platform
