/*
 * Carries every call of the window's view onto a terminal stream while remembering each value set,
 * so the window logic and tests can read it back. Log entries are split into lines, kept in the
 * log and the history, and printed unless held back as quiet; the progress bar is redrawn in place
 * after a carriage return, lifted off its line for each printed line and put back below it. A
 * phase change closes the bar's line, and readings go to the listener outside the lock. All public
 * calls take mutex_, and the private helpers expect it held.
 */
#include "app/console_view.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/cp1252.h"
#include "app/log.h"
#include "app/save_name.h"
#include "base/printable.h"

namespace app {
namespace {

// Encodes one code point in one to three UTF-8 bytes, e.g. U+20AC gives E2 82 AC; the callers here
// pass only Windows-1252 code points and U+FFFD, which are all below U+10000, so no four-byte form
// is needed.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The states a terminal user follows the road by.
const char* panelName(Control control) {
    switch (control) {
        case Control::firmwareDialog:
            return "firmware catalogue";
        case Control::registrationDialog:
            return "registration form";
        case Control::registrationDoneDialog:
            return "registration accepted";
        case Control::registrationFaultDialog:
            return "registration refused";
        case Control::updatingDialog:
            return "updating firmware";
        case Control::historyDialog:
            return "history";
        default:
            return nullptr;
    }
}

}  // namespace

// Each input byte becomes exactly one code point; a byte cp1252Defined refuses becomes U+FFFD
// instead of being dropped.
std::string cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        appendUtf8(out, cp1252Defined(b) ? cp1252CodePoint(b) : char32_t{0xFFFD});
    }
    return out;
}

// Percent 40 fills 40 * 40 / 100 = 16 of the 40 cells. The clamp keeps the fill between 0 and 40
// for out-of-range readings. A caption is padded to at least 12 characters plus a space, and only
// then is the percentage right-aligned to four characters ("40%" becomes " 40%").
std::string progressBarText(const base::PhaseProgress& progress) {
    constexpr int kWidth = 40;
    const int percent = std::clamp(progress.percent, 0, 100);
    const int filled = percent * kWidth / 100;
    std::string caption;
    if (progress.phase != base::ProgressPhase::none) {
        caption = base::phaseCaption(progress.phase);
        if (progress.target == 1) caption += " (target 1)";
        caption.resize(std::max<std::size_t>(caption.size(), 12), ' ');
        caption += ' ';
    }
    std::string percentText = std::to_string(percent) + "%";
    if (progress.phase != base::ProgressPhase::none)
        percentText.insert(0, std::string(4 - std::min<std::size_t>(percentText.size(), 4), ' '));
    return caption + "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " + percentText;
}

ConsoleView::ConsoleView(std::FILE* out, bool showProgressBar)
    : out_(out), showProgressBar_(showProgressBar) {}

void ConsoleView::showWindowWords(bool show) {
    std::lock_guard lock(mutex_);
    windowWords_ = show;
}

