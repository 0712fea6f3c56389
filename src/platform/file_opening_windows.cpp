/*
 * Windows versions of the careful opens, using CreateFileW or _wopen on widened paths, with C
 * runtime descriptors that are not inherited. createUniqueFile fills the XXXXXX tail from 62
 * letters and digits, draws again when a name is taken, and passes the handle to the C runtime
 * with _open_osfhandle. setNewFileBits does nothing and reports success.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/file_opening.h"
#include "platform/windows_error.h"
#include "platform/windows_user.h"

namespace platform {
namespace {

constexpr int kUniqueNameAttempts = 100;
constexpr std::size_t kUniqueLetters = 6;

}  // namespace

int createUniqueFile(std::string& pattern) {
    // The pattern must end in XXXXXX; a shorter or different tail fails with EINVAL before any
    // file is touched.
    if (pattern.size() < kUniqueLetters ||
        pattern.compare(pattern.size() - kUniqueLetters, kUniqueLetters, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // sizeof kLetters counts the closing NUL, so sizeof - 2 is 61, the index of the last letter.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    const std::size_t start = pattern.size() - kUniqueLetters;
    // A clash only draws new letters; after 100 clashes the call gives up with EEXIST, and pattern
    // keeps the last name tried.
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        for (std::size_t i = start; i < pattern.size(); ++i) pattern[i] = kLetters[pick(random)];
        // FILE_SHARE_DELETE: without it a file that is open cannot be removed by its name, and an interrupted
        // download would leave its half-written file behind.
        HANDLE file = ::CreateFileW(windows::widePath(pattern).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            (void)windows::failWith(code);
            // Any failure other than a clash stops at once, with errno set by failWith and then
            // mapped by openFailureCause.
            errno = openFailureCause(pattern, errno);
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDWR | _O_BINARY);
        // If the runtime cannot take the handle, the file just made is closed and removed, so no
        // empty file is left behind.
        if (fd < 0) {
            ::CloseHandle(file);
            ::DeleteFileW(windows::widePath(pattern).c_str());
            errno = EMFILE;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool removeFile(const std::string& path) {
    return ::DeleteFileW(windows::widePath(path).c_str()) != 0 || windows::failWith(::GetLastError());
}

int openForReading(const std::string& path) {
    return ::_wopen(windows::widePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openStreamForWriting(const std::string& path, FileKind kind) {
    // Only the two stream kinds are accepted; a regular file or a folder is refused with EINVAL.
    if (kind != FileKind::fifo && kind != FileKind::characterDevice) {
        errno = EINVAL;
        return -1;
    }
    // _O_CREAT is not given: a device name that is no device here fails instead of becoming a file.
    return ::_wopen(windows::widePath(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

bool setNewFileBits(int /*fd*/, std::optional<unsigned> /*keptBits*/) {
    return true;
}

}  // namespace platform
