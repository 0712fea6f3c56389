// The simulated box answers like the bootloader, over the same 65-byte reports.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sim/box/link_model.h"
#include "sim/box/presets.h"
#include "sim/box/sim_backend.h"
#include "support/box_results.h"
#include "support/temp_dir.h"

namespace {

using sim::SimBackend;
using Clock = std::chrono::steady_clock;

// Builds a request report: byte 0 stays zero, byte 1 is the command, bytes 2 to 5 hold the address
// lowest byte first, and byte 6 the count. For example, address 0x1D000010 gives bytes 0x10, 0x00,
// 0x00, 0x1D.
hid::Report frame(std::uint8_t command, std::uint32_t address = 0, std::uint8_t count = 0) {
    hid::Report f{};
    f[1] = command;
    for (int i = 0; i < 4; ++i) f[2 + i] = static_cast<std::uint8_t>(address >> (8 * i));
    f[6] = count;
    return f;
}

// Each test gets a fresh box with one handle for writing and one for reading on the same device
// path, because requests and answers travel through different handles.
class SimBox : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // Also called again after a reset, because handles opened before it no longer work.
    void open() {
        ASSERT_EQ(box.open(SimBackend::pathOf(0), hid::Access::write, writer), 0);
        ASSERT_EQ(box.open(SimBackend::pathOf(0), hid::Access::read, reader), 0);
    }
    // Writes one request and waits up to 500 ms for its answer. Failures are recorded as test
    // failures but do not stop the test, so the caller gets an all-zero report back.
    hid::Report ask(const hid::Report& request) {
        EXPECT_EQ(box.write(writer, request), 0);
        hid::Report answer{};
        EXPECT_EQ(box.read(reader, answer, 500), hid::ReadStatus::ok);
        return answer;
    }
    SimBackend box;
    hid::Handle writer = hid::kNoHandle, reader = hid::kNoHandle;
};

TEST_F(SimBox, QueryAnswersDescribeBothTargets) {
    const hid::Report t0 = ask(frame(0x01));
    const std::vector<std::uint8_t> expected0 = {0,    0x01, 48,   3,    1,    0x00, 0x00, 0x00,
                                                 0x1D, 0x00, 0x00, 0x08, 0x00, 3,    0xF0, 0x2F,
                                                 0xC0, 0x1F, 0x10, 0x00, 0x00, 0x00, 0xFF};
    // Only the first 23 bytes of the answer are compared; the rest of the report is not checked.
    EXPECT_TRUE(std::equal(expected0.begin(), expected0.end(), t0.begin()));
    // 0x21 asks the second target, as 0x26 and 0x32 do in the tests below. Its answer echoes that
    // command in byte 1.
    const hid::Report t1 = ask(frame(0x21));
    EXPECT_EQ(t1[1], 0x21);
    EXPECT_EQ(t1[13], 2) << "target 1 keeps its information area in a region of its own";
    EXPECT_EQ(t1[31], 0xFF);
}

TEST_F(SimBox, ProgramReadAndErase) {
    // A short packet is right-aligned; with 48-byte packets the read answer carries its data from byte 7.
    hid::Report program = frame(0x03, 0x1D000010, 4);
    // The report holds 65 bytes, so bytes 61 to 64 are its last four: the four data bytes sit at
    // the end of the report.
    program[61] = 0x11, program[62] = 0x22, program[63] = 0x33, program[64] = 0x44;
    ASSERT_EQ(box.write(writer, program), 0);
    // Reads one byte on each side of the four programmed ones. The bytes at 0x1D00000F and
    // 0x1D000014 were never written, so they read as 0xFF. Byte 2 of the answer echoes the
    // address's low byte, 0x0F.
    const hid::Report answer = ask(frame(0x05, 0x1D00000F, 6));
    EXPECT_EQ(answer[6], 6);
    const std::vector<std::uint8_t> tail = {0xFF, 0x11, 0x22, 0x33, 0x44, 0xFF};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), answer.begin() + 7));
    EXPECT_EQ(answer[2], 0x0F);

    // Marks three places that the erase command must leave alone, so that the checks after it can
    // tell a selective erase from a wipe of everything.
    box.setMemory(0, 0x1D07E000, {0xAB});  // identity area: kept by erase
    box.setMemory(0, 0x1FC02FF0, {0x5A});  // configuration memory: not program memory
    box.setMemory(1, 0x1D000000, {0x01});  // the other target: its own memory
    ASSERT_EQ(box.write(writer, frame(0x02)), 0);
    EXPECT_EQ(box.memory(0, 0x1D000010, 4), std::vector<std::uint8_t>(4, 0xFF));
    EXPECT_EQ(box.memory(0, 0x1D07E000, 1)[0], 0xAB);
    EXPECT_EQ(box.memory(0, 0x1FC02FF0, 1)[0], 0x5A);
    EXPECT_EQ(box.memory(1, 0x1D000000, 1)[0], 0x01);
    // An address outside every region still reads as 0xFF and does not fail.
    EXPECT_EQ(box.memory(0, 0x30000000, 2), std::vector<std::uint8_t>(2, 0xFF)) << "outside every region";
}