void ConsoleView::setProgressListener(ProgressListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// CR and ESC[K erase the bar's line, so the log line takes its place and the bar is drawn again on
// the next line.
void ConsoleView::printLine(const std::string& line) {
    if (out_ == nullptr) return;  // only remembered
    // The line goes above the bar, which is drawn again below it.
    const bool barWasDrawn = barDrawn_;
    if (barDrawn_) {
        std::fputs("\r\x1b[K", out_);
        barDrawn_ = false;
        // Clearing the remembered text stops drawProgress from skipping the redraw as unchanged.
        drawnBar_.clear();
    }
    std::fputs(cp1252ToUtf8(base::printable(line)).c_str(), out_);
    std::fputc('\n', out_);
    if (barWasDrawn) drawProgress();
    std::fflush(out_);
}

// Every line is stored, but the last quietLastLines are printed only with -v. Five lines with
// quietLastLines 2 print the first three, and SIZE_MAX prints none; the min keeps the subtraction
// from wrapping.
void ConsoleView::printEntry(const std::string& entry, std::size_t quietLastLines) {
    const std::vector<std::string> lines = splitLogEntry(entry);
    const std::size_t shown =
        windowWords_ ? lines.size() : lines.size() - std::min(quietLastLines, lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        log_.push_back(lines[i]);
        history_.push_back(lines[i]);
        if (i < shown) printLine(lines[i]);
    }
}

// With a range of 0..200, position 50 reads 25 %. An empty range gives no reading for a download;
// other phases divide by 1, so position 0 reads 0 % and any position at or above minimum + 1 reads
// 100 %. The long long product cannot overflow for int positions.
std::optional<base::PhaseProgress> ConsoleView::readingLocked() const {
    if (progressMaximum_ <= progressMinimum_) {
        // An unknown size: only the window's own 0..100 bars have a percentage without a range.
        if (phase_ == base::ProgressPhase::download) return std::nullopt;
    }
    const long long span = progressMaximum_ > progressMinimum_ ? progressMaximum_ - progressMinimum_ : 1;
    const long long percent =
        std::clamp<long long>((static_cast<long long>(progress_) - progressMinimum_) * 100 / span, 0, 100);
    return base::PhaseProgress{phase_, static_cast<int>(percent), phaseTarget_};
}

// Writes only when the bar's text changes, so positions that round to the same percent print
// nothing.
void ConsoleView::drawProgress() {
    // A bar that measures no phase (between the download and the erase) is not drawn.
    if (out_ == nullptr || !showProgressBar_ || !visible_[Control::progressBar] ||
        phase_ == base::ProgressPhase::none)
        return;
    const auto reading = readingLocked();
    if (!reading) return;
    const std::string bar = progressBarText(*reading);
    if (barDrawn_ && bar == drawnBar_) return;
    std::fputs(("\r" + bar).c_str(), out_);
    std::fflush(out_);
    barDrawn_ = true;
    drawnBar_ = bar;
}

// The newline leaves the last bar on screen and makes the next printLine skip its erase and
// redraw.
void ConsoleView::endBarLine() {
    if (!barDrawn_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    barDrawn_ = false;
    drawnBar_.clear();
}

// The listener and reading are copied under the lock and the call is made after it is released, so
// a listener can call back into the view without deadlocking on the non-recursive mutex. A reading
// is passed on only when its percent differs from the last one passed for this phase.
void ConsoleView::notifyProgress() {
    ProgressListener listener;
    base::PhaseProgress reading;
    {
        std::lock_guard lock(mutex_);
        if (!listener_ || !base::phaseReported(phase_)) return;
        const auto now = readingLocked();
        if (!now || now->percent == notifiedPercent_) return;
        notifiedPercent_ = now->percent;
        reading = *now;
        listener = listener_;
    }
    listener(reading);
}

// Only two transitions are printed, and only with -v: the Update button becoming enabled and the
// Reconnect button becoming disabled.
void ConsoleView::setEnabled(Control control, bool enabled) {
    std::lock_guard lock(mutex_);
    const bool before = enabled_[control];
    enabled_[control] = enabled;
    if (!windowWords_) return;
    if (control == Control::updateButton && enabled && !before) printLine("[Update enabled]");
    if (control == Control::reconnectButton && !enabled && before) printLine("[Reconnect disabled]");
}

void ConsoleView::setVisible(Control control, bool visible) {
    std::lock_guard lock(mutex_);
    const bool before = visible_[control];
    visible_[control] = visible;
    // Showing a panel hides all five first: say a panel once until another one or a new status comes.
    if (const char* name = panelName(control);
        name != nullptr && visible && !before && announced_ != control) {
        announced_ = control;
        if (windowWords_) printLine(std::string("[dialog: ") + name + "]");
    }
    // A bar that goes away leaves its last reading on screen: how far its phase came.
    if (control == Control::progressBar && !visible) endBarLine();
}

// A status line is always printed, and it clears the announced panel so the same panel is named
// again after it.
void ConsoleView::setText(Control control, const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_[control] = text;
    if (control == Control::statusPanel) {
        announced_.reset();
        printLine("[status: " + text + "]");
    }
}

std::string ConsoleView::text(Control control) {
    std::lock_guard lock(mutex_);
    return texts_[control];
}

// Colours and check marks mean nothing on a terminal and are not kept.
void ConsoleView::setColor(Control, Rgb) {}
void ConsoleView::setChecked(Control, bool) {}

// notifyProgress takes the mutex itself, so it must run after this block has released it.
void ConsoleView::setProgress(int position) {
    {
        std::lock_guard lock(mutex_);
        progress_ = position;
        drawProgress();
    }
    notifyProgress();
}

// If the old phase's reading ended before the new phase, the bar is pushed to its maximum and
// drawn once more before its line is closed. notifiedPercent_ = -1 lets the new phase's first
// reading through. A phase that is not reported sends one 0 % reading, after the lock is released.
void ConsoleView::setProgressPhase(base::ProgressPhase phase, int target) {
    ProgressListener listener;
    {
        std::lock_guard lock(mutex_);
        // The phase before keeps its line, at 100 % when the new phase shows it finished.
        if (const auto before = readingLocked();
            barDrawn_ && before && base::endedBefore(*before, {phase, 0, target})) {
            progress_ = progressMaximum_;
            drawProgress();
        }
        endBarLine();
        phase_ = phase;
        phaseTarget_ = target;
        notifiedPercent_ = -1;
        if (!base::phaseReported(phase)) listener = listener_;
    }
    // The end of the phase before, for a listener that held its last reading back.
    if (listener) listener(base::PhaseProgress{phase, 0, target});
}

// Only stored; the next setProgress or phase change uses the new range.
void ConsoleView::setProgressRange(int minimum, int maximum) {
    std::lock_guard lock(mutex_);
    progressMinimum_ = minimum;
    progressMaximum_ = maximum;
}

void ConsoleView::setItems(Control list, const std::vector<std::string>& items) {
    std::lock_guard lock(mutex_);
    items_[list] = items;
}

void ConsoleView::setSelectedIndex(Control list, int index) {
    std::lock_guard lock(mutex_);
    selected_[list] = index;
}

int ConsoleView::selectedIndex(Control list) {
    std::lock_guard lock(mutex_);
    auto found = selected_.find(list);
    return found == selected_.end() ? -1 : found->second;
}

void ConsoleView::appendLog(const std::string& entry) {
    std::lock_guard lock(mutex_);
    printEntry(entry, 0);
}

// The first copy of an entry is printed in full. Later copies are stored but print nothing unless
// -v, because SIZE_MAX holds back every line.
void ConsoleView::appendInstructions(const std::string& entry) {
    std::lock_guard lock(mutex_);
    // The window shows them again in its cleared pane; the terminal's lines are still on screen.
    const bool firstTime = instructionsShown_.insert(entry).second;
    printEntry(entry, firstTime || windowWords_ ? 0 : SIZE_MAX);
}

// The entry's last guidanceLines lines are the window's own guidance, printed only with -v.
void ConsoleView::appendLogWithGuidance(const std::string& entry, std::size_t guidanceLines) {
    std::lock_guard lock(mutex_);
    printEntry(entry, guidanceLines);
}

// Only the log pane is cleared; history_ keeps every line ever written.
void ConsoleView::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<std::string> ConsoleView::logLines() {
    std::lock_guard lock(mutex_);
    return log_;
}

void ConsoleView::clearRows() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    selectedRow_ = -1;
}

void ConsoleView::addRow(const ListRow& row) {
    std::lock_guard lock(mutex_);
    rows_.push_back(row);
}

int ConsoleView::selectedRow() {
    std::lock_guard lock(mutex_);
    return selectedRow_;
}

// Out-of-range rows, including any row of an empty list, leave nothing selected (-1).
void ConsoleView::selectRow(int row) {
    std::lock_guard lock(mutex_);
    selectedRow_ = row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? row : -1;
}

std::vector<std::string> ConsoleView::history() {
    std::lock_guard lock(mutex_);
    return history_;
}

std::vector<ListRow> ConsoleView::rows() {
    std::lock_guard lock(mutex_);
    return rows_;
}

void ConsoleView::setSaveFolder(std::string folder) {
    std::lock_guard lock(mutex_);
    saveFolder_ = std::move(folder);
}

bool ConsoleView::isEnabled(Control control) {
    std::lock_guard lock(mutex_);
    return enabled_[control];
}

bool ConsoleView::isVisible(Control control) {
    std::lock_guard lock(mutex_);
    return visible_[control];
}

// There is no open dialog on a terminal, so every request is declined.
std::optional<std::string> ConsoleView::askOpenFile(const std::string&) {
    return std::nullopt;
}

// Without a save folder the request is declined, which the catalogue turns into a saveDeclined
// road end. Otherwise the path comes from freeFileName in that folder with the cleaned suggested
// name, and it is kept for lastSavePath.
std::optional<std::string> ConsoleView::askSaveFile(const std::string&, const std::string& suggestedName) {
    std::lock_guard lock(mutex_);
    if (!saveFolder_) return std::nullopt;
    lastSavePath_ = freeFileName(*saveFolder_, savedFileName(suggestedName));
    return lastSavePath_;
}

std::optional<std::string> ConsoleView::lastSavePath() {
    std::lock_guard lock(mutex_);
    return lastSavePath_;
}

// Road ends are only recorded here, in the order reported, for roadEnds to return.
void ConsoleView::roadEnded(const RoadOutcome& outcome) {
    std::lock_guard lock(mutex_);
    roadEnds_.push_back(outcome);
}

std::vector<RoadOutcome> ConsoleView::roadEnds() {
    std::lock_guard lock(mutex_);
    return roadEnds_;
}

}  // namespace app
