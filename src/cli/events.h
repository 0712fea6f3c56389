// arvex-cli --json: the events a run reports, one JSON object per line on the JSON stream (docs/cli-json.md).
// Without --json every call is a no-op, so commands report unconditionally.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "base/progress_phase.h"
#include "cli/exit_code.h"
#include "cli/json_line.h"

namespace cli {

class Events {
public:
    explicit Events(std::FILE* stream = nullptr) : stream_(stream) {}
    [[nodiscard]] bool json() const { return stream_ != nullptr; }

    // Writes the object as one line, whole, even when several workers report at once.
    void emit(const JsonLine& line) const;
    // An event of the given kind, tagged with the box's device path when there is one.
    static JsonLine event(const char* kind, const std::string& box = {});

    void found(const std::string& box) const { emit(event("found", box)); }
    // A line of the log; an "error" line is also noted as the run's latest failure.
    void log(const std::string& box, const std::string& text, const char* level = "info") const;

    // The run's latest failure sentence. Error log events and usage errors note it; the result object of a
    // run that did not succeed carries it as its cause.
    void noteFailure(const std::string& cause) const;
    // The cause the result object of a run with this code carries: the latest failure noted, or the code's
    // own sentence when none was.
    [[nodiscard]] std::string failureCause(ExitCode code) const;

private:
    std::FILE* stream_;
    mutable std::mutex mutex_;
    mutable std::mutex failureMutex_;
    mutable std::string latestFailure_;  // guarded by failureMutex_
};

// A failure of the run, said once: "arvex-cli: TEXT" on stderr with control characters escaped, an error
// log event (tagged with the box when there is one) and the run's cause. Returns the code.
ExitCode reportFailure(const Events& events, const std::string& text, ExitCode code = ExitCode::failed,
                       const std::string& box = {});

// Progress of one operation by phase (download, erase, programming, verification), at a bounded rate: the
// first reading of each phase, every whole 10 % step, the phase's 100 %, and otherwise at most four a
// second. Every event names the box, the phase and its processor; within a phase the percent the readings
// bring never goes back, so neither do the events. Readings of phases nobody follows are left out. May be
// called from several threads.
class ProgressEvents {
public:
    ProgressEvents(const Events& events, std::string box, std::string operation)
        : events_(events), box_(std::move(box)), operation_(std::move(operation)) {}
    void setBox(std::string box);  // once the box is known
    // A reading; one of a phase nobody follows (none) ends the phase before.
    void update(const base::PhaseProgress& progress);

private:
    void emitLocked(const base::PhaseProgress& progress);

    const Events& events_;
    std::mutex mutex_;
    std::string box_;
    std::string operation_;
    base::PhaseProgress last_{};
    bool any_ = false;
    std::optional<base::PhaseProgress> heldBack_;  // a reading the rate left out, said when its phase ends
    std::chrono::steady_clock::time_point lastAt_{};
};

// One operation's progress as its user follows it: on a terminal a bar per phase, each phase on a line of
// its own ("Erasing      [####] 100%", then "Programming  [##  ]  40%"), and the --json progress events.
class ProgressReport {
public:
    // terminal: draw the bars on stdout.
    ProgressReport(const Events& events, std::string box, std::string operation, bool terminal)
        : events_(events, std::move(box), std::move(operation)), terminal_(terminal) {}
    ~ProgressReport() { endLine(); }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void show(const base::PhaseProgress& progress);
    // Ends the bar's line, so the next output starts below it; the bar's last reading stays.
    void endLine();

private:
    ProgressEvents events_;
    bool terminal_;
    bool drawn_ = false;
    std::optional<base::PhaseProgress> shown_;
};

}  // namespace cli