TEST(SimBoxLayout, FullPacketsOfFortyEightTravelLeftAligned) {
    sim::BoxConfig config = sim::defaultBoxConfig();
    config.targets[0].packetDataSize = 48;
    SimBackend box({config});
    hid::Handle writer = hid::kNoHandle;
    ASSERT_EQ(box.open(SimBackend::pathOf(0), hid::Access::write, writer), 0);
    hid::Report program = frame(0x03, 0x1D000000, 48);
    // A full 48-byte packet starts at byte 7, right after the count, and is stored in order from
    // the address.
    for (int i = 0; i < 48; ++i) program[7 + i] = static_cast<std::uint8_t>(i);
    box.write(writer, program);
    const auto bytes = box.memory(0, 0x1D000000, 48);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[47], 47);
}

TEST(SimBoxLayout, ReadAnswersFollowThePacketSize) {
    struct Case {
        std::uint8_t packetSize, count;
        std::size_t firstDataByte;
    };
    for (const Case c :
         {Case{48, 48, 7}, Case{48, 20, 7}, Case{56, 56, 9}, Case{56, 20, 45}, Case{16, 16, 49}}) {
        sim::BoxConfig config = sim::defaultBoxConfig();
        config.targets[0].packetDataSize = c.packetSize;
        // A new box for each case, because the packet size is part of its configuration.
        SimBackend box({config});
        std::vector<std::uint8_t> data(c.count);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
        box.setMemory(0, 0x1D000100, data);
        hid::Handle writer = hid::kNoHandle, reader = hid::kNoHandle;
        ASSERT_EQ(box.open(SimBackend::pathOf(0), hid::Access::write, writer), 0);
        ASSERT_EQ(box.open(SimBackend::pathOf(0), hid::Access::read, reader), 0);
        ASSERT_EQ(box.write(writer, frame(0x05, 0x1D000100, c.count)), 0);
        hid::Report answer{};
        ASSERT_EQ(box.read(reader, answer, 500), hid::ReadStatus::ok);
        EXPECT_EQ(answer[6], c.count);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), answer.begin() + static_cast<long>(c.firstDataByte)))
            << "M = " << int{c.packetSize} << ", count " << int{c.count};
    }
}

TEST_F(SimBox, ResetDropsOffTheBusAndComesBack) {
    // 30 ms off the bus keeps the wait below short.
    box.setResetOffBusMs(30);
    ASSERT_EQ(box.write(writer, frame(0x32)), 0);
    EXPECT_TRUE(box.isPresent()) << "resetting processor 1 keeps the USB side up";
    ASSERT_EQ(box.write(writer, frame(0x12)), 0);
    EXPECT_FALSE(box.isPresent());
    EXPECT_TRUE(box.enumerate().empty());
    hid::Report answer{};
    // While the box is off the bus, a read fails at once instead of timing out.
    EXPECT_EQ(box.read(reader, answer, 0), hid::ReadStatus::error);
    // Back once its time off the bus has passed: waited for, with a bound only against a hang.
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (box.enumerate().empty() && Clock::now() < giveUp) std::this_thread::yield();
    ASSERT_EQ(box.enumerate().size(), 1u);
    EXPECT_NE(box.write(writer, frame(0x01)), 0) << "handles from before the reset are stale";
    open();
    EXPECT_EQ(ask(frame(0x01))[2], 48);
    // Each target counts exactly one reset.
    EXPECT_EQ(box.counts(0).reset, 1);
    EXPECT_EQ(box.counts(1).reset, 1);
}

