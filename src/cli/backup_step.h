// arvex-cli's backup before the erase and its history line after each programming run, shared by flash,
// update, restore and the fleet jobs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/history.h"
#include "base/result.h"
#include "bootloader/session.h"

namespace cli {

// --backup and --backup-dir DIR.
struct BackupChoice {
    bool enabled = false;
    std::string folder;  // empty: $XDG_DATA_HOME/arvex/backups
};

// Takes --backup or --backup-dir DIR at arguments[i] (moving i past its value). False: not one of them.
// A --backup-dir without a folder sets error.
bool takeBackupOption(const std::vector<std::string>& arguments, std::size_t& i, BackupChoice& choice,
                      std::string& error);

// Before the erase: with the choice enabled, the backup of the target; the file's path, "" when not asked.
// A failure's cause ends with "; the box was not touched".
[[nodiscard]] base::Result<std::string> backupBeforeErase(bootloader::BootLoader& session, int target,
                                                          const BackupChoice& choice);

// Where a run's history lines go, shared by the run's jobs: a failure to write one is said once, on stderr,
// and never fails the run.
class HistoryLog {
public:
    explicit HistoryLog(std::string path = app::defaultHistoryPath()) : path_(std::move(path)) {}
    void append(const app::HistoryEntry& entry);
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    std::atomic<bool> warned_{false};
};

// One programming run's line: started when made, written by finish().
class RunRecord {
public:
    RunRecord(std::shared_ptr<HistoryLog> log, std::string command, std::string box);
    app::HistoryEntry& entry() { return entry_; }
    // The firmware file is a local one: its path and SHA-256.
    void localFile(const std::string& path);
    void finish(bool done, const std::string& cause);

private:
    std::shared_ptr<HistoryLog> log_;
    app::HistoryEntry entry_;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    bool finished_ = false;
};

// The box's reference, serial and firmware version before the erase, read without disturbing a loaded image
// (left empty when they cannot be read).
void noteBoxBefore(RunRecord& record, bootloader::BootLoader& session, int target);
// The firmware version the box reports after programming.
void noteBoxAfter(RunRecord& record, bootloader::BootLoader& session, int target);

}  // namespace cli
