// The history file: one JSON line per run that reads back whole, lines of writers running at once never
// mixed, and a file that cannot be written saying why.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/history.h"
#include "support/temp_dir.h"

namespace {

// Fills every field, with a local file name holding a quote, a backslash and a newline, and a
// cause holding multi-byte UTF-8 and a control byte, so both escaping and reading back are
// exercised.
app::HistoryEntry sampleEntry() {
    app::HistoryEntry entry;
    entry.time = "2026-12-13T07:28:20Z";
    entry.command = "flash";
    entry.box = "sim:box0";
    entry.reference = "AK02";
    entry.serial = "00012345";
    entry.firmwareBefore = "1.0";
    entry.firmwareAfter = "1.3";
    entry.localFile = "/tmp/a \"quoted\" \\ name\n.hex";
    // 64 characters, the length of a SHA-256 digest written in hex.
    entry.localFileSha256 = std::string(64, 'a');
    entry.backup = "/data/backups/00012345/x.hex";
    entry.outcome = "failed";
    entry.cause = "reseller \xC3\xA9\x01";
    entry.durationSeconds = 12.5;
    return entry;
}

TEST(History, ALineIsOneJsonObjectThatReadsBackWhole) {
    const app::HistoryEntry entry = sampleEntry();
    const std::string line = app::historyLine(entry);
    EXPECT_EQ(line.find('\n'), line.size() - 1);  // control characters escaped: one line
    EXPECT_NE(line.find("\"localFile\":\"/tmp/a \\\"quoted\\\" \\\\ name\\u000a.hex\""), std::string::npos)
        << line;
    // durationSeconds is written with three decimals and is the last field of the object.
    EXPECT_NE(line.find("\"durationSeconds\":12.500}"), std::string::npos) << line;
    const base::Result<app::HistoryEntry> back = app::parseHistoryLine(line);
    ASSERT_TRUE(back.ok()) << back.cause();
    EXPECT_EQ(back->localFile, entry.localFile);
    EXPECT_EQ(back->cause, entry.cause);
    EXPECT_EQ(back->firmwareAfter, "1.3");
    EXPECT_DOUBLE_EQ(back->durationSeconds, 12.5);
}

// Six threads append 150 entries each; every cause is 3000 copies of the writer's own letter, so a
// line mixed from two writers would fail to parse or hold two letters.
TEST(History, LinesOfWritersRunningAtOnceNeverMix) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("data/arvex/history.jsonl");
    constexpr int kWriters = 6, kLines = 150;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            app::HistoryEntry entry = sampleEntry();
            entry.cause = std::string(3000, static_cast<char>('a' + w));  // long lines: many pages
            for (int i = 0; i < kLines; ++i) EXPECT_TRUE(app::appendHistory(path, entry).ok());
        });
    for (std::thread& writer : writers) writer.join();
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        const base::Result<app::HistoryEntry> entry = app::parseHistoryLine(line);
        ASSERT_TRUE(entry.ok()) << "line " << lines;
        // Every character equals the first, so the whole line came from one writer.
        EXPECT_EQ(entry->cause.find_first_not_of(entry->cause[0]), std::string::npos);
    }
    // No line lost: 6 times 150 gives 900.
    EXPECT_EQ(lines, kWriters * kLines);
}

TEST(History, ReadsEntriesInFileOrderSkippingLinesThatAreNoEntry) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("history.jsonl");
    app::HistoryEntry first = sampleEntry(), second = sampleEntry();
    second.serial = "00023456";
    ASSERT_TRUE(app::appendHistory(path, first).ok());
    // Three lines that are no entry: plain text, an object without entry fields, and an object cut
    // off inside a string.
    std::ofstream(path, std::ios::app) << "not json\n{\"unrelated\":1}\n{\"time\":\"x\",\"cause\":\"cut\n";
    ASSERT_TRUE(app::appendHistory(path, second).ok());
    const base::Result<std::vector<app::HistoryEntry>> entries = app::readHistory(path);
    ASSERT_TRUE(entries.ok()) << entries.cause();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].serial, "00012345");
    EXPECT_EQ((*entries)[1].serial, "00023456");
    // Only the end of a large file is read; the piece of a line it starts in is skipped.
    const base::Result<std::vector<app::HistoryEntry>> tail =
        app::readHistory(path, app::historyLine(second).size() + 5);
    ASSERT_TRUE(tail.ok());
    ASSERT_EQ(tail->size(), 1u);
    EXPECT_EQ(tail->front().serial, "00023456");
}

TEST(History, AFileThatCannotBeWrittenSaysWhy) {
    const testsupport::TempDir dir;
    // A regular file where a folder is needed makes opening fail, and the cause carries the path
    // followed by the system's reason.
    std::ofstream(dir.file("file")) << "x";
    const base::Status written = app::appendHistory(dir.file("file/history.jsonl"), sampleEntry());
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.cause().find("cannot open " + dir.file("file/history.jsonl") + ": Not a directory"),
              std::string::npos)
        << written.cause();
}

}  // namespace
