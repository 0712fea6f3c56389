// What the window keeps for a workshop: a backup of each target before its erase (when the operator menu's
// switch is ticked or arvex-cli asks with --backup) and one history line per programming run, written once
// the box identifies again after programming (so that it carries the new firmware version), or at once when
// the run fails.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/history.h"
#include "app/road_outcome.h"
#include "bootloader/session.h"

namespace app {

class Log;

// The firmware file of a run: a server's (id and name) or a local one (path).
struct RunFile {
    std::string serverId;
    std::string serverName;
    std::string localPath;
};

class WorkshopRecords {
public:
    WorkshopRecords() = default;
    ~WorkshopRecords();  // a run still waiting for the box to come back is written as it is
    WorkshopRecords(const WorkshopRecords&) = delete;
    WorkshopRecords& operator=(const WorkshopRecords&) = delete;

    // Settings; the switch may change on the UI thread while no programming runs.
    std::atomic<bool> backupBeforeProgramming{false};
    void setBackupFolder(std::string folder);  // empty: $XDG_DATA_HOME/arvex/backups
    void setHistoryPath(std::string path);     // empty: no history is written
    [[nodiscard]] std::string historyPath() const;
    // The command a history line names ("window update" and "window load" by default; arvex-cli: "update").
    void setCommandName(std::string name);

    // Just before a target's erase: opens the run's history line (at the run's first image) and takes the
    // backup when the switch is on. Logs what it did. None: go on; else why nothing may be erased.
    [[nodiscard]] std::optional<std::string> beforeErase(bootloader::BootLoader& session, int target,
                                                         Log& log, const RunFile& file);
    // Every end of a road: a failed programming writes the run's line now, a done one waits for the identity.
    void roadEnded(RoadEnd end, const std::string& cause);
    // The identity read after a reconnection: the firmware version after the run, and the line is written.
    void identityShown(const std::string& firmwareVersion);
    // Writes a finished run's line now (a restore).
    void record(const HistoryEntry& entry);
    // A failure to write the history is logged once per window.
    [[nodiscard]] std::optional<std::string> takeHistoryWarning();

private:
    void writeLocked(const HistoryEntry& entry);

    mutable std::mutex mutex_;
    std::string backupFolder_;
    std::string historyPath_ = defaultHistoryPath();
    std::string commandName_;
    std::optional<HistoryEntry> open_;     // programming runs
    std::optional<HistoryEntry> waiting_;  // programmed; waits for the box to identify again
    std::chrono::steady_clock::time_point began_;
    bool warned_ = false;
    std::optional<std::string> warning_;
};

}  // namespace app