TEST_F(SimBox, RecordsCommandsWithoutAnswers) {
    // None of these commands is answered, so writes alone are enough and nothing is waiting in the
    // reader.
    for (std::uint8_t command : {0x06, 0x26, 0x50, 0x09, 0x04, 0x7F})
        ASSERT_EQ(box.write(writer, frame(command)), 0);
    hid::Report answer{};
    EXPECT_EQ(box.read(reader, answer, 0), hid::ReadStatus::timeout);
    EXPECT_EQ(box.counts(0).command06, 1);
    EXPECT_EQ(box.counts(1).command06, 1);
    EXPECT_EQ(box.command50Count(), 1);
    EXPECT_EQ(box.counts(0).eraseUserData, 1);
    EXPECT_EQ(box.counts(0).programComplete, 1);
    // Every frame written is recorded, including 0x7F, which raises none of the counters checked
    // above.
    EXPECT_EQ(box.hostFrames().size(), 6u);
}

TEST_F(SimBox, AnswersGoOnlyToHandlesOpenForReading) {
    hid::Handle late = hid::kNoHandle;
    ASSERT_EQ(box.write(writer, frame(0x01)), 0);
    // Answers are queued only for handles that are already open for reading, so this handle's
    // queue starts empty.
    ASSERT_EQ(box.open(SimBackend::pathOf(0), hid::Access::read, late), 0);
    hid::Report answer{};
    EXPECT_EQ(box.read(late, answer, 0), hid::ReadStatus::timeout) << "opened after the answer was sent";
    EXPECT_EQ(box.read(reader, answer, 0), hid::ReadStatus::ok);
}

TEST_F(SimBox, Faults) {
    box.dropNthAnswer(2);
    hid::Report answer{};
    // Three reads at 0x1D000000, 0x1D000038 and 0x1D000070. With the second answer dropped, the
    // second report read is the third answer, whose byte 2 is 0x70, which is 112.
    for (int i = 0; i < 3; ++i) box.write(writer, frame(0x05, 0x1D000000 + 56 * i, 56));
    EXPECT_EQ(box.read(reader, answer, 0), hid::ReadStatus::ok);
    EXPECT_EQ(box.read(reader, answer, 0), hid::ReadStatus::ok);
    EXPECT_EQ(answer[2], 112) << "the second answer was dropped";
    EXPECT_EQ(box.read(reader, answer, 0), hid::ReadStatus::timeout);

    // Writes are counted from this call: the first write succeeds, the second fails, and the third
    // succeeds again.
    box.failNthWrite(2);
    EXPECT_EQ(box.write(writer, frame(0x04)), 0);
    EXPECT_NE(box.write(writer, frame(0x04)), 0);
    EXPECT_EQ(box.write(writer, frame(0x04)), 0);

    hid::Handle extra = hid::kNoHandle;
    // Only opens for reading fail. Opens for writing still work, and an unknown path fails on its
    // own.
    box.failOpens(hid::Access::read, true);
    EXPECT_NE(box.open(SimBackend::pathOf(0), hid::Access::read, extra), 0);
    EXPECT_EQ(box.open(SimBackend::pathOf(0), hid::Access::write, extra), 0);
    EXPECT_NE(box.open("sim:nothing", hid::Access::write, extra), 0);

    // The two reports allowed here are the next two writes; after them the box is gone, writes
    // fail and reads report an error.
    box.unplugAfterReports(2);
    EXPECT_EQ(box.write(writer, frame(0x04)), 0);
    EXPECT_EQ(box.write(writer, frame(0x01)), 0);
    EXPECT_FALSE(box.isPresent());
    EXPECT_NE(box.write(writer, frame(0x04)), 0);
    EXPECT_EQ(box.read(reader, answer, 10), hid::ReadStatus::error);
}

// The pace itself is measured by build/bin/read_memory; here, that the paced box holds the writer back and
// answers every request.
TEST_F(SimBox, PacedLinkMovesOneReportPerMillisecond) {
    box.setPaced(true);
    const int requests = 30;
    const auto began = Clock::now();
    // All 30 requests are written before any answer is read. The paced writer has to wait for free
    // frames, so the reads below check that no answer was lost along the way.
    for (int i = 0; i < requests; ++i) ASSERT_EQ(box.write(writer, frame(0x05, 0x1D000000, 56)), 0);
    hid::Report answer{};
    for (int i = 0; i < requests; ++i) ASSERT_EQ(box.read(reader, answer, 1000), hid::ReadStatus::ok);
    // At one report per 1 ms frame, 30 requests cannot take less than 30 ms.
    EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(requests)) << "never faster than the link";
    EXPECT_EQ(box.counts(0).readMemory, requests);
}

