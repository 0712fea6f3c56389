// arvex-cli's box commands against the simulated box, as a user runs them, with the box's memory kept
// in a state file between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/box/hex_writer.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CliRun;
using testsupport::runCli;
using testsupport::Stop;

class CliProgrammingCommands : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Flashes a seeded random image with a blank gap onto the box named by `state`, then checks
    // what read and identify return afterwards.
    void flashAndReadBack(const std::string& state);

    testsupport::TempDir tmp;
    std::filesystem::path folder{tmp.path()};
    // Every test gets a new fixture, so a new folder and state file; this state holds the default
    // box.
    std::string state = "--simulate --sim-state " + (folder / "state").string();
};

TEST_F(CliProgrammingCommands, IdentifyShowsThePresetsIdentity) {
    // Each case gives the global option, the exit status expected and the texts identify must
    // print; an unknown preset is a usage error, status 2.
    const std::tuple<const char*, int, std::vector<const char*>> cases[] = {
        {"--simulate", 0, {"AK02", "00012345", "14-09-2010", "Arvex", "1.0"}},
        {"--simulate=ak03", 0, {"AK03", "00023456"}},
        {"--simulate=noversions", 0, {"00034567", "Firmware version  \n", "Hardware version  N/A\n"}},
        {"--simulate=nosuchbox", 2, {"unknown simulation preset"}},
    };
    for (const auto& [option, status, texts] : cases) {
        const CliRun run = runCli(std::string(option) + " identify");
        EXPECT_EQ(run.status, status) << option << "\n" << run.output;
        for (const char* text : texts)
            EXPECT_NE(run.output.find(text), std::string::npos) << option << ": " << text;
    }
    // With --dual, identify must also report the second target.
    const CliRun dual = runCli("--simulate identify --dual");
    EXPECT_NE(dual.output.find("target 1"), std::string::npos) << dual.output;
}

// identify shows the hardware version as the window does (the stored value minus one); --json carries
// both, as shown and as stored.
TEST_F(CliProgrammingCommands, IdentifyShowsTheHardwareVersionAsTheWindowDoes) {
    // The stored "2" is shown as "1". The noversions preset has an empty stored value, which is
    // shown as "N/A" while the raw field stays "".
    const std::pair<const char*, const char*> cases[] = {
        {"--simulate identify", "  Hardware version  1\n"},
        {"--simulate=noversions identify", "  Hardware version  N/A\n"},
        {"--json --simulate identify", R"("hardwareVersion":"1","hardwareVersionRaw":"2"})"},
        {"--json --simulate=noversions identify", R"("hardwareVersion":"N/A","hardwareVersionRaw":"")"},
    };
    for (const auto& [arguments, text] : cases) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(text), std::string::npos) << arguments << ": " << text << "\n"
                                                            << run.output;
    }
}

TEST_F(CliProgrammingCommands, FlashThenReadGivesBackTheImageAcrossRuns) {
    // 48-byte packets (the default box) and 56-byte right-aligned ones.
    for (const char* preset : {"--simulate", "--simulate=good56"}) {
        SCOPED_TRACE(preset);
        // The "--" is dropped from the preset to name its state file, so the two presets never
        // share memory.
        const std::string state = std::string(preset) + " --sim-state " +
                                  (folder / (std::string(preset).substr(2) + ".state")).string();
        flashAndReadBack(state);
    }
}

