// arvex-cli update: the whole road on a terminal, as a user runs it without a server of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "sim/server/sample_catalogue.h"
#include "sim/server/support_server.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CliRun;
using testsupport::runCli;
using testsupport::Stop;

// arvex-cli run from inside a folder (downloads that are not containers are saved in the current folder).
CliRun runCliIn(const std::string& folder, const std::string& arguments) {
    testsupport::ChildOptions options;
    options.folder = folder;
    return runCli(arguments, options);
}

bool has(const CliRun& run, const std::string& words) {
    return run.output.find(words) != std::string::npos;
}

// -v: the window's own words too (its dialog panels).
TEST(CliUpdate, WalksTheRoadAndLogsInAgain) {
    const CliRun run = runCli("-v --simulate update");
    EXPECT_EQ(run.status, 0) << run.output;
    std::size_t at = 0;
    for (const char* line :
         {"Stand-in support server on 127.0.0.1", "Connected to server", "Chosen: ak02_fw_1.3.hex",
          "Download success", "[dialog: updating firmware]", "Firmware has been updated successfully",
          "Reseting...", "Completed", "Connected to server", "done:"}) {
        at = run.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << run.output;
    }
}

// The terminal road speaks as a terminal tool: the welcome banner once, no dialog panels and no button
// words; -v shows the window's words as well, and the banner each time the window shows it.
TEST(CliUpdate, TheTerminalRoadSpeaksAsATerminalTool) {
    const auto count = [](const CliRun& run, const std::string& words) {
        std::size_t n = 0;
        for (std::size_t at = run.output.find(words); at != std::string::npos;
             at = run.output.find(words, at + 1))
            ++n;
        return n;
    };
    const char* const windowWords[] = {"[dialog: ", "Press the Update button", "[Update enabled]"};
    const CliRun plain = runCli("--simulate update");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(count(plain, "Welcome to ONLINE UPDATER"), 1u) << plain.output;
    EXPECT_EQ(count(plain, "Connected to server\n"), 2u) << "both logins are said\n" << plain.output;
    for (const char* words : windowWords) EXPECT_EQ(count(plain, words), 0u) << words << "\n" << plain.output;

    const CliRun verbose = runCli("-v --simulate update");
    ASSERT_EQ(verbose.status, 0) << verbose.output;
    EXPECT_EQ(count(verbose, "Welcome to ONLINE UPDATER"), 2u) << verbose.output;
    for (const char* words : windowWords)
        EXPECT_GE(count(verbose, words), 1u) << words << "\n" << verbose.output;
}

// Both packet layouts (48-byte packets from byte 7, 56-byte ones right-aligned) and a box whose erase takes
// longer than a plain answer may.
TEST(CliUpdate, WalksTheRoadOnEveryPacketLayoutAndASlowErase) {
    const char* const presets[] = {"good56", "slowerase"};
    std::vector<std::future<CliRun>> runs;  // side by side: each road waits out the 3 s after programming
    for (const char* preset : presets)
        runs.push_back(std::async(std::launch::async, [preset] {
            return runCli(std::string("--simulate=") + preset + " update");
        }));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const char* preset = presets[i];
        const CliRun run = runs[i].get();
        EXPECT_EQ(run.status, 0) << preset << "\n" << run.output;
        EXPECT_TRUE(has(run, "Firmware has been updated successfully")) << preset << "\n" << run.output;
        EXPECT_TRUE(has(run, "done:")) << preset << "\n" << run.output;
    }
}

TEST(CliUpdate, StopsWhereTheWindowWould) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"--simulate=unregistered update", 3, "register it first"},
        {"--simulate=nosuchbox update", 2, "arvex-cli"},
        {"--simulate update 1 2", 2, "usage"},
        {"--wait soon update", 2, "--wait wants a whole number of seconds"},
    };
    for (const auto& [arguments, status, words] : cases) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, status) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
    }
}

