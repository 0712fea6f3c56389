/*
 * Checks what a Log sends to its view. An entry is written only when its level is at or below the
 * threshold. The depth indents it by two spaces per step, up to 30 spaces. A non-zero code is
 * added as " [n]" and read as an unsigned 32-bit value. Texts from outside have their control
 * characters escaped, while the program's own texts are only split on CR LF. selectProduct clears
 * the pane before writing the chosen product's text or the banner.
 */
#include "app/log.h"

#include <gtest/gtest.h>

#include "catalogue/banner.h"
#include "catalogue/products.h"
#include "shell_fixture.h"

namespace app::testing {
namespace {

using LogLineTest = ShellTest;

// Worked depths: 2 gives 4 spaces, and both 15 and 40 give 30. Code -1 prints as 4294967295 and
// INT_MIN as 2147483648. Code 0 adds no suffix, but an empty text with code 7 still gets " [7]".
// Level -5 is below any threshold used here.
TEST_F(LogLineTest, FormatsAndThreshold) {
    struct Case {
        std::int32_t threshold, level;
        const char* text;
        std::int32_t code;
        std::uint32_t depth;
        std::optional<std::string> entry;  // empty: nothing written
    } cases[] = {
        {3, 3, "abc", 0, 0, "abc"},
        {3, 4, "abc", 0, 0, std::nullopt},
        {8, 4, "abc", 0, 0, "abc"},
        {8, 9, "abc", 0, 0, std::nullopt},
        {3, 1, "Error reading firmware", 32, 2, "    Error reading firmware [32]"},
        {3, 1, "x", 0, 40, std::string(30, ' ') + "x"},
        {3, 1, "x", 0, 15, std::string(30, ' ') + "x"},
        {3, 1, "x", -1, 0, "x [4294967295]"},
        {3, 1, "x", -2147483647 - 1, 1, "  x [2147483648]"},
        {3, 1, "Connected to server\r\n", 0, 0, "Connected to server\r\n"},
        {3, 1, "", 7, 0, " [7]"},
        {3, -5, "low levels always pass", 0, 0, "low levels always pass"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the check sees only the calls made by this one line() call.
        view.clearCalls();
        log.setThreshold(c.threshold);
        log.line(c.level, c.text, c.code, c.depth);
        const auto calls = view.calls();
        if (c.entry) {
            // The view gets exactly one appendLog carrying the whole entry, its CR LF included;
            // splitting into lines happens in the view.
            EXPECT_EQ(calls, std::vector<std::string>{"appendLog(" + *c.entry + ")"}) << c.text;
        } else {
            EXPECT_TRUE(calls.empty()) << c.text;
        }
    }
}

// Two views and two logs prove that the threshold is kept per Log. Only secondLog was raised, so
// firstLog drops the level-4 line and keeps its normal threshold, and its pane holds only product
// 2's manual text.
TEST(WindowLog, EachLogWritesToItsOwnWindowOnly) {
    RecordingView first;
    RecordingView second;
    Log firstLog(first);
    Log secondLog(second);
    secondLog.setThreshold(kDebugLogThreshold);
    firstLog.line(4, "debug only", 0, 0);
    secondLog.line(4, "debug only", 0, 0);
    firstLog.selectProduct(2, true);
    EXPECT_EQ(first.logLines(), splitLogEntry(catalogue::productTable[2].manualInfo));
    EXPECT_EQ(second.logLines(), std::vector<std::string>{"debug only"});
    EXPECT_EQ(firstLog.threshold(), kNormalLogThreshold);
}

// Only a CR LF pair splits a line, so n pairs give n+1 lines. A trailing pair gives a trailing
// empty line, and an empty entry gives one empty line.
TEST(SplitLogEntry, CrLfPairsMakeLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(splitLogEntry("abc"), Lines{"abc"});
    EXPECT_EQ(splitLogEntry("a\r\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(splitLogEntry("a\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(splitLogEntry(""), Lines{""});
    EXPECT_EQ(splitLogEntry("a\nb\rc"), Lines{"a\\x0Ab\\x0Dc"});  // lone LF or CR does not split
    EXPECT_EQ(splitLogEntry("\r\n\r\n"), (Lines{"", "", ""}));
}

// The pane shows a text from the box, the server or a file with its control characters escaped, so an ESC
// sequence cannot recolour it and a lone LF cannot forge a line; the program's own texts keep their CR LF
// line structure and are shown unchanged.
TEST_F(LogLineTest, ControlCharactersFromOutsideAreShownEscaped) {
    using Lines = std::vector<std::string>;
    // ESC, LF, tab, BEL and DEL become \xHH in upper-case hex. Bytes from 0x80 up are kept. A CR
    // LF pair still splits first, and escaping then applies inside each line.
    const std::pair<std::string, Lines> cases[] = {
        {"Chosen: \x1b[31mred.hex\x1b[0m", {"Chosen: \\x1B[31mred.hex\\x1B[0m"}},
        {"forged\nEnds Operation: OK", {"forged\\x0AEnds Operation: OK"}},
        {"tab\tbell\a del\x7F", {"tab\\x09bell\\x07 del\\x7F"}},
        {"Versi\xF3n 1.3", {"Versi\xF3n 1.3"}},  // Windows-1252 letters are not control characters
        {"two\r\nlines\x1b", {"two", "lines\\x1B"}},
    };
    for (const auto& [text, lines] : cases) {
        view.clearLog();
        log.line(1, text, 0, 0);
        EXPECT_EQ(view.logLines(), lines) << text;
    }
    // Every text of the program's own: the banner and each product's two instruction texts.
    std::vector<std::string> ownTexts = {catalogue::welcomeBanner};
    for (const auto& product : catalogue::productTable) {
        ownTexts.push_back(product.manualInfo);
        ownTexts.push_back(product.detectedInfo);
    }
    // Each of the program's own texts must come out split on CR LF and otherwise unchanged, so
    // none of them may hold any other control character.
    for (const std::string& text : ownTexts) {
        view.clearLog();
        log.line(1, text, 0, 0);
        Lines expected;
        std::size_t start = 0;
        // Rebuilds the expected lines the way splitLogEntry does; "a\r\nb" gives "a" and "b", and
        // a text without a pair gives itself.
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            expected.push_back(text.substr(start, end - start));
        expected.push_back(text.substr(start));
        EXPECT_EQ(view.logLines(), expected) << text;
    }
}

// A true flag picks manualInfo and a false one picks detectedInfo. Index -1 and index 11 fall back
// to the banner, even when the flag is set.
TEST_F(LogLineTest, SelectProductClearsTheLogAndShowsTheRightText) {
    struct Case {
        int index;
        bool operatorFlag;
        const std::string& text;
    } cases[] = {
        {2, true, catalogue::productTable[2].manualInfo},
        {2, false, catalogue::productTable[2].detectedInfo},
        {10, false, catalogue::productTable[10].detectedInfo},
        {-1, false, catalogue::welcomeBanner},
        {11, true, catalogue::welcomeBanner},
    };
    for (const Case& c : cases) {
        // An old line is added first, so the check on logLines shows that clearLog really emptied
        // the pane before the new text.
        view.appendLog("old line");
        view.clearCalls();
        log.selectProduct(c.index, c.operatorFlag);
        EXPECT_EQ(view.calls(), (std::vector<std::string>{"clearLog()", "appendLog(" + c.text + ")"}))
            << c.index;
        EXPECT_EQ(view.logLines(), splitLogEntry(c.text)) << c.index;
    }
}

}  // namespace
}  // namespace app::testing