void CliProgrammingCommands::flashAndReadBack(const std::string& state) {
    // A fixed seed gives the same image on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> image(100000);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    // Bytes 30000-59999 become 0xFF, so whole packets there are blank and the flash output must
    // say that some were skipped.
    std::fill(image.begin() + 30000, image.begin() + 60000, 0xFF);  // a gap blank skipping leaves out
    const std::string hex = write("image.hex", sim::toIntelHex({{0x1D000000, image}}));

    const CliRun flashed = runCli(state + " flash " + hex + " --verify");
    ASSERT_EQ(flashed.status, 0) << flashed.output;
    EXPECT_NE(flashed.output.find("blank packets skipped"), std::string::npos);
    // The verify count is the whole programmed span, 0x78000 + 0x1000 bytes, not just the image's
    // 100000.
    EXPECT_NE(flashed.output.find("495616 bytes match the image"), std::string::npos) << flashed.output;

    const std::string back = (folder / "back.bin").string();
    const CliRun read = runCli(state + " read -o " + back);
    ASSERT_EQ(read.status, 0) << read.output;
    std::ifstream in(back, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // The read covers 0x1D000000-0x1D07BFFF, so exactly 0x7C000 bytes come back.
    ASSERT_EQ(bytes.size(), 0x7C000u);  // the program code, up to the information area
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin()));
    // From the end of the image (offset 100000) up to 0x78000 the region must read as erased. The
    // cast gives the iterator a signed offset.
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(image.size()), bytes.begin() + 0x78000,
                            [](std::uint8_t b) { return b == 0xFF; }));

    // The identity area survives the update.
    const CliRun identity = runCli(state + " identify");
    // The serial still reading 00012345 after the flash shows that programming left the identity
    // area alone.
    EXPECT_NE(identity.output.find("00012345"), std::string::npos) << identity.output;
}

TEST_F(CliProgrammingCommands, BadInputIsRefusedBeforeTheBoxIsTouched) {
    // Each case is arguments and a text. The checksums are worked out this way: 02+00+00+04+1D+00
    // = 0x23 gives DD, 01+00+00+00+01 = 2 gives FE, and 01+00+01+00+02 = 4 gives FC, which is why
    // "FD, expected FC" is reported. The long line is 5008 characters, past the 4096 limit. read
    // without -o and target 2 are usage errors.
    const std::tuple<std::string, const char*> cases[] = {
        {"flash " + write("bad.hex", ":0000000aff\n"), "checksum"},
        {"flash " + write("plain.txt", "hello\n"), "does not start with ':'"},
        {"flash " + (folder / "missing.hex").string(), "cannot open"},
        {"flash " + folder.string(), "is not a regular file"},
        {"flash " + write("outside.hex", sim::toIntelHex({{0x30000000, {1, 2, 3}}})),
         "no record puts data into the box's memory"},
        {"flash " + write("noeof.hex", ":020000041D00DD\n:0100000001FE\n"), "end-of-file record is missing"},
        {"flash " + write("gap.hex", ":020000041D00DD\n:0100000001FE\n\n:0100010002FC\n:00000001FF\n"),
         "line 3: an empty line ends the records, more follow it"},
        {"flash " + write("checksum.hex", ":020000041D00DD\n:0100000001FE\n:0100010002FD\n"),
         "line 3: checksum FD, expected FC"},
        {"flash " + write("long.hex", ":020000041D00DD\n:01000000" + std::string(5000, '0') + "01FE\n"),
         "line 2: longer than 4096 characters"},
        {"read", "usage"},
        {"flash a.hex --target 2", "usage"},
    };
    for (const auto& [arguments, text] : cases) {
        // All the cases log to the same trace file, and each is checked for an erase frame right
        // after its run.
        const CliRun run =
            runCli(state + " --trace " + (folder / "refused.trace").string() + " " + arguments);
        EXPECT_NE(run.status, 0) << arguments;
        std::ifstream trace(folder / "refused.trace");
        for (std::string line; std::getline(trace, line);)
            EXPECT_NE(line.substr(0, 6), "> 0002") << arguments << ": the box was erased";
        EXPECT_NE(run.output.find(text), std::string::npos) << arguments << "\n" << run.output;
    }
    // On the same state, these commands still succeed after all the refusals.
    for (const char* command : {"erase-user-data", "reset", "erase-user-data --dual"})
        EXPECT_EQ(runCli(state + " " + command).status, 0) << command;
}