// --simulate picks the box, --server the server; the stand-in runs only for --simulate without --server.
TEST(CliUpdate, BoxAndServerFollowTheGlobalOptions) {
    sim::SupportServer server;
    ASSERT_TRUE(server.start(0));
    const std::string at = "--server 127.0.0.1:" + std::to_string(server.port());
    struct Case {
        std::string arguments;
        int status;
        const char* words;
        bool standIn;
    };
    const Case cases[] = {
        {"--wait 1 update", 5, "waiting up to 1 s for an Arvex box", false},
        {"--wait 1 " + at + " update", 5, "no box found within 1 s", false},
        {"--simulate " + at + " update", 0, "done:", false},
    };
    for (const Case& c : cases) {
        const std::size_t before = server.requestCount();
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(has(run, c.words)) << c.arguments << "\n" << run.output;
        EXPECT_EQ(has(run, "Stand-in"), c.standIn) << c.arguments << "\n" << run.output;
        EXPECT_EQ(server.requestCount() > before, c.status == 0 && !c.standIn) << c.arguments;
    }
}

// A file id that is not a container is downloaded and said to be so; a folder id opens that folder.
TEST(CliUpdate, FileIdOfAFileOrAFolder) {
    sim::SupportServer server;
    ASSERT_TRUE(server.start(0));
    testsupport::TempDir dir;
    const std::string at = "--simulate --server 127.0.0.1:" + std::to_string(server.port()) + " update ";

    const CliRun notes = runCliIn(dir.path(), at + server.idOf(sim::kSampleReleaseNotes));
    EXPECT_EQ(notes.status, 0) << notes.output;
    EXPECT_TRUE(has(notes, "is not a firmware container")) << notes.output;
    EXPECT_TRUE(has(notes, "saved to ./release_notes.txt")) << notes.output;
    EXPECT_EQ(std::filesystem::file_size(dir.file("release_notes.txt")),
              std::filesystem::file_size(server.catalogueFolder() + "/" + sim::kSampleReleaseNotes));

    const CliRun folder = runCliIn(dir.path(), at + server.idOf("AK02/Older"));
    EXPECT_EQ(folder.status, 0) << folder.output;
    EXPECT_TRUE(has(folder, "Chosen: ak02_fw_1.2.hex")) << folder.output;
}

// A file id that lies in another product's folder is not met on the road (it opens the top folder and the
// box's own): the refusal says so and points at list.
TEST(CliUpdate, AFileIdOfAnotherFolderPointsAtList) {
    sim::SupportServer server;
    ASSERT_TRUE(server.start(0));
    const CliRun run = runCli("--simulate --server 127.0.0.1:" + std::to_string(server.port()) + " update " +
                              server.idOf(sim::kSampleAk03Dual));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(run, "arvex-cli update: no entry " + server.idOf(sim::kSampleAk03Dual) +
                             " in the top folder or the folder of this box (AK02); it may lie in another "
                             "product's folder: 'arvex-cli list' shows the folders"))
        << run.output;
}

// "register it first (arvex-cli register)" works as written on a simulated run that keeps its state.
TEST(CliUpdate, AnUnregisteredBoxIsUpdatedOnceRegistered) {
    testsupport::TempDir dir;
    std::ofstream(dir.file("password")) << "pw\n";
    const std::string simulate = "--simulate=unregistered --sim-state " + dir.file("box.mem") + " ";
    const CliRun refused = runCli(simulate + "update");
    EXPECT_EQ(refused.status, 3) << refused.output;
    EXPECT_TRUE(has(refused, "register it first (arvex-cli register)")) << refused.output;
    const CliRun registered = runCli(simulate + "register --name Ana --mail ana@example.com --country ES " +
                                     "--password-file " + dir.file("password"));
    EXPECT_EQ(registered.status, 0) << registered.output;
    const CliRun updated = runCli(simulate + "update");
    EXPECT_EQ(updated.status, 0) << updated.output;
    EXPECT_TRUE(has(updated, "done:")) << updated.output;
}

