// Connect, session open, the single commands and the numbered operations with their events.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bootloader/frames.h"
#include "bootloader/long_operations.h"
#include "sim_session.h"

namespace {

using namespace bootloader;

// Tests that need another box configuration call start again before connecting; the loops do so
// for each case, so every case begins with a fresh box and session.
class Operations : public testsupport::SimSession {};

// Keeps byte 1 of each frame, the command code, so a test can compare the order of commands sent;
// byte 0 and the bytes after the code are checked on their own where needed.
std::vector<std::uint8_t> commandBytes(const std::vector<hid::Report>& frames) {
    std::vector<std::uint8_t> codes;
    for (const hid::Report& frame : frames) codes.push_back(frame[1]);
    return codes;
}

TEST_F(Operations, ConnectLearnsTheLayoutAndLaysDownTheErasedPattern) {
    EXPECT_EQ(session->connect(), ConnectResult::done);
    EXPECT_EQ(session->connected, 1u);
    EXPECT_EQ(session->discoveryResult, 1u);
    const MemoryMap& map = session->memoryMap();
    ASSERT_EQ(map.regionCount, 2);
    EXPECT_EQ(map.packetDataSize, 48);
    EXPECT_EQ(map.bytesPerAddress, 1);
    EXPECT_EQ(map.regions[0].type, 1);
    EXPECT_EQ(map.regions[0].start, 0x1D000000u);
    EXPECT_EQ(map.regions[0].size, 0x80000u);
    EXPECT_EQ(map.regions[1].type, 3);
    // The image holds one byte more than the region's 0x80000 bytes, and every byte except that
    // last one reads as erased 0xFF.
    ASSERT_EQ(map.images[0].size(), 0x80001u);
    EXPECT_EQ(std::count(map.images[0].begin(), map.images[0].end() - 1, 0xFF), 0x80000);
}

TEST_F(Operations, ConnectWithoutABoxLeavesNothingBehind) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    box->unplug();
    // Connect still reports done when no box answers; what changes is that the results of the
    // earlier connect are dropped: the flags, the regions and the image.
    EXPECT_EQ(session->connect(), ConnectResult::done);
    EXPECT_EQ(session->connected, 0u);
    EXPECT_EQ(session->discoveryResult, 0u);
    EXPECT_EQ(session->memoryMap().regionCount, 0);
    EXPECT_TRUE(session->memoryMap().images[0].empty());
    EXPECT_FALSE(session->isDevicePresent());
    // With no box present, even the no-op operation is refused before anything starts.
    EXPECT_EQ(session->startOperation(kOpNothing).start, StartResult::notPresentOrBusy);
}