TEST_F(CliProgrammingCommands, TraceWritesEveryReportOfTheRun) {
    // Both options must write the same log of frames for an identify.
    for (const char* option : {"--trace", "--sim-trace"}) {
        const std::string trace = (folder / (std::string(option).substr(2) + ".txt")).string();
        const CliRun run = runCli(std::string("--simulate ") + option + " " + trace + " identify");
        ASSERT_EQ(run.status, 0) << run.output;
        std::ifstream in(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Each log line is 132 characters: a direction, a space and 130 hex digits. The first is
        // the query sent, and the second is its answer, where 0x30 gives 48.
        ASSERT_GE(lines.size(), 4u) << option;
        EXPECT_EQ(lines[0], "> 0001" + std::string(126, '0')) << option;
        EXPECT_EQ(lines[1].substr(0, 10), "< 00013003") << option << ": the query answer, M = 48";
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.size() == 132 && (line[0] == '>' || line[0] == '<') && line[1] == ' ';
        }));
    }
}

TEST_F(CliProgrammingCommands, StateFileProblemsAreNamed) {
    // The header is accepted, but the region line is incomplete, so loading fails with status 2
    // and a hint about what to do.
    const std::string damaged = write("damaged.state", "arvex-sim-memory 1\nregion 0 0 1 2\n");
    const CliRun load = runCli("--simulate --sim-state " + damaged + " identify");
    EXPECT_EQ(load.status, 2) << load.output;
    EXPECT_NE(load.output.find("cut short or damaged; delete the file to start with a fresh box"),
              std::string::npos)
        << load.output;

    // The parent folder does not exist. The identify itself runs, but saving the state fails,
    // which makes the run exit 1.
    const std::string unwritable = (folder / "no-such-folder" / "state").string();
    const CliRun save = runCli("--simulate --sim-state " + unwritable + " identify");
    EXPECT_EQ(save.status, 1) << save.output;
    EXPECT_NE(save.output.find("cannot save the simulated box's memory to " + unwritable), std::string::npos)
        << save.output;
}

TEST_F(CliProgrammingCommands, BoxCommandsWaitForABoxAndSaySo) {
    const std::string hex = write("one.hex", sim::toIntelHex({{0x1D000000, {1, 2, 3}}}));
    const std::vector<std::string> commands = {"identify",        "info",        "reset", "read -o x.bin",
                                               "erase-user-data", "flash " + hex};
    // The runs wait side by side: each one's wait is measured on its own.
    std::vector<std::future<std::pair<CliRun, std::chrono::steady_clock::duration>>> runs;
    // std::launch::async starts each run on its own thread. The six one-second waits overlap
    // instead of adding up, and each lambda times only its own run.
    for (const std::string& command : commands)
        runs.push_back(std::async(std::launch::async, [command] {
            const auto began = std::chrono::steady_clock::now();
            CliRun run = runCli("--simulate=unplugged --wait 1 " + command);
            return std::make_pair(run, std::chrono::steady_clock::now() - began);
        }));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& command = commands[i];
        // get() blocks until that run ends. The commands are checked in the order they were
        // started.
        const auto [run, waited] = runs[i].get();
        EXPECT_EQ(run.status, 5) << command << "\n" << run.output;
        EXPECT_NE(run.output.find("waiting up to 1 s for an Arvex box"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("no Arvex box found"), std::string::npos) << run.output;
        EXPECT_GE(waited, std::chrono::seconds(1)) << command;
    }
    // A wait that is not a number is a usage error, status 2.
    EXPECT_EQ(runCli("--wait soon --simulate identify").status, 2);
}

// A run cut off by a signal saves the box's memory, removes nothing it should keep, and exits 130.
TEST_F(CliProgrammingCommands, SignalsSaveTheStateAndEndWith130) {
    for (const Stop how : {Stop::interrupt, Stop::terminate}) {
        const std::string stateFile = (folder / (std::string(nameOf(how)) + ".state")).string();
        testsupport::WatchedCli child(
            {"--simulate=unplugged", "--sim-state", stateFile, "--wait", "0", "identify"});
        ASSERT_TRUE(child.started());
        // Interrupted once it says it waits for the box; it waits for ever.
        ASSERT_TRUE(child.waitForOutput("waiting for an Arvex box")) << child.said();
        // stopAndWait sends the signal and returns the exit status, which must be 130.
        EXPECT_EQ(child.stopAndWait(how), 130) << nameOf(how);
        std::ifstream in(stateFile, std::ios::binary);
        std::string header;
        std::getline(in, header);
        // The header line shows that the state file was saved before the run ended.
        EXPECT_EQ(header, "arvex-sim-memory 1") << nameOf(how);
        std::size_t leftovers = 0;
        // A name containing ".state." marks a temporary file next to a state file. None may be
        // left behind once the run has stopped.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().find(".state.") != std::string::npos) ++leftovers;
        EXPECT_EQ(leftovers, 0u) << "no temporary state file is left behind";
    }
}

