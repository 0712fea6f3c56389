// A View for tests: records every call in order as text ("setEnabled(btUpdate, false)") and answers the
// getters from what was set. Safe to call from several threads.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control_names.h"
#include "app/log.h"
#include "app/view.h"

namespace app::testing {

// Each override takes mutex_, stores the value in its per-control map and appends the call's text
// to calls_. The getters answer from those maps. selectRow and type change state without recording
// anything, so calls() lists only what the logic did to the window.
class RecordingView : public View {
public:
    // Has == so tests can compare a moved control's place with EXPECT_EQ.
    struct Position {
        int left = 0;
        int top = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    // --- View
    void setEnabled(Control control, bool enabled) override {
        std::lock_guard lock(mutex_);
        enabled_[control] = enabled;
        record(std::string("setEnabled(") + controlName(control) + ", " + flag(enabled) + ")");
    }
    void setVisible(Control control, bool visible) override {
        std::lock_guard lock(mutex_);
        visible_[control] = visible;
        record(std::string("setVisible(") + controlName(control) + ", " + flag(visible) + ")");
    }
    void setText(Control control, const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_[control] = text;
        record(std::string("setText(") + controlName(control) + ", " + text + ")");
    }
    // Returns an empty string for a control never set or typed into; reading text is not recorded.
    std::string text(Control control) override {
        std::lock_guard lock(mutex_);
        const auto found = texts_.find(control);
        return found == texts_.end() ? std::string() : found->second;
    }
    void setColor(Control control, Rgb colour) override {
        std::lock_guard lock(mutex_);
        colours_[control] = colour;
        record(std::string("setColor(") + controlName(control) + ", " + std::to_string(colour.r) + "," +
               std::to_string(colour.g) + "," + std::to_string(colour.b) + ")");
    }
    void setChecked(Control control, bool checked) override {
        std::lock_guard lock(mutex_);
        checked_[control] = checked;
        record(std::string("setChecked(") + controlName(control) + ", " + flag(checked) + ")");
    }
    void moveTo(Control control, int left, int top) override {
        std::lock_guard lock(mutex_);
        positions_[control] = {left, top};
        record(std::string("moveTo(") + controlName(control) + ", " + std::to_string(left) + ", " +
               std::to_string(top) + ")");
    }
    void setTimerInterval(Control timer, int milliseconds) override {
        std::lock_guard lock(mutex_);
        intervals_[timer] = milliseconds;
        record(std::string("setTimerInterval(") + controlName(timer) + ", " + std::to_string(milliseconds) +
               ")");
    }
    // Keeps only the last position for progress(); the whole sequence stays readable in calls().
    void setProgress(int position) override {
        std::lock_guard lock(mutex_);
        progress_ = position;
        record("setProgress(" + std::to_string(position) + ")");
    }
    void setProgressRange(int minimum, int maximum) override {
        std::lock_guard lock(mutex_);
        progressRange_ = {minimum, maximum};
        record("setProgressRange(" + std::to_string(minimum) + ", " + std::to_string(maximum) + ")");
    }
    // Stores nothing; the progress bar test parses this exact text "setProgressPhase(name,
    // target)" out of calls().
    void setProgressPhase(base::ProgressPhase phase, int target) override {
        std::lock_guard lock(mutex_);
        record(std::string("setProgressPhase(") + base::phaseName(phase) + ", " + std::to_string(target) +
               ")");
    }
    // Resets the selection to -1, so an index from a previous list never survives a new one; the
    // recorded call carries only the item count.
    void setItems(Control list, const std::vector<std::string>& items) override {
        std::lock_guard lock(mutex_);
        items_[list] = items;
        selected_[list] = -1;
        record(std::string("setItems(") + controlName(list) + ", " + std::to_string(items.size()) + ")");
    }
    void setSelectedIndex(Control list, int index) override {
        std::lock_guard lock(mutex_);
        selected_[list] = index;
        record(std::string("setSelectedIndex(") + controlName(list) + ", " + std::to_string(index) + ")");
    }
    // Returns -1 for a list that was never filled or selected.
    int selectedIndex(Control list) override {
        std::lock_guard lock(mutex_);
        const auto found = selected_.find(list);
        return found == selected_.end() ? -1 : found->second;
    }
    // log_ stores the entry's split lines while the call records the entry whole: "a\r\nb" gives
    // two log lines but one call, appendLog(a\r\nb).
    void appendLog(const std::string& entry) override {
        std::lock_guard lock(mutex_);
        for (std::string& line : splitLogEntry(entry)) log_.push_back(std::move(line));
        record("appendLog(" + entry + ")");
    }
    void clearLog() override {
        std::lock_guard lock(mutex_);
        log_.clear();
        record("clearLog()");
    }
    std::vector<std::string> logLines() override {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Also clears the row selection to -1, as the list is emptied.
    void clearRows() override {
        std::lock_guard lock(mutex_);
        rows_.clear();
        selectedRow_ = -1;
        record("clearRows()");
    }
    void addRow(const ListRow& row) override {
        std::lock_guard lock(mutex_);
        rows_.push_back(row);
        // Only the caption and the icon go into the record, not the other fields of the row.
        record("addRow(" + row.caption + ", " + std::to_string(row.icon) + ")");
    }
    // Set only by the test through selectRow, or reset by clearRows.
    int selectedRow() override {
        std::lock_guard lock(mutex_);
        return selectedRow_;
    }
    void setColumnWidths(int versionWidth, int sizeWidth) override {
        std::lock_guard lock(mutex_);
        record("setColumnWidths(" + std::to_string(versionWidth) + ", " + std::to_string(sizeWidth) + ")");
    }
    // Records the filter, then takes the oldest queued open answer; with the queue empty, the
    // dialog reads as cancelled.
    std::optional<std::string> askOpenFile(const std::string& filter) override {
        std::lock_guard lock(mutex_);
        record("askOpenFile(" + filter + ")");
        return nextAnswer(openAnswers_);
    }
    std::optional<std::string> askSaveFile(const std::string& filter,
                                           const std::string& suggestedName) override {
        std::lock_guard lock(mutex_);
        record("askSaveFile(" + filter + ", " + suggestedName + ")");
        return nextAnswer(saveAnswers_);
    }
    void refresh() override {
        std::lock_guard lock(mutex_);
        record("refresh()");
    }
    // The hook is copied under the lock but run after the lock is released. The hook may call back
    // into the view, for instance selectRow or queueOpenAnswer, and std::mutex is not recursive,
    // so running it under the lock would deadlock.
    void processEvents() override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            record("processEvents()");
            hook = onProcessEvents_;
        }
        if (hook) hook();  // what the operator does while the message loop runs
    }
    void popupMenu(Control menu) override {
        std::lock_guard lock(mutex_);
        record(std::string("popupMenu(") + controlName(menu) + ")");
    }
    // Kept apart from the calls: the sequences the tests compare stay those of the window's own changes.
    void roadEnded(const RoadOutcome& outcome) override {
        std::lock_guard lock(mutex_);
        ends_.push_back(outcome);
    }