TEST_F(Operations, ErasedPatternOfTwoByteUnits) {
    sim::BoxConfig config = sim::defaultBoxConfig();
    config.targets[0].family = 2;
    config.targets[0].regions = {{1, 0x1000, 4}};
    start({config});
    ASSERT_EQ(session->connect(), ConnectResult::done);
    // A family 2 region of size 4 gives ten bytes: the pattern FF FF FF 00 twice, then two zero
    // bytes that the pattern does not reach.
    const std::vector<std::uint8_t> expected{0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(session->memoryMap().images[0], expected) << "the spare unit at the end is not filled";
}

// Every command frame is zero apart from its code; dual forms send target 1 first.
TEST_F(Operations, CommandFrames) {
    // One command operation: the options and target set before it starts, and the command codes
    // expected in the frames it sends.
    struct Case {
        int operation;
        std::uint8_t options;  // on top of running inline
        int target;
        std::vector<std::uint8_t> codes;
    };
    // Each target-1 code is the target-0 code plus 0x20, for example 0x01 becomes 0x21 and 0x12
    // becomes 0x32. Command 0x50 keeps the same code on target 1.
    const std::vector<Case> cases = {
        {kOpErase, 0, 0, {0x02}},
        {kOpErase, kOptionDual, 0, {0x02, 0x22}},
        {kOpErase, 0, 1, {0x22}},
        {kOpQuery, 0, 0, {0x01}},
        {kOpQuery, 0, 1, {0x21}},
        {kOpCommand06, 0, 0, {0x06}},
        {kOpCommand06, 0, 1, {0x26}},
        {kOpCommand50, 0, 1, {0x50}},
        {kOpEraseUserData, 0, 0, {0x09}},
        {kOpEraseUserData, 0, 1, {0x29}},
        {kOpEraseUserData, kOptionDual, 0, {0x29, 0x09}},
        {kOpReset, 0, 1, {0x32}},
        {kOpReset, kOptionDual, 0, {0x32, 0x12}},
        {kOpReset, 0, 0, {0x12}},
        // Blank image: both erase frames, the query that waits for the erase, the region's closing frame.
        {kOpProgram, kOptionFinishCommand, 0, {0x02, 0x02, 0x01, 0x04, 0x06}},
    };
    // Each case restarts the box and the session, so the options, target and frames of one case
    // cannot carry into the next.
    for (const Case& c : cases) {
        start({sim::defaultBoxConfig()});
        ASSERT_EQ(session->connect(), ConnectResult::done);
        ASSERT_EQ(session->setOptions(&c.options), AccessResult::ok);
        ASSERT_EQ(session->selectTarget(c.target), AccessResult::ok);
        // Connecting sends frames of its own; clearing them here leaves only the frames of the
        // operation under test.
        box->clearHostFrames();
        ASSERT_EQ(session->startOperation(c.operation).start, StartResult::started);
        ASSERT_TRUE(waitForWorker());
        const auto frames = box->hostFrames();
        EXPECT_EQ(commandBytes(frames), c.codes) << "operation " << c.operation << " target " << c.target;
        for (const hid::Report& frame : frames) {
            EXPECT_EQ(frame[0], 0);
            if (frame[1] == 0x04) continue;  // closes a region: repeats the last packet's frame
            // In every other frame, all bytes after the code must be zero, because these commands
            // carry no arguments.
            EXPECT_TRUE(std::all_of(frame.begin() + 2, frame.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
}

TEST_F(Operations, RequestedOnlyCommandsWriteNothingUnlessAsked) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    box->clearHostFrames();
    EXPECT_EQ(session->resetDevice(true), CommandResult::ok);
    EXPECT_EQ(session->eraseUserData(true), CommandResult::ok);
    // With both request flags at zero, the calls with true return ok and write no frame at all.
    EXPECT_TRUE(box->hostFrames().empty());
    session->resetRequested = 1;
    session->eraseUserDataRequested = 1;
    EXPECT_EQ(session->eraseUserData(true), CommandResult::ok);
    EXPECT_EQ(session->resetDevice(true), CommandResult::ok);
    // Frames follow the call order, erase user data 0x09 before reset 0x12, and each call clears
    // its own request flag once it has sent.
    EXPECT_EQ(commandBytes(box->hostFrames()), (std::vector<std::uint8_t>{0x09, 0x12}));
    EXPECT_EQ(session->resetRequested, 0);
    EXPECT_EQ(session->eraseUserDataRequested, 0);
}

TEST_F(Operations, CommandFailuresShowInResults) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    // When write opens fail, each command reports it before any read is tried; reset has its own
    // result codes for this.
    box->failOpens(hid::Access::write, true);
    EXPECT_EQ(session->eraseDevice(), CommandResult::noWriteHandle);
    EXPECT_EQ(session->resetDevice(false), CommandResult::resetNoWriteHandle);
    EXPECT_EQ(session->sendCommand06(), CommandResult::noWriteHandle);
    EXPECT_EQ(session->queryDevice(), CommandResult::noWriteHandle);
    // The session keeps the backend's message for the failed open as the cause of the last
    // failure.
    EXPECT_EQ(session->lastFailure().cause(), "cannot open sim:box0: Permission denied");
    box->failOpens(hid::Access::write, false);
    box->failOpens(hid::Access::read, true);
    // The query also needs a read handle, so a failed read open shows up as noReadHandle.
    EXPECT_EQ(session->queryDevice(), CommandResult::noReadHandle);
    box->failOpens(hid::Access::read, false);
    box->failWrites(true);
    // A failed write still gives ok for command 0x50, while reset reports its own write failure.
    EXPECT_EQ(session->sendCommand50(), CommandResult::ok);
    EXPECT_EQ(session->resetDevice(false), CommandResult::resetWriteFailed);
    box->failWrites(false);
    box->stopAnswering(true);
    EXPECT_EQ(session->queryDevice(), CommandResult::ok)
        << "an unanswered query ends after the answer time-out";
    // The query that timed out filled in no regions.
    EXPECT_EQ(session->memoryMap().regionCount, 0);
}

// Every failure of a command, not only a failed open, is kept in the session with what failed and why.
TEST_F(Operations, EveryCommandFailureIsRecordedWithItsCause) {
    // One case: what fails, how the box is made to fail, the session call that meets the fault,
    // and the exact cause the session must record.
    struct Case {
        const char* what;
        std::function<void(sim::SimBackend&)> fault;
        std::function<void(BootLoader&)> command;
        std::string cause;
    };
    const auto failWrites = [](sim::SimBackend& b) { b.failWrites(true); };
    // Each cause joins the step (sending, asking, writing or waiting) and the command code with
    // the backend's message. failNthWrite(2) hits the query that programming sends after its erase
    // frame, and a box that stops answering makes programming fail while it waits for the erase
    // answer.
    const std::vector<Case> cases = {
        {"erase", failWrites, [](BootLoader& s) { (void)s.eraseDevice(); },
         "sending command 0x02: cannot write to sim:box0: Input/output error"},
        {"command 0x06", failWrites, [](BootLoader& s) { (void)s.sendCommand06(); },
         "sending command 0x06: cannot write to sim:box0: Input/output error"},
        {"command 0x50", failWrites, [](BootLoader& s) { (void)s.sendCommand50(); },
         "sending command 0x50: cannot write to sim:box0: Input/output error"},
        {"reset", failWrites, [](BootLoader& s) { (void)s.resetDevice(false); },
         "sending command 0x12: cannot write to sim:box0: Input/output error"},
        {"query write", failWrites, [](BootLoader& s) { (void)s.queryDevice(); },
         "asking command 0x01: cannot write to sim:box0: Input/output error"},
        {"query answer", [](sim::SimBackend& b) { b.stopAnswering(true); },
         [](BootLoader& s) { (void)s.queryDevice(); },
         "asking command 0x01: no answer from sim:box0 within 300 ms"},
        {"programming's query", [](sim::SimBackend& b) { b.failNthWrite(2); },
         [](BootLoader& s) { (void)programDevice(s); },
         "writing command 0x01: cannot write to sim:box0: Input/output error"},
        {"erase answer", [](sim::SimBackend& b) { b.stopAnswering(true); },
         [](BootLoader& s) { (void)programDevice(s); },
         "waiting for an answer: no answer from sim:box0 within 300 ms"},
    };
    for (const Case& c : cases) {
        start({sim::defaultBoxConfig()});
        ASSERT_EQ(session->connect(), ConnectResult::done);
        // A fresh connect must leave no failure recorded, so the cause checked below can only come
        // from this case's fault.
        ASSERT_TRUE(session->lastFailure().ok());
        c.fault(*box);
        c.command(*session);
        EXPECT_EQ(session->lastFailure().cause(), c.cause) << c.what;
    }
}

// An operation of several steps ends with the code of its first failure, never a mix of two codes.
TEST_F(Operations, ProgrammingEndsWithTheFirstFailure) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    box->failOpens(hid::Access::write, true);  // erase: 1 (no write handle); programming: 6 (erase write)
    ASSERT_EQ(session->startOperation(kOpProgram).start, StartResult::started);
    ASSERT_TRUE(waitForWorker());
    EXPECT_EQ(session->lastResult, base::code(CommandResult::noWriteHandle))
        << "not 1 | 6 = 7, the code of an unusable layout";
    // The end event still reports a fault, whichever code was kept.
    EXPECT_EQ(recordedEvents().back().code, kEventEndsFault);
}

TEST_F(Operations, ResultsAndEndEvents) {
    struct Case {
        int operation;
        int result;
    };
    // Operation 0 and a negative number end with -1, search ends with 1 and both reserved numbers
    // end with 0xC000. Each one still starts and posts exactly a start event and an end event.
    for (const Case c : {Case{0, -1},
                         {kOpNothing, 0},
                         {kOpSearch, 1},
                         {kOpReserved9, 0xC000},
                         {kOpReserved12, 0xC000},
                         {kOpErase, 0},
                         {-7, -1}}) {
        start({sim::defaultBoxConfig()});
        ASSERT_EQ(session->connect(), ConnectResult::done);
        ASSERT_EQ(session->startOperation(c.operation).start, StartResult::started);
        ASSERT_TRUE(waitForWorker());
        EXPECT_EQ(session->lastResult, c.result) << c.operation;
        const auto events = recordedEvents();
        ASSERT_EQ(events.size(), 2u) << c.operation;
        EXPECT_EQ(events[0].kind, kEventOperation);
        EXPECT_EQ(events[0].code, kEventStarts);
        EXPECT_EQ(events[0].operation, c.operation);
        EXPECT_EQ(events[0].text, "Starts Operation");
        // Only a zero result posts the OK end; any other result, -1 included, posts the fault end.
        EXPECT_EQ(events[1].code, c.result == 0 ? kEventEndsOk : kEventEndsFault);
        EXPECT_EQ(events[1].text, c.result == 0 ? "Ends Operation: OK" : "Ends Operation: Fault");
        EXPECT_EQ(events[1].operation, c.operation);
    }
    // kOperationLimit is refused before it starts, unlike 0 and -7, which start and then fail.
    EXPECT_EQ(session->startOperation(kOperationLimit).start, StartResult::badOperation);
    EXPECT_EQ(startOperation(nullptr, kOpNothing).start, StartResult::noSession);
    // The two refused starts added nothing to the two events of the last case.
    EXPECT_EQ(recordedEvents().size(), 2u) << "refused operations post nothing";
    // The run function with no session returns 2 instead of a start status.
    EXPECT_EQ(runOperation(nullptr, kOpNothing), 2);
}

TEST_F(Operations, InlineOperationReturnsItsOwnResult) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    // runInline makes operations run on the calling thread, so the code that startOperation
    // returns is the operation's own result and not a start status.
    runInline();
    EXPECT_EQ(session->startOperation(kOpReserved9).code(), 0xC000);
    EXPECT_EQ(session->startOperation(kOpSearch).code(), 1);
}

// The window runs erase user data and reset from its handler of the end event, on the worker thread.
TEST_F(Operations, OperationsStartedFromTheCallbackRunNested) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    box->clearHostFrames();
    std::vector<int> nestedResults;
    std::thread::id callbackThread;
    // The handler acts only on the OK end of the erase. It sets both request flags and starts both
    // conditional operations from inside the callback.
    onEvent = [&](std::int32_t, std::int32_t code, std::int32_t operation) {
        if (operation != kOpErase || code != kEventEndsOk) return;
        callbackThread = std::this_thread::get_id();
        session->eraseUserDataRequested = 1;
        session->resetRequested = 1;
        nestedResults.push_back(session->startOperation(kOpEraseUserDataIfRequested).code());
        nestedResults.push_back(session->startOperation(kOpResetIfRequested).code());
    };
    ASSERT_EQ(session->startOperation(kOpErase).start, StartResult::started);
    ASSERT_TRUE(waitForWorker());
    // The callback ran on the worker thread, not on the test thread.
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    // Both nested starts return 0 from inside the callback, while the erase's worker is still
    // running.
    EXPECT_EQ(nestedResults, (std::vector<int>{0, 0}));
    // After the erase, each conditional operation sent exactly its one command because its flag
    // was set.
    EXPECT_EQ(commandBytes(box->hostFrames()), (std::vector<std::uint8_t>{0x02, 0x09, 0x12}));
    std::vector<std::pair<int, int>> sequence;
    for (const Event& e : recordedEvents()) sequence.emplace_back(e.operation, e.code);
    // Each nested operation posts its start and end after the erase's end, and the two nested
    // operations do not interleave.
    const std::vector<std::pair<int, int>> expected = {
        {kOpErase, kEventStarts},
        {kOpErase, kEventEndsOk},
        {kOpEraseUserDataIfRequested, kEventStarts},
        {kOpEraseUserDataIfRequested, kEventEndsOk},
        {kOpResetIfRequested, kEventStarts},
        {kOpResetIfRequested, kEventEndsOk},
    };
    EXPECT_EQ(sequence, expected);
}

