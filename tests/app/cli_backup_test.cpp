// arvex-cli --backup, restore and history as a workshop runs them on the simulated box, its memory kept in
// a state file between runs and its data folder in a folder of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/history.h"
#include "sim/box/hex_writer.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CliRun;

// 0x78000 is 491520 bytes. span() compares only this many leading bytes of a read.
constexpr std::size_t kSpan = 0x78000;  // what target 0 programs

// path as the program shows it: with the system's own separators.
std::string shown(const std::string& path) {
    // On Windows make_preferred turns '/' into '\\'. On POSIX it changes nothing, so expectations
    // match the program's output on both.
    return std::filesystem::path(path).make_preferred().string();
}

class CliBackup : public ::testing::Test {
protected:
    // arvex-cli with the test's data folder (XDG_DATA_HOME) and the box's state file.
    CliRun cli(const std::string& arguments, const std::string& state = "state",
               const std::string& data = "data") {
        testsupport::ChildOptions options;
        // Each call is a separate process. XDG_DATA_HOME puts backups under data/arvex/backups and
        // the history in data/arvex/history.jsonl, while the box's memory lives on in the state
        // file. A state named "state-ak03" also picks the ak03 preset.
        options.environment = {{"XDG_DATA_HOME", tmp.file(data)}};
        return testsupport::runCli(std::string("--simulate") + (state == "state-ak03" ? "=ak03" : "") +
                                       " --sim-state '" + tmp.file(state) + "' " + arguments,
                                   options);
    }

    // The programmed span of the box, as `read` saves it.
    std::string span(const std::string& state = "state") {
        // The read must succeed. The file is cut to kSpan bytes, so only the programmed span is
        // compared.
        const CliRun run = cli("read -o '" + tmp.file("read.bin") + "'", state);
        EXPECT_EQ(run.status, 0) << run.output;
        return testsupport::readBytes(tmp.file("read.bin")).substr(0, kSpan);
    }

    std::vector<std::string> backups() {
        std::vector<std::string> files;
        // With the error_code overload, a backups folder that does not exist yields an empty list
        // instead of an exception.
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(tmp.file("data/arvex/backups"), ignored))
            if (entry.is_regular_file()) files.push_back(shown(entry.path().string()));
        return files;
    }

    std::vector<app::HistoryEntry> history() {
        const auto entries = app::readHistory(tmp.file("data/arvex/history.jsonl"));
        // A history that cannot be read counts as empty.
        return entries ? *entries : std::vector<app::HistoryEntry>{};
    }

    testsupport::TempDir tmp;
};

