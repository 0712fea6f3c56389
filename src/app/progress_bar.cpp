// The progress bar by phase: the download fills it by bytes, the box's erase and programming by their own
// readings. Within a phase the bar never goes back; it restarts when the phase changes, and the window
// names the phase beside it.
#include <algorithm>
#include <limits>

#include "app/window_logic.h"
#include "bootloader/session.h"

namespace app {
namespace {

// The bar follows the phases that change the box; the identity read and the single commands leave it.
bool shownOnBar(base::ProgressPhase phase) {
    return phase == base::ProgressPhase::erase || phase == base::ProgressPhase::programming;
}

int phaseKey(base::ProgressPhase phase, int target) {
    return static_cast<int>(phase) << 8 | target;
}

}  // namespace

void WindowLogic::setBarPhase(base::ProgressPhase phase, int target) {
    const int key = phaseKey(phase, target);
    if (barPhase_.exchange(key) != key) view_.setProgressPhase(phase, target);
}

void WindowLogic::followBoxProgress() {
    if (progressHold_ != 0) return;
    const base::PhaseProgress now = boot_.phaseProgress();
    if (!shownOnBar(now.phase)) return;
    setBarPhase(now.phase, now.target);
    progressPosition_ = now.percent;
    view_.setProgress(now.percent);
}

server::ProgressSink WindowLogic::downloadProgressSink() {
    server::ProgressSink sink;
    sink.onWorkBegin = [this](std::int64_t) {
        setBarPhase(base::ProgressPhase::download, 0);
        view_.setProgress(0);
        view_.setProgressRange(0, progressMaximum_);
        view_.setVisible(Control::progressBar, true);
        view_.processEvents();
    };
    sink.onWork = [this](std::int64_t count) {
        view_.setProgress(
            static_cast<int>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<int>::max())));
        view_.processEvents();
    };
    sink.onWorkEnd = [this] {
        setBarPhase(base::ProgressPhase::none, 0);  // the download's phase ends: its bar is done
        view_.setProgress(0);
        view_.processEvents();
    };
    return sink;
}

}  // namespace app
