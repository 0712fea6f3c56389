// arvex-cli restore and history: a backup programmed back into its box, and what was done to each box.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/console_view.h"
#include "app/history.h"
#include "app/restore.h"
#include "arvex/config.h"
#include "base/printable.h"
#include "bootloader/session.h"
#include "cli/backend_choice.h"
#include "cli/backup_step.h"
#include "cli/box_pick.h"
#include "cli/box_wait.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "hid/discovery.h"
#include "platform/file_status.h"

namespace cli {

namespace {

// A backup of a 512 KiB flash is about 1.4 MB of text; anything far larger is no backup.
constexpr std::uintmax_t kMaxBackupFileBytes = 64u << 20u;

// Stats the path with links followed and accepts only a regular file of at most
// kMaxBackupFileBytes (64 MiB). A missing file or a folder fails before any open; the whole file
// is then read in binary.
base::Result<std::string> readBackupFile(const std::string& path) {
    platform::FileStatus info;
    if (!platform::statusAt(path, info, platform::Links::followed) ||
        info.kind != platform::FileKind::regular)
        return base::Status::failure("cannot open " + path + ": not a readable file");
    if (info.size > kMaxBackupFileBytes)
        return base::Status::failure(path + " is larger than any backup (" + std::to_string(info.size) +
                                     " bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::Status::failure("cannot open " + path);
    // The istreambuf iterators read to end of file, which is not an error. Only bad() afterwards
    // marks a failed read.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return base::Status::failure("cannot read " + path);
    return text;
}

// Parses FILE, --target and --force, and reads the file before looking for any box. It then finds
// the box, runs the restore and records the run in the history. On success it prints the bytes
// programmed and the firmware version the box reports afterwards.
ExitCode restore(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    bool force = false;
    std::optional<int> target;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--force") {
            force = true;
        } else if (word == "--target" && i + 1 < arguments.size()) {
            const std::string& value = arguments[++i];
            if (value != "0" && value != "1")
                return usageError(*options.events, "restore", "--target takes 0 or 1, not '" + value + "'");
            target = value == "1" ? 1 : 0;
        } else if (word.size() > 1 && word[0] == '-') {
            return usageError(*options.events, "restore", "unknown option '" + word + "'");
        } else {
            words.push_back(word);
        }
    }
    // Exactly one word is allowed. With more than one, the error quotes the second.
    if (words.size() != 1)
        return usageError(*options.events, "restore",
                          words.empty() ? "missing argument" : "unexpected argument '" + words[1] + "'");
    const std::string& file = words[0];
    const base::Result<std::string> text = readBackupFile(file);
    if (!text) return reportFailure(*options.events, text.cause());

    BackendChoice choice(options);
    // A backend that could not be set up (unknown preset, unloadable state file, trace file) ends
    // the command as a usage error.
    if (!choice.ok()) return reportFailure(*options.events, choice.error(), ExitCode::usage);
    const BoxPick pick = pickBox(options, choice.backend());
    if (pick.code != ExitCode::done) return pick.code;
    bootloader::BootLoader session(choice.backend(), {}, pick.path);
    (void)session.setIdentityKey(arvex::config::kIdentityKey.data(), arvex::config::kIdentityKey.size());
    const std::uint8_t bits = bootloader::kOptionWorkerThread;
    (void)session.setOptions(&bits);
    // A box that answers but reports a packet data size of 0 is treated as no box, with the same
    // noBox message.
    if (!waitForBox(session, options.waitSeconds, options.quiet ? nullptr : stderr) ||
        session.memoryMap().packetDataSize == 0)
        return reportFailure(*options.events,
                             std::string("no Arvex box found (USB ") + hid::deviceMatchPattern + ") within " +
                                 std::to_string(options.waitSeconds) + " s",
                             ExitCode::noBox);
    options.events->found(session.devicePath());

