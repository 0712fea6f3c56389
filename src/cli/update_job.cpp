#include "cli/update_job.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "app/console_view.h"
#include "cli/update_road.h"
#include "sim/box/presets.h"

namespace cli {
namespace {

// The window's log lines and progress bar as the box's line of the board; nothing is printed.
class BoardView final : public app::ConsoleView {
public:
    explicit BoardView(BoxReporter& reporter) : app::ConsoleView(nullptr, false), reporter_(reporter) {
        // The bar's phases as the window names them: the download, the erase, the programming.
        setProgressListener([this](const base::PhaseProgress& reading) {
            // Only phases that phaseReported accepts reach the board; the others are dropped.
            if (base::phaseReported(reading.phase)) reporter_.progress(reading);
        });
    }

    void appendLog(const std::string& entry) override {
        // The size before the append marks where this entry's lines begin. One entry may add
        // several history lines, and each one is reported. Empty lines are skipped and the rest
        // are converted from CP1252 to UTF-8.
        const std::size_t from = history().size();
        app::ConsoleView::appendLog(entry);
        const auto lines = history();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (!lines[i].empty()) reporter_.line(app::cp1252ToUtf8(lines[i]));
    }

private:
    BoxReporter& reporter_;
};

// Every window of the process would put its images at the same two paths; each box's job gets its own.
std::array<std::string, 2> imagePathsOfBox(const std::array<std::string, 2>& paths, const std::string& box) {
    std::string tag = box;
    // Every character that is not a letter or digit becomes '_', so "/dev/hidraw3" gives the tag
    // "_dev_hidraw3".
    std::replace_if(
        tag.begin(), tag.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    std::array<std::string, 2> own = paths;
    for (std::string& path : own) {
        if (path.empty()) continue;  // no private folder: the flow refuses, as it does for one box
        const std::filesystem::path file(path);
        // The tag prefixes the file name in the same folder: "/tmp/run/image.bin" becomes
        // "/tmp/run/_dev_hidraw3-image.bin".
        path = (file.parent_path() / (tag + "-" + file.filename().string())).string();
    }
    return own;
}

std::string eightDigits(std::uint32_t serial) {
    char text[16];
    // Zero-padded to at least eight digits: 1234 gives "00001234". Longer serials keep all their
    // digits, and the buffer holds the ten digits of the largest 32-bit value.
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(serial));
    return text;
}

}  // namespace

BoxOutcome updateBox(const std::shared_ptr<hid::Backend>& backend, const std::string& path,
                     const UpdateRequest& request, BoxReporter& reporter) {
    BoardView view(reporter);
    app::UpdaterSetup setup;
    setup.backend = backend;
    setup.devicePath = path;
    setup.settings = request.settings;
    // An empty host leaves setup.server unset, so the configured server is used.
    if (!request.server.host.empty()) setup.server = request.server;
    auto window = app::buildUpdaterWindow(view, setup);
    app::WindowLogic& logic = window->logic();
    logic.onWindowCreated();
    // Reads the paths the logic chose and replaces them with this box's own.
    logic.keepTempImagePaths(imagePathsOfBox(logic.tempImagePaths(), path));
    if (request.noCrypt) logic.onCryptToggle();
    // Without --force, firmware listed for another product is refused rather than only warned
    // about.
    logic.setMismatchPolicy(request.force ? app::MismatchPolicy::warn : app::MismatchPolicy::refuse);
    logic.workshop().setCommandName("update");
    logic.workshop().backupBeforeProgramming = request.backup;
    logic.workshop().setBackupFolder(request.backupFolder);

    const auto note = [&](const std::string& text) { reporter.line(text); };
    RoadRequest road;
    road.fileId = request.fileId;
    road.waitSeconds = request.waitSeconds;
    road.serialKnown = [&](const std::string& serial) { reporter.serial(serial); };
    const RoadResult outcome = walkUpdateRoad(view, *window, road, note);
    return BoxOutcome{outcome.exitCode, outcome.text, outcome.programmed};
}

std::vector<sim::BoxRecord> registryForBus(std::size_t boxCount) {
    const std::vector<sim::BoxRecord> known = sim::defaultRegistry();
    std::vector<sim::BoxRecord> records = known;
    // Position 0 is covered by the unchanged entries, so a boxCount of 0 or 1 returns only the
    // known registry.
    for (std::size_t position = 1; position < boxCount; ++position)
        for (const sim::BoxRecord& record : known) {
            // Only serials of one to nine digits are copied. These always parse with stoul and fit
            // in 32 bits, since nine digits stay below 4294967295. Entries with any other serial
            // get no copies.
            const bool digits = !record.serial.empty() && record.serial.size() <= 9 &&
                                std::all_of(record.serial.begin(), record.serial.end(), [](char c) {
                                    return std::isdigit(static_cast<unsigned char>(c));
                                });
            if (!digits) continue;
            sim::BoxRecord copy = record;
            copy.serial =
                eightDigits(sim::serialAt(static_cast<std::uint32_t>(std::stoul(record.serial)), position));
            records.push_back(copy);
        }
    return records;
}

}  // namespace cli
