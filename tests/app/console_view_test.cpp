// What the terminal shows of the window.
#include "app/console_view.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string captured(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

TEST(ConsoleView, Cp1252ToUtf8) {
    EXPECT_EQ(app::cp1252ToUtf8("abc"), "abc");
    EXPECT_EQ(app::cp1252ToUtf8("\xF1\xD1\xA1"), "\xC3\xB1\xC3\x91\xC2\xA1");
    EXPECT_EQ(app::cp1252ToUtf8("\x80\x9F"), "\xE2\x82\xAC\xC5\xB8");
    EXPECT_EQ(app::cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
}

TEST(ConsoleView, LogLinesStatusAndProgress) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        app::ConsoleView view(out, true);
        view.showWindowWords(true);
        view.appendLog("Connected to server\r\nPress the Update button");
        view.setText(app::Control::statusPanel, "Connected");
        view.setEnabled(app::Control::updateButton, true);
        view.setEnabled(app::Control::updateButton, true);  // said once
        view.setProgressPhase(base::ProgressPhase::programming, 0);
        view.setProgress(50);  // bar hidden: nothing drawn
        view.setVisible(app::Control::progressBar, true);
        view.setProgress(50);
        view.appendLog(
            "\xA1"
            "done");
        EXPECT_EQ(view.logLines(), (std::vector<std::string>{"Connected to server", "Press the Update button",
                                                             "\xA1"
                                                             "done"}));
    }
    // The log line goes above the bar, which is drawn again below it.
    const std::string bar = "\rProgramming  [####################                    ]  50%";
    EXPECT_EQ(captured(out),
              "Connected to server\nPress the Update button\n[status: Connected]\n[Update enabled]\n" + bar +
                  "\r\x1b[K\xC2\xA1"
                  "done\n" +
                  bar);
    std::fclose(out);
}

// A terminal tool's words: the window's panels, buttons and guidance only with -v (showWindowWords), the
// banner and a product's instructions once. The log keeps every line either way.
TEST(ConsoleView, WindowWordsOnlyWhenAskedFor) {
    const std::string banner = "-- Welcome --\r\nUse this software";
    struct Case {
        bool windowWords;
        const char* printed;
    };
    const Case cases[] = {
        {false, "-- Welcome --\nUse this software\nConnected to server\n[status: Connected]\n"},
        {true,
         "-- Welcome --\nUse this software\nConnected to server\nPress the Update button for update the "
         "device\n"
         "[Update enabled]\n[dialog: updating firmware]\n-- Welcome --\nUse this software\n"
         "[status: Connected]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowWords);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        app::ConsoleView view(out, false);
        view.showWindowWords(c.windowWords);
        view.appendInstructions(banner);
        view.appendLogWithGuidance("Connected to server\r\nPress the Update button for update the device", 1);
        view.setEnabled(app::Control::updateButton, true);
        view.setVisible(app::Control::updatingDialog, true);
        view.clearLog();
        view.appendInstructions(banner);  // the window's pane shows it again after clearing
        view.setText(app::Control::statusPanel, "Connected");
        EXPECT_EQ(captured(out), c.printed);
        EXPECT_EQ(view.logLines(), (std::vector<std::string>{"-- Welcome --", "Use this software"}));
        EXPECT_EQ(view.history().size(), 6u);
        std::fclose(out);
    }
}

// Each phase has a bar of its own on the terminal, left on screen when the next phase begins; a phase the
// next one shows finished ends at 100 %. The listener hears every new reading of the phases a user follows,
// and the end of a phase.
TEST(ConsoleView, ProgressBarPerPhase) {
    using base::ProgressPhase;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::vector<base::PhaseProgress> heard;
    {
        app::ConsoleView view(out, true);
        view.setProgressListener([&](const base::PhaseProgress& reading) { heard.push_back(reading); });
        view.setProgressPhase(ProgressPhase::download, 0);
        view.setProgress(0);
        view.setProgressRange(0, 2048);  // bytes
        view.setVisible(app::Control::progressBar, true);
        view.setProgress(1024);
        view.setProgress(2048);
        view.setProgressPhase(ProgressPhase::none, 0);
        view.setProgress(0);  // a bar that measures nothing is not drawn
        view.setProgressRange(0, 100);
        view.setProgressPhase(ProgressPhase::erase, 0);
        view.setProgress(50);
        view.setProgressPhase(ProgressPhase::programming, 0);
        view.setProgress(10);
        view.setProgress(10);  // no change: drawn and heard once
        view.setVisible(app::Control::progressBar, false);
    }
    const auto line = [](const char* phase, int filled, const char* percent) {
        return std::string("\r") + phase + "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(40 - filled), ' ') + "] " + percent;
    };
    EXPECT_EQ(captured(out), line("Downloading  ", 20, " 50%") + line("Downloading  ", 40, "100%") + "\n" +
                                 line("Erasing      ", 20, " 50%") + line("Erasing      ", 40, "100%") +
                                 "\n" + line("Programming  ", 4, " 10%") + "\n");
    const std::vector<base::PhaseProgress> expected = {
        {ProgressPhase::download, 0, 0},   {ProgressPhase::download, 50, 0},
        {ProgressPhase::download, 100, 0}, {ProgressPhase::none, 0, 0},
        {ProgressPhase::erase, 50, 0},     {ProgressPhase::programming, 10, 0},
    };
    EXPECT_EQ(heard, expected);
    std::fclose(out);
}

// The terminal gets a server's or a box's text with its control characters escaped: an ESC sequence would
// recolour it, a CR would overwrite the line. The status line escapes too.
TEST(ConsoleView, ControlCharactersReachTheTerminalEscaped) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        app::ConsoleView view(out, false);
        view.appendLog("Chosen: \x1b[31mred\x1b[0m.hex\r\nover\rwritten");
        view.setText(app::Control::statusPanel, "Con\x1b]0;title\x07nected");
    }
    EXPECT_EQ(captured(out),
              "Chosen: \\x1B[31mred\\x1B[0m.hex\nover\\x0Dwritten\n[status: Con\\x1B]0;title\\x07nected]\n");
    std::fclose(out);
}

TEST(ConsoleView, SaveDialogKeepsTheNameInsideTheFolder) {
    std::FILE* out = std::tmpfile();
    app::ConsoleView view(out);
    EXPECT_EQ(view.askSaveFile("", "notes.txt"), std::nullopt);
    view.setSaveFolder("/tmp/x");
    EXPECT_EQ(view.askSaveFile("", "notes.txt"), "/tmp/x/notes.txt");
    EXPECT_EQ(view.askSaveFile("", "../../etc/passwd"), "/tmp/x/passwd");
    EXPECT_EQ(view.askSaveFile("", ".."), "/tmp/x/download.bin");
    std::fclose(out);
}

}  // namespace
