// The temporary files a process has open right now, so that an interrupted run (SIGINT, SIGTERM) can remove
// them before it ends: a half-written download or state file is never left behind.
#pragma once

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/file_opening.h"

namespace base {

namespace detail {
struct TemporaryFileList {
    std::mutex mutex;
    std::map<unsigned long, std::string> paths;
    unsigned long nextId = 1;
};
inline TemporaryFileList& temporaryFileList() {
    // Never destroyed: the interrupt may come while static objects are torn down.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory,cppcoreguidelines-avoid-non-const-global-variables)
    static auto* list = new TemporaryFileList;  // process-wide: signals are
    return *list;
}
}  // namespace detail

// A file made with platform::createUniqueFile from pattern ("...XXXXXX"), listed until it is committed or
// dropped. Creation and listing happen under one lock, so an interrupt never sees the file without its entry.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) {
        auto& list = detail::temporaryFileList();
        std::lock_guard lock(list.mutex);
        fd_ = platform::createUniqueFile(pattern);
        if (fd_ < 0) return;
        path_ = std::move(pattern);
        id_ = list.nextId++;
        list.paths.emplace(id_, path_);
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (id_ != 0) {
            (void)platform::removeFile(path_);
            forget();
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // Closes the descriptor; false when the close reports an error (data may be lost).
    [[nodiscard]] bool close() {
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }
    // Runs move (which renames the file away) under the list's lock; when it succeeds the file is no longer
    // temporary and is kept.
    template <typename Move>
    [[nodiscard]] bool commit(Move move) {
        auto& list = detail::temporaryFileList();
        std::lock_guard lock(list.mutex);
        if (!move(path_)) return false;
        list.paths.erase(id_);
        id_ = 0;
        return true;
    }

private:
    void forget() {
        auto& list = detail::temporaryFileList();
        std::lock_guard lock(list.mutex);
        list.paths.erase(id_);
        id_ = 0;
    }

    std::string path_;
    int fd_ = -1;
    unsigned long id_ = 0;
};

// Removes every listed temporary file, also those a thread still has open. Called once on an interrupt, just
// before the process ends; the lock stays taken, so no file is created or committed after it.
inline void removeTemporaryFilesForExit() {
    auto& list = detail::temporaryFileList();
    list.mutex.lock();
    for (const auto& [id, path] : list.paths) (void)platform::removeFile(path);
    list.paths.clear();
}

}  // namespace base
