#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_opening.h"
#include "platform/windows_user.h"

namespace platform {

int openForReading(const std::string& path) {
    return ::_wopen(windows::widePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openStreamForWriting(const std::string& path, FileKind kind) {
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
