/*
 * Formats log entries and passes them to the view, dropping those above the atomic threshold,
 * which the UI thread and the worker may set and read.
 */
#include "app/log.h"

#include <algorithm>

#include "base/printable.h"
#include "catalogue/products.h"

namespace app {
namespace {

constexpr std::int32_t kInstructionsLevel = 3;

}  // namespace

std::string formatLogEntry(const std::string& text, std::int32_t code, std::uint32_t depth) {
    const std::string indent(std::size_t{2} * std::min(depth, kMaxLogDepth), ' ');
    // The code is shown unsigned, so -1 appears as [4294967295]; depth 20 is clamped to 15, giving
    // 30 blanks.
    if (code != 0) return indent + text + " [" + std::to_string(static_cast<std::uint32_t>(code)) + "]";
    return indent + text;
}

std::vector<std::string> splitLogEntry(const std::string& entry) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\nb\r\n" yields "a", "b" and an empty last line.
    for (std::size_t end; (end = entry.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(base::printable(std::string_view(entry).substr(start, end - start)));
    }
    lines.push_back(base::printable(std::string_view(entry).substr(start)));
    return lines;
}

void Log::line(std::int32_t level, const std::string& text, std::int32_t code, std::uint32_t depth) {
    if (level > threshold_.load()) return;
    view_.appendLog(formatLogEntry(text, code, depth));
}

void Log::lineWithGuidance(std::int32_t level, const std::string& text, std::size_t guidanceLines) {
    if (level > threshold_.load()) return;
    view_.appendLogWithGuidance(formatLogEntry(text, 0, 0), guidanceLines);
}

void Log::instructions(const std::string& text) {
    // Instructions use a fixed level 3, so they disappear only when the threshold is set below 3.
    if (kInstructionsLevel > threshold_.load()) return;
    view_.appendInstructions(formatLogEntry(text, 0, 0));
}

void Log::clear() {
    view_.clearLog();
}

void Log::selectProduct(int index, bool operatorFlag) {
    // Clearing first leaves the pane holding only the chosen instructions.
    clear();
    instructions(catalogue::productSelectionText(index, operatorFlag));
}

}  // namespace app
