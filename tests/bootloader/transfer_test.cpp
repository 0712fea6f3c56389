// The memory read against the simulated box: request counts, placement, lying answers, lost answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "bootloader/frames.h"
#include "bootloader/transfer.h"
#include "sim_session.h"

namespace {

using namespace bootloader;
using Clock = std::chrono::steady_clock;

// Each test restarts the simulated box with the geometry it needs, connects, and then clears the
// recorded host frames, so frame checks see only the frames of the read under test.
class Transfer : public testsupport::SimSession {
protected:
    // One box whose target 0 has a single program region.
    void startWith(std::uint8_t packetSize, std::uint8_t family, std::uint32_t start, std::uint32_t size) {
        sim::BoxConfig config = sim::defaultBoxConfig();
        config.targets[0].packetDataSize = packetSize;
        config.targets[0].family = family;
        // Replaces every region of target 0 with one region that starts at start and spans size
        // units.
        config.targets[0].regions = {{1, start, size}};
        testsupport::SimSession::start({config});
        // A failing ASSERT leaves only this helper; the calling test keeps running but is marked
        // failed.
        ASSERT_EQ(session->connect(), ConnectResult::done);
        // The frames sent while connecting would otherwise show up in requestCounts and the
        // address checks.
        box->clearHostFrames();
    }

    // Reads region index 0 only, starting at firstAddress; each answer the reader hands to the
    // callback is appended to answers when a vector is given.
    ReadMemoryOutcome readRegion0(std::uint32_t firstAddress, std::vector<hid::Report>* answers = nullptr) {
        const std::size_t regions[] = {0};
        return readMemory(*session, regions, firstAddress, [answers](const hid::Report& answer) {
            if (answers != nullptr) answers->push_back(answer);
        });
    }

    // Byte 6 of each frame the host sent, which holds the request's byte count.
    std::vector<int> requestCounts() const {
        std::vector<int> counts;
        for (const hid::Report& frame : box->hostFrames()) counts.push_back(frame[6]);
        return counts;
    }
};

// A packet holds 56 bytes, so one request covers 56 units for family 3 and 28 units for family 2.
TEST_F(Transfer, RequestCountsAtTheRegionEnd) {
    struct Case {
        std::uint8_t family;  // 3: one byte per unit, 2: two
        std::uint32_t unitsToRead;
        std::vector<int> counts;
    };
    // Family 2 with 53 units asks for 28 units (56 bytes) and then 25 units (50 bytes); with 29
    // units it asks for 56 bytes and then 2 bytes.
    const std::vector<Case> cases = {
        {3, 100, {56, 44}},   {3, 56, {56}},
        {3, 1, {1}},          {2, 28 + 25, {56, 50}},  // the last request would pass the end by 3 units
        {2, 28 + 1, {56, 2}}, {2, 56, {56, 56}},
    };
    for (const Case& c : cases) {
        startWith(56, c.family, 0x1000, 0x1000);
        // The read ends exactly at the region end 0x2000; with 100 units it starts at 0x1F9C.
        const std::uint32_t first = 0x1000 + 0x1000 - c.unitsToRead;
        EXPECT_EQ(readRegion0(first), ReadMemoryResult::done);
        EXPECT_EQ(requestCounts(), c.counts) << "family " << int(c.family) << " units " << c.unitsToRead;
        const auto frames = box->hostFrames();
        const std::uint32_t step = c.family == 2 ? 28 : 56;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i][1], kCmdReadMemory);
            // Requests go out in address order, with no gaps or repeats.
            EXPECT_EQ(frameAddress(frames[i]), first + step * i);
        }
    }
}

// Moving region 0 to 0x1D07C000 on target 1 must change the command byte of the request to 0x25.
TEST_F(Transfer, TargetOneRequestsCarryTheOffset) {
    startWith(56, 3, 0x1000, 0x100);
    session->target = 1;
    session->memoryMap().regions[0] = {1, 0x1D07C000, 0x100};
    EXPECT_EQ(readRegion0(0), ReadMemoryResult::done);
    ASSERT_FALSE(box->hostFrames().empty());
    EXPECT_EQ(box->hostFrames()[0][1], 0x25);
}

// 0x1100 is exactly the region end. 0xFFFFFFFF must not wrap around into the region either.
TEST_F(Transfer, FirstAddressAtOrPastTheEndSendsNothing) {
    startWith(56, 3, 0x1000, 0x100);
    EXPECT_EQ(readRegion0(0x1100), ReadMemoryResult::done);
    EXPECT_EQ(readRegion0(0xFFFFFFFF), ReadMemoryResult::done);
    EXPECT_TRUE(box->hostFrames().empty());
}

