/*
 * Handles the --backup options, takes the backup before an erase, and writes each programming
 * run's history line. A RunRecord starts its clock when made and gathers fields, including the box
 * identity noted before and after. Its first finish() appends the line through the shared
 * HistoryLog, which warns on stderr only once per log.
 */
#include "cli/backup_step.h"

#include "app/backup.h"
#include "app/console_view.h"
#include "base/printable.h"
#include "bootloader/memory_snapshot.h"

namespace cli {

bool takeBackupOption(const std::vector<std::string>& arguments, std::size_t& i, BackupChoice& choice,
                      std::string& error) {
    if (arguments[i] == "--backup") {
        choice.enabled = true;
        return true;
    }
    if (arguments[i] != "--backup-dir") return false;
    // A --backup-dir that is last, or followed by an empty word, still counts as taken (true), but
    // with error set and i not moved.
    if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = "--backup-dir needs a folder";
        return true;
    }
    choice.enabled = true;
    choice.folder = arguments[++i];
    return true;
}

base::Result<std::string> backupBeforeErase(bootloader::BootLoader& session, int target,
                                            const BackupChoice& choice) {
    // When no backup was asked for, the result succeeds with an empty path, which tells callers no
    // file was written.
    if (!choice.enabled) return std::string();
    app::BackupSettings settings;
    settings.folder = choice.folder;
    const base::Result<app::BackupTaken> taken = app::takeBackup(session, target, settings);
    if (!taken)
        return base::Status::failure("the backup failed: " + taken.cause() + "; the box was not touched");
    return taken->path;
}

void HistoryLog::append(const app::HistoryEntry& entry) {
    const base::Status written = app::appendHistory(path_, entry);
    // exchange(true) lets only the first failed append reach stderr; a failed write never fails
    // the run.
    if (written.ok() || warned_.exchange(true)) return;
    std::fprintf(stderr, "arvex-cli: warning: the history was not recorded: %s\n",
                 base::printable(written.cause()).c_str());
}

RunRecord::RunRecord(std::shared_ptr<HistoryLog> log, std::string command, std::string box)
    : log_(std::move(log)) {
    entry_.time = app::utcNow();
    entry_.command = std::move(command);
    entry_.box = std::move(box);
}

void RunRecord::localFile(const std::string& path) {
    entry_.localFile = path;
    // The SHA-256 is filled in only when the file can be hashed; otherwise the path is recorded
    // alone.
    if (const base::Result<std::string> digest = app::fileSha256(path)) entry_.localFileSha256 = *digest;
}

void RunRecord::finish(bool done, const std::string& cause) {
    // Later calls do nothing, so only the first outcome is logged. A record made without a log
    // writes nothing.
    if (finished_ || !log_) return;
    finished_ = true;
    entry_.outcome = done ? "done" : "failed";
    entry_.cause = cause;
    // The duration is measured on the steady clock from construction, so wall-clock changes do not
    // affect it.
    entry_.durationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    log_->append(entry_);
}

void noteBoxBefore(RunRecord& record, bootloader::BootLoader& session, int target) {
    // The identity is read without disturbing a loaded image. On failure the entry's fields stay
    // as they were.
    const base::Result<bootloader::BootLoaderField> identity =
        bootloader::readIdentityKeepingImages(session, target);
    if (!identity) return;
    record.entry().reference = app::cp1252ToUtf8(identity->reference);
    record.entry().serial = app::cp1252ToUtf8(identity->serial);
    record.entry().firmwareBefore = app::cp1252ToUtf8(identity->firmwareVersion);
}

void noteBoxAfter(RunRecord& record, bootloader::BootLoader& session, int target) {
    const base::Result<bootloader::BootLoaderField> identity =
        bootloader::readIdentityKeepingImages(session, target);
    // Only the firmware version is taken after programming; reference and serial keep their values
    // from before.
    if (identity) record.entry().firmwareAfter = app::cp1252ToUtf8(identity->firmwareVersion);
}

}  // namespace cli
