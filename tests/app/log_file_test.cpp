/*
 * Checks writing the log to disk: writeLogFile stores lines byte for byte, each ended with CRLF,
 * replacing whatever the file held. saveLogToDisk asks the view for a file name, writes the view's
 * log lines and adds one line saying how it went. A cancelled dialog adds nothing; an empty name
 * or a folder that does not exist adds an error line, followed by the cause only at the debug
 * threshold.
 */
#include "app/log_file.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "support/temp_dir.h"

namespace app::testing {
namespace {

TEST(WriteLogFile, Windows1252LinesWithCrLfReplacingTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("saved.log");
    { std::ofstream(path, std::ios::binary) << std::string(200, 'z'); }
    ASSERT_TRUE(writeLogFile(path, {"abc", "",
                                    "Espa\xF1"
                                    "a [7]",
                                    "  indented"}));
    // Bytes go out unconverted, and the empty line still gets its CRLF.
    EXPECT_EQ(testsupport::readBytes(path),
              "abc\r\n\r\nEspa\xF1"
              "a [7]\r\n  indented\r\n");

    // An empty list succeeds and leaves an empty file.
    ASSERT_TRUE(writeLogFile(path, {}));
    EXPECT_EQ(testsupport::readBytes(path), "");
    EXPECT_FALSE(writeLogFile(dir.file("missing/folder.log"), {"x"}));
}

using SaveLogTest = ShellTest;

TEST_F(SaveLogTest, AnswersOfTheSaveDialog) {
    testsupport::TempDir dir;
    struct Case {
        // nullopt stands for a cancelled dialog: no line is added and nothing is written.
        std::optional<std::string> answer;
        std::vector<std::string> added;  // lines the save adds to the log
        bool written;
    } cases[] = {
        {std::nullopt, {}, false},
        {std::string(), {"Error creating file"}, false},
        {dir.file("no/such/folder.log"), {"Error creating file"}, false},
        {dir.file("good.log"), {"File created"}, true},
    };
    for (const Case& c : cases) {
        view.clearLog();
        view.appendLog("first\r\nsecond");
        view.appendLog(
            "\xA1"
            "tercera!");
        const auto before = view.logLines();
        view.queueSaveAnswer(c.answer);
        view.clearCalls();

        saveLogToDisk(view, log);

        // The dialog gets the log filter and an empty default name.
        EXPECT_EQ(view.calls().front(), "askSaveFile(Log (*.log)|*.log|All files (*.*)|*.*, )");
        auto expected = before;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(view.logLines(), expected) << c.answer.value_or("(cancel)");
        if (c.written) {
            EXPECT_EQ(testsupport::readBytes(*c.answer),
                      "first\r\nsecond\r\n\xA1"
                      "tercera!\r\n");
        }
    }
}

TEST_F(SaveLogTest, ErrorLinesAreWrittenAtLevelOne) {
    // Threshold 1 still shows the error line, but not the cause.
    log.setThreshold(1);
    view.queueSaveAnswer(std::string());
    saveLogToDisk(view, log);
    EXPECT_EQ(view.logLines(), std::vector<std::string>{"Error creating file"});
}

// The window keeps its line; in debug mode the cause follows it with the path and the system's reason.
TEST_F(SaveLogTest, DebugModeShowsWhyTheFileWasNotCreated) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("no/such/folder.log");
    struct Case {
        std::string answer;
        std::string cause;
    } cases[] = {
        {"", "no file name was given"},
        {missing, "cannot create " + missing + ": No such file or directory"},
        {dir.path(), "cannot create " + dir.path() + ": Is a directory"},
    };
    // The causes cover an empty name, a missing folder and a path that is a directory, each with
    // the system's reason.
    log.setThreshold(kDebugLogThreshold);
    for (const Case& c : cases) {
        view.clearLog();
        view.queueSaveAnswer(c.answer);
        saveLogToDisk(view, log);
        EXPECT_EQ(view.logLines(), (std::vector<std::string>{"Error creating file", c.cause})) << c.answer;
    }
}

}  // namespace
}  // namespace app::testing
