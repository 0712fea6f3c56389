// The copy of what programming overwrites: where it lies for each layout, that reading it leaves a loaded
// image alone, and that a read cut off half-way fails with its cause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arvex/config.h"
#include "bootloader/memory_snapshot.h"
#include "sim/box/presets.h"
#include "sim_session.h"

namespace {

using namespace bootloader;

// Holds a SnapshotPart's position, size and flag without its bytes, so layouts compare and print
// compactly.
struct Extent {
    std::uint32_t start;
    std::size_t bytes;
    bool writable;
    bool operator==(const Extent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Extent& e) {
    return out << std::hex << "[0x" << e.start << " +0x" << e.bytes << (e.writable ? " writable]" : " kept]");
}

class MemorySnapshotTest : public testsupport::SimSession {
protected:
    // Every test opens the good preset on target 0 with the identity key set before connect.
    void open(sim::BoxConfig config) {
        start({config});
        for (const sim::Preset& p : sim::presets())
            if (std::string(p.name) == "good") p.prepare(*box, 0);
        ASSERT_EQ(session->setIdentityKey(arvex::config::kIdentityKey.data(), 16), AccessResult::ok);
        runInline();
        ASSERT_EQ(session->connect(), ConnectResult::done);
    }

    static std::vector<Extent> extents(const std::vector<SnapshotPart>& parts) {
        std::vector<Extent> out;
        for (const SnapshotPart& part : parts) out.push_back({part.start, part.bytes.size(), part.writable});
        return out;
    }
};

TEST_F(MemorySnapshotTest, LiesOverWhatProgrammingWritesAndKeepsTheInformationAreaApart) {
    struct Case {
        const char* name;
        sim::BoxConfig config;
        int target;
        std::vector<Extent> expected;
    };
    // In each case the parts together cover 0x80000 units: 0x78000 + 0x4000 + 0x4000 or 0x7C000 +
    // 0x1000 + 0x3000.
    const Case cases[] = {
        // Target 0 programs the first 0x78000 units; the information area lies beyond, kept whole.
        {"default, target 0",
         sim::defaultBoxConfig(),
         0,
         {{0x1D000000, 0x78000, true}, {0x1D07C000, 0x4000, false}}},
        // The information area as a region: its unprotected first 0x1000 units are written.
        {"split, target 0",
         sim::withInformationAreaRegion(sim::defaultBoxConfig()),
         0,
         {{0x1D000000, 0x78000, true}, {0x1D07C000, 0x1000, true}, {0x1D07D000, 0x3000, false}}},
        {"default, target 1",
         sim::defaultBoxConfig(),
         1,
         {{0x1D000000, 0x7C000, true}, {0x1D07C000, 0x1000, true}, {0x1D07D000, 0x3000, false}}},
    };
    for (const Case& c : cases) {
        open(c.config);
        ASSERT_EQ(session->selectTarget(c.target), AccessResult::ok);
        ASSERT_EQ(session->queryDevice(), CommandResult::ok);
        EXPECT_EQ(extents(snapshotLayout(session->memoryMap(), c.target)), c.expected) << c.name;
    }
}

TEST_F(MemorySnapshotTest, ReadsTheBoxAndLeavesALoadedImageAsItWas) {
    open(sim::withInformationAreaRegion(sim::defaultBoxConfig()));
    const std::vector<std::uint8_t> code = {0x12, 0x34, 0x56, 0x78};
    box->setMemory(0, 0x1D000100, code);
    MemoryMap& map = session->memoryMap();
    // The box holds 0x12 here, so the snapshot must read the box and not the image.
    map.images[0][0x100] = 0xAB;  // a loaded image's byte, where the box holds 0x12
    const auto imagesBefore = map.images;

    const base::Result<MemorySnapshot> snapshot = readSnapshot(*session, 0);
    ASSERT_TRUE(snapshot.ok()) << snapshot.cause();
    EXPECT_EQ(map.images, imagesBefore);
    ASSERT_EQ(snapshot->parts.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(snapshot->parts[0].bytes.begin() + 0x100,
                                        snapshot->parts[0].bytes.begin() + 0x104),
              code);
    EXPECT_EQ(snapshot->parts[0].bytes, box->memory(0, 0x1D000000, 0x78000));
    EXPECT_EQ(snapshot->parts[2].bytes, box->memory(0, 0x1D07D000, 0x3000));
    // The identity is decoded from the snapshot's bytes with the session's key.
    const BootLoaderField identity = snapshotIdentity(*snapshot, session->identityKey);
    EXPECT_EQ(identity.serial, "00012345");
    EXPECT_EQ(identity.reference, "AK02");
    EXPECT_EQ(identity.firmwareVersion, "1.0");
}

TEST_F(MemorySnapshotTest, AReadCutOffHalfWayFailsWithItsCauseAndKeepsTheImage) {
    open(sim::defaultBoxConfig());
    const auto imagesBefore = session->memoryMap().images;
    box->unplugAfterReports(200);  // a few thousand requests make the whole read
    const base::Result<MemorySnapshot> snapshot = readSnapshot(*session, 0);
    ASSERT_FALSE(snapshot.ok());
    // The cause names the address being read when the box went away.
    EXPECT_NE(snapshot.cause().find("reading 0x1D"), std::string::npos) << snapshot.cause();
    EXPECT_EQ(session->memoryMap().images, imagesBefore);
}

TEST_F(MemorySnapshotTest, TheIdentityAloneIsReadWithoutTouchingTheImage) {
    open(sim::defaultBoxConfig());
    session->memoryMap().images[0][0x7C000] = 0x42;
    const auto imagesBefore = session->memoryMap().images;
    const base::Result<BootLoaderField> identity = readIdentityKeepingImages(*session, 0);
    ASSERT_TRUE(identity.ok()) << identity.cause();
    EXPECT_EQ(identity->serial, "00012345");
    EXPECT_EQ(identity->firmwareVersion, "1.0");
    EXPECT_EQ(session->memoryMap().images, imagesBefore);
}

// Gives the address of the first differing byte in a writable part, and nothing when every
// writable byte matches.
TEST(SnapshotDifference, NamesTheFirstAddressThatDiffers) {
    MemorySnapshot a;
    a.parts = {{0x1D000000, {1, 2, 3, 4}, true}, {0x1D07D000, {9}, false}};
    MemorySnapshot b = a;
    EXPECT_FALSE(firstWritableDifference(a, b).has_value());
    b.parts[1].bytes[0] = 8;  // the kept area is never compared: a restore does not write it
    EXPECT_FALSE(firstWritableDifference(a, b).has_value());
    b.parts[0].bytes[2] = 0;
    // The part starts at 0x1D000000 and byte 2 differs, so the address is 0x1D000002.
    EXPECT_EQ(firstWritableDifference(a, b), 0x1D000002u);
}

}  // namespace
