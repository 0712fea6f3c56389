/*
 * Makes this run's own folder inside the system temporary folder, named with the prefix, the
 * process number and a unique suffix. The folder is then locked, set as the process's temporary
 * folder and registered for removal on interrupt. The destructor undoes these steps in reverse.
 * removeStaleRunFolders scans the same temporary folder and uses the process number in each name,
 * the folder lock and the folder's age to decide which other runs' folders are gone.
 */
#include "cli/run_folder.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/file_status.h"
#include "platform/private_folders.h"
#include "platform/processes.h"

namespace cli {
namespace {

constexpr std::string_view kPrefix = "arvex-cli-";
// Without this grace, a folder that another run has just made but not yet locked could be swept as
// unlocked.
constexpr auto kLockGrace = std::chrono::seconds(60);  // a new folder is locked within microseconds

void removeFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// The process number in "arvex-cli-PID-XXXXXX", or 0.
platform::ProcessId folderPid(const std::string& name) {
    // rfind at position 0 is a prefix test.
    if (name.rfind(kPrefix, 0) != 0) return 0;
    const char* begin = name.data() + kPrefix.size();
    const char* end = name.data() + name.size();
    platform::ProcessId pid = 0;
    const auto [stop, error] = std::from_chars(begin, end, pid);
    // "arvex-cli-4242-ab12cd" gives 4242; "arvex-cli-4242" gives 0 because the digits reach the
    // end; "arvex-cli-0-x" gives 0.
    if (error != std::errc() || stop == begin || stop == end || *stop != '-' || pid <= 0) return 0;
    return pid;
}

// Nobody holds the folder's lock, and it is not one that is being made right now.
bool unlockedAndOld(const std::string& path, const platform::FileStatus& found) {
    const bool unlocked = !platform::folderLockedElsewhere(path);
    const auto age =
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(found.modified);
    return unlocked && age > kLockGrace;
}

}  // namespace

RunFolder::RunFolder() {
    std::error_code error;
    const std::filesystem::path system = std::filesystem::temp_directory_path(error);
    // With no system temporary folder, path_ stays empty: ok() is false and the destructor does
    // nothing.
    if (error) return;
    path_ = platform::makeUniqueFolder(
        (system / (std::string(kPrefix) + std::to_string(platform::currentProcessId()) + "-")).string());
    if (path_.empty()) return;
    lock_ = std::make_unique<platform::FolderLock>(path_);
    temporaryFolder_ = std::make_unique<platform::TemporaryFolderOverride>(path_);
    // The lambda holds its own copy of the path, so the interrupt cleanup never reaches into this
    // object.
    removeOnInterrupt_ = std::make_unique<CleanupRegistration>([path = path_] { removeFolder(path); });
}

RunFolder::~RunFolder() {
    if (path_.empty()) return;
    // Unregistering first stops the interrupt cleanup from racing this removal. The folder is
    // removed while still locked, so a sweeping run never sees it unlocked with contents left.
    removeOnInterrupt_.reset();
    temporaryFolder_.reset();
    removeFolder(path_);
    lock_.reset();
}

int removeStaleRunFolders() {
    std::error_code error;
    const std::filesystem::path system = std::filesystem::temp_directory_path(error);
    if (error) return 0;
    int removed = 0;
    for (std::filesystem::directory_iterator it(system, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const platform::ProcessId pid = folderPid(name);
        // The current process's own folder is never swept.
        if (pid == 0 || pid == platform::currentProcessId()) continue;
        const std::string path = it->path().string();
        platform::FileStatus found;
        if (!platform::statusAt(path, found) || found.kind != platform::FileKind::folder ||
            !found.ownedByUser)
            continue;
        // A vanished process means removal at once. A live number may belong to an unrelated
        // process that reused it, so the lock and age decide instead.
        if (!platform::processRunning(pid) || unlockedAndOld(path, found)) {
            removeFolder(path);
            ++removed;
        }
    }
    return removed;
}

}  // namespace cli