// The content pattern i*7+3 makes any misplaced byte show. Family 2 holds 600 bytes for its 300
// units.
TEST_F(Transfer, AnswersLandInTheImageByTheirAddress) {
    for (const std::uint8_t family : {3, 2}) {
        startWith(56, family, 0x2000, 300);
        const std::size_t bytes = 300u * (family == 2 ? 2 : 1);
        std::vector<std::uint8_t> content(bytes);
        for (std::size_t i = 0; i < bytes; ++i) content[i] = static_cast<std::uint8_t>(i * 7 + 3);
        box->setMemory(0, 0x2000, content);
        std::vector<hid::Report> answers;
        EXPECT_EQ(readRegion0(0x2000, &answers), ReadMemoryResult::done);
        const auto& image = session->memoryMap().images[0];
        EXPECT_TRUE(std::equal(content.begin(), content.end(), image.begin())) << "family " << int(family);
        // Each request gets exactly one answer, and each answer is passed on.
        EXPECT_EQ(answers.size(), box->hostFrames().size());
        EXPECT_EQ(session->progress, 100);
    }
}

// A box that lies about its answers must never make the reader go past the frame or the image.
TEST_F(Transfer, LyingAnswersAreIgnored) {
    // consumed tells whether the reader still hands the bad answer to the callback. Two answers
    // are consumed because 100 units take requests of 56 and 44.
    struct Case {
        const char* what;
        std::function<void(hid::Report&)> lie;
        bool consumed;
    };
    // Data starts at frame byte 9 and the frame ends at byte 64, so a count of 59 would reach past
    // the frame. Such answers are dropped before the callback. Answers with a wrong address reach
    // the callback but are not placed.
    const std::vector<Case> cases = {
        {"count beyond the frame", [](hid::Report& a) { a[6] = 200; }, false},
        {"count of 59", [](hid::Report& a) { a[6] = 59; }, false},
        {"address before the region", [](hid::Report& a) { putAddress(a, 0x1FFF); }, true},
        {"address past the image", [](hid::Report& a) { putAddress(a, 0x2000 + 290); }, true},
        {"address far away", [](hid::Report& a) { putAddress(a, 0xFFFFFFF0); }, true},
    };
    for (const Case& c : cases) {
        startWith(56, 3, 0x2000, 100);
        box->setMemory(0, 0x2000, std::vector<std::uint8_t>(100, 0x11));
        box->setAnswerFilter(c.lie);
        std::vector<hid::Report> answers;
        EXPECT_EQ(readRegion0(0x2000, &answers), ReadMemoryResult::done) << c.what;
        EXPECT_EQ(answers.size(), c.consumed ? 2u : 0u) << c.what;
        const auto& image = session->memoryMap().images[0];
        // No byte of the box's 0x11 fill may reach the image.
        EXPECT_EQ(std::count(image.begin(), image.end(), 0x11), 0) << c.what;
        // 100 region units plus one spare unit.
        EXPECT_EQ(image.size(), 101u);
    }
}

// With address start+45 and 56 bytes, the data covers image indexes 45 to 100. Index 100 is the
// spare unit, and byte 64 of the frame lands there.
TEST_F(Transfer, AnswerFittingTheSpareUnitIsPlaced) {
    startWith(56, 3, 0x2000, 100);
    hid::Report answer{};
    putAddress(answer, 0x2000 + 100 - 55);
    answer[6] = 56;
    answer[64] = 0x42;
    EXPECT_TRUE(placeAnswer(session->memoryMap(), 0, answer)) << "the last byte is the spare unit";
    EXPECT_EQ(session->memoryMap().images[0][100], 0x42);
    // One unit later, the last byte would need index 101, past the image.
    putAddress(answer, 0x2000 + 100 - 54);
    EXPECT_FALSE(placeAnswer(session->memoryMap(), 0, answer));
    EXPECT_FALSE(placeAnswer(session->memoryMap(), 5, answer)) << "no such region";
}

// 40 requests are needed, but with no answers only 10 are sent before the read times out.
TEST_F(Transfer, AtMostTenRequestsInFlight) {
    startWith(56, 3, 0x2000, 56 * 40);
    box->stopAnswering(true);
    EXPECT_EQ(readRegion0(0x2000), ReadMemoryResult::timedOut);
    EXPECT_EQ(box->hostFrames().size(), 10u);
}

// Silence for two inactivity windows ends the read; a lost answer is never asked for again.
TEST_F(Transfer, LostAnswersEndTheReadAfterTwoWindows) {
    // 60 ms, as set by shortTimeouts.
    const int window = session->transferSettings().inactivityWindowMs;
    for (const int lost : {1, 3, 12}) {
        startWith(56, 3, 0x2000, 56 * 20);
        // The read needs 20 requests. Dropping the 1st, 3rd or 12th answer covers a loss at the
        // start, early on, and after the first 10 requests are in flight.
        box->dropNthAnswer(lost);
        const int expiredBefore = box->expiredReads();
        const auto began = Clock::now();
        EXPECT_EQ(readRegion0(0x2000), ReadMemoryResult::timedOut) << lost;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        // At least one full window passes before the read gives up.
        EXPECT_GE(elapsed, window) << lost;
        // At most the rest of the first window and the whole second one were waited out (one when the
        // first had already passed before the wait began).
        const int waitsRunOut = box->expiredReads() - expiredBefore;
        EXPECT_GE(waitsRunOut, 1) << lost;
        EXPECT_LE(waitsRunOut, 2) << lost;
        // 56*20 units at 56 per request gives 20 frames, so the lost address was never requested
        // again.
        EXPECT_EQ(box->hostFrames().size(), 20u) << "every address requested once";
    }
}

