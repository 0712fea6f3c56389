// arvex-cli update [FILE_ID]: the window's whole road on a terminal, driven by the same window logic
// through the console view: connect, identity, login, list, download, program, the post-programming
// commands, reconnection and the second login.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/console_view.h"
#include "app/updater_window.h"
#include "base/printable.h"
#include "bootloader/session.h"
#include "cli/backend_choice.h"
#include "cli/backup_step.h"
#include "cli/box_pick.h"
#include "cli/commands.h"
#include "cli/fleet_commands.h"
#include "cli/interrupt.h"
#include "cli/run_account.h"
#include "cli/run_folder.h"
#include "cli/server_endpoint.h"
#include "cli/update_road.h"

namespace cli {
namespace {

// The run's last line: the outcome on stdout, or the failure with its cause once on stderr (and as the
// cause of --json's result).
ExitCode say(const GlobalOptions& options, const std::string& text, ExitCode code) {
    std::fprintf(code == ExitCode::done ? stdout : stderr, "arvex-cli update: %s\n",
                 base::printable(text).c_str());
    if (code != ExitCode::done) options.events->log({}, text, "error");
    return code;
}

// Ctrl+C while the box is being programmed: the box is partly written, and says so.
void sayIfPartlyProgrammed(const GlobalOptions& options, const app::WindowLogic& logic,
                           const std::string& box) {
    if (!logic.boxPartlyProgrammed()) return;
    auto account = logic.lastAccount();
    std::string identity;
    if (account) {
        identity = account->reference + " " + account->serial;
        account->outcome = app::AccountOutcome::interrupted;
        noteRunAccount(*account);
    }
    sayPartlyProgrammed(*options.events, box, identity);
}

ExitCode runUpdate(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    FleetChoice fleet;
    bool force = false;
    BackupChoice backup;
    std::string backupError;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--all" || word == "--wait-new")
            (word == "--all" ? fleet.all : fleet.waitNew) = true;
        else if (word == "--force")
            force = true;
        else if (takeBackupOption(arguments, i, backup, backupError) && backupError.empty())
            continue;
        else if (!backupError.empty())
            return usageError(*options.events, "update", backupError);
        else if (word.size() > 1 && word[0] == '-')
            return usageError(*options.events, "update", "unknown option '" + word + "'");
        else
            words.push_back(word);
    }
    if (words.size() > 1)
        return usageError(*options.events, "update", "unexpected argument '" + words[1] + "'");
    if (fleet.all && fleet.waitNew)
        return usageError(*options.events, "update", "--all and --wait-new exclude each other");
    std::optional<std::string> fileId = words.empty() ? std::nullopt : std::optional<std::string>(words[0]);
    if (fleet.all || fleet.waitNew)
        return static_cast<ExitCode>(updateEveryBox(options, fileId, fleet, force, backup));

    // Image files and the stand-in's catalogue go into a folder of this run, removed however the run ends.
    const RunFolder runFolder;
    if (!runFolder.ok()) return say(options, "no temporary folder can be made", ExitCode::failed);

    // The same rules as every command: --server picks the server, --simulate the box. The stand-in server
    // runs only for a simulated box without a server of its own; otherwise the configured server is used.
    app::UpdaterSetup setup;
    const ServerChoice server(options);
    if (!server.ok()) {
        if (server.code() == ExitCode::usage) return usageError(*options.events, "update", server.error());
        return say(options, server.error(), server.code());
    }
    if (server.endpoint()) setup.server = *server.endpoint();
    const sim::SupportServer* standIn = server.standIn();
    if (standIn && !options.quiet)
        std::printf("Stand-in support server on 127.0.0.1:%u\n", static_cast<unsigned>(standIn->port()));
    const BackendChoice backend(options);
    if (!backend.ok()) return say(options, backend.error(), ExitCode::usage);
    setup.backend = backend.backend();
    const BoxPick pick = pickBox(options, backend.backend());
    if (pick.code != ExitCode::done) return pick.code;
    setup.devicePath = pick.path;
    if (backend.simulatedBox())
        if (!options.quiet)
            std::printf("Simulated box %s plugged in\n",
                        options.simulatePreset.empty() ? "(default preset)" : options.simulatePreset.c_str());