// flash ends with the account: the box, its serial, the firmware version before and after (an image without
// a firmware block keeps the box's own), the time and the outcome; --json's result carries the same.
TEST_F(CliProgrammingCommands, FlashEndsWithTheBoxAndItsFirmwareBeforeAndAfter) {
    const std::string hex =
        write("small.hex", sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(64, 0x42)}}));
    // The image has no firmware block, so the firmware version stays 1.0 before and after.
    const CliRun run = runCli(state + " flash " + hex);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string last = "arvex-cli flash: AK02 00012345, firmware 1.0 -> 1.0, done in ";
    const std::size_t at = run.output.rfind(last);
    ASSERT_NE(at, std::string::npos) << run.output;
    // The first newline after the account is the output's last character, so the account is the
    // last line.
    EXPECT_EQ(run.output.find('\n', at), run.output.size() - 1) << "the last line\n" << run.output;

    // Only stdout is read, so the JSON events are not mixed with other output. The search starts
    // at the last result event; if there is none, rfind gives npos and every field is reported
    // missing.
    const CliRun json = testsupport::runCliStdout("--json " + state + " flash " + hex);
    ASSERT_EQ(json.status, 0) << json.output;
    for (const char* field : {"\"reference\":\"AK02\"", "\"serial\":\"00012345\"",
                              "\"firmwareBefore\":\"1.0\"", "\"firmwareAfter\":\"1.0\""})
        EXPECT_NE(json.output.find(field, json.output.rfind("\"event\":\"result\"")), std::string::npos)
            << field << "\n"
            << json.output;
}

// Ctrl+C while the box is being programmed: the run names the box, says it is partly programmed and how to
// finish it, and exits 130.
TEST_F(CliProgrammingCommands, AnInterruptWhileFlashingSaysTheBoxIsPartlyProgrammed) {
    // 0x40000 bytes with --sim-paced keep the programming running long enough for the interrupt to
    // land partway through.
    const std::string hex =
        write("large.hex", sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(0x40000, 0x42)}}));
    testsupport::WatchedCli child({"--json", "--simulate", "--sim-paced", "flash", hex});
    ASSERT_TRUE(child.started());
    // The first progress event comes as the programming operation starts (the erase, then the packets).
    ASSERT_TRUE(child.waitForOutput("\"event\":\"progress\"")) << child.said();
    EXPECT_EQ(child.stopAndWait(Stop::interrupt), 130);
    (void)child.waitForOutput("\"event\":\"result\"");
    EXPECT_NE(
        child.said().find("\narvex-cli: interrupted while programming sim:box0 (AK02 00012345): the box "
                          "is partly programmed: run the same command again to program it fully\n"),
        std::string::npos)
        << child.said();
    EXPECT_NE(child.said().find("\"outcome\":\"interrupted\""), std::string::npos) << child.said();
}

// A record behind a long run of blanks is read whole and programmed.
TEST_F(CliProgrammingCommands, RecordBehindManyBlanksIsProgrammed) {
    const std::string hex =
        write("blanks.hex", ":020000041D00DD\n" + std::string(5000, ' ') + ":0100000001FE\n:00000001FF\n");
    const CliRun flashed = runCli(state + " flash " + hex + " --verify");
    ASSERT_EQ(flashed.status, 0) << flashed.output;
    const std::string back = (folder / "back.bin").string();
    ASSERT_EQ(runCli(state + " read -o " + back).status, 0);
    std::ifstream in(back, std::ios::binary);
    // The single data byte of the record, 0x01, must be the first byte read back from 0x1D000000.
    EXPECT_EQ(in.get(), 0x01);
}

}  // namespace
