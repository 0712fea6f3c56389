#include "cli/update_road.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/firmware_container.h"
#include "cli/box_wait.h"
#include "server/documents.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(100);  // the status timer's fast interval
constexpr int kConnectEvery = 6;                        // the connect timer runs every 600 ms
constexpr auto kStepLimit = std::chrono::seconds(120);  // no step of the road takes longer

// Drives the two timers as the window's would, until `done` holds or the time is up.
class TimerDriver {
public:
    TimerDriver(app::WindowLogic& logic, std::function<void()> tick)
        : logic_(logic), tick_(std::move(tick)) {}

    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + kStepLimit;
        while (Clock::now() < deadline) {
            if (done()) return true;
            if (ticks_++ % kConnectEvery == 0) logic_.onConnectTimer();
            logic_.onStatusTimer();
            if (tick_) tick_();
            std::this_thread::sleep_for(kTick);
        }
        return done();
    }

private:
    app::WindowLogic& logic_;
    std::function<void()> tick_;
    unsigned ticks_ = 0;
};

// Picks the row to act on in the listing on screen: the entry with the given id (a folder's id opens that
// folder, whose first container is then taken), else the first firmware container; failing both, the folder
// named after the box's reference, else the first folder not visited.
std::optional<int> chooseRow(app::WindowLogic& logic, std::optional<std::string>& fileId,
                             std::vector<std::string>& visited) {
    const std::size_t count = logic.firmwareRowCount();
    std::optional<int> folder;
    for (std::size_t row = 0; row < count; ++row) {
        const server::FileInfo& entry = logic.firmwareRow(row);
        const int kind = server::classifyFileType(&entry);
        if (kind == server::kFileClassFile &&
            (fileId ? entry.fileId == *fileId : app::isContainerName(entry.name)))
            return static_cast<int>(row);
        if (fileId && kind == server::kFileClassFolder && entry.fileId == *fileId) {
            fileId.reset();
            visited.push_back(entry.fileId);
            return static_cast<int>(row);
        }
        const bool seen = std::find(visited.begin(), visited.end(), entry.fileId) != visited.end();
        if (kind == server::kFileClassFolder && !seen &&
            (!folder || entry.name == logic.serverClient().device.pid))
            folder = static_cast<int>(row);
    }
    if (folder) visited.push_back(logic.firmwareRow(static_cast<std::size_t>(*folder)).fileId);
    return folder;
}

bool loggedIn(app::WindowLogic& logic) {
    return !logic.operationRunning() && logic.deviceConnected() && !logic.loginPending();
}

constexpr int kNotRegistered = 3;
constexpr int kBlocked = 4;
constexpr int kNoBox = 5;

RoadResult stopped(std::string text, int code = 1, bool programmed = false) {
    return RoadResult{code, std::move(text), programmed};
}

// The ends the window logic reported from index `from` on: where a step of the road looks for its own.
class EndsSince {
public:
    explicit EndsSince(app::ConsoleView& view) : view_(view), from_(view.roadEnds().size()) {}
    // The ends after the first one of this step.
    [[nodiscard]] EndsSince afterFirst() const { return EndsSince(view_, from_ + 1); }
    // The first end reported since this step began; none while the step goes on.
    [[nodiscard]] std::optional<app::RoadOutcome> first() const {
        const auto ends = view_.roadEnds();
        if (from_ < ends.size()) return ends[from_];
        return std::nullopt;
    }

private:
    EndsSince(app::ConsoleView& view, std::size_t from) : view_(view), from_(from) {}

    app::ConsoleView& view_;
    std::size_t from_;
};

// The exit code and sentence of an end that stops the road.
RoadResult stoppedBy(const app::RoadOutcome& outcome, bool programmed) {
    using app::RoadEnd;
    switch (outcome.end) {
        case RoadEnd::notRegistered:
            return stopped("the server does not know this box: register it first (arvex-cli register)",
                           kNotRegistered, programmed);
        case RoadEnd::blocked:
            return stopped("the server has blocked this box", kBlocked, programmed);
        case RoadEnd::noBox:
            return stopped("no box to reach: " + outcome.cause, kNoBox, programmed);
        case RoadEnd::loginFailed:
            return stopped("the login failed: " + outcome.cause, 1, programmed);
        case RoadEnd::programmingFailed:
            return stopped("programming failed: " + outcome.cause, 1, programmed);
        case RoadEnd::wrongFirmware:
            return stopped(outcome.cause +
                               "; the box was not touched: choose firmware made for this box (arvex-cli list "
                               "shows the catalogue), or add --force to program this one anyway",
                           1, programmed);
        case RoadEnd::downloadFailed:
            return stopped("the download failed: " + outcome.cause, 1, programmed);
        case RoadEnd::saveDeclined:
            return stopped("nothing was saved: " + outcome.cause, 1, programmed);
        case RoadEnd::noUpdates:
            return stopped("the server offers nothing for this box", 1, programmed);
        default:
            return stopped(outcome.cause, outcome.succeeded() ? 0 : 1, programmed);
    }
}

