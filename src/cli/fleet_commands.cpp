#include "cli/fleet_commands.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/printable.h"
#include "cli/backend_choice.h"
#include "cli/box_follower.h"
#include "cli/flash_job.h"
#include "cli/fleet.h"
#include "cli/interrupt.h"
#include "cli/run_folder.h"
#include "cli/server_endpoint.h"
#include "cli/update_job.h"
#include "hid/discovery.h"
#include "sim/server/support_server.h"

namespace cli {

namespace {

// --json: the board's events go to the run's event stream, before its final result; otherwise lines on
// stdout, redrawn in place on a terminal.
std::unique_ptr<FleetBoard> makeBoard(const GlobalOptions& options) {
    if (options.events->json()) return std::make_unique<FleetBoard>(options.events);
    return std::make_unique<FleetBoard>(
        stdout, isatty(STDOUT_FILENO) != 0 ? FleetBoard::Style::terminal : FleetBoard::Style::plain);
}

// The run's cause is the first failing box's (the exit code is that box's too). The board's lines already
// show each box's result; with --json, where stdout carries only events, stderr gets the sentence once.
void noteFirstFailure(const GlobalOptions& options, const FleetBoard& board) {
    for (std::size_t row = 0; row < board.rowCount(); ++row) {
        const std::optional<BoxOutcome> outcome = board.outcome(row);
        if (outcome && outcome->exitCode == 0) continue;
        const std::string cause =
            board.boxOf(row) + ": " + (outcome ? outcome->result : std::string("interrupted"));
        options.events->noteFailure(cause);
        if (options.events->json()) std::fprintf(stderr, "arvex-cli: %s\n", base::printable(cause).c_str());
        return;
    }
}

// The boxes present, waiting up to waitSeconds (0: no limit) for the first one.
std::vector<std::string> waitForBoxes(hid::Backend& backend, int waitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        std::vector<std::string> paths = presentBoxes(backend);
        if (!paths.empty() || (waitSeconds > 0 && std::chrono::steady_clock::now() >= deadline)) return paths;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Runs the job on every box present, or on each new box until interrupted; prints the summary.
int runFleet(const GlobalOptions& options, const std::shared_ptr<hid::Backend>& bus,
             const FollowedJob& followed, FleetChoice choice) {
    const std::unique_ptr<FleetBoard> boardOwner = makeBoard(options);
    FleetBoard& board = *boardOwner;
    const SerialReader readSerial = [&](const std::string& path) {
        return readBoxSerial(bus, path, options.waitSeconds);
    };
    // A box may come back from its reset under another path; its job finds it again by serial.
    BoxDirectory directory(readSerial);
    const BoxJob job = followingTheirBox(bus, directory, followed);
    if (!choice.waitNew) {
        const std::vector<std::string> paths = waitForBoxes(*bus, options.waitSeconds);
        if (paths.empty())
            return toInt(reportFailure(*options.events,
                                       std::string("no Arvex box found (USB ") + hid::deviceMatchPattern +
                                           ") within " + std::to_string(options.waitSeconds) + " s",
                                       ExitCode::noBox));
        const int code = runOnAll(paths, job, board);
        board.printSummary();
        noteFirstFailure(options, board);
        return code;
    }
    // Until interrupted: the summary is printed on the way out, and the process ends with 130.
    std::atomic<bool> stop{false};
    const CleanupRegistration summaryOnInterrupt([&] {
        stop = true;
        board.printSummary();
    });
    const int code = runOnEachNewBox(*bus, job, readSerial, board, stop, {}, &directory);
    board.printSummary();
    noteFirstFailure(options, board);
    return code;
}

}  // namespace

int flashEveryBox(const GlobalOptions& options, const std::string& file, int target, bool force,
                  FleetChoice choice, const BackupChoice& backup) {
    const BackendChoice backend(options);
    if (!backend.ok()) return toInt(reportFailure(*options.events, backend.error(), ExitCode::usage));
    const std::shared_ptr<hid::Backend>& bus = backend.backend();
    FlashRequest request{file, target, options.waitSeconds};
    request.force = force;
    request.backup = backup;
    request.history = std::make_shared<HistoryLog>();
    return runFleet(
        options, bus,
        [&](const std::shared_ptr<hid::Backend>& following, const std::string& path, BoxReporter& reporter) {
            return flashBox(following, path, request, reporter);
        },
        choice);
}

int updateEveryBox(const GlobalOptions& options, const std::optional<std::string>& fileId, FleetChoice choice,
                   bool force, const BackupChoice& backup) {
    // Image files and the stand-in's catalogue go into a folder of this run, removed however the run ends.
    const RunFolder runFolder;
    if (!runFolder.ok())
        return toInt(reportFailure(*options.events, "update: no temporary folder can be made"));
    const BackendChoice backend(options);
    if (!backend.ok()) return toInt(reportFailure(*options.events, backend.error(), ExitCode::usage));
    const std::shared_ptr<hid::Backend>& bus = backend.backend();
    UpdateRequest request;
    request.fileId = fileId;
    request.waitSeconds = options.waitSeconds;
    request.noCrypt = options.noCrypt;
    request.force = force;
    request.backup = backup.enabled;
    request.backupFolder = backup.folder;
    sim::SupportServerOptions standInOptions;
    standInOptions.registry = registryForBus(bus->enumerate().size());
    const ServerChoice server(options, std::move(standInOptions));
    if (!server.ok())
        return toInt(reportFailure(*options.events, "update: " + server.error(), server.code()));
    if (server.endpoint()) request.server = *server.endpoint();
    if (server.standIn())
        std::printf("Stand-in support server on 127.0.0.1:%u\n",
                    static_cast<unsigned>(server.standIn()->port()));
    return runFleet(
        options, bus,
        [&](const std::shared_ptr<hid::Backend>& following, const std::string& path, BoxReporter& reporter) {
            return updateBox(following, path, request, reporter);
        },
        choice);
}

}  // namespace cli