TEST_F(CliBackup, UpdateWithBackupThenRestoreBringsBackTheProgrammedSpanAndTheHistoryListsBoth) {
    // Program code of its own first, so that the update really changes the span.
    std::vector<std::uint8_t> code(0x4000);
    // The bytes i*31+7 wrap modulo 256 and fill 0x4000 bytes at 0x1D000000, so the span differs
    // from what the update will program.
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::ofstream(tmp.file("old.hex")) << sim::toIntelHex({{0x1D000000, code}});
    ASSERT_EQ(cli("flash '" + tmp.file("old.hex") + "'").status, 0);
    const std::string before = span();

    const CliRun update = cli("update --backup");
    ASSERT_EQ(update.status, 0) << update.output;
    // The backup lands in a folder named after the box's serial, with the model and serial as the
    // file-name prefix.
    EXPECT_NE(update.output.find("Backup: " + shown(tmp.file("data/arvex/backups/00012345/AK02_00012345_"))),
              std::string::npos)
        << update.output;
    ASSERT_NE(span(), before);
    const std::vector<std::string> files = backups();
    ASSERT_EQ(files.size(), 1u);

    const CliRun restore = cli("restore '" + files[0] + "'");
    ASSERT_EQ(restore.status, 0) << restore.output;
    EXPECT_NE(restore.output.find("495616 bytes programmed and read back equal"), std::string::npos)
        << restore.output;
    EXPECT_EQ(span(), before);

    const std::vector<app::HistoryEntry> entries = history();
    // There are three lines, oldest first: the flash, the update and the restore.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].command, "update");
    EXPECT_EQ(entries[1].outcome, "done");
    EXPECT_EQ(entries[1].serverFileName, "ak02_fw_1.3.hex");
    EXPECT_EQ(entries[1].backup, files[0]);
    // The first flash's image holds no firmware block: the box's own, read before the load, was written back.
    EXPECT_EQ(entries[0].firmwareBefore, "1.0");
    EXPECT_EQ(entries[0].firmwareAfter, "1.0");
    EXPECT_EQ(entries[1].firmwareBefore, "1.0");
    EXPECT_EQ(entries[1].firmwareAfter, "1.3");
    EXPECT_EQ(entries[2].firmwareAfter, "1.0");
    EXPECT_EQ(entries[2].command, "restore");
    EXPECT_EQ(entries[2].outcome, "done");
    EXPECT_EQ(entries[2].localFile, files[0]);
    // 64 characters is the length of a SHA-256 digest in hex.
    EXPECT_EQ(entries[2].localFileSha256.size(), 64u);

    // Newest first, as a table and as the recorded lines.
    const CliRun table = cli("history --serial 00012345");
    ASSERT_EQ(table.status, 0) << table.output;
    const std::size_t restoreRow = table.output.find("restore ");
    const std::size_t updateRow = table.output.find("update ");
    EXPECT_NE(restoreRow, std::string::npos) << table.output;
    EXPECT_LT(restoreRow, updateRow) << table.output;
    const CliRun json = cli("history --json");
    EXPECT_EQ(json.output.find("{\"time\""), 0u) << json.output;
    EXPECT_LT(json.output.find("\"command\":\"restore\""), json.output.find("\"command\":\"update\""));
    EXPECT_EQ(cli("history --serial 99999999").output.find("restore"), std::string::npos);
}

TEST_F(CliBackup, AnotherBoxsBackupIsRefusedAndTheBoxIsNotTouched) {
    std::ofstream(tmp.file("a.hex")) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(64, 0x42)}});
    // --backup-dir sends the backup to a chosen folder, which still gets a subfolder per serial.
    ASSERT_EQ(cli("flash --backup-dir '" + tmp.file("mine") + "' '" + tmp.file("a.hex") + "'").status, 0);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.file("mine")))
        if (entry.is_regular_file()) files.push_back(shown(entry.path().string()));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find(shown("/mine/00012345/AK02_00012345_")), std::string::npos) << files[0];

    // The restore is refused with status 1, names both serials and points to --force, and the ak03
    // box's span stays the same. With --force the same restore succeeds.
    const std::string before = span("state-ak03");
    const CliRun refused = cli("restore '" + files[0] + "'", "state-ak03");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("is the backup of box 00012345, this box is 00023456"), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("--force"), std::string::npos);
    EXPECT_EQ(span("state-ak03"), before);
    const CliRun forced = cli("restore --force '" + files[0] + "'", "state-ak03");
    EXPECT_EQ(forced.status, 0) << forced.output;
}

TEST_F(CliBackup, AHistoryThatCannotBeWrittenLetsTheRunFinishAndSaysSoOnce) {
    // A regular file used as the data folder makes the history impossible to open.
    std::ofstream(tmp.file("not-a-folder")) << "x";
    std::ofstream(tmp.file("a.hex")) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(64, 0x42)}});
    const std::pair<const char*, const char*> runs[] = {
        {"flash", "the history was not recorded: cannot open "},
        {"update", "the history was not recorded: cannot open "},
    };
    for (const auto& [command, words] : runs) {
        const std::string arguments =
            std::string(command) == "flash" ? "flash '" + tmp.file("a.hex") + "'" : "update";
        const CliRun run = cli(arguments, "state", "not-a-folder");
        EXPECT_EQ(run.status, 0) << run.output;
        const std::size_t first = run.output.find(words);
        EXPECT_NE(first, std::string::npos) << run.output;
        // Searching again from first + 1 checks that the warning appears only once in each run.
        EXPECT_EQ(run.output.find(words, first + 1), std::string::npos) << run.output;
    }
}