    // -q: the log is not shown, only errors and the result.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> hidden(
        options.quiet ? std::fopen("/dev/null", "w") : nullptr,
        [](std::FILE* f) { return f ? std::fclose(f) : 0; });
    app::ConsoleView view(hidden ? hidden.get() : stdout, !hidden && isatty(STDOUT_FILENO) != 0);
    view.setSaveFolder(".");
    view.showWindowWords(options.verbose);
    auto window = app::buildUpdaterWindow(view, setup);
    app::WindowLogic& logic = window->logic();
    logic.onWindowCreated();
    logic.serverClient().rawDownload.output.replaceExisting = false;  // nobody was asked: keep what is there
    // Nobody looks at the firmware before it is programmed: another product's is refused unless forced.
    logic.setMismatchPolicy(force ? app::MismatchPolicy::warn : app::MismatchPolicy::refuse);
    const CleanupRegistration interrupted([&logic, &window, &options] {
        sayIfPartlyProgrammed(options, logic, window->bootLoader().devicePath());
    });
    if (options.noCrypt) logic.onCryptToggle();
    logic.workshop().setCommandName("update");
    logic.workshop().backupBeforeProgramming = backup.enabled;
    logic.workshop().setBackupFolder(backup.folder);
    if (!standIn)
        if (!options.quiet)
            std::printf("Support server %s:%d\n", logic.serverClient().endpoint.host.c_str(),
                        static_cast<int>(logic.serverClient().endpoint.port));
    // --json: every new log line and the progress of each phase as the bar moves, tagged with the box; a
    // progress event follows the log lines written before it.
    std::mutex reportMutex;
    std::size_t logged = 0;
    const auto reportLog = [&] {
        std::lock_guard lock(reportMutex);
        const auto history = view.history();
        for (; logged < history.size(); ++logged)
            options.events->log(window->bootLoader().devicePath(), history[logged]);
    };
    ProgressEvents progress(*options.events, window->bootLoader().devicePath(), "update");
    if (options.events->json())
        view.setProgressListener([&](const base::PhaseProgress& reading) {
            reportLog();
            progress.update(reading);
        });
    RoadRequest road;
    road.fileId = fileId;
    road.waitSeconds = options.waitSeconds;
    road.waitMessages = options.quiet ? nullptr : stderr;
    road.connected = [&] {
        progress.setBox(window->bootLoader().devicePath());
        options.events->found(window->bootLoader().devicePath());
    };
    road.tick = [&] {
        if (options.events->json()) reportLog();
    };
    std::fflush(stdout);
    const RoadResult outcome = walkUpdateRoad(view, *window, road, [&](const std::string& text) {
        if (!options.quiet) std::printf("%s\n", base::printable(text).c_str());
    });
    view.setProgressListener({});  // the reports above go before the window's worker does
    const ExitCode code = say(options, outcome.text, static_cast<ExitCode>(outcome.exitCode));
    // The last line: the box, its firmware before and after, the time and the outcome.
    if (const auto account = logic.lastAccount()) printRunAccount("update", *account);
    return code;
}

const Command kUpdateCommands[] = {
    {"update", "update [FILE_ID] [--force] [--backup] [--all | --wait-new]",
     "walk the whole update road, from the login to the box logged in again",
     "  FILE_ID           the catalogue entry to take (a folder's id opens it; default: the box's firmware)\n"
     "  --force           program firmware listed for another product, or for a box whose identity\n"
     "                    failed its check (refused otherwise, before anything is erased)\n"
     "  --all             every box present, at once, with a summary at the end\n"
     "  --wait-new        each box as it is plugged in, until interrupted\n"
     "  --backup          first copy what will be erased into a backup file (what a workshop\n"
     "                    should use; arvex-cli restore FILE brings it back)\n"
     "  --backup-dir DIR  the backups' folder (default $XDG_DATA_HOME/arvex/backups; implies\n"
     "                    --backup)\n"
     "With --simulate and no --server, a stand-in support server runs in the same process.\n",
     runUpdate},
};

}  // namespace

std::span<const Command> updateCommands() {
    return kUpdateCommands;
}

}  // namespace cli
