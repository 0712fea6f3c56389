/*
 * Restores a backup hex into the box. The file is parsed against the session's layout and its
 * identity is checked against the box. Its writable section is then loaded, programmed, read back
 * and compared. Every check before programming returns with the box untouched; once programming
 * has started, each failure tells the user to restore again. program polls the worker for progress
 * every 50 ms and returns the operation's result.
 */
#include "app/restore.h"

#include <chrono>
#include <thread>

#include "app/backup_hex.h"
#include "base/hex.h"
#include "bootloader/hex_loader.h"
#include "bootloader/line_reader.h"
#include "bootloader/memory_snapshot.h"

namespace app {

namespace {

using bootloader::BootLoader;

constexpr auto kProgressEvery = std::chrono::milliseconds(50);

// Takes the outcome by value, so the identities gathered so far are kept alongside the result.
RestoreOutcome ended(RestoreOutcome outcome, RestoreResult result, const std::string& cause) {
    outcome.result = {result, cause};
    return outcome;
}

// Erases and programs what the session has loaded; the operation's result.
int program(BootLoader& session, const std::function<void(int)>& progress) {
    if (const bootloader::StartOutcome started = session.startOperation(bootloader::kOpProgram);
        !started.ok())
        return started.code();
    // Polls until the worker ends; the report after the loop lets the caller see the final
    // percent.
    while (session.isWorkerRunning()) {
        if (progress) progress(session.getProgress());
        std::this_thread::sleep_for(kProgressEvery);
    }
    if (progress) progress(session.getProgress());
    return session.lastResult;
}

}  // namespace

int targetFromBackupName(const std::string& path) {
    const std::size_t at = path.rfind("_target");
    // The last "_target" must be followed by "1.hex": "box_target1.hex" gives 1, while
    // "box_target0.hex" or a name without "_target" gives 0.
    return at != std::string::npos && path.compare(at, 12, "_target1.hex") == 0 ? 1 : 0;
}

RestoreOutcome restoreBackup(BootLoader& session, const RestoreRequest& request) {
    RestoreOutcome outcome;
    // Any requested target other than 1 is treated as 0.
    const int target = request.target == 1 ? 1 : 0;
    const std::uint8_t unitBytes = session.memoryMap().bytesPerAddress;
    const base::Result<ParsedBackup> parsed = parseBackupHex(request.text, unitBytes);
    if (!parsed)
        return ended(outcome, RestoreResult::unreadable,
                     request.name + ": " + parsed.cause() + "; the box was not touched");
    // The copy's identity is taken before the box is read, so the outcome reports it even when a
    // later check refuses.
    outcome.copyIdentity = bootloader::snapshotIdentity(parsed->snapshot, session.identityKey);

    if (session.selectTarget(target) != bootloader::AccessResult::ok)
        return ended(outcome, RestoreResult::boxUnreadable, "the box is busy; it was not touched");
    const base::Result<bootloader::BootLoaderField> before =
        bootloader::readIdentityKeepingImages(session, target);
    if (!before)
        return ended(outcome, RestoreResult::boxUnreadable,
                     "reading the box's identity failed: " + before.cause() + "; the box was not touched");
    outcome.boxBefore = *before;
    const std::string& copySerial = outcome.copyIdentity.serial;
    // Without force, a copy that names no serial, or names another box's serial, is refused; force
    // skips both checks.
    if (!request.force && copySerial.empty())
        return ended(outcome, RestoreResult::otherBox,
                     request.name +
                         " does not say which box it came from (no identity in its information area); "
                         "the box was not touched; --force restores it anyway");
    if (!request.force && copySerial != before->serial)
        return ended(outcome, RestoreResult::otherBox,
                     request.name + " is the backup of box " + copySerial + ", this box is " +
                         before->serial + "; the box was not touched; --force restores it anyway");

    // The session's images start from the erased pattern and the identity read's area; the copy covers every
    // byte programming writes, so nothing of them is left over.
    bootloader::StringLineReader reader(parsed->writableText);
    const bootloader::HexLoadReport loaded = bootloader::loadHexImageWithReport(session, reader);
    if (const auto refusal = bootloader::imageRefusal(loaded, true))
        return ended(outcome, RestoreResult::unreadable,
                     request.name + ": " + *refusal + "; the box was not touched");
    // A load that would drop data means the backup does not fit this layout or target, so it is
    // refused before anything is erased.
    if (loaded.accounting.losesData())
        return ended(outcome, RestoreResult::unreadable,
                     request.name + ": " + bootloader::describeLossSentence(loaded.accounting, 3, false) +
                         " (a backup of another layout or target); the box was not touched");

    const int result = program(session, request.progress);
    // A nonzero result and a program status other than done both count as failure, and the box may
    // already be erased at this point.
    if (result != 0 || session.programStatus != bootloader::ProgramStatus::done) {
        const base::Status cause = session.lastFailure();
        return ended(
            outcome, RestoreResult::programFailed,
            "programming stopped [" + std::to_string(result) + "]" +
                (cause.ok() ? std::string() : ": " + cause.cause()) +
                "; the box is left erased or half-written and will not start its firmware: restore " +
                request.name + " again");
    }
    const base::Result<bootloader::MemorySnapshot> readBack = bootloader::readSnapshot(session, target);
    if (!readBack)
        return ended(
            outcome, RestoreResult::verifyFailed,
            "reading the box back failed: " + readBack.cause() + "; restore " + request.name + " again");
    // Only the writable section is compared; the first differing address is reported in hex.
    if (const auto difference = bootloader::firstWritableDifference(parsed->snapshot, *readBack))
        return ended(outcome, RestoreResult::verifyFailed,
                     "the box differs from the backup at " + base::hexAddress(*difference) + "; restore " +
                         request.name + " again");
    outcome.bytes = readBack->writableBytes();
    outcome.boxAfter = bootloader::snapshotIdentity(*readBack, session.identityKey);
    outcome.result = {RestoreResult::done, ""};
    return outcome;
}

}  // namespace app