// Waits for the identity read and the login after a connection, or for an end reported meanwhile (a
// refused login, a failed read). False: neither came within the step's time.
bool waitForLogin(TimerDriver& timers, const EndsSince& ends, app::WindowLogic& logic) {
    return timers.runUntil([&] { return loggedIn(logic) || ends.first().has_value(); });
}

// What stops the road after the wait for the login: the time, or the end reported meanwhile.
std::optional<RoadResult> loginRefusal(bool settled, const EndsSince& ends, bool programmed) {
    if (!settled)
        return stopped(programmed ? "the box did not come back" : "the identity read and login did not end",
                       1, programmed);
    if (const auto end = ends.first()) return stoppedBy(*end, programmed);
    return std::nullopt;
}

// A file id the road did not meet: it opens only the top folder and the box's own, so the entry may lie in
// another product's folder, which `list` shows.
std::string notInTheOpenedFolders(const std::string& fileId, app::WindowLogic& logic) {
    return "no entry " + fileId + " in the top folder or the folder of this box (" +
           logic.serverClient().device.pid +
           "); it may lie in another product's folder: 'arvex-cli list' shows the folders and 'arvex-cli "
           "list --folder ID' what one holds";
}

}  // namespace

RoadResult walkUpdateRoad(app::ConsoleView& view, app::UpdaterWindow& window, RoadRequest request,
                          const RoadNote& note) {
    app::WindowLogic& logic = window.logic();
    TimerDriver timers(logic, request.tick);
    if (!waitForBox(window.bootLoader(), request.waitSeconds, request.waitMessages))
        return stopped(
            "no box found within " + std::to_string(request.waitSeconds) + " s (see arvex-cli devices)",
            kNoBox);
    const EndsSince connecting(view);
    if (!timers.runUntil([&] { return logic.deviceConnected() || connecting.first().has_value(); }))
        return stopped("the box went away before it was connected");
    if (logic.deviceConnected() && request.connected) request.connected();
    const bool settled = waitForLogin(timers, connecting, logic);
    // Known once the identity was read, whether or not the server then refused the box.
    if (const std::string& serial = logic.serverClient().device.serial;
        settled && request.serialKnown && !serial.empty())
        request.serialKnown(serial);
    if (auto refusal = loginRefusal(settled, connecting, false)) return *refusal;

    // The catalogue: open folders until a container (or the given entry) is on screen, then take it.
    std::optional<EndsSince> ends(std::in_place, view);
    logic.onUpdate();
    std::vector<std::string> visited;
    std::optional<std::string> chosenName;
    for (int step = 0; step < 16 && !chosenName; ++step) {
        if (const auto end = ends->first()) return stoppedBy(*end, false);
        if (!view.isVisible(app::Control::firmwareDialog) || logic.firmwareRowCount() == 0)
            return stopped("the server offers nothing for this box");
        const auto row = chooseRow(logic, request.fileId, visited);
        if (!row)
            return stopped(request.fileId ? notInTheOpenedFolders(*request.fileId, logic)
                                          : "no firmware for this box");
        const server::FileInfo& entry = logic.firmwareRow(static_cast<std::size_t>(*row));
        if (server::classifyFileType(&entry) == server::kFileClassFile) {
            chosenName = entry.name;
            note("Chosen: " + app::cp1252ToUtf8(entry.name));
        }
        view.selectRow(*row);
        logic.onFirmwareSelectionChange(true);
        ends.emplace(view);
        logic.onSelectFirmware();
    }
    if (!chosenName) return stopped("no firmware found in the catalogue");
    // The download, and for a container the programming, the final commands and the disconnect on the
    // worker: the road goes on once the window logic has reported how they ended.
    if (!timers.runUntil([&] { return ends->first().has_value() || !logic.operationRunning(); }))
        return stopped("programming did not end");
    const auto end = ends->first();
    if (!end) return stopped("programming ended without an outcome");
    if (end->end == app::RoadEnd::downloaded)
        return stopped("'" + app::cp1252ToUtf8(*chosenName) +
                           "' is not a firmware container: nothing was programmed; saved to " +
                           end->savedFile.value_or("?"),
                       0);
    if (end->end != app::RoadEnd::programmed) return stoppedBy(*end, false);
    const EndsSince afterProgramming = ends->afterFirst();
    if (auto refusal = loginRefusal(waitForLogin(timers, afterProgramming, logic), afterProgramming, true))
        return *refusal;
    return RoadResult{0, "done: the box was updated and logged in again", true};
}

}  // namespace cli
