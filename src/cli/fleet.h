// arvex-cli --all and --wait-new: one job per box, each on its own thread with its own BootLoader, a
// progress line per box and a summary table at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/progress_phase.h"
#include "cli/events.h"
#include "hid/backend.h"

namespace cli {

// What one box's job says while it runs; called from the job's own thread.
class BoxReporter {
public:
    virtual ~BoxReporter() = default;
    virtual void serial(const std::string& serial) = 0;
    // The box's progress in one phase (the erase, the programming, ...), never back within the phase.
    virtual void progress(const base::PhaseProgress& reading) = 0;
    virtual void line(const std::string& text) = 0;
};

struct BoxOutcome {
    int exitCode = 1;
    std::string result;       // one line: "done", "programming failed [2], status 2"
    bool resetAtEnd = false;  // the job reset the box, which leaves the bus and comes back
};

// Works on the box at `path` until it is done or failed.
using BoxJob = std::function<BoxOutcome(const std::string& path, BoxReporter& reporter)>;

// The progress lines and the summary table. On a terminal one line per box, redrawn in place; elsewhere plain
// lines at a bounded rate (texts from the box or the server with control characters escaped); with json
// one event object per line, each with the box's "box" (docs/cli-json.md).
class FleetBoard {
public:
    using Clock = std::chrono::steady_clock;
    enum class Style { terminal, plain, json };
    FleetBoard(std::FILE* out, Style style);
    // The json style on a run's event stream, shared with the run's other events (its final result).
    explicit FleetBoard(std::shared_ptr<const Events> events);

    std::size_t add(const std::string& box);  // a new row; returns its number
    void serial(std::size_t row, const std::string& serial);
    void progress(std::size_t row, const base::PhaseProgress& reading);
    void line(std::size_t row, const std::string& text);
    void finish(std::size_t row, const BoxOutcome& outcome);
    // A line about the run itself (waiting, a box skipped).
    void note(const std::string& text);

    // Box, serial, result and time of every row; rows still running say "interrupted". Printed once: an
    // interrupt prints it from its own thread while the run may be on its way to print it too.
    void printSummary();
    // 0 when every row finished with 0; else the first non-zero code in row order (a row still running: 1).
    [[nodiscard]] int exitCode() const;
    std::size_t rowCount() const;
    [[nodiscard]] std::optional<BoxOutcome> outcome(std::size_t row) const;
    std::string serialOf(std::size_t row) const;
    std::string boxOf(std::size_t row) const;

private:
    struct Row {
        std::string box, serial, phase;
        int percent = -1, shownPercent = -1;
        std::string shownPhase;
        std::optional<BoxOutcome> outcome;
        Clock::time_point began, ended;
    };
    void redrawLocked(bool force);
    std::string rowTextLocked(const Row& row) const;
    void emitLocked(const JsonLine& line);

    std::FILE* out_;
    Style style_;
    std::shared_ptr<const Events> events_;  // the json style's stream
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::size_t drawnRows_ = 0;
    Clock::time_point lastDraw_{};
    bool summaryPrinted_ = false;
};

// The paths of the boxes present now, in the backend's order.
std::vector<std::string> presentBoxes(hid::Backend& backend);

// Runs the job on every path at once and waits for all of them; returns the board's exit code.
[[nodiscard]] int runOnAll(const std::vector<std::string>& paths, const BoxJob& job, FleetBoard& board);

// How --wait-new tells a box that came back after its own reset from a new one.
struct WaitNewSettings {
    std::chrono::milliseconds pollEvery{200};
    std::chrono::milliseconds reconnectionWindow{30000};  // after a job's reset
};

// Reads a box's serial ("" when it cannot be read); --wait-new asks before it starts a job on a box.
using SerialReader = std::function<std::string(const std::string& path)>;

class BoxDirectory;

// Runs the job on each box as it is plugged in, until `stop` is set; waits for running jobs and returns the
// board's exit code. A box that comes back with the serial of a box this run reset, within the
// reconnection window, is skipped with a note. With a directory (box_follower.h), a path a job holds is
// left alone, and a box that comes back under a new path while its job still runs is left to that job.
[[nodiscard]] int runOnEachNewBox(hid::Backend& backend, const BoxJob& job, const SerialReader& readSerial,
                                  FleetBoard& board, const std::atomic<bool>& stop,
                                  WaitNewSettings settings = {}, BoxDirectory* directory = nullptr);

}  // namespace cli
