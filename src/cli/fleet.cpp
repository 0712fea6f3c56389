/*
 * Shows each box's progress during a fleet run and runs one job per box on its own thread.
 * FleetBoard keeps one row per box under a single mutex, and every job thread reports into it
 * through a RowReporter. On a terminal it redraws all rows in place with cursor escapes; plain and
 * json output emit one line per event and per 10 % step. runOnAll adds a row for every path before
 * any job starts. runOnEachNewBox polls the backend and starts a job for each path that newly
 * appears, and it skips a box whose serial this run reset shortly before.
 */
#include "cli/fleet.h"

#include "cli/box_follower.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "base/printable.h"
#include "cli/exit_code.h"
#include "cli/json_line.h"
#include "hid/discovery.h"

namespace cli {

namespace {

using std::chrono::milliseconds;
// Only unforced redraws check this interval, so a job that reports every percent still repaints a
// terminal at most once per 100 ms.
constexpr milliseconds kRedrawEvery{100};  // a terminal's lines at most ten times a second
// Readings are grouped by percent / 10: 37 and 39 both fall in group 3 and print nothing new,
// while 40 falls in group 4 and prints a line.
constexpr int kPlainStep = 10;             // plain and json progress: one line per 10 %

// Elapsed time in seconds with one decimal; 1234 ms becomes "1.2 s".
std::string seconds(FleetBoard::Clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
    return text;
}

// A text from the box, the server or a file as the terminal shows it.
std::string shown(const std::string& text) {
    return base::printable(text);
}

// An event about one box; the box comes first, so a reader of a fleet's lines sees whose line it is.
JsonLine boxEvent(const std::string& box, const char* kind) {
    JsonLine line;
    line.text("box", box).text("event", kind);
    return line;
}

// Forwards one job's reports to its row of the board.
class RowReporter final : public BoxReporter {
public:
    // Holds a reference to the board, so the board must outlive every job thread that reports
    // through it.
    RowReporter(FleetBoard& board, std::size_t row) : board_(board), row_(row) {}
    void serial(const std::string& serial) override { board_.serial(row_, serial); }
    void progress(const base::PhaseProgress& reading) override { board_.progress(row_, reading); }
    void line(const std::string& text) override { board_.line(row_, text); }

private:
    FleetBoard& board_;
    std::size_t row_;
};

}  // namespace

// Only the json style gets an event stream; the other styles never reach emitLocked.
FleetBoard::FleetBoard(std::FILE* out, Style style)
    : out_(out), style_(style), events_(style == Style::json ? std::make_shared<Events>(out) : nullptr) {}

// out_ stays null; every json branch returns before anything is written to out_.
FleetBoard::FleetBoard(std::shared_ptr<const Events> events)
    : out_(nullptr), style_(Style::json), events_(std::move(events)) {}

std::size_t FleetBoard::add(const std::string& box) {
    std::lock_guard lock(mutex_);
    Row row;
    row.box = box;
    // Elapsed times count from this point, so connecting and the serial read are part of a box's
    // time.
    row.began = Clock::now();
    rows_.push_back(row);
    if (style_ == Style::json) emitLocked(boxEvent(box, "found"));
    if (style_ == Style::plain) std::fprintf(out_, "%s: found\n", shown(box).c_str());
    redrawLocked(true);
    // Rows are only appended and never removed, so the returned index stays valid for the whole
    // run.
    return rows_.size() - 1;
}

void FleetBoard::serial(std::size_t row, const std::string& serial) {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for a row number this board never returned.
    rows_.at(row).serial = serial;
    if (style_ == Style::json) emitLocked(boxEvent(rows_[row].box, "identity").text("serial", serial));
    if (style_ == Style::plain)
        std::fprintf(out_, "%s: serial %s\n", shown(rows_[row].box).c_str(), shown(serial).c_str());
    redrawLocked(true);
}

void FleetBoard::progress(std::size_t row, const base::PhaseProgress& reading) {
    std::lock_guard lock(mutex_);
    Row& r = rows_.at(row);
    // Target 0 adds no suffix; target 1 appends " (target 1)" to the caption.
    const std::string phase = std::string(base::phaseCaption(reading.phase)) +
                              (reading.target != 0 ? " (target " + std::to_string(reading.target) + ")" : "");
    r.phase = phase;
    // A row starts at -1, which rowTextLocked shows as "connecting"; after the clamp the row
    // always shows a bar from 0 to 100.
    r.percent = std::clamp(reading.percent, 0, 100);
    // A terminal gets no step lines, only the rate-limited redraw of the row.
    if (style_ == Style::terminal) return redrawLocked(false);
    // shownPercent starts at -1, which truncates to group 0, so a first reading of 5 % is reported
    // only because its phase differs from shownPhase.
    const bool step = r.phase != r.shownPhase || r.percent / kPlainStep != r.shownPercent / kPlainStep;
    if (!step) return;
    r.shownPhase = r.phase;
    r.shownPercent = r.percent;
    if (style_ == Style::json) {
        emitLocked(boxEvent(r.box, "progress")
                       .text("operation", phase)
                       .text("phase", base::phaseName(reading.phase))
                       .number("target", reading.target)
                       .number("percent", r.percent));
        return;
    }
    std::fprintf(out_, "%s: %s %d%%\n", shown(r.box).c_str(), shown(phase).c_str(), r.percent);
    std::fflush(out_);
}

void FleetBoard::line(std::size_t row, const std::string& text) {
    std::lock_guard lock(mutex_);
    // On a terminal the text is not shown at all; only the stream is flushed.
    if (style_ == Style::json)
        return emitLocked(boxEvent(rows_.at(row).box, "log").text("level", "info").text("text", text));
    if (style_ == Style::plain)
        std::fprintf(out_, "%s: %s\n", shown(rows_.at(row).box).c_str(), shown(text).c_str());
    std::fflush(out_);
}

void FleetBoard::finish(std::size_t row, const BoxOutcome& outcome) {
    std::lock_guard lock(mutex_);
    Row& r = rows_.at(row);
    r.outcome = outcome;
    r.ended = Clock::now();
    if (style_ == Style::json) {
        JsonLine result = boxEvent(r.box, "result");
        result.text("outcome", outcomeWord(static_cast<ExitCode>(outcome.exitCode)))
            .number("exit", outcome.exitCode)
            .text("result", outcome.result);
        // A failing box repeats its result as the cause, matching the final result object of a
        // run.
        if (outcome.exitCode != 0) result.text("cause", outcome.result);
        return emitLocked(result);
    }
    if (style_ == Style::plain)
        std::fprintf(out_, "%s: %s (%s)\n", shown(r.box).c_str(), shown(outcome.result).c_str(),
                     seconds(r.ended - r.began).c_str());
    // Forced, so a box's result appears at once instead of waiting out the redraw interval.
    redrawLocked(true);
    std::fflush(out_);
}

void FleetBoard::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (style_ == Style::json)
        return emitLocked(Events::event("log").text("level", "info").text("text", text));
    // On a terminal the note goes above the box lines, which are drawn again below it.
    if (style_ == Style::terminal && drawnRows_ > 0) std::fprintf(out_, "\x1b[%zuA\x1b[J", drawnRows_);
    std::fprintf(out_, "%s\n", shown(text).c_str());
    // The old rows are already cleared, so the next redraw must not move up over the note.
    drawnRows_ = 0;
    redrawLocked(true);
    std::fflush(out_);
}