TEST_F(Operations, QueryAnswerWithoutRegions) {
    box->setAnswerFilter([](hid::Report& answer) {
        // Setting byte 4 of the query answer to 0xFF leaves the session with no regions and every
        // image empty.
        if (answer[1] == kCmdQuery) answer[4] = 0xFF;
    });
    ASSERT_EQ(session->connect(), ConnectResult::done);
    EXPECT_EQ(session->memoryMap().regionCount, 0);
    for (const auto& image : session->memoryMap().images) EXPECT_TRUE(image.empty());
}

// Region sizes come from the box: a size whose image would not fit sane memory is refused cleanly.
TEST_F(Operations, OversizedRegionIsRefused) {
    struct Case {
        std::uint32_t size;
        std::uint8_t family;
        int result;
    };
    // Sizes above 0x04000000 are refused with result 1 for both families tried, while 0x04000000
    // itself opens; the filter writes the size little-endian into answer bytes 9 to 12.
    for (const Case c :
         {Case{0xFFFFFFFF, 3, 1}, {0xFFFFFFFF, 2, 1}, {0x04000001, 3, 1}, {0x04000000, 3, 0}}) {
        // The filter captures the current case by reference and is installed again for each case
        // before connecting.
        box->setAnswerFilter([&](hid::Report& answer) {
            if (answer[1] != kCmdQuery) return;
            answer[3] = c.family;
            for (int i = 0; i < 4; ++i) answer[9 + i] = static_cast<std::uint8_t>(c.size >> (8 * i));
        });
        ASSERT_EQ(session->connect(), ConnectResult::done);
        // openSession is called again after connect so its result can be checked; when it refuses,
        // image 0 stays empty.
        EXPECT_EQ(session->openSession(), c.result) << std::hex << c.size;
        EXPECT_EQ(session->memoryMap().images[0].empty(), c.result != 0);
    }
}

TEST_F(Operations, UnknownFamilyKeepsBytesPerAddressAndReadsFailCleanly) {
    box->setAnswerFilter([](hid::Report& answer) {
        // Family 9 still yields both regions, but bytesPerAddress stays 0 and no image is built.
        if (answer[1] == kCmdQuery) answer[3] = 9;
    });
    ASSERT_EQ(session->connect(), ConnectResult::done);
    EXPECT_EQ(session->memoryMap().bytesPerAddress, 0);
    EXPECT_EQ(session->memoryMap().regionCount, 2);
    EXPECT_TRUE(session->memoryMap().images[0].empty());
}

}  // namespace
