/*
 * Finds the boxes among the backend's devices and settles which one a command works with.
 * listBoxes keeps the devices whose hardware id passes matchesBox; with details it opens each box
 * once, and reads the serial through a bootloader session only when that open succeeded. pickBox
 * compares --device first with the paths, then with serials read one box at a time, and prints the
 * choices when nothing matches. Without --device, zero boxes or one box is accepted as it is, and
 * more than one is a usage error.
 */
#include "cli/box_pick.h"

#include <cerrno>
#include <cstdio>

#include "arvex/config.h"
#include "base/printable.h"
#include "bootloader/session.h"
#include "hid/discovery.h"

namespace cli {

namespace {

// Opens the box once to see whether this user may; names the udev rule when permission is refused.
std::string openProblem(hid::Backend& backend, const std::string& path) {
    hid::Handle handle = hid::kNoHandle;
    if (backend.open(path, hid::Access::write, handle) == 0 && handle != hid::kNoHandle) {
        backend.close(handle);
        return {};
    }
    const std::string cause = backend.lastError();
    // The "ermission" fragment matches both "Permission" and "permission" in the backend's error
    // text, so either spelling, or an EACCES errno, gives the udev hint.
    const bool denied = errno == EACCES || cause.find("ermission") != std::string::npos;
    if (denied) return "cannot open " + path + ": permission denied — is the udev rule installed? see README";
    return "cannot open " + path + (cause.empty() ? std::string() : ": " + cause);
}

// Returns nullopt when the session finds no box or the identity read fails. With no option bits
// set the read runs on this thread, so readStatus is checked right after startOperation returns.
std::optional<std::string> readSerial(const std::shared_ptr<hid::Backend>& backend, const std::string& path) {
    bootloader::BootLoader session(backend, {}, path);
    // A fresh session runs nothing, so no setting is refused; `connected` tells whether the box was found.
    (void)session.setIdentityKey(arvex::config::kIdentityKey.data(), arvex::config::kIdentityKey.size());
    const std::uint8_t onThisThread = 0;
    (void)session.setOptions(&onThisThread);
    (void)session.selectTarget(0);
    (void)session.connect();
    if (session.connected == 0) return std::nullopt;
    const bootloader::StartOutcome read = session.startOperation(bootloader::kOpReadIdentity);
    bootloader::BootLoaderField field;
    if (!read.ok() || session.readStatus != bootloader::IdentityReadStatus::done ||
        session.getField(0x100, &field) != bootloader::AccessResult::ok)
        return std::nullopt;
    return field.serial;
}

}  // namespace

std::vector<BoxListing> listBoxes(const std::shared_ptr<hid::Backend>& backend, bool details) {
    std::vector<BoxListing> boxes;
    for (const hid::DeviceInterface& device : backend->enumerate())
        if (hid::matchesBox(device.hardwareId)) boxes.push_back({device.path, device.hardwareId, {}, {}});
    if (details)
        for (BoxListing& box : boxes) {
            box.openProblem = openProblem(*backend, box.path);
            if (box.openProblem.empty()) box.serial = readSerial(backend, box.path);
        }
    return boxes;
}

BoxPick pickBox(const GlobalOptions& options, const std::shared_ptr<hid::Backend>& backend) {
    const std::vector<BoxListing> boxes = listBoxes(backend);
    if (!options.device.empty()) {
        for (const BoxListing& box : boxes)
            if (box.path == options.device) return {box.path, ExitCode::done};
        // Not the path of a box present: a serial, read from each box in turn.
        std::vector<std::optional<std::string>> serials;
        for (const BoxListing& box : boxes) {
            serials.push_back(readSerial(backend, box.path));
            // A box whose serial could not be read gives nullopt, which never equals the name.
            if (serials.back() == options.device) return {box.path, ExitCode::done};
        }
        // A name that matches nothing is a mistake on the command line: say what is there to choose from.
        std::fprintf(stderr, "arvex-cli: --device %s: no box with this path or serial; ",
                     base::printable(options.device).c_str());
        if (boxes.empty())
            std::fputs("no box is plugged in (plug one in, or leave --device out to wait for one)\n", stderr);
        else
            std::fputs("the boxes present:\n", stderr);
        // Every box has its entry in serials here, because the loop above ran to its end without
        // returning.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            std::fprintf(stderr, "  %s  serial %s\n", base::printable(boxes[i].path).c_str(),
                         serials[i] ? base::printable(*serials[i]).c_str() : "unknown");
        options.events->noteFailure("--device " + options.device + ": no box with this path or serial");
        return {{}, ExitCode::usage};
    }
    // Without --device: no box gives an empty path with ExitCode::done, and one box gives its
    // path.
    if (boxes.size() <= 1) return {boxes.empty() ? std::string() : boxes[0].path, ExitCode::done};
    std::fprintf(stderr, "arvex-cli: %zu boxes are plugged in; pick one with --device PATH|SERIAL:\n",
                 boxes.size());
    for (const BoxListing& box : boxes) std::fprintf(stderr, "  %s\n", box.path.c_str());
    return {{}, ExitCode::usage};
}

}  // namespace cli