// A container that must not be programmed ends the run at once with its cause, not after the step's time
// limit; its bad second image is found before the first one is started.
TEST(CliUpdate, AFailedProgrammingEndsAtOnceWithItsCause) {
    testsupport::TempDir catalogue;
    std::string badB = sim::sampleImage(sim::SampleImageId::ak03Target1).hexText;
    badB[badB.find('\n') - 1] ^= 0x01;  // the first record's checksum no longer matches
    std::filesystem::create_directories(catalogue.file("AK02"));
    std::ofstream(catalogue.file("AK02/dual.hex"), std::ios::binary)
        << sim::firmwareContainer(sim::sampleImage(sim::SampleImageId::ak03Target0).hexText, badB);
    sim::SupportServerOptions options;
    options.catalogueFolder = catalogue.path();
    sim::SupportServer server(options);
    ASSERT_TRUE(server.start(0));

    const CliRun run =
        runCli("-v --simulate --server 127.0.0.1:" + std::to_string(server.port()) + " update");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_FALSE(has(run, "did not end")) << "ended by its cause, not by a step's time limit\n" << run.output;
    EXPECT_TRUE(has(run, "programming failed: ")) << run.output;
    EXPECT_TRUE(has(run, "Error reading firmware [32]")) << run.output;
    EXPECT_FALSE(has(run, "[dialog: updating firmware]")) << run.output;
}

// Firmware for another product, and an automatic choice for a box whose identity failed its check, are
// refused before anything is erased (the box's memory stays as it was, byte for byte), with a sentence
// naming both references and the next step; --force programs them after a warning line.
TEST(CliUpdate, RefusesFirmwareThatIsNotForTheBoxUnlessForced) {
    sim::SupportServer server;
    ASSERT_TRUE(server.start(0));
    const std::string at = " --server 127.0.0.1:" + std::to_string(server.port()) + " ";
    struct Case {
        const char* name;
        const char* preset;
        std::string fileId;  // empty: the road's own choice
        std::vector<const char*> words;
    };
    const std::vector<Case> cases = {
        {"AK03 firmware into an AK02 box",
         "good",
         server.idOf("AK03"),
         {"'ak03_fw_2.0.hex' is firmware for AK03 (catalogue folder /AK03), and this box is an AK02"}},
        {"AK02 firmware into an AK03 box",
         "ak03",
         server.idOf("AK02"),
         {"'ak02_fw_1.3.hex' is firmware for AK02 (catalogue folder /AK02), and this box is an AK03"}},
        {"the damaged box's automatic choice",
         "damaged",
         "",
         {"identity failed its check (it reports reference 'AK')", "firmware for AK02"}},
    };
    testsupport::TempDir temp;
    std::vector<std::future<void>>
        runs;  // side by side: each forced road waits out the 3 s after programming
    for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&, c] {
            const std::string box = std::string("--simulate=") + c.preset + " --sim-state " +
                                    temp.file(std::string(c.preset) + ".state");
            ASSERT_EQ(runCli(box + " identify").status, 0) << c.name;
            const std::string memory = testsupport::readBytes(temp.file(std::string(c.preset) + ".state"));

            const CliRun refused = runCli(box + at + "update " + c.fileId);
            EXPECT_EQ(refused.status, 1) << c.name << "\n" << refused.output;
            for (const char* words : c.words)
                EXPECT_TRUE(has(refused, words)) << c.name << "\n" << refused.output;
            EXPECT_TRUE(has(refused, "the box was not touched")) << refused.output;
            EXPECT_TRUE(has(refused, "--force")) << refused.output;
            EXPECT_FALSE(has(refused, "[dialog: updating firmware]")) << refused.output;
            EXPECT_EQ(testsupport::readBytes(temp.file(std::string(c.preset) + ".state")), memory)
                << c.name << ": the box's memory changed";

            const CliRun forced = runCli(box + at + "update --force " + c.fileId);
            EXPECT_EQ(forced.status, 0) << c.name << "\n" << forced.output;
            EXPECT_TRUE(has(forced, std::string("Warning: ") + c.words[0]) ||
                        has(forced, "Warning: this box's"))
                << c.name << "\n"
                << forced.output;
            EXPECT_TRUE(has(forced, "Firmware has been updated successfully")) << forced.output;
        }));
    for (auto& run : runs) run.get();
}

