// The session's fields, keys and accessors with their refusals.
#include <gtest/gtest.h>

#include <condition_variable>

#include "sim_session.h"

namespace {

using namespace bootloader;

class Session : public testsupport::SimSession {};

TEST_F(Session, FreshSessionDefaults) {
    // A fresh session runs operations on the worker thread, uses target 0, and has its key at all
    // 0xFF.
    EXPECT_EQ(session->options, kOptionWorkerThread);
    EXPECT_EQ(session->target, 0);
    EXPECT_EQ(session->programStatus, ProgramStatus::idle);
    EXPECT_EQ(session->identityKey,
              (std::array<std::uint8_t, 16>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(session->isDevicePresent()) << "no search has found the box yet";
}

TEST_F(Session, KeysKeepSixteenBytesAndZeroFillShortOnes) {
    std::array<std::uint8_t, 20> long_{};
    for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<std::uint8_t>(i + 1);
    // Only the first 16 of the 20 bytes are kept, so the last byte kept is 16.
    ASSERT_EQ(session->setIdentityKey(long_.data(), long_.size()), AccessResult::ok);
    EXPECT_EQ(session->identityKey[15], 16);
    // A 5-byte key fills bytes 0 to 4 and zeroes the rest, replacing the earlier 16-byte key
    // completely.
    ASSERT_EQ(session->setIdentityKey(long_.data(), 5), AccessResult::ok);
    const std::array<std::uint8_t, 16> expected{1, 2, 3, 4, 5};
    EXPECT_EQ(session->identityKey, expected);
}

TEST_F(Session, GetFieldSelectsRecordByIndex) {
    session->identity[1].reference = "AK02";
    struct Case {
        int index;
        int result;
    };
    // The high byte picks the table (1 the identity records, 2 the spare table) and the low byte
    // picks the record, 0 or 1. Indices 0x102, 0x300, 0x001 and -1 give code 3 and leave the
    // output untouched.
    for (const Case c :
         {Case{0x100, 0}, {0x101, 0}, {0x200, 0}, {0x201, 0}, {0x102, 3}, {0x300, 3}, {0x001, 3}, {-1, 3}}) {
        BootLoaderField out;
        out.reseller = "unchanged";
        EXPECT_EQ(base::code(session->getField(c.index, &out)), c.result) << std::hex << c.index;
        if (c.result != 0) {
            EXPECT_EQ(out.reseller, "unchanged");
        }
    }
    BootLoaderField out;
    ASSERT_EQ(session->getField(0x101, &out), AccessResult::ok);
    EXPECT_EQ(out.reference, "AK02");
    out.serial = "unchanged";
    ASSERT_EQ(session->getField(0x200, &out), AccessResult::ok);
    // The spare table replaces the output's texts with empty ones.
    EXPECT_EQ(out.serial, "") << "the spare table holds empty texts";
    // A null output pointer, or null options in either direction, gives missingArgument.
    EXPECT_EQ(session->getField(0x100, nullptr), AccessResult::missingArgument);
    EXPECT_EQ(session->setOptions(nullptr), AccessResult::missingArgument);
    EXPECT_EQ(session->getOptions(nullptr), AccessResult::missingArgument);
}

TEST_F(Session, SelectTargetRefusesAProcessorThatDoesNotExist) {
    EXPECT_EQ(session->selectTarget(1), AccessResult::ok);
    EXPECT_EQ(session->target, 1);
    // Only targets 0 and 1 exist; a refused index leaves the selected target as it was.
    EXPECT_EQ(session->selectTarget(2), AccessResult::badIndex);
    EXPECT_EQ(session->selectTarget(-1), AccessResult::badIndex);
    EXPECT_EQ(session->target, 1);
}

TEST_F(Session, ClearIdentityKeepsVersionsAndForgetsTheBox) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    ASSERT_TRUE(session->isDevicePresent());
    for (BootLoaderField& field : session->identity)
        field = {"AK02", "00012345", "14-09-2010", "Shop", "V1.2", "3"};
    // Clearing blanks the four identity texts of every record but keeps both version texts. It
    // also drops the connection and the image, so the box counts as absent.
    EXPECT_EQ(session->clearIdentity(), AccessResult::ok);
    for (const BootLoaderField& field : session->identity) {
        EXPECT_EQ(field.reference + field.serial + field.date + field.reseller, "");
        EXPECT_EQ(field.firmwareVersion, "V1.2");
        EXPECT_EQ(field.hardwareVersion, "3");
    }
    EXPECT_EQ(session->connected, 0u);
    EXPECT_FALSE(session->isDevicePresent());
    EXPECT_TRUE(session->memoryMap().images[0].empty());
}

TEST_F(Session, PostEventWithoutCallbackDoesNothing) {
    session->setEventCallback(nullptr);
    session->postEvent(0, 1, 2, "x", 0);
    // With no callback, the event is not recorded as the last event either.
    EXPECT_EQ(session->lastEvent().text, "");
}

// While the worker runs, every accessor that could race with it refuses, from any other thread.
TEST_F(Session, AccessorsRefuseWhileTheWorkerRuns) {
    ASSERT_EQ(session->connect(), ConnectResult::done);
    std::mutex m;
    std::condition_variable cv;
    bool release = false, started = false;
    // The handler for the start event blocks the worker until the test releases it, so the
    // operation stays running while the checks below run.
    onEvent = [&](std::int32_t, std::int32_t code, std::int32_t) {
        if (code != kEventStarts) return;
        std::unique_lock lock(m);
        started = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });  // held until the checks end
    };
    ASSERT_EQ(session->startOperation(kOpNothing).start, StartResult::started);
    {
        std::unique_lock lock(m);
        // The checks must not begin until the worker is inside the handler, or isBusy could still
        // be false.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return started; }));
    }
    // Unplugging while the worker is held shows that presence comes from the busy state and not
    // from the box.
    box->unplug();
    BootLoaderField field;
    std::uint8_t options = 0;
    EXPECT_TRUE(session->isBusy());
    EXPECT_TRUE(session->isDevicePresent()) << "present while an operation runs, even unplugged";
    EXPECT_EQ(session->getField(0x100, &field), AccessResult::busy);
    EXPECT_EQ(session->getOptions(&options), AccessResult::busy);
    EXPECT_EQ(session->setOptions(&options), AccessResult::busy);
    EXPECT_EQ(session->selectTarget(1), AccessResult::busy);
    EXPECT_EQ(session->clearIdentity(), AccessResult::busy);
    EXPECT_EQ(session->setIdentityKey(nullptr, 0), AccessResult::busy);
    // The refused key write left the default key in place.
    EXPECT_EQ(session->identityKey[0], 0xFF);
    EXPECT_EQ(session->connect(), ConnectResult::busy);
    EXPECT_EQ(session->startOperation(kOpErase).start, StartResult::notPresentOrBusy);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitForWorker());
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->getField(0x100, &field), AccessResult::ok);

    const auto events = recordedEvents();
    // Among all the refusals, exactly one error event was posted, with operation 0, between the
    // start and the OK end.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, kEventError);
    EXPECT_EQ(events[1].code, kEventOperationRunning);
    EXPECT_EQ(events[1].operation, 0);
    EXPECT_EQ(events[1].text, "Operation running");
    EXPECT_EQ(events[2].code, kEventEndsOk);
}

}  // namespace
