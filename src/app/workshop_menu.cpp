// The workshop's entries of the operator menu: the backup switch, "Restore backup..." and the history of
// the connected box in its dialog panel.
#include <fstream>
#include <iterator>

#include "app/console_view.h"
#include "app/cp1252.h"
#include "app/dialog_panels.h"
#include "app/image_check.h"
#include "app/log.h"
#include "app/restore.h"
#include "app/window_logic.h"
#include "catalogue/messages.h"

namespace app {
namespace {

// 64 << 20 is 64 MiB; a larger backup file is cleared and reported like a file that cannot be
// opened.
constexpr std::size_t kMaxBackupFileBytes = 64u << 20u;
// At most 200 matching runs are shown, newest first.
constexpr std::size_t kHistoryRowsShown = 200;

// UTF-8 (the history file) to the window's Windows-1252; what the code page cannot hold becomes '?'.
std::string utf8ToCp1252(const std::string& text) {
    // The lead byte gives the sequence length: below 0x80 one byte, 0xC0 and up two, 0xE0 three,
    // 0xF0 four; a stray continuation byte (0x80 to 0xBF) counts as one byte. For example C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t code = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
        // A sequence cut off by the end of the text folds in only the bytes present; i then steps
        // past the end and the loop stops.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6u) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        // Single bytes of 0x80 or more are not valid UTF-8 and become '?'.
        out += length == 1 && lead >= 0x80 ? '?' : cp1252Byte(code);
        i += length;
    }
    return out;
}

std::string historyRow(const HistoryEntry& entry) {
    const auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    std::string row = entry.time + "  " + entry.command + "  " + shown(entry.firmwareBefore) + " > " +
                      shown(entry.firmwareAfter) + "  " + entry.outcome + "  ";
    // A done run names the server file, or the local file when there is no server name; any other
    // outcome shows its cause.
    row += entry.outcome == "done" ? (entry.serverFileName.empty() ? entry.localFile : entry.serverFileName)
                                   : entry.cause;
    if (!entry.backup.empty()) row += "\r\n    backup: " + entry.backup;
    return row;
}

}  // namespace

// Flips the switch and keeps the menu tick in step; it applies from the next erase.
void WindowLogic::onBackupToggle() {
    const bool ticked = !workshop_.backupBeforeProgramming;
    workshop_.backupBeforeProgramming = ticked;
    view_.setChecked(Control::backupEntry, ticked);
}

void WindowLogic::onRestoreBackup() {
    // Nothing while an operation or a download runs.
    if (boxBusy()) return;
    if (!ensureDeviceOpen()) {
        log_.line(1, catalogue::getMessage(kMsgDeviceNotConnected), 0, 0);
        logBoxFailure();
        return;
    }
    const auto chosen = view_.askOpenFile("Backup files (*.hex)|*.hex|All files (*.*)|*.*");
    // A cancelled dialog or an empty path ends quietly.
    if (!chosen || chosen->empty()) return;
    std::ifstream in(*chosen, std::ios::binary);
    std::string text;
    if (in) {
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (text.size() > kMaxBackupFileBytes) text.clear();
    }
    if (text.empty()) {
        log_.line(1, catalogue::getMessage(kMsgErrorOpeningFile), 0, 0);
        return;
    }
    RestoreRequest request;
    request.text = std::move(text);
    request.name = *chosen;
    request.target = targetFromBackupName(*chosen);
    // Runs here, with the window's reactions to programming's events off: a restore is no update road.
    const bool reacting = eventsEnabled_.exchange(false);
    std::uint8_t options = 0;
    (void)boot_.getOptions(&options);
    // Clearing the worker-thread option makes restoreBackup run on this thread and return when
    // done; the original options are set again straight after.
    const std::uint8_t inline_ = options & ~bootloader::kOptionWorkerThread;
    (void)boot_.setOptions(&inline_);
    log_.line(3, "Restoring " + *chosen, 0, 0);
    HistoryEntry entry;
    entry.time = utcNow();
    entry.command = "window restore";
    entry.box = boot_.devicePath();
    entry.localFile = *chosen;
    // The file's SHA-256 is recorded only when it can be computed.
    if (const base::Result<std::string> digest = fileSha256(*chosen)) entry.localFileSha256 = *digest;
    const auto began = std::chrono::steady_clock::now();
    const RestoreOutcome outcome = restoreBackup(boot_, request);
    (void)boot_.setOptions(&options);
    eventsEnabled_ = reacting;
    entry.reference = cp1252ToUtf8(outcome.boxBefore.reference);
    entry.serial = cp1252ToUtf8(outcome.boxBefore.serial);
    entry.firmwareBefore = cp1252ToUtf8(outcome.boxBefore.firmwareVersion);
    entry.firmwareAfter = cp1252ToUtf8(outcome.boxAfter.firmwareVersion);
    entry.outcome = outcome.result.ok() ? "done" : "failed";
    entry.cause = outcome.result.ok() ? "restored " + *chosen : outcome.result.cause();
    entry.durationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // A restore that never reached the box leaves no history entry.
    if (outcome.boxTouched()) workshop_.record(entry);
    if (!outcome.result.ok()) {
        log_.line(1, "Restore failed", 0, 0);
        log_.line(kCauseLogLevel, outcome.result.cause(), 0, 0);
        // Once the box was touched a failed restore may have left it erased, so the operator is
        // told to retry.
        if (outcome.boxTouched()) log_.line(1, "The box is left erased: restore the backup again", 0, 0);
    } else {
        log_.line(1, "Backup restored, firmware " + outcome.boxAfter.firmwareVersion, 0, 0);
    }
    // Reports a history that could not be written; the warning is handed out only once.
    if (const auto warning = workshop_.takeHistoryWarning()) log_.line(1, "Warning: " + *warning, 0, 0);
}

void WindowLogic::onShowHistory() {
    // An empty serial lists every box's runs.
    const std::string serial = cp1252ToUtf8(boot_.identity[0].serial);
    std::string shown;
    std::size_t rows = 0;
    if (const base::Result<std::vector<HistoryEntry>> entries = readHistory(workshop_.historyPath())) {
        // Walks from the file's end, so the newest runs come first, stopping after
        // kHistoryRowsShown matches.
        for (auto it = entries->rbegin(); it != entries->rend() && rows < kHistoryRowsShown; ++it) {
            if (!serial.empty() && it->serial != serial) continue;
            // The history is UTF-8 and the window shows Windows-1252, so each row is converted;
            // rows are joined with CR LF.
            shown += (rows++ == 0 ? "" : "\r\n") + utf8ToCp1252(historyRow(*it));
        }
    }
    // An unreadable history counts as no runs.
    if (rows == 0)
        shown = serial.empty() ? "No programming run recorded."
                               : "No programming run recorded for " + serial + ".";
    view_.setText(Control::historyText, shown);
    panels_.show(Control::historyDialog, Control::mainPanel);
}

void WindowLogic::onHistoryOk() {
    panels_.close(Control::historyDialog);
}

}  // namespace app
