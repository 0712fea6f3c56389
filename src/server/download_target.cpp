/*
 * Sends a download's bytes to a target chosen by what stands at the path. A missing path, a
 * regular file or (when allowed) a symbolic link gets a temporary file in the same folder. A FIFO
 * or character device is opened and written directly, and "-" can mean standard output. The
 * constructor sets either fd_ or cause_, write() loops until every byte is out, and commit()
 * closes the stream or moves the temporary file onto the path or the first free numbered name,
 * recording it in savedAs_.
 */
#include "server/download_target.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/printable.h"
#include "platform/file_opening.h"
#include "platform/file_status.h"
#include "platform/system_error.h"

namespace server {

namespace {

// Bounds the names commit() tries without replaceExisting: the plain name, then "NAME (1)" through
// "NAME (999)", 1000 in all.
constexpr int kMostNumberedNames = 999;

// Every error message shows paths through this, in single quotes around base::printable's form.
std::string shown(const std::string& path) {
    return "'" + base::printable(path) + "'";
}

}  // namespace

// The number goes before the last dot of the last component. For example, "dir/report.tar.gz" with
// 2 gives "dir/report.tar (2).gz", and ".bashrc" with 1 gives ".bashrc (1)".
std::string numberedName(const std::string& path, int number) {
    const std::size_t slash = path.find_last_of('/');
    // A dot before nameStart belongs to a folder, e.g. "a.b/file" gives "a.b/file (1)".
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();  // no extension, or a leading dot
    return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
}

DownloadTarget::DownloadTarget(const std::string& path, const OutputRules& rules)
    : path_(path), rules_(rules) {
    if (path.empty()) {
        cause_ = "no file name was given";
        return;
    }
    // Standard output is never owned (ownsFd_ stays false), so neither the destructor nor commit()
    // closes it.
    if (rules.dashIsStandardOutput && path == "-") {
        fd_ = STDOUT_FILENO;
        return;
    }
    platform::FileStatus found;
    if (!platform::statusAt(path, found)) {
        cause_ = "cannot look at " + shown(path) + ": " + platform::errorText(errno);
        return;
    }
    switch (found.kind) {
        case platform::FileKind::missing:
            openTemporary(path, std::nullopt);
            break;
        case platform::FileKind::symbolicLink:
            if (!rules.replaceLinks) {
                cause_ = shown(path) + " is a symbolic link: it is neither followed nor replaced";
                return;
            }
            // A replaced link takes the same temporary-file path as a missing target, with no
            // permission bits carried over.
            openTemporary(path, std::nullopt);
            break;
        case platform::FileKind::fifo:
        case platform::FileKind::characterDevice:
            openStream(path, found.kind);
            break;
        case platform::FileKind::folder:
            cause_ = shown(path) + " is a folder";
            break;
        case platform::FileKind::regular:
            // Only with replaceExisting are the old file's bits passed on; otherwise the old file
            // stays and commit() picks a numbered name.
            openTemporary(path,
                          rules.replaceExisting ? std::optional<unsigned>(found.permissions) : std::nullopt);
            break;
        default:
            cause_ = shown(path) + " is neither a file, a FIFO nor a character device";
            break;
    }
}

DownloadTarget::~DownloadTarget() {
    // Only descriptors from openStream are closed here; the temporary file's belongs to
    // temporary_.
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool DownloadTarget::openTemporary(const std::string& path, std::optional<unsigned> keptBits) {
    // A short name of its own beside the target: it fits wherever the target's name fits.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name like "x.bin" has an empty parent, so "." keeps the temporary file beside it in
    // the current folder.
    if (folder.empty()) folder = ".";
    temporary_ = std::make_unique<base::TemporaryFile>((folder / ".arvex-download-XXXXXX").string());
    if (!temporary_->isOpen()) {
        cause_ = "cannot create a file beside " + shown(path) + ": " + platform::errorText(errno);
        temporary_.reset();
        return false;
    }
    // mkstemp's 0600 would hide a saved download from other users; a replaced file keeps its own bits.
    (void)platform::setNewFileBits(temporary_->fd(), keptBits);
    // fd_ only borrows temporary_'s descriptor: ownsFd_ stays false.
    fd_ = temporary_->fd();
    return true;
}

bool DownloadTarget::openStream(const std::string& path, platform::FileKind kind) {
    fd_ = platform::openStreamForWriting(path, kind);
    if (fd_ < 0) {
        // ENXIO on a FIFO gets its own message.
        cause_ = errno == ENXIO && kind == platform::FileKind::fifo
                     ? "nobody reads the FIFO " + shown(path)
                     : "cannot open " + shown(path) + ": " + platform::errorText(errno);
        return false;
    }
    ownsFd_ = true;
    return true;
}

bool DownloadTarget::write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        // EINTR retries. A zero return is a failure reported as EIO, so the loop cannot spin
        // forever.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            cause_ = "cannot write " + shown(path_) + ": " + platform::errorText(done < 0 ? errno : EIO);
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool DownloadTarget::commit() {
    if (!temporary_) {  // written as it is
        // A FIFO or device is closed and its close error reported as a write failure; standard
        // output is left open.
        if (ownsFd_ && ::close(fd_) != 0) {
            fd_ = -1;
            cause_ = "cannot write " + shown(path_) + ": " + platform::errorText(errno);
            return false;
        }
        fd_ = -1;
        savedAs_ = path_;
        return true;
    }
    // fd_ becomes -1 on every path, so isOpen() turns false and the destructor closes nothing
    // twice.
    fd_ = -1;
    if (!temporary_->close()) {
        cause_ = "cannot write " + shown(path_) + ": " + platform::errorText(errno);
        return false;
    }
    std::string chosen;
    // The callback gets the temporary file's path. Without replaceExisting it stops at the first
    // free name or at any error but EEXIST; chosen keeps the last name tried for the message.
    const bool moved = temporary_->commit([&](const std::string& from) {
        if (rules_.replaceExisting) {
            chosen = path_;
            return platform::replaceFile(from, path_);
        }
        for (int number = 0; number <= kMostNumberedNames; ++number) {
            chosen = number == 0 ? path_ : numberedName(path_, number);
            if (renameWithoutReplacing(from, chosen)) return true;
            if (errno != EEXIST) return false;
        }
        // All 1000 names were taken, so errno is set again to make the message name an existing
        // file.
        errno = EEXIST;
        return false;
    });
    if (!moved) {
        cause_ = "cannot save " + shown(chosen) + ": " + platform::errorText(errno);
        return false;
    }
    savedAs_ = chosen;
    return true;
}

}  // namespace server
