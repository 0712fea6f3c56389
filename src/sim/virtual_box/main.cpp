// arvex-virtual-box: simulated boxes on the machine's real HID bus through the kernel's uhid, so the
// production window and arvex-cli (without --simulate) can be tried with no box at hand.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/box/presets.h"
#include "sim/virtual_box/box_bridge.h"

namespace {

// Defaults: one box of the "good" preset on /dev/uhid, unpaced, with no state file and no trace.
struct Options {
    std::string presets = "good";
    std::string simState;
    std::string trace;
    std::string uhid = "/dev/uhid";
    bool paced = false;
    bool newNodeOnReset = false;
};

// Goes to stdout for --help and to stderr after a usage error.
void printUsage(std::FILE* out) {
    std::fputs(
        "usage: arvex-virtual-box [--preset=LIST] [--sim-state FILE] [--sim-paced] [--trace FILE]\n"
        "                         [--uhid PATH] [--new-node-on-reset]\n"
        "Puts simulated Arvex boxes (USB 2E4B:0001) on this machine's HID bus through the kernel's uhid\n"
        "until Ctrl+C, so arvex-updater and arvex-cli without --simulate find them like real boxes.\n"
        "  --preset=LIST         one box per preset of a comma-separated list (default: good)\n"
        "  --sim-state FILE      the boxes' memory, loaded at the start when the file exists, saved at the "
        "end\n"
        "  --sim-paced           the real link's pace: one report per 1 ms frame, a 1.5 s erase\n"
        "  --trace FILE          append every report to and from the boxes to FILE (\"> \" or \"< \" and "
        "hex)\n"
        "  --uhid PATH           the uhid device node (default /dev/uhid)\n"
        "  --new-node-on-reset   after a reset a box comes back under another hidraw node, as on another "
        "port\n",
        out);
}

// "--name=value" or "--name value"; false when the option is not `name`.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::string& value, std::string& error) {
    const std::string& arg = args[i];
    // A prefix test: "--uhid=/tmp/u" gives the value "/tmp/u".
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name) return false;
    // Returning true with the error set makes the caller stop trying other names and report the
    // missing value.
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return true;
    }
    value = args[++i];
    return true;
}

// Exit code 2 keeps usage errors apart from the runtime failures, which return 1.
int usageError(const std::string& text) {
    std::fprintf(stderr, "arvex-virtual-box: %s\n", text.c_str());
    printUsage(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own name is left out.
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        // --help ends parsing where it is met, even after other options.
        if (args[i] == "--help" || args[i] == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (args[i] == "--sim-paced") {
            options.paced = true;
        } else if (args[i] == "--new-node-on-reset") {
            options.newNodeOnReset = true;
        } else if (!takeValue(args, i, "--preset", options.presets, error) &&
                   !takeValue(args, i, "--sim-state", options.simState, error) &&
                   !takeValue(args, i, "--trace", options.trace, error) &&
                   !takeValue(args, i, "--uhid", options.uhid, error)) {
            // Reached only when no known name matched the argument.
            return usageError("unknown option '" + args[i] + "'");
        }
        if (!error.empty()) return usageError(error);
    }

    std::string unknown;
    const std::shared_ptr<sim::SimBackend> bus =
        sim::makePresetBox(options.presets, sim::withInformationAreaRegion, &unknown);
    // A null bus means a preset name in the list is unknown; `unknown` names it.
    if (!bus) {
        std::string text = "unknown preset '" + unknown + "'; presets:";
        for (const sim::Preset& preset : sim::presets()) text += std::string(" ") + preset.name;
        return usageError(text);
    }
    if (options.paced) bus->setPaced(true);
    std::error_code ignored;
    // A missing state file is no error: the boxes start fresh and the file is written at the end.
    if (!options.simState.empty() && std::filesystem::exists(options.simState, ignored)) {
        std::string cause;
        if (!bus->loadMemory(options.simState, &cause)) {
            std::fprintf(stderr,
                         "arvex-virtual-box: cannot load the boxes' memory from %s: %s; delete the file to "
                         "start with fresh boxes\n",
                         options.simState.c_str(), cause.c_str());
            return 1;
        }
    }
    if (!options.trace.empty() && !bus->setTraceFile(options.trace)) {
        std::fprintf(stderr, "arvex-virtual-box: cannot open the frame trace %s: %s\n", options.trace.c_str(),
                     std::strerror(errno));
        return 1;
    }

    // Ctrl+C and SIGTERM are taken by sigwait below, not by a handler on whichever thread.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    // Blocked before any bridge thread exists, so each thread created afterwards inherits the mask
    // and both signals stay pending for sigwait.
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    const std::size_t boxCount = bus->enumerate().size();
    std::vector<std::unique_ptr<virtual_box::BoxBridge>> bridges;
    for (std::size_t box = 0; box < boxCount; ++box) {
        std::unique_ptr<virtual_box::UhidChannel> placeholder;
        // One descriptor per box, since each open uhid descriptor carries one device.
        base::Result<int> fd = virtual_box::openUhid(options.uhid);
        if (fd.ok() && options.newNodeOnReset) {
            base::Result<int> spare = virtual_box::openUhid(options.uhid);
            // When the spare descriptor does not open, the box runs without a placeholder and no
            // error is shown.
            if (spare.ok()) placeholder = std::make_unique<virtual_box::UhidChannel>(*spare);
        }
        if (!fd.ok()) {
            std::fprintf(stderr, "arvex-virtual-box: %s\n", fd.cause().c_str());
            // Bridges already started are stopped by their destructors as the vector goes away.
            return 1;
        }
        const std::string name = "Arvex virtual box " + std::to_string(box);
        auto bridge = std::make_unique<virtual_box::BoxBridge>(
            *bus, box, name, std::make_unique<virtual_box::UhidChannel>(*fd), std::move(placeholder));
        if (base::Status started = bridge->start(); !started.ok()) {
            std::fprintf(stderr, "arvex-virtual-box: %s: %s\n", name.c_str(), started.cause().c_str());
            return 1;
        }
        bridges.push_back(std::move(bridge));
    }
    std::printf("arvex-virtual-box: %zu box%s on the HID bus (USB 2E4B:0001); Ctrl+C ends\n", boxCount,
                boxCount == 1 ? "" : "es");
    // Flushed so a script reading stdout through a pipe sees the line before the long wait.
    std::fflush(stdout);

    int signal = 0;
    sigwait(&endSignals, &signal);
    int exitCode = 0;
    // Every bridge stops before the memory is saved, and any bridge with a recorded fault makes
    // the exit code 1.
    for (auto& bridge : bridges) {
        bridge->stop();
        if (!bridge->failure().empty()) exitCode = 1;
    }
    // Saved even when the file did not exist at the start.
    if (!options.simState.empty()) {
        std::string cause;
        if (!bus->saveMemory(options.simState, &cause)) {
            std::fprintf(stderr, "arvex-virtual-box: cannot save the boxes' memory to %s: %s\n",
                         options.simState.c_str(), cause.c_str());
            exitCode = 1;
        }
    }
    return exitCode;
}