std::string FleetBoard::rowTextLocked(const Row& row) const {
    // The eight dashes fill the eight-character serial column until the serial is known.
    std::string text = shown(row.box) + "  " + (row.serial.empty() ? "--------" : shown(row.serial)) + "  ";
    // Precedence: a finished result, then the phase or "connecting" before the first reading, then
    // the bar.
    if (row.outcome) return text + shown(row.outcome->result);
    if (row.percent < 0) return text + (row.phase.empty() ? "connecting" : shown(row.phase));
    // At 45 %, 45 * 20 / 100 = 9 '#' and 11 '.', followed by "]  45%".
    const int filled = row.percent * 20 / 100;
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%%", row.percent);
    return text + shown(row.phase) + " [" + std::string(filled, '#') + std::string(20 - filled, '.') + tail;
}

void FleetBoard::redrawLocked(bool force) {
    if (style_ != Style::terminal) return;
    const auto now = Clock::now();
    if (!force && now - lastDraw_ < kRedrawEvery) return;
    lastDraw_ = now;
    // Moves the cursor back up over the rows drawn last time. Each row is then erased and
    // rewritten, and a row added since lands on a new line below.
    if (drawnRows_ > 0) std::fprintf(out_, "\x1b[%zuA", drawnRows_);
    for (const Row& row : rows_) std::fprintf(out_, "\r\x1b[2K%s\n", rowTextLocked(row).c_str());
    drawnRows_ = rows_.size();
    std::fflush(out_);
}

