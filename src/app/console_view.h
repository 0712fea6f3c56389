// The window as a terminal shows it: log lines on stdout (Windows-1252 turned into UTF-8, control characters
// as escapes such as "\x1B", so a text from the box or the server cannot drive the terminal), a progress bar
// per phase while the bar is visible and stdout is a terminal, and the connection status. It speaks as a
// terminal tool: the welcome banner and a product's instructions once, and the window's own words (its
// dialog panels, its buttons, "Press the Update button ...") only when asked for everything (-v).
// Everything else is only remembered, so the window logic can read back what it set. Calls may come from
// any thread; each is applied at once.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/view.h"

namespace app {

// Windows-1252 bytes as UTF-8 (the five unassigned bytes become U+FFFD).
std::string cp1252ToUtf8(const std::string& text);

// A progress bar's line on a terminal, without its leading CR: "Programming  [#####      ]  40%"; the
// phase's caption names the processor when it is target 1. No caption for the phase none.
[[nodiscard]] std::string progressBarText(const base::PhaseProgress& progress);

class ConsoleView : public View {
public:
    // out null: nothing is printed, everything is still remembered.
    explicit ConsoleView(std::FILE* out = stdout, bool showProgressBar = false);

    void setEnabled(Control control, bool enabled) override;
    void setVisible(Control control, bool visible) override;
    void setText(Control control, const std::string& text) override;
    std::string text(Control control) override;
    void setColor(Control control, Rgb colour) override;
    void setChecked(Control control, bool checked) override;
    void moveTo(Control, int, int) override {}
    void setTimerInterval(Control, int) override {}
    void setProgress(int position) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressPhase(base::ProgressPhase phase, int target) override;
    void setItems(Control list, const std::vector<std::string>& items) override;
    void setSelectedIndex(Control list, int index) override;
    int selectedIndex(Control list) override;
    void appendLog(const std::string& entry) override;
    void appendInstructions(const std::string& entry) override;
    void appendLogWithGuidance(const std::string& entry, std::size_t guidanceLines) override;
    void clearLog() override;
    std::vector<std::string> logLines() override;
    void clearRows() override;
    void addRow(const ListRow& row) override;
    int selectedRow() override;
    void setColumnWidths(int, int) override {}
    std::optional<std::string> askOpenFile(const std::string& filter) override;
    [[nodiscard]] std::optional<std::string> askSaveFile(const std::string& filter,
                                                         const std::string& suggestedName) override;
    void refresh() override {}
    void processEvents() override {}
    void roadEnded(const RoadOutcome& outcome) override;

    // -v: also the window's own words (dialog panels, buttons, guidance) and every repeat of instructions.
    void showWindowWords(bool show);
    // Called with each new reading of a phase the user follows (download, erase, programming), from the
    // thread that moved the bar, outside the view's lock.
    using ProgressListener = std::function<void(const base::PhaseProgress& progress)>;
    void setProgressListener(ProgressListener listener);

    // What the terminal's user would have done in the window.
    void selectRow(int row);
    void setSaveFolder(std::string folder);  // non-container downloads land here; none: refused
    [[nodiscard]] std::optional<std::string> lastSavePath();  // where the last save dialog put a file
    bool isEnabled(Control control);                          // false until enabled
    [[nodiscard]] bool isVisible(Control control);
    std::vector<ListRow> rows();
    std::vector<std::string> history();   // every log line ever written, clearing or not
    std::vector<RoadOutcome> roadEnds();  // every end the window logic reported, in order

private:
    void printLine(const std::string& line);                                // with the mutex held
    void printEntry(const std::string& entry, std::size_t quietLastLines);  // with the mutex held
    void drawProgress();
    void endBarLine();  // the bar's line stays as it is, the next output starts below it
    // The bar's reading as a percentage of its range; none while the range is empty (size unknown).
    [[nodiscard]] std::optional<base::PhaseProgress> readingLocked() const;
    void notifyProgress();  // without the mutex held

    std::mutex mutex_;
    std::FILE* out_;
    bool showProgressBar_;
    bool windowWords_ = false;
    bool barDrawn_ = false;
    std::string drawnBar_;  // the bar's text on screen
    base::ProgressPhase phase_ = base::ProgressPhase::none;
    int phaseTarget_ = 0;
    int notifiedPercent_ = -1;
    ProgressListener listener_;
    std::set<std::string> instructionsShown_;
    int progress_ = 0, progressMinimum_ = 0, progressMaximum_ = 100;
    std::map<Control, bool> enabled_, visible_;
    std::map<Control, std::string> texts_;
    std::map<Control, std::vector<std::string>> items_;
    std::map<Control, int> selected_;
    std::vector<std::string> log_, history_;
    std::vector<RoadOutcome> roadEnds_;
    std::vector<ListRow> rows_;
    int selectedRow_ = -1;
    std::optional<std::string> saveFolder_;
    std::optional<std::string> lastSavePath_;
    std::optional<Control> announced_;
};

}  // namespace app