    app::RestoreRequest request;
    request.text = *text;
    request.name = file;
    // Without --target, the target comes from the backup file's name.
    request.target = target.value_or(app::targetFromBackupName(file));
    request.force = force;
    RunRecord record(std::make_shared<HistoryLog>(), "restore", session.devicePath());
    record.localFile(file);
    // Once the erase has begun, an interrupted restore leaves a box that needs this restore again.
    std::atomic<bool> erasing{false};
    request.progress = [&](int) {
        if (!erasing.exchange(true) && !options.quiet)
            std::fprintf(stderr, "restore: erasing and programming the box\n");
    };
    // The hook stays registered for the whole restore. On an interrupt it speaks only after the
    // first progress call; before that it prints nothing.
    const CleanupRegistration sayWhatIsLeft([&erasing, &file] {
        if (erasing)
            std::fprintf(
                stderr,
                "arvex-cli restore: interrupted: the box is left erased or half-written and will not start "
                "its firmware: run arvex-cli restore %s again\n",
                base::printable(file).c_str());
    });
    const app::RestoreOutcome outcome = app::restoreBackup(session, request);
    // The history fields come from the identities the restore read before and after, converted
    // from CP-1252 to UTF-8.
    record.entry().reference = app::cp1252ToUtf8(outcome.boxBefore.reference);
    record.entry().serial = app::cp1252ToUtf8(outcome.boxBefore.serial);
    record.entry().firmwareBefore = app::cp1252ToUtf8(outcome.boxBefore.firmwareVersion);
    record.entry().firmwareAfter = app::cp1252ToUtf8(outcome.boxAfter.firmwareVersion);
    // A failure that never touched the box leaves no history line; every success is recorded.
    if (outcome.boxTouched() || outcome.result.ok())
        record.finish(outcome.result.ok(), outcome.result.ok() ? "restored " + file : outcome.result.cause());
    if (!outcome.result.ok()) return reportFailure(*options.events, "restore: " + outcome.result.cause());
    std::printf("restore: %zu bytes programmed and read back equal to %s (target %d)\n", outcome.bytes,
                base::printable(file).c_str(), request.target);
    const std::string version = app::cp1252ToUtf8(base::printable(outcome.boxAfter.firmwareVersion));
    std::printf("restore: the box %s identifies with firmware %s\n",
                app::cp1252ToUtf8(base::printable(outcome.boxBefore.serial)).c_str(),
                version.empty() ? "(none)" : version.c_str());
    return ExitCode::done;
}

// Makes the text printable, then cuts it to width characters, with "~" in the last kept place when
// it was longer. For example, "ABCDEFGHIJ" at width 8 becomes "ABCDEFG~". Callers here pass widths
// of 4 or more.
std::string fit(const std::string& text, std::size_t width) {
    const std::string shown = base::printable(text);
    return shown.size() <= width ? shown : shown.substr(0, width - 1) + "~";
}

// Lists the recorded runs newest first, optionally only those of one serial. The output is either
// a fixed-width table or the stored JSON lines.
ExitCode history(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    std::string serial;
    bool json = options.json;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A --serial with no value falls to the else branch and is reported as an unexpected
        // argument.
        if (arguments[i] == "--serial" && i + 1 < arguments.size()) {
            serial = arguments[++i];
        } else if (arguments[i] == "--json") {
            json = true;
        } else {
            return usageError(*options.events, "history", "unexpected argument '" + arguments[i] + "'");
        }
    }
    const std::string path = app::defaultHistoryPath();
    // Only a history path reported as missing means nothing is recorded yet. If the status call
    // itself fails, readHistory below reports the cause.
    if (platform::FileStatus found; platform::statusAt(path, found, platform::Links::followed) &&
                                    found.kind == platform::FileKind::missing) {
        if (!options.quiet && !json) std::printf("no programming run recorded yet (%s)\n", path.c_str());
        return ExitCode::done;
    }
    base::Result<std::vector<app::HistoryEntry>> entries = app::readHistory(path);
    if (!entries) return reportFailure(*options.events, entries.cause());
    std::vector<app::HistoryEntry> shown;
    // Walking the entries backwards turns the file's append order into newest first.
    for (auto it = entries->rbegin(); it != entries->rend(); ++it)
        if (serial.empty() || it->serial == serial) shown.push_back(*it);
    if (json) {
        // In JSON form each entry is written as its history line, with no header and no notice
        // when the list is empty.
        for (const app::HistoryEntry& entry : shown) std::fputs(app::historyLine(entry).c_str(), stdout);
        return ExitCode::done;
    }
    std::printf("%-20s  %-8s  %-4s  %-8s  %-17s  %-7s  %s\n", "time", "command", "ref", "serial", "firmware",
                "outcome", "file / cause");
    for (const app::HistoryEntry& entry : shown) {
        // The before version is cut to 8 characters and the after version to 6, joined by " > ".
        // That totals at most 17 characters, the width of the firmware column.
        const std::string firmware = fit(entry.firmwareBefore.empty() ? "-" : entry.firmwareBefore, 8) +
                                     " > " + fit(entry.firmwareAfter.empty() ? "-" : entry.firmwareAfter, 6);
        // A server file name is preferred; the local file is shown only when there is none.
        const std::string file = !entry.serverFileName.empty() ? entry.serverFileName : entry.localFile;
        std::printf("%-20s  %-8s  %-4s  %-8s  %-17s  %-7s  %s\n", fit(entry.time, 20).c_str(),
                    fit(entry.command, 8).c_str(), fit(entry.reference, 4).c_str(),
                    fit(entry.serial, 8).c_str(), firmware.c_str(), fit(entry.outcome, 7).c_str(),
                    base::printable(entry.outcome == "done" ? file : entry.cause).c_str());
        // "%22s" with an empty string prints 22 spaces, so the backup path starts under the
        // command column (20 columns of time plus 2 spaces).
        if (!entry.backup.empty()) std::printf("%22sbackup: %s\n", "", base::printable(entry.backup).c_str());
    }
    if (shown.empty())
        std::printf("no programming run recorded%s\n", serial.empty() ? "" : " for this serial");
    return ExitCode::done;
}

// Each entry holds the name, usage, summary, option help and handler; backupCommands hands out
// this table.
const std::array kCommands = {
    Command{"restore", "restore FILE.hex [--target 0|1] [--force]",
            "program a backup back into the box it came from and read it back",
            "  --target 0|1      the processor (default: as the backup's name says, else 0)\n"
            "  --force           restore into a box with another serial number\n",
            restore},
    Command{"history", "history [--serial S] [--json]", "list the programming runs recorded, newest first",
            "  --serial S        only the runs on the box with this serial number\n"
            "  --json            the recorded JSON lines\n",
            history},
};

}  // namespace

std::span<const Command> backupCommands() {
    return kCommands;
}

}  // namespace cli
