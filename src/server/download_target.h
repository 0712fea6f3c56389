// Where a downloaded file's bytes go: a new file that appears only when the download is complete, a regular
// file that is replaced only then (keeping its permission bits), or a FIFO, a character device or standard
// output that is written as it is. A symbolic link is never followed.
#pragma once

#include "platform/file_replacement.h"
#include "platform/file_status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/temporary_files.h"

namespace server {

// What a download may do to what is already at its target path.
struct OutputRules {
    bool replaceExisting = true;  // false: an existing file is kept and "NAME (1).EXT" is taken instead
    bool replaceLinks = false;    // true: a symbolic link at the path is replaced (what it points to is not)
    bool dashIsStandardOutput = false;  // the path "-" means standard output
};

class DownloadTarget {
public:
    // Looks at the path and prepares the target; on failure isOpen() is false and cause() says why.
    DownloadTarget(const std::string& path, const OutputRules& rules);
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;
    ~DownloadTarget();

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& cause() const { return cause_; }
    [[nodiscard]] bool write(const std::uint8_t* data, std::size_t size);

    // Makes the file appear at its path (or the next free numbered name); false with cause() on failure.
    [[nodiscard]] bool commit();
    // Where the bytes went, once committed.
    [[nodiscard]] const std::string& savedAs() const { return savedAs_; }

private:
    bool openTemporary(const std::string& path, std::optional<unsigned> keptBits);
    bool openStream(const std::string& path, platform::FileKind kind);

    std::string path_;
    OutputRules rules_;
    std::unique_ptr<base::TemporaryFile> temporary_;  // empty when the target is written as it is
    int fd_ = -1;
    bool ownsFd_ = false;
    std::string cause_;
    std::string savedAs_;
};

// "NAME (n).EXT" for "NAME.EXT" (n from 1): the extension after the last dot of the last component stays
// last.
[[nodiscard]] std::string numberedName(const std::string& path, int number);

// Renames from to to unless to exists (then false with errno EEXIST); never replaces a file.
using platform::renameWithoutReplacing;

}  // namespace server