// The link's frames on a clock the test sets: one report per 1 ms frame each way, answers a frame after
// their request, none before the box is ready.
TEST(SimLink, OneReportPerFrameEachWay) {
    using std::chrono::milliseconds;
    sim::LinkModel link;
    // A fixed starting time of 1000 ms, so that every slot can be written exactly.
    const sim::LinkModel::Clock::time_point t0{milliseconds(1000)};
    const auto midFrame = t0 + std::chrono::microseconds(300);
    EXPECT_EQ(link.sendSlot(midFrame, false), midFrame) << "unpaced: at once";
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Every paced send made at the same moment takes the next free frame: 1001 ms, then 1002
        // ms, and so on up to 1005 ms.
        const auto sent = link.sendSlot(midFrame, true);
        EXPECT_EQ(sent, t0 + milliseconds(1 + i)) << "the end of the next free frame";
        EXPECT_EQ(link.answerSlot(sent, true), sent + milliseconds(1));
    }
    link.holdAnswersUntil(t0 + milliseconds(50));
    // An answer asked for at 10 ms waits for the hold to end at 50 ms. Paced, it then takes the
    // frame after that, ending at 51 ms; unpaced, it goes at 50 ms.
    EXPECT_EQ(link.answerSlot(t0 + milliseconds(10), true), t0 + milliseconds(51)) << "held until ready";
    EXPECT_EQ(link.answerSlot(t0 + milliseconds(10), false), t0 + milliseconds(50));
}

TEST_F(SimBox, TraceHasOneLinePerReport) {
    const testsupport::TempDir folder;
    const std::string file = folder.file("sim_trace.txt");
    // Trace lines for the write below and for the query with its answer follow.
    ASSERT_TRUE(box.setTraceFile(file));
    ask(frame(0x01));
    box.write(writer, frame(0x04));
    // An empty name ends tracing, so the file is complete before it is read.
    EXPECT_TRUE(box.setTraceFile(""));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // Each line is a direction sign, a space and the 65 report bytes as 130 hex digits: 2 + 130 =
    // 132 characters.
    EXPECT_EQ(lines[0], "> 0001" + std::string(126, '0'));
    // The answer echoes the command 01, then 0x30 (48) and 03, the same bytes the query test
    // expects at the start of the answer.
    EXPECT_EQ(lines[1].substr(0, 10), "< 00013003");
    EXPECT_EQ(lines[1].size(), 132u);
    EXPECT_EQ(lines[2], "> 0004" + std::string(126, '0'));
}

TEST(SimBoxState, MemorySurvivesSaveAndLoadOfTheSameLayout) {
    const testsupport::TempDir folder;
    const std::string file = folder.file("sim_state.bin");
    SimBackend first;
    first.setMemory(0, 0x1D07E000, {1, 2, 3});
    first.setMemory(1, 0x1D07C000, {9});
    ASSERT_TRUE(first.saveMemory(file));
    SimBackend second;
    ASSERT_TRUE(second.loadMemory(file));
    EXPECT_EQ(second.memory(0, 0x1D07E000, 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(second.memory(1, 0x1D07C000, 1)[0], 9);

    sim::BoxConfig other = sim::defaultBoxConfig();
    // A different region size makes the saved file not match this layout.
    other.targets[0].regions[0].size = 0x1000;
    SimBackend third({other});
    third.setMemory(0, 0x1D000000, {7});
    EXPECT_FALSE(third.loadMemory(file)) << "another layout";
    // A refused load leaves the memory that was already there unchanged.
    EXPECT_EQ(third.memory(0, 0x1D000000, 1)[0], 7);
    // Overwrites the saved state, so the next load sees a file that is not a state file.
    std::ofstream(file) << "garbage";
    EXPECT_FALSE(second.loadMemory(file));
    EXPECT_FALSE(second.loadMemory(file + ".missing"));
}

TEST(SimBoxPresets, DefaultPresetAndUnknownName) {
    // An empty preset name gives a box, just as "default" does.
    EXPECT_NE(sim::makePresetBox(""), nullptr);
    EXPECT_NE(sim::makePresetBox("default"), nullptr);
    EXPECT_EQ(sim::makePresetBox("no-such-preset"), nullptr);
}

}  // namespace
