// `arvex-cli flash` against the simulated box with images that lose data: refused before the erase (the
// box's memory unchanged), programmed with --force (and named), and the routine rest reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/hex_records.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CliRun;
using testsupport::runCli;
using Bytes = std::vector<std::uint8_t>;

// A record after the Intel HEX rules: count, address, type, data, two's-complement checksum.
std::string record(int type, std::uint16_t address, const Bytes& data) {
    // The newline added here puts each record on its own line, so record k of a joined string is
    // line k of the file, which the "line N" texts in the refusals rely on.
    return testsupport::hexRecord(type, address, data) + "\n";
}
// Builds an extended linear address record (type 4) whose two data bytes, high byte first, set the
// upper 16 bits for the data records after it; upper16(0x1D00) then a type-0 record at 0x0000 puts
// data at 0x1D000000.
std::string upper16(std::uint16_t value) {
    return record(4, 0, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}
// The end-of-file record: count 0, address 0, type 1, checksum 0xFF, because 0x01 + 0xFF = 0x100
// leaves a low byte of 0.
const std::string kEnd = ":00000001FF\n";
const Bytes kData = {0x10, 0x20, 0x30, 0x40};
// Three lines that put kData's four bytes at 0x1D000000-0x1D000003; more records after its
// end-of-file record make the "joined with cat" case.
const std::string kGood = upper16(0x1D00) + record(0, 0x0000, kData) + kEnd;

class CliImageAccounting : public ::testing::Test {
protected:
    // Opens the file in binary so the "\n" line ends reach it unchanged. The stream is a
    // temporary, so it is flushed and closed before the path is returned. Writing a name again
    // replaces that file, which the loops rely on when they reuse "loses.hex".
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The box's first program region, 0x1D000000-0x1D07BFFF, read back through arvex-cli.
    Bytes memory(const std::string& state) {
        // Each call overwrites the same back.bin, so it returns the box as it is at that moment.
        // When the read fails, the EXPECT records the failure and the bytes returned are whatever
        // the file holds.
        const std::string path = (folder / "back.bin").string();
        const CliRun read = runCli(state + " read -o " + path);
        EXPECT_EQ(read.status, 0) << read.output;
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Gives the options that run the simulated box with its memory kept in <folder>/<name>.state.
    // Reusing a name reuses the file, so later runs under that name see the writes of earlier
    // ones.
    std::string freshState(const std::string& name) {
        return "--simulate --sim-state " + (folder / (name + ".state")).string();
    }

    testsupport::TempDir tmp;
    // Initialised from tmp, so it must stay declared after tmp: members are built in declaration
    // order.
    std::filesystem::path folder{tmp.path()};
};

struct LossCase {
    const char* name;
    std::string text;
    std::vector<const char*> refusal;  // texts of the refusal sentence
};

// The order matters: one test flashes entry 0, and another skips the one text that begins with "4
// bytes", which only entry 0 has.
std::vector<LossCase> lossCases() {
    return {
        {"data past target 0's span",
         upper16(0x1D00) + record(0, 0, kData) + upper16(0x1D07) + record(0, 0x8000, {1, 2, 3, 4}) + kEnd,
         {"4 bytes of the image would not reach the box", "0x1D078000-0x1D078003", "line 4",
          "programming writes 0x1D000000-0x1D077FFF, 0x1D07C000-0x1D07CFFF on target 0"}},
        {"data past the end of the region",
         upper16(0x1D00) + record(0, 0, kData) + upper16(0x1D07) + record(0, 0xFFFC, Bytes(8, 0x55)) + kEnd,
         {"past the end of the box's memory: 0x1D080000-0x1D080003", "0x1D07FFFC-0x1D07FFFF"}},
        {"two files joined with cat",
         kGood + upper16(0x1D00) + record(0, 0x0100, {5, 6}) + kEnd,
         {"3 records after the end-of-file record, from line 4", "2 data bytes at 0x1D000100-0x1D000101"}},
        {"an address written twice with different values",
         upper16(0x1D00) + record(0, 0, kData) + record(0, 2, {0x30, 0x99}) + kEnd,
         {"1 address written twice with different values, the first 0x1D000003 at line 3"}},
    };
}

TEST_F(CliImageAccounting, ImagesThatLoseDataAreRefusedBeforeTheErase) {
    for (const LossCase& c : lossCases()) {
        SCOPED_TRACE(c.name);
        // Every case here is refused, so reusing one state across the cases keeps the same memory,
        // and `before` is taken anew for each case.
        const std::string state = freshState("refused");
        const Bytes before = memory(state);
        const std::string trace = (folder / "refused.trace").string();
        // --trace logs every frame the run exchanges with the box, which lets the test see whether
        // an erase was sent.
        const CliRun run = runCli(state + " --trace " + trace + " flash " + write("loses.hex", c.text));
        EXPECT_EQ(run.status, 1) << run.output;
        for (const char* text : c.refusal) EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("the box was not touched; --force programs it anyway"), std::string::npos);
        std::ifstream frames(trace);
        // Frame lines that begin "> 0002" are the erase command going to the box. A refused image
        // must not produce any.
        for (std::string line; std::getline(frames, line);)
            EXPECT_NE(line.substr(0, 6), "> 0002") << "the box was erased";
        // A second read through the CLI has to match the first byte for byte: the refused flash
        // left the memory untouched.
        EXPECT_EQ(memory(state), before);
    }
}

// Every box of `flash --all` refuses such an image the same way; with --force every box programs it.
TEST_F(CliImageAccounting, EveryBoxRefusesAnImageThatLosesData) {
    const std::string state = freshState("all");
    const Bytes before = memory(state);
    const std::string file = write("loses.hex", lossCases()[0].text);
    // --all sends the image to every box. A single refusal makes the whole run exit 1, and none of
    // the memory changes.
    const CliRun run = runCli(state + " flash " + file + " --all");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("4 bytes of the image would not reach the box"), std::string::npos)
        << run.output;
    EXPECT_EQ(memory(state), before);
    // The same file on the same state with --force succeeds. The loss is still reported, and this
    // time the memory changes.
    const CliRun forced = runCli(state + " flash " + file + " --all --force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_NE(forced.output.find("4 bytes of the image"), std::string::npos) << forced.output;
    EXPECT_NE(memory(state), before);
}

TEST_F(CliImageAccounting, ForceProgramsWhatReachesTheBoxAndNamesTheRest) {
    for (const LossCase& c : lossCases()) {
        SCOPED_TRACE(c.name);
        // One state is shared by all the cases, so each forced flash is programmed over the result
        // of the one before it.
        const std::string state = freshState("forced");
        const CliRun run = runCli(state + " flash --force --verify " + write("loses.hex", c.text));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("arvex-cli: warning: "), std::string::npos) << run.output;
        for (const char* text : c.refusal) {
            // rfind(text, 0) == 0 tests whether the text starts with "4 bytes"; that entry is left
            // out of the check here.
            if (std::string(text).rfind("4 bytes", 0) == 0) continue;  // "would not reach": now programmed
            EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
        }
        // 495616 = 0x78000 + 0x1000, the sum of target 0's two spans: 491520 bytes plus 4096.
        EXPECT_NE(run.output.find("verify: 495616 bytes match the image (0x1D000000-0x1D077FFF, "
                                  "0x1D07C000-0x1D07CFFF, what target 0 programs)"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("verify: not programmed (--force): "), std::string::npos) << run.output;
        const Bytes box = memory(state);
        // 0x7C000 bytes is the region 0x1D000000-0x1D07BFFF that read returns.
        ASSERT_EQ(box.size(), 0x7C000u);
        // Only the first two bytes are the same in every case: entry 3 writes 0x99 at address 3.
        EXPECT_EQ(Bytes(box.begin(), box.begin() + 2), (Bytes{0x10, 0x20}));
        // Offset 0x78000 is 0x1D078000, where entry 0 puts its data. It lies outside target 0's
        // spans, so it still reads as erased.
        EXPECT_EQ(box[0x78000], 0xFF);  // past the span: not written
    }
}

// An ordinary image still programs byte for byte; what the bootloader does not write (start-up code and
// configuration words) is named on one line, never a fault.
TEST_F(CliImageAccounting, RoutineDataElsewhereIsNamedAndTheImageProgramsUnchanged) {
    // Three blocks: 4 bytes at 0x1D000000 for the box, 16 at 0x1FC00000 outside its memory, and 16
    // at 0x1FC02FF0 in the configuration region.
    const std::string text = upper16(0x1D00) + record(0, 0, kData) + upper16(0x1FC0) +
                             record(0, 0x0000, Bytes(16, 0x11)) + record(0, 0x2FF0, Bytes(16, 0xAA)) + kEnd;
    const std::string state = freshState("routine");
    const CliRun run = runCli(state + " flash --verify " + write("routine.hex", text));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("not programmed: 16 bytes outside the box's memory: 0x1FC00000-0x1FC0000F; 16 "
                              "bytes for the configuration region, which programming skips: "
                              "0x1FC02FF0-0x1FC02FFF"),
              std::string::npos)
        << run.output;
    // No "warning" text may appear anywhere: routine data left out is only a note.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    // The expectation is an erased region with kData at its start. Only the first 0x7C000 bytes
    // are compared, the size read returns.
    Bytes expected(0x80000, 0xFF);
    std::copy(kData.begin(), kData.end(), expected.begin());
    const Bytes box = memory(state);
    EXPECT_EQ(Bytes(box.begin(), box.begin() + 0x7C000), Bytes(expected.begin(), expected.begin() + 0x7C000));
    // An address written again with the same value is no fault.
    const std::string same = upper16(0x1D00) + record(0, 0, kData) + record(0, 1, {0x20, 0x30}) + kEnd;
    EXPECT_EQ(runCli(freshState("same") + " flash " + write("same.hex", same)).status, 0);
}

