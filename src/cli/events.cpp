/*
 * Holds the --json output of a run. Events writes each line whole under one mutex and keeps the
 * latest failure sentence under another, so logging never waits on the failure text.
 * ProgressEvents thins progress readings before they reach Events. ProgressReport draws a terminal
 * bar per phase and passes every reading to its ProgressEvents.
 */
#include "cli/events.h"

#include <utility>

#include "app/console_view.h"
#include "base/printable.h"

namespace cli {

void Events::noteFailure(const std::string& cause) const {
    std::lock_guard lock(failureMutex_);
    latestFailure_ = cause;
}

std::string Events::failureCause(ExitCode code) const {
    // An interrupt always gets its own sentence, even when a failure was noted before the signal.
    if (code == ExitCode::interrupted) return "interrupted by SIGINT or SIGTERM";
    {
        std::lock_guard lock(failureMutex_);
        // Any noted failure wins over the code's generic sentence, whatever the code.
        if (!latestFailure_.empty()) return latestFailure_;
    }
    switch (code) {
        case ExitCode::usage:
            return "a bad argument or option";
        case ExitCode::notRegistered:
            return "the support server does not know this box";
        case ExitCode::blocked:
            return "the support server has blocked this box";
        case ExitCode::noBox:
            return "no Arvex box found within the wait";
        default:
            return "the operation failed";
    }
}

ExitCode reportFailure(const Events& events, const std::string& text, ExitCode code, const std::string& box) {
    std::fprintf(stderr, "arvex-cli: %s\n", base::printable(text).c_str());
    events.log(box, text, "error");  // notes it as the run's failure
    return code;
}

void Events::log(const std::string& box, const std::string& text, const char* level) const {
    // The failure is noted before emit, which does nothing without a stream, so the cause is kept
    // in both modes.
    if (std::string_view(level) == "error") noteFailure(text);
    emit(event("log", box).text("level", level).text("text", text));
}

void Events::emit(const JsonLine& line) const {
    if (stream_ == nullptr) return;
    // The text is built before the lock is taken, so only the write and the flush are serialised.
    const std::string text = line.str();
    std::lock_guard lock(mutex_);
    std::fprintf(stream_, "%s\n", text.c_str());
    std::fflush(stream_);
}

JsonLine Events::event(const char* kind, const std::string& box) {
    JsonLine line;
    line.text("event", kind);
    // An empty box leaves the "box" key out, instead of writing an empty value.
    if (!box.empty()) line.text("box", box);
    return line;
}

void ProgressEvents::setBox(std::string box) {
    std::lock_guard lock(mutex_);
    box_ = std::move(box);
}

void ProgressEvents::update(const base::PhaseProgress& progress) {
    if (!events_.json()) return;
    std::lock_guard lock(mutex_);
    // The very first reading counts as a new phase, as does any reading whose phase differs from
    // last_.
    const bool newPhase = !any_ || !base::samePhase(progress, last_);
    // The phase before ends: its last reading is said, even when the rate left it out, and its 100 % when
    // the next phase shows it finished.
    if (newPhase && heldBack_) emitLocked(*std::exchange(heldBack_, std::nullopt));
    if (any_ && base::endedBefore(last_, progress)) emitLocked({last_.phase, 100, last_.target});
    if (!base::phaseReported(progress.phase)) {
        last_ = progress;  // whatever comes next starts a phase of its own
        any_ = true;
        return;
    }
    // last_ holds the last reading emitted, not a held-back one, so a repeat of the emitted
    // percent is dropped.
    if (!newPhase && progress.percent == last_.percent) return;
    const auto now = std::chrono::steady_clock::now();
    // Example: going from 37 to 41 crosses a tens step (3 to 4) and is emitted at once; going from
    // 41 to 45 within 250 ms of the last event is only held back.
    const bool step = newPhase || progress.percent / 10 != last_.percent / 10 || progress.percent == 100;
    // A held-back reading is replaced by each later one and emitted when the next phase starts.
    if (!step && now - lastAt_ < std::chrono::milliseconds(250)) {
        heldBack_ = progress;
        return;
    }
    heldBack_.reset();
    any_ = true;
    lastAt_ = now;
    emitLocked(progress);
}

void ProgressEvents::emitLocked(const base::PhaseProgress& progress) {
    last_ = progress;
    events_.emit(Events::event("progress", box_)
                     .text("operation", operation_)
                     .text("phase", base::phaseName(progress.phase))
                     .number("target", progress.target)
                     .number("percent", progress.percent));
}

void ProgressReport::show(const base::PhaseProgress& progress) {
    events_.update(progress);
    // Equal readings cause no redraw; the JSON events have already been updated above.
    if (!terminal_ || !base::phaseReported(progress.phase) || shown_ == progress) return;
    // The finished phase's bar is redrawn at 100 % before its line is ended, so it does not stay
    // at its last partial percent.
    if (shown_ && base::endedBefore(*shown_, progress))
        std::printf("\r%s", app::progressBarText({shown_->phase, 100, shown_->target}).c_str());
    if (shown_ && !base::samePhase(*shown_, progress)) endLine();
    shown_ = progress;
    std::printf("\r%s", app::progressBarText(progress).c_str());
    std::fflush(stdout);
    drawn_ = true;
}

// The destructor calls this too, so a bar left open gets its newline; with nothing drawn there is
// no empty line.
void ProgressReport::endLine() {
    if (!drawn_) return;
    std::printf("\n");
    std::fflush(stdout);
    drawn_ = false;
}

}  // namespace cli
