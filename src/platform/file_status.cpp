#include "platform/file_status.h"

namespace platform {

const char* kindName(FileKind kind) {
    switch (kind) {
        case FileKind::missing:
            return "nothing";
        case FileKind::regular:
            return "a regular file";
        case FileKind::folder:
            return "a folder";
        case FileKind::symbolicLink:
            return "a symbolic link";
        case FileKind::fifo:
            return "a FIFO";
        case FileKind::characterDevice:
            return "a character device";
        case FileKind::blockDevice:
            return "a block device";
        case FileKind::socket:
            return "a socket";
        case FileKind::other:
            break;
    }
    return "not a regular file";
}

}  // namespace platform
