#include "cli/run_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace cli {
namespace {

constexpr std::string_view kPrefix = "arvex-cli-";
constexpr auto kLockGrace = std::chrono::seconds(60);  // a new folder is locked within microseconds

void removeFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// The process number in "arvex-cli-PID-XXXXXX", or 0.
pid_t folderPid(const std::string& name) {
    if (name.rfind(kPrefix, 0) != 0) return 0;
    const char* begin = name.data() + kPrefix.size();
    const char* end = name.data() + name.size();
    long pid = 0;
    const auto [stop, error] = std::from_chars(begin, end, pid);
    if (error != std::errc() || stop == begin || stop == end || *stop != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Nobody holds the folder's lock, and it is not one that is being made right now.
bool unlockedAndOld(const std::string& path, const struct stat& found) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    const auto age =
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(found.st_mtime);
    return unlocked && age > kLockGrace;
}

}  // namespace

RunFolder::RunFolder() {
    std::error_code error;
    const std::filesystem::path system = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (system / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0) (void)::flock(lock_, LOCK_EX | LOCK_NB);
    temporaryFolder_ = std::make_unique<platform::TemporaryFolderOverride>(path_);
    removeOnInterrupt_ = std::make_unique<CleanupRegistration>([path = path_] { removeFolder(path); });
}

RunFolder::~RunFolder() {
    if (path_.empty()) return;
    removeOnInterrupt_.reset();
    temporaryFolder_.reset();
    removeFolder(path_);
    if (lock_ >= 0) ::close(lock_);
}

int removeStaleRunFolders() {
    std::error_code error;
    const std::filesystem::path system = std::filesystem::temp_directory_path(error);
    if (error) return 0;
    int removed = 0;
    for (std::filesystem::directory_iterator it(system, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t pid = folderPid(name);
        if (pid == 0 || pid == ::getpid()) continue;
        const std::string path = it->path().string();
        struct stat found {};
        if (::lstat(path.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) || found.st_uid != ::getuid())
            continue;
        if (processGone(pid) || unlockedAndOld(path, found)) {
            removeFolder(path);
            ++removed;
        }
    }
    return removed;
}

}  // namespace cli
