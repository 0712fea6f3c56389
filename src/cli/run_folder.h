// arvex-cli: one temporary folder per run for everything the run leaves in the temporary folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/interrupt.h"
#include "platform/folder_lock.h"
#include "platform/temporary_folder.h"

namespace cli {

// A fresh folder of this run inside the system's temporary folder (the user's alone), named
// "arvex-cli-PID-XXXXXX" and locked (platform/folder_lock.h) for as long as the run lives, made the process's
// temporary folder (TMPDIR; TMP and TEMP on Windows) while it lives: the window logic's image folder and the
// in-process stand-in server's catalogue are made inside it. Removed with all it holds when the object goes
// and when the run is interrupted (SIGINT, SIGTERM); a run killed outright (SIGKILL) leaves it to
// removeStaleRunFolders(). Make it before any other thread starts.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    [[nodiscard]] bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<platform::FolderLock> lock_;  // released by the system however the process ends
    std::unique_ptr<platform::TemporaryFolderOverride> temporaryFolder_;
    std::unique_ptr<CleanupRegistration> removeOnInterrupt_;
};

// Removes the run folders in the system's temporary folder whose run has gone: the process named in the
// folder's name no longer exists, or (its number taken by another process) nobody holds the folder's lock
// and it is older than a minute. Only this user's folders are looked at. Returns how many were removed.
int removeStaleRunFolders();

}  // namespace cli