TEST_F(CliImageAccounting, NoDataForTheBoxSaysWhereTheDataAndTheMemoryAre) {
    // Every data byte lies at 0x30000000-0x30000003, outside every range of the box, so nothing is
    // left to program.
    const CliRun run = runCli(freshState("far") + " flash " +
                              write("far.hex", upper16(0x3000) + record(0, 0, kData) + kEnd));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no record puts data into the box's memory: the file's data lie at "
                              "0x30000000-0x30000003; the box's memory is 0x1D000000-0x1D07BFFF (program), "
                              "0x1D07C000-0x1D07FFFF (program), 0x1FC02FF0-0x1FC02FFF (configuration)"),
              std::string::npos)
        << run.output;
}

// A bad line or checksum is said once, in English, with its line; the loader's own texts stay out.
TEST_F(CliImageAccounting, ABadLineIsReportedOnce) {
    // For the second case, the record bytes 01 00 00 00 01 sum to 2, so the checksum should be
    // 0x100 - 2 = 0xFE, but the line carries FD.
    const std::pair<std::string, const char*> cases[] = {
        {upper16(0x1D00) + "garbage\n" + kEnd, "line 2: does not start with ':'"},
        {upper16(0x1D00) + ":0100000001FD\n" + kEnd, "line 2: checksum FD, expected FE"},
    };
    for (const auto& [text, sentence] : cases) {
        // -v is given so that any messages the loader prints itself would also show, and the
        // checks after it can exclude them.
        const CliRun run = runCli(freshState("bad") + " -v flash " + write("bad.hex", text));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(sentence), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("ERROR: no leading"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Error de checksum"), std::string::npos) << run.output;
        // The first and the last match are at the same place, so the sentence appears only once.
        EXPECT_EQ(run.output.find("does not start with ':'"), run.output.rfind("does not start with ':'"))
            << run.output;
    }
}

}  // namespace