// The run ends with one line: the box, its serial, the firmware before and after (read back by the identity
// read after the reconnection), the time and the outcome; `identify` then shows the same version.
TEST(CliUpdate, EndsWithTheBoxAndItsFirmwareBeforeAndAfter) {
    testsupport::TempDir temp;
    const std::string box = "--simulate --sim-state " + temp.file("box.state");
    const CliRun run = runCli(box + " update");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string last = "arvex-cli update: AK02 00012345, firmware 1.0 -> 1.3, done in ";
    const std::size_t at = run.output.rfind(last);
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n', at), run.output.size() - 1) << "the last line\n" << run.output;
    EXPECT_TRUE(has(runCli(box + " identify"), "Firmware version  1.3"));

    const CliRun json = testsupport::runCliStdout("--json " + box + " update");
    ASSERT_EQ(json.status, 0) << json.output;
    const std::size_t result = json.output.rfind("{\"event\":\"result\"");
    ASSERT_NE(result, std::string::npos) << json.output;
    const std::string line = json.output.substr(result);
    for (const char* field : {"\"reference\":\"AK02\"", "\"serial\":\"00012345\"",
                              "\"firmwareBefore\":\"1.3\"", "\"firmwareAfter\":\"1.3\"", "\"milliseconds\":"})
        EXPECT_NE(line.find(field), std::string::npos) << field << "\n" << line;
}

// Ctrl+C while the box is being programmed: the run says the box is partly programmed and how to finish
// it, and exits 130; under --json the sentence is an error log event before the result.
TEST(CliUpdate, AnInterruptWhileProgrammingSaysTheBoxIsPartlyProgrammed) {
    testsupport::WatchedCli child({"--json", "-v", "--simulate", "--sim-paced", "update"});
    ASSERT_TRUE(child.started());
    // The panel is shown when the programming operation starts (the erase, then the packets at USB pace).
    ASSERT_TRUE(child.waitForOutput("[dialog: updating firmware]")) << child.said();
    EXPECT_EQ(child.stopAndWait(Stop::interrupt), 130);
    (void)child.waitForOutput("\"event\":\"result\"");
    EXPECT_NE(
        child.said().find("arvex-cli: interrupted while programming sim:box0 (AK02 00012345): the box is "
                          "partly programmed: run the same command again to program it fully"),
        std::string::npos)
        << child.said();
    EXPECT_NE(child.said().find("\"outcome\":\"interrupted\""), std::string::npos) << child.said();
    EXPECT_NE(child.said().find("\"text\":\"interrupted while programming sim:box0"), std::string::npos)
        << child.said();
}

// An interrupted run removes the temporary folders it made: the image files' and the stand-in server's.
TEST(CliUpdate, SignalsRemoveTheTemporaryFolders) {
    for (const Stop how : {Stop::interrupt, Stop::terminate}) {
        testsupport::TempDir temp;
        testsupport::WatchedCli child({"--simulate=unplugged", "--wait", "0", "update"},
                                      testsupport::temporaryFolderAt(temp.path()));
        ASSERT_TRUE(child.started());
        // It waits for the box for ever once the window logic and the stand-in server are set up.
        ASSERT_TRUE(child.waitForOutput("waiting for an Arvex box")) << child.said();
        const auto entries = [&] {
            std::size_t count = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
                (void)entry;
                ++count;
            }
            return count;
        };
        EXPECT_GE(entries(), 3u) << "the run's folder, its image folder and the catalogue";
        EXPECT_EQ(child.stopAndWait(how), 130) << nameOf(how);
        EXPECT_EQ(entries(), 0u) << nameOf(how);
    }
}

}  // namespace
