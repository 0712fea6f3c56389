/*
 * Keeps the history of programming runs and the backups taken before an erase. beforeErase opens
 * one entry at a run's first erase and may take a backup; roadEnded closes it, writing a failed
 * run at once and holding a programmed one until identityShown adds the firmware read back; the
 * destructor writes whatever is still held. All state sits under mutex_, and writeLocked keeps
 * only the first failed write as a warning, which takeHistoryWarning hands out once. WindowLogic's
 * hooks feed it the road ends and identities and log that warning.
 */
#include "app/workshop_records.h"

#include "app/backup.h"
#include "app/console_view.h"
#include "app/image_check.h"
#include "app/log.h"
#include "app/window_logic.h"

namespace app {

// A programmed run still waiting for its read-back is written without the firmware after; a run
// still open is written as failed.
WorkshopRecords::~WorkshopRecords() {
    std::lock_guard lock(mutex_);
    if (waiting_) writeLocked(*std::exchange(waiting_, std::nullopt));
    if (open_) {
        HistoryEntry entry = *std::exchange(open_, std::nullopt);
        entry.outcome = "failed";
        entry.cause = "the window closed before the programming ended";
        writeLocked(entry);
    }
}

void WorkshopRecords::setBackupFolder(std::string folder) {
    std::lock_guard lock(mutex_);
    backupFolder_ = std::move(folder);
}

void WorkshopRecords::setHistoryPath(std::string path) {
    std::lock_guard lock(mutex_);
    historyPath_ = std::move(path);
}

void WorkshopRecords::setCommandName(std::string name) {
    std::lock_guard lock(mutex_);
    commandName_ = std::move(name);
}

std::string WorkshopRecords::historyPath() const {
    std::lock_guard lock(mutex_);
    return historyPath_;
}

std::optional<std::string> WorkshopRecords::beforeErase(bootloader::BootLoader& session, int target, Log& log,
                                                        const RunFile& file) {
    std::unique_lock lock(mutex_);
    // Only a run's first erase opens the entry; later images of the same run just add their
    // backups.
    if (!open_) {
        HistoryEntry entry;
        entry.time = utcNow();
        entry.command = commandName_.empty() ? "window update" : commandName_;
        entry.box = session.devicePath();
        entry.serverFileId = file.serverId;
        entry.serverFileName = cp1252ToUtf8(file.serverName);
        if (!file.localPath.empty()) {
            entry.command = commandName_.empty() ? "window load" : commandName_;
            entry.localFile = file.localPath;
            if (const base::Result<std::string> digest = fileSha256(file.localPath))
                entry.localFileSha256 = *digest;
        }
        // As the identity read at the connection left it: no more traffic than the window's own.
        const bootloader::BootLoaderField& identity = session.identity[target == 1 ? 1 : 0];
        entry.reference = cp1252ToUtf8(identity.reference);
        entry.serial = cp1252ToUtf8(identity.serial);
        entry.firmwareBefore = cp1252ToUtf8(identity.firmwareVersion);
        open_ = std::move(entry);
        began_ = std::chrono::steady_clock::now();
    }
    // Without the switch the entry stays open and the erase goes ahead.
    if (!backupBeforeProgramming) return std::nullopt;
    BackupSettings settings;
    settings.folder = backupFolder_;
    // The folder is copied first, so the lock can be dropped while the backup reads the box.
    lock.unlock();  // the read takes seconds on a real box
    const base::Result<BackupTaken> taken = takeBackup(session, target, settings);
    lock.lock();
    // A returned cause means the backup failed and nothing may be erased; the entry stays open.
    if (!taken) {
        const std::string cause = "the backup failed: " + taken.cause() + "; the box was not touched";
        log.line(1, "Backup failed, nothing was erased", 0, 0);
        log.line(kCauseLogLevel, cause, 0, 0);
        return cause;
    }
    log.line(3, "Backup: " + taken->path, 0, 0);
    // open_ is checked again because the lock was released during the backup; several backups are
    // joined with ", ".
    if (open_) open_->backup += (open_->backup.empty() ? "" : ", ") + taken->path;
    return std::nullopt;
}

void WorkshopRecords::roadEnded(RoadEnd end, const std::string& cause) {
    std::lock_guard lock(mutex_);
    // Other road ends leave an open entry alone.
    if (!open_ || (end != RoadEnd::programmed && end != RoadEnd::programmingFailed)) return;
    HistoryEntry entry = *std::exchange(open_, std::nullopt);
    entry.outcome = end == RoadEnd::programmed ? "done" : "failed";
    entry.cause = cause;
    entry.durationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    // A programmed run is held until the reconnection's identity read supplies the firmware after.
    if (end == RoadEnd::programmed)
        waiting_ = std::move(entry);
    else
        writeLocked(entry);
}

void WorkshopRecords::identityShown(const std::string& firmwareVersion) {
    std::lock_guard lock(mutex_);
    // Without a held run an identity read records nothing.
    if (!waiting_) return;
    HistoryEntry entry = *std::exchange(waiting_, std::nullopt);
    entry.firmwareAfter = cp1252ToUtf8(firmwareVersion);
    writeLocked(entry);
}

void WorkshopRecords::record(const HistoryEntry& entry) {
    std::lock_guard lock(mutex_);
    writeLocked(entry);
}

std::optional<std::string> WorkshopRecords::takeHistoryWarning() {
    std::lock_guard lock(mutex_);
    return std::exchange(warning_, std::nullopt);
}

void WorkshopRecords::writeLocked(const HistoryEntry& entry) {
    // With no history path nothing is written and no warning is raised.
    if (historyPath_.empty()) return;
    const base::Status written = appendHistory(historyPath_, entry);
    // Only the first failed write leaves a warning; later failures stay silent even after it was
    // taken.
    if (written.ok() || warned_) return;
    warned_ = true;
    warning_ = "the history was not recorded: " + written.cause();
}

// Names the selected server file from the catalogue rows; if several rows match the last one wins,
// and with none the name stays empty.
RunFile WindowLogic::programmedFile() const {
    RunFile file;
    file.serverId = server_.session.selectedFileId;
    for (const auto& row : rows_)
        if (row && row->fileId == file.serverId) file.serverName = row->name;
    return file;
}

void WindowLogic::recordRoadEnd(RoadEnd end, const std::string& cause) {
    workshop_.roadEnded(end, cause);
    if (const auto warning = workshop_.takeHistoryWarning()) log_.line(1, "Warning: " + *warning, 0, 0);
}

void WindowLogic::recordIdentity(const std::string& firmwareVersion) {
    workshop_.identityShown(firmwareVersion);
    if (const auto warning = workshop_.takeHistoryWarning()) log_.line(1, "Warning: " + *warning, 0, 0);
}

}  // namespace app
