// arvex-cli devices and info: which boxes are plugged in, and what the box's bootloader says about itself.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console_view.h"
#include "base/printable.h"
#include "bootloader/session.h"
#include "bootloader/tables.h"
#include "cli/backend_choice.h"
#include "cli/box_pick.h"
#include "cli/box_wait.h"
#include "cli/commands.h"
#include "hid/backend.h"
#include "hid/discovery.h"

namespace cli {

namespace {

// Names a region type for the info listing: 1 is program memory, 3 is configuration, and any other
// value is "other".
const char* regionKind(std::uint8_t type) {
    switch (type) {
        case 1:
            return "program";
        case 3:
            return "configuration";
        default:
            return "other";
    }
}

// Prints each box's path, hardware id and serial ("?" when unreadable), plus any open problem, and
// emits one "found" event per box. No box at all ends as noBox.
ExitCode listDevices(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    if (!arguments.empty())
        return usageError(*options.events, "devices", "unexpected argument '" + arguments[0] + "'");
    BackendChoice choice(options);
    if (!choice.ok()) return reportFailure(*options.events, choice.error(), ExitCode::usage);
    const std::vector<BoxListing> boxes = listBoxes(choice.backend(), true);
    for (const BoxListing& box : boxes) {
        std::printf("%s  %s  serial %s%s%s\n", base::printable(box.path).c_str(),
                    base::printable(box.hardwareId).c_str(),
                    box.serial ? app::cp1252ToUtf8(base::printable(*box.serial)).c_str() : "?",
                    box.openProblem.empty() ? "" : "  ", base::printable(box.openProblem).c_str());
        JsonLine event = Events::event("found", box.path);
        event.text("hardwareId", box.hardwareId).flag("openable", box.openProblem.empty());
        if (box.serial) event.text("serial", *box.serial);
        if (!box.openProblem.empty()) event.text("problem", box.openProblem);
        options.events->emit(event);
    }
    if (boxes.empty())
        return reportFailure(*options.events,
                             std::string("no Arvex box found (USB ") + hid::deviceMatchPattern + ")",
                             ExitCode::noBox);
    // Open problems are repeated on stderr after the list. The command still returns done as long
    // as at least one box was listed.
    for (const BoxListing& box : boxes)
        if (!box.openProblem.empty())
            std::fprintf(stderr, "arvex-cli: %s\n", base::printable(box.openProblem).c_str());
    return ExitCode::done;
}

// Region numbers are printed from 1. Start and size are printed as given, with the size labelled
// in units rather than bytes.
void printLayout(const bootloader::MemoryMap& map, int target) {
    std::printf("target %d\n", target);
    std::printf("  packet data size:  %u bytes\n", static_cast<unsigned>(map.packetDataSize));
    std::printf("  family:            %u\n", static_cast<unsigned>(map.family));
    std::printf("  bytes per address: %u\n", static_cast<unsigned>(map.bytesPerAddress));
    std::printf("  regions:           %u\n", static_cast<unsigned>(map.regionCount));
    for (std::size_t r = 0; r < map.regionCount; ++r) {
        const bootloader::Region& region = map.regions[r];
        std::printf("    %zu: type %u %-14s start 0x%08X  size 0x%08X units\n", r + 1,
                    static_cast<unsigned>(region.type), regionKind(region.type), region.start, region.size);
    }
}

ExitCode showInfo(const GlobalOptions& options, const std::vector<std::string>& arguments) {
    int target = 0;
    // Only exactly "--target 0" or "--target 1" is accepted, so atoi only ever sees "0" or "1".
    if (arguments.size() == 2 && arguments[0] == "--target" && (arguments[1] == "0" || arguments[1] == "1")) {
        target = std::atoi(arguments[1].c_str());
    } else if (!arguments.empty()) {
        return usageError(*options.events, "info",
                          arguments[0] == "--target" ? "--target takes 0 or 1"
                                                     : "unexpected argument '" + arguments[0] + "'");
    }
    BackendChoice choice(options);
    if (!choice.ok()) return reportFailure(*options.events, choice.error(), ExitCode::usage);
    const BoxPick pick = pickBox(options, choice.backend());
    if (pick.code != ExitCode::done) return pick.code;
    bootloader::BootLoader session(choice.backend(), {}, pick.path);
    // An unusable target is rejected as a usage error before any wait for the box.
    if (session.selectTarget(target) != bootloader::AccessResult::ok)
        return reportFailure(*options.events,
                             "target " + std::to_string(target) + " does not exist: use 0 or 1",
                             ExitCode::usage);
    if (!waitForBox(session, options.waitSeconds)) {
        std::string text = std::string("no Arvex box found (USB ") + hid::deviceMatchPattern + ") within " +
                           std::to_string(options.waitSeconds) + " s";
        if (session.discoveryResult == 1) text += ": " + session.lastFailure().cause();
        return reportFailure(*options.events, text, ExitCode::noBox);
    }
    // The session open keeps no trace of a failed query other than an empty layout.
    const bootloader::MemoryMap& map = session.memoryMap();
    // Only when both the packet data size and the region count are zero is it a failed query. A
    // layout with either one nonzero is printed as it stands.
    if (map.packetDataSize == 0 && map.regionCount == 0)
        return reportFailure(*options.events,
                             "the box at " + session.devicePath() + " did not answer the query",
                             ExitCode::failed, session.devicePath());
    options.events->found(session.devicePath());
    std::printf("box: %s\n", base::printable(session.devicePath()).c_str());
    printLayout(map, target);
    return ExitCode::done;
}

// This table registers devices and info; boxCommands hands it out.
const std::array kCommands = {
    Command{"devices", "devices", "list the Arvex boxes plugged in", "", listDevices},
    Command{"info", "info [--target 0|1]", "connect and show the box's memory layout",
            "  --target 0|1      the processor to ask (default 0)\n", showInfo},
};

}  // namespace

std::span<const Command> boxCommands() {
    return kCommands;
}

}  // namespace cli