    // --- for the test
    // What the next file dialogs answer, in order; an empty optional is a cancel (also when none is queued).
    void queueOpenAnswer(std::optional<std::string> answer) {
        std::lock_guard lock(mutex_);
        openAnswers_.push_back(std::move(answer));
    }
    void queueSaveAnswer(std::optional<std::string> answer) {
        std::lock_guard lock(mutex_);
        saveAnswers_.push_back(std::move(answer));
    }
    // Runs whenever the logic lets the message loop run (the progress of a download).
    void setOnProcessEvents(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        onProcessEvents_ = std::move(hook);
    }
    // The operator selects a row of firmwareList (-1: none).
    void selectRow(int row) {
        std::lock_guard lock(mutex_);
        selectedRow_ = row;
    }
    // The operator types into an edit.
    void type(Control control, const std::string& text) {
        std::lock_guard lock(mutex_);
        texts_[control] = text;
    }

    // Returns a copy taken under the lock, so a test can walk it while a worker thread goes on
    // recording.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // Each getter yields an empty optional for a control never set, so a test can tell "never set"
    // apart from false.
    std::optional<bool> enabled(Control control) const { return find(enabled_, control); }
    std::optional<bool> visible(Control control) const { return find(visible_, control); }
    std::optional<bool> checked(Control control) const { return find(checked_, control); }
    std::optional<Rgb> colour(Control control) const { return find(colours_, control); }
    std::optional<Position> position(Control control) const { return find(positions_, control); }
    std::optional<int> interval(Control timer) const { return find(intervals_, timer); }
    std::vector<std::string> items(Control list) const {
        std::lock_guard lock(mutex_);
        const auto found = items_.find(list);
        return found == items_.end() ? std::vector<std::string>() : found->second;
    }
    std::vector<ListRow> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    int progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    // The ends of roads the logic reported, in order.
    std::vector<RoadOutcome> roadEnds() const {
        std::lock_guard lock(mutex_);
        return ends_;
    }

private:
    static const char* flag(bool value) { return value ? "true" : "false"; }
    // Takes no lock itself; every caller already holds mutex_.
    void record(std::string call) { calls_.push_back(std::move(call)); }
    // First in, first out; the caller holds mutex_.
    static std::optional<std::string> nextAnswer(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    template <typename Value>
    std::optional<Value> find(const std::map<Control, Value>& map, Control control) const {
        std::lock_guard lock(mutex_);
        const auto found = map.find(control);
        return found == map.end() ? std::nullopt : std::optional<Value>(found->second);
    }

    // Mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    // The text of every recorded call, in the order the calls arrived.
    std::vector<std::string> calls_;
    std::map<Control, bool> enabled_, visible_, checked_;
    std::map<Control, std::string> texts_;
    std::map<Control, Rgb> colours_;
    std::map<Control, Position> positions_;
    std::map<Control, int> intervals_;
    std::map<Control, std::vector<std::string>> items_;
    std::map<Control, int> selected_;
    std::vector<std::string> log_;
    std::vector<ListRow> rows_;
    // -1 means no row is selected.
    int selectedRow_ = -1;
    int progress_ = 0;
    std::pair<int, int> progressRange_{0, 100};
    std::deque<std::optional<std::string>> openAnswers_, saveAnswers_;
    std::function<void()> onProcessEvents_;
    std::vector<RoadOutcome> ends_;
};

}  // namespace app::testing