TEST_F(CliBackup, AnInterruptedRestoreSaysTheBoxIsLeftErasedAndASecondOneCompletes) {
    // The box first gets 0x8000 bytes of i*5+1. The later --backup flash then saves that code, so
    // restoring the backup must bring the span back.
    std::vector<std::uint8_t> code(0x8000);
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 5 + 1);
    std::ofstream(tmp.file("old.hex")) << sim::toIntelHex({{0x1D000000, code}});
    ASSERT_EQ(cli("flash '" + tmp.file("old.hex") + "'").status, 0);
    const std::string before = span();
    std::ofstream(tmp.file("a.hex")) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(64, 0x42)}});
    ASSERT_EQ(cli("flash --backup '" + tmp.file("a.hex") + "'").status, 0);
    const std::vector<std::string> files = backups();
    ASSERT_EQ(files.size(), 1u);

    // At the real pace the erase and the programming take seconds: the signal comes while they run.
    testsupport::WatchedCli child(
        {"--simulate", "--sim-state", tmp.file("state"), "--sim-paced", "restore", files[0]},
        {{"XDG_DATA_HOME", tmp.file("data")}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForOutput("restore: erasing and programming the box")) << child.said();
    // With --sim-paced the interrupt arrives during the erase and programming. 130 is the
    // process's exit status after the interrupt; the box's span is then left different from
    // before.
    EXPECT_EQ(child.stopAndWait(testsupport::Stop::interrupt), 130);
    EXPECT_TRUE(
        child.waitForOutput("the box is left erased or half-written and will not start its firmware: run "
                            "arvex-cli restore " +
                            files[0] + " again"))
        << child.said();
    EXPECT_NE(span(), before);

    // A second, uninterrupted restore of the same file brings the span back in full.
    const CliRun second = cli("restore '" + files[0] + "'");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(span(), before);
}

TEST_F(CliBackup, EveryBoxOfTheFleetGetsItsBackupAndItsHistoryLine) {
    std::ofstream(tmp.file("a.hex")) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(64, 0x42)}});
    testsupport::ChildOptions options;
    options.environment = {{"XDG_DATA_HOME", tmp.file("data")}};
    // Two boxes on one simulated bus, both flashed with --all --backup. Sorting makes the order of
    // the backups and serials fixed.
    const CliRun run =
        testsupport::runCli("--simulate=good,ak03 flash --all --backup '" + tmp.file("a.hex") + "'", options);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> files = backups();
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << run.output;
    // The second box on the bus carries its preset's serial plus 1000000.
    EXPECT_NE(files[0].find(shown("/00012345/AK02_00012345_")), std::string::npos) << files[0];
    EXPECT_NE(files[1].find(shown("/01023456/AK03_01023456_")), std::string::npos) << files[1];
    std::vector<std::string> serials;
    for (const app::HistoryEntry& entry : history()) {
        EXPECT_EQ(entry.outcome, "done");
        serials.push_back(entry.serial);
    }
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"00012345", "01023456"}));
}

TEST_F(CliBackup, RestoreRefusesWhatIsNoBackupBeforeTouchingTheBox) {
    // The hex has data records but no end-of-file record. Bad files give status 1 and a missing
    // argument gives status 2, each checked for its own message.
    std::ofstream(tmp.file("cut.hex")) << ":020000041D00DD\n:10000000000102030405060708090A0B0C0D0E0F78\n";
    const std::tuple<std::string, int, const char*> cases[] = {
        {"restore '" + tmp.file("cut.hex") + "'", 1, "no end-of-file record"},
        {"restore '" + tmp.file("missing.hex") + "'", 1, "not a readable file"},
        {"restore", 2, "missing argument"},
        {"flash --backup-dir", 2, "--backup-dir needs a folder"},
    };
    for (const auto& [arguments, status, words] : cases) {
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, status) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
    }
}

}  // namespace