// Each failure says which step failed and where, and the session keeps it as the cause.
TEST_F(Transfer, OpenAndLinkFailuresSayWhichStepFailedAndWhere) {
    struct Case {
        const char* what;
        std::function<void(sim::SimBackend&)> fault;
        ReadMemoryResult result;
        std::string cause;
    };
    // 0x20A8 is 0x2000 + 3*56, the fourth request. 0x2118 is 0x2000 + 5*56, the sixth, which is
    // the first write after five reports.
    const std::vector<Case> cases = {
        {"write open", [](sim::SimBackend& b) { b.failOpens(hid::Access::write, true); },
         ReadMemoryResult::writeOpenFailed, "reading 0x00002000: cannot open sim:box0: Permission denied"},
        {"read open", [](sim::SimBackend& b) { b.failOpens(hid::Access::read, true); },
         ReadMemoryResult::readOpenFailed, "reading 0x00002000: cannot open sim:box0: Permission denied"},
        {"fourth request", [](sim::SimBackend& b) { b.failNthWrite(4); }, ReadMemoryResult::writeFailed,
         "reading 0x000020A8: cannot write to sim:box0: Input/output error"},
        {"unplugged", [](sim::SimBackend& b) { b.unplugAfterReports(5); }, ReadMemoryResult::writeFailed,
         "reading 0x00002118: cannot write to sim:box0: No such device"},
        {"silent box", [](sim::SimBackend& b) { b.stopAnswering(true); }, ReadMemoryResult::timedOut,
         "reading 0x00002000: the box stopped answering: nothing moved for two windows of 60 ms, 10 requests "
         "unanswered"},
    };
    for (const Case& c : cases) {
        startWith(56, 3, 0x2000, 56 * 20);
        c.fault(*box);
        const ReadMemoryOutcome outcome = readRegion0(0x2000);
        EXPECT_EQ(outcome.code(), c.result) << c.what;
        EXPECT_EQ(outcome.cause(), c.cause) << c.what;
        // A failed open is recorded as the link found it, the other failures with their place.
        const std::string recorded =
            c.cause.substr(c.cause.find("cannot open") == std::string::npos ? 0 : 20);
        EXPECT_EQ(session->lastFailure().cause(), recorded) << c.what;
    }
}

TEST_F(Transfer, UnusableGeometryFailsCleanly) {
    struct Case {
        std::uint8_t packetSize, bytesPerAddress;
    };
    // These cases are a packet of 0 bytes, a unit of 0 bytes, a 1-byte packet smaller than a
    // 2-byte unit, and a 64-byte packet, which cannot fit after frame byte 9.
    for (const Case c : {Case{0, 1}, {56, 0}, {1, 2}, {64, 1}}) {
        startWith(56, 3, 0x2000, 100);
        session->memoryMap().packetDataSize = c.packetSize;
        session->memoryMap().bytesPerAddress = c.bytesPerAddress;
        const ReadMemoryOutcome outcome = readRegion0(0x2000);
        EXPECT_EQ(outcome, ReadMemoryResult::layoutUnusable)
            << int(c.packetSize) << "/" << int(c.bytesPerAddress);
        EXPECT_EQ(outcome.cause(),
                  "reading 0x00002000: the box's layout cannot be read: " + std::to_string(c.packetSize) +
                      " bytes per packet, " + std::to_string(c.bytesPerAddress) + " bytes per address unit");
        // The read fails before any request is sent.
        EXPECT_TRUE(box->hostFrames().empty());
    }
}

// Only the query answers: its byte 2 is the 56-byte packet size. The erase gets no answer.
TEST_F(Transfer, WriteStreamWritesAndWaitsForOneAnswer) {
    startWith(56, 3, 0x2000, 100);
    WriteStream stream(*session);
    ASSERT_TRUE(stream.writeOpened() && stream.readOpened());
    EXPECT_TRUE(stream.write(commandFrame(kCmdErase, 0)));
    EXPECT_TRUE(stream.write(commandFrame(kCmdQuery, 0)));
    hid::Report answer{};
    EXPECT_TRUE(stream.readAnswer(answer, session->transferSettings().answerTimeoutMs));
    EXPECT_EQ(answer[2], 56);
    const auto began = Clock::now();
    EXPECT_FALSE(stream.readAnswer(answer, session->transferSettings().answerTimeoutMs))
        << "no second answer";
    // The missing second answer costs the full answer time-out, which is 300 ms here.
    EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(session->transferSettings().answerTimeoutMs));
}

}  // namespace
