/*
 * Writes a HEX image into one box. It prepares a bootloader session whose operations run on a
 * worker thread, connects within the wait, reads the serial, and checks the target and the image
 * before anything is erased. It then records the run, takes the backup, runs the program operation
 * while polling progress, and reports the packet counts. readBoxSerial uses the same preparation,
 * connection and identity read, and only returns the serial.
 */
#include "cli/flash_job.h"

#include <chrono>
#include <thread>

#include "arvex/config.h"
#include "bootloader/hex_loader.h"
#include "bootloader/line_reader.h"
#include "bootloader/session.h"
#include "cli/box_wait.h"

namespace cli {

namespace {

using namespace bootloader;

// At 50 ms, up to 20 readings a second reach the reporter; the reporter's progress events may thin
// these further.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

// Called on a session that runs nothing yet, so no setting is refused.
void prepare(BootLoader& session) {
    (void)session.setIdentityKey(arvex::config::kIdentityKey.data(), arvex::config::kIdentityKey.size());
    // With the worker-thread option, startOperation returns while the operation runs, which the
    // polling loop in runOperation depends on.
    const std::uint8_t bits = kOptionWorkerThread;
    (void)session.setOptions(&bits);
    (void)session.selectTarget(0);
}

// The box's progress by phase (erase, programming), named by the phase; none while nothing is followed.
void reportProgress(const BootLoader& session, BoxReporter* reporter) {
    const base::PhaseProgress now = session.phaseProgress();
    if (reporter != nullptr && base::phaseReported(now.phase)) reporter->progress(now);
}

// Runs an operation on the session's worker; the calling thread only looks at the progress now and then.
int runOperation(BootLoader& session, int operation, BoxReporter* reporter) {
    // When the operation fails to start, its code is returned and no progress is reported.
    if (const StartOutcome started = session.startOperation(operation); !started.ok()) return started.code();
    while (session.isWorkerRunning()) {
        reportProgress(session, reporter);
        std::this_thread::sleep_for(kProgressEvery);
    }
    // Where the operation ended, also when it ended before the first look: every phase shows its end.
    reportProgress(session, reporter);
    return session.lastResult;
}

bool connectTo(BootLoader& session, int waitSeconds) {
    // A session that connected but reports a packetDataSize of 0 counts as not connected.
    return waitForBox(session, waitSeconds, nullptr) && session.memoryMap().packetDataSize != 0;
}

// Gives an empty string on any failed read; flashBox then just skips reporter.serial.
std::string serialOf(BootLoader& session) {
    if (runOperation(session, kOpReadIdentity, nullptr) != 0 ||
        session.readStatus != IdentityReadStatus::done)
        return {};
    BootLoaderField field;
    if (session.getField(0x100, &field) != AccessResult::ok) return {};
    return field.serial;
}

// The codes passed below, 2 for a bad target and 5 for no answer, are the numbers the program help
// lists for a usage error and for no box found within the wait.
BoxOutcome failed(std::string result, int code = 1) {
    return BoxOutcome{code, std::move(result), false};
}

}  // namespace

std::string readBoxSerial(const std::shared_ptr<hid::Backend>& backend, const std::string& path,
                          int waitSeconds) {
    BootLoader session(backend, {}, path);
    prepare(session);
    if (!connectTo(session, waitSeconds)) return {};
    return serialOf(session);
}

BoxOutcome flashBox(const std::shared_ptr<hid::Backend>& backend, const std::string& path,
                    const FlashRequest& request, BoxReporter& reporter) {
    BootLoader session(backend, {}, path);
    prepare(session);
    if (!connectTo(session, request.waitSeconds)) {
        const base::Status cause = session.lastFailure();
        // The session's cause is added only when lastFailure is not ok.
        return failed("no answer from the box" + (cause.ok() ? std::string() : ": " + cause.cause()), 5);
    }
    if (const std::string serial = serialOf(session); !serial.empty()) reporter.serial(serial);

    // Everything is checked before the box is erased.
    if (session.selectTarget(request.target) != AccessResult::ok)
        return failed("target " + std::to_string(request.target) + " does not exist: use 0 or 1", 2);
    if (const auto refusal = imageFileRefusal(request.file))
        return failed("cannot open " + request.file + ": " + *refusal);
    FileLineReader reader(request.file);
    if (!reader.isOpen()) return failed("cannot open " + request.file);
    const HexLoadReport loaded = loadHexImageWithReport(session, reader);
    // The image is loaded into the session and checked there; the box is not erased until the
    // program operation runs.
    if (loaded.lineCut || !loaded.outcome.ok())  // a line without ':' or a bad checksum
        return failed(request.file + ": " + loaded.outcome.cause() + "; the box was not touched");
    if (const auto refusal = imageRefusal(loaded, true))
        return failed(request.file + ": " + *refusal + "; the box was not touched");
    // Data loss stops the flash unless force is set; with force the same sentence is only reported
    // as a warning.
    if (loaded.accounting.losesData()) {
        const std::string losses = describeLossSentence(loaded.accounting, 3, request.force);
        if (!request.force) return failed(request.file + ": " + losses + "; the box was not touched");
        reporter.line("warning: " + losses);
    }

    RunRecord record(request.history, "flash", path);
    record.localFile(request.file);
    noteBoxBefore(record, session, request.target);
    // The backup is taken before the program operation, and a failed backup ends the job before
    // anything is erased. An empty name means no backup line is reported.
    const base::Result<std::string> backup = backupBeforeErase(session, request.target, request.backup);
    if (!backup) {
        record.finish(false, backup.cause());
        return failed(backup.cause());
    }
    if (!backup->empty()) reporter.line("backup: " + *backup);
    record.entry().backup = *backup;

    const int result = runOperation(session, kOpProgram, &reporter);
    // Success needs both a zero result and programStatus done; either alone fails the job and
    // finishes the record as a failure.
    if (result != 0 || session.programStatus != ProgramStatus::done) {
        BoxOutcome outcome = failed("programming failed [" + std::to_string(result) + "], status " +
                                    std::to_string(base::code(session.programStatus.load())));
        record.finish(false, outcome.result);
        return outcome;
    }
    noteBoxAfter(record, session, request.target);
    record.finish(true, "programmed " + request.file);
    const PacketCounts counts = session.lastProgramCounts(request.target);
    reporter.line(std::to_string(counts.dataFrames) + " packets written, " +
                  std::to_string(counts.skippedPackets) + " blank packets skipped");
    return BoxOutcome{0, "done", false};
}

}  // namespace cli