void FleetBoard::emitLocked(const JsonLine& line) {
    events_->emit(line);
}

void FleetBoard::printSummary() {
    std::lock_guard lock(mutex_);
    // The flag is read under the mutex, so when the interrupt thread and the run both get here,
    // only the first one prints.
    if (summaryPrinted_) return;
    summaryPrinted_ = true;
    const auto now = Clock::now();
    if (style_ == Style::json) {
        for (const Row& row : rows_) {
            // A row still running is timed up to now and reported as "interrupted" with exit 1.
            const auto elapsed = std::chrono::duration<double>((row.outcome ? row.ended : now) - row.began);
            emitLocked(boxEvent(row.box, "summary")
                           .text("serial", row.serial)
                           .text("result", row.outcome ? row.outcome->result : "interrupted")
                           .number("exit", row.outcome ? row.outcome->exitCode : 1)
                           .number("milliseconds",
                                   std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        }
        return;
    }
    // The box column is at least as wide as its header "box"; with a longest path of 12 characters
    // it is 12 wide.
    std::size_t boxWidth = 3;
    for (const Row& row : rows_) boxWidth = std::max(boxWidth, row.box.size());
    const int width = static_cast<int>(boxWidth);
    std::fprintf(out_, "\n%-*s  %-8s  %-9s  %s\n", width, "box", "serial", "time", "result");
    for (const Row& row : rows_)
        std::fprintf(out_, "%-*s  %-8s  %9s  %s\n", width, shown(row.box).c_str(),
                     row.serial.empty() ? "-" : shown(row.serial).c_str(),
                     seconds((row.outcome ? row.ended : now) - row.began).c_str(),
                     row.outcome ? shown(row.outcome->result).c_str() : "interrupted");
    std::fflush(out_);
}

int FleetBoard::exitCode() const {
    std::lock_guard lock(mutex_);
    for (const Row& row : rows_) {
        // The first row in order that is unfinished or non-zero decides: rows with codes 0, 3 and
        // one unfinished give 3.
        if (!row.outcome) return 1;
        if (row.outcome->exitCode != 0) return row.outcome->exitCode;
    }
    return 0;
}

std::size_t FleetBoard::rowCount() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::optional<BoxOutcome> FleetBoard::outcome(std::size_t row) const {
    std::lock_guard lock(mutex_);
    return rows_.at(row).outcome;
}

std::string FleetBoard::serialOf(std::size_t row) const {
    std::lock_guard lock(mutex_);
    return rows_.at(row).serial;
}

std::string FleetBoard::boxOf(std::size_t row) const {
    std::lock_guard lock(mutex_);
    return rows_.at(row).box;
}

std::vector<std::string> presentBoxes(hid::Backend& backend) {
    std::vector<std::string> paths;
    for (const hid::DeviceInterface& device : backend.enumerate())
        if (hid::matchesBox(device.hardwareId)) paths.push_back(device.path);
    return paths;
}

int runOnAll(const std::vector<std::string>& paths, const BoxJob& job, FleetBoard& board) {
    std::vector<std::size_t> rows;
    rows.reserve(paths.size());
    // All rows exist before any thread starts, so row order is path order and a terminal shows
    // every box from the first redraw.
    for (const std::string& path : paths) rows.push_back(board.add(path));
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < paths.size(); ++i)
        workers.emplace_back([&, i] {
            RowReporter reporter(board, rows[i]);
            board.finish(rows[i], job(paths[i], reporter));
        });
    for (std::thread& worker : workers) worker.join();
    return board.exitCode();
}

int runOnEachNewBox(hid::Backend& backend, const BoxJob& job, const SerialReader& readSerial,
                    FleetBoard& board, const std::atomic<bool>& stop, WaitNewSettings settings,
                    BoxDirectory* directory) {
    std::mutex mutex;
    std::set<std::string> busy;  // paths with a job (or a serial read) running
    std::map<std::string, FleetBoard::Clock::time_point> resetAt;  // serial -> when its job reset it
    std::set<std::string> seen;                                    // present at the last look
    std::vector<std::thread> workers;

    board.note("waiting for boxes to be plugged in (Ctrl+C ends)");
    while (!stop.load()) {
        const std::vector<std::string> now = presentBoxes(backend);
        for (const std::string& path : now) {
            // seen holds the previous poll's paths, so a box that stays plugged in starts one job;
            // a path that vanishes and reappears counts as new.
            if (seen.count(path) != 0) continue;
            // A job's box back under a new path: its job follows it there.
            if (directory != nullptr && !directory->claim(path)) continue;
            std::lock_guard lock(mutex);
            if (!busy.insert(path).second) continue;  // its own job sees it come back
            workers.emplace_back([&, path] {
                // The serial read runs on the worker thread, so a slow box does not hold up
                // polling for the others.
                const std::string serial =
                    directory != nullptr ? directory->serialAt(path) : readSerial(path);
                // The serial belongs to a running job's box that came back under a new path; the
                // path is released and the box left to that job.
                if (directory != nullptr && directory->isJobSerial(serial)) {
                    directory->release(path);  // left to the job that follows this box
                    std::lock_guard inner(mutex);
                    busy.erase(path);
                    return;
                }
                bool skip = false;
                {
                    std::lock_guard inner(mutex);
                    // With the 30000 ms window, a box reset at t that returns at t+12 s with the
                    // same serial is skipped, while one returning at t+40 s gets a new job. An
                    // empty serial is never skipped.
                    const auto it = resetAt.find(serial);
                    skip = !serial.empty() && it != resetAt.end() &&
                           FleetBoard::Clock::now() - it->second <= settings.reconnectionWindow;
                }
                if (skip) {
                    board.note(path + ": box " + serial +
                               " came back after its own reset; not updated again");
                    if (directory != nullptr) directory->release(path);
                } else {
                    const std::size_t row = board.add(path);
                    RowReporter reporter(board, row);
                    if (!serial.empty()) board.serial(row, serial);
                    const BoxOutcome outcome = job(path, reporter);
                    // The board's serial may have come from the job's own report, so it can be
                    // known even when the earlier read returned "".
                    const std::string known = board.serialOf(row);
                    if (outcome.resetAtEnd && !known.empty()) {
                        std::lock_guard inner(mutex);
                        // Recorded before finish, so the reset box's return is already recognised
                        // when its path shows up again.
                        resetAt[known] = FleetBoard::Clock::now();
                    }
                    board.finish(row, outcome);
                }
                // Erased last, so a reappearance of this path while the job still runs fails the
                // busy insert instead of starting a second job.
                std::lock_guard inner(mutex);
                busy.erase(path);
            });
        }
        seen = std::set<std::string>(now.begin(), now.end());
        std::this_thread::sleep_for(settings.pollEvery);
    }
    // stop is checked only between polls; once it is set no new job starts, and the running ones
    // are waited for.
    for (std::thread& worker : workers) worker.join();
    return board.exitCode();
}

}  // namespace cli
