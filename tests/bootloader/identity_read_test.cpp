// The identity read against the simulated box and the decoding of the information blocks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arvex/config.h"
#include "bootloader/identity_decoder.h"
#include "bootloader/identity_read.h"
#include "sim/box/aes_encrypt.h"
#include "sim/box/information_area.h"
#include "sim/box/presets.h"
#include "sim_session.h"

namespace {

using namespace bootloader;

// Gathers the six text fields of a BootLoaderField so that a whole identity is checked with one
// defaulted ==, which compares the members in order, and a mismatch is printed in one message.
struct Texts {
    std::string reference, serial, date, reseller, firmwareVersion, hardwareVersion;
    bool operator==(const Texts&) const = default;
};

// Lets gtest print a Texts when an expectation fails; the '|' separators make empty fields visible
// as adjacent bars, as in the erased and damaged presets.
std::ostream& operator<<(std::ostream& out, const Texts& t) {
    return out << '[' << t.reference << '|' << t.serial << '|' << t.date << '|' << t.reseller << '|'
               << t.firmwareVersion << '|' << t.hardwareVersion << ']';
}

Texts textsOf(const BootLoaderField& f) {
    return {f.reference, f.serial, f.date, f.reseller, f.firmwareVersion, f.hardwareVersion};
}

// Each test rebuilds the simulated box and session through startWith, so every case starts from
// fresh box memory and fresh session fields.
class IdentityRead : public testsupport::SimSession {
protected:
    // Order matters: the preset is prepared on the box and the identity key is set before connect,
    // so the read that follows sees the preset's sealed blocks and can decrypt them with that key.
    void startWith(const char* preset, std::uint8_t packetSize = 56) {
        sim::BoxConfig config = sim::defaultBoxConfig();
        // Both targets get the same packet data size, so a dual read of target 1 splits its
        // answers the same way as target 0.
        config.targets[0].packetDataSize = config.targets[1].packetDataSize = packetSize;
        start({config});
        // A name that matches no preset prepares nothing and raises no error, so the box keeps the
        // default configuration's memory.
        for (const sim::Preset& p : sim::presets())
            if (std::string(p.name) == preset) p.prepare(*box, 0);
        ASSERT_EQ(session->setIdentityKey(arvex::config::kIdentityKey.data(), 16), AccessResult::ok);
        runInline();
        ASSERT_EQ(session->connect(), ConnectResult::done);
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. A failed step is reported, and the field's texts are still returned.
    Texts read(int target = 0) {
        EXPECT_EQ(session->selectTarget(target), AccessResult::ok);
        EXPECT_EQ(session->startOperation(kOpReadIdentity).code(), 0);
        BootLoaderField field;
        // Field ids are 0x100 plus the target: 0x100 for target 0 and 0x101 for target 1, as the
        // dual-mode test reads them.
        EXPECT_EQ(session->getField(0x100 + target, &field), AccessResult::ok);
        return textsOf(field);
    }

    // Seals a plain block into the box's memory at an information-block address.
    void putBlock(std::uint32_t address, const sim::AesBlock& plain, int target = 0) {
        // The block is sealed with the same key the session was given, so the session's decryption
        // restores the plain bytes. A failed ASSERT here only leaves this helper, and the calling
        // test goes on.
        sim::AesBlock sealed{};
        ASSERT_TRUE(sim::aesEncryptBlock128(plain, arvex::config::kIdentityKey, sealed));
        box->setMemory(target, address, std::vector<std::uint8_t>(sealed.begin(), sealed.end()));
    }
};

// The good preset is read with packet sizes 56, 48, 16 and 58 and must decode the same way each
// time, so the decoding cannot depend on how answers split the blocks. In the erased case,
// all-0xFF bytes give a serial of 4294967295 (0xFFFFFFFF) and a date of FF-FF-FFFF.
TEST_F(IdentityRead, PresetsDecodeToTheirIdentities) {
    struct Case {
        const char* preset;
        std::uint8_t packetSize;
        Texts expected;
    };
    const Case cases[] = {
        {"good", 56, {"AK02", "00012345", "14-09-2010", "Arvex", "1.0", "2"}},
        {"good", 48, {"AK02", "00012345", "14-09-2010", "Arvex", "1.0", "2"}},
        {"good", 16, {"AK02", "00012345", "14-09-2010", "Arvex", "1.0", "2"}},
        {"good", 58, {"AK02", "00012345", "14-09-2010", "Arvex", "1.0", "2"}},
        {"ak03", 56, {"AK03", "00023456", "14-09-2010", "Arvex", "1.0", "2"}},
        {"noversions", 56, {"AK02", "00034567", "14-09-2010", "Arvex", "", ""}},
        {"damaged", 56, {"AK", "00045678", "14-09-2010", "", "", ""}},
        {"unregistered", 56, {"AK02", "00077777", "14-09-2010", "Arvex", "1.0", "2"}},
        {"blocked", 56, {"AK03", "00066666", "14-09-2010", "Arvex", "1.0", "2"}},
        {"erased", 56, {"\xFF\xFF\xFF\xFF", "4294967295", "FF-FF-FFFF", "", "", ""}},
    };
    for (const Case& c : cases) {
        // The whole table runs in one test, so the trace names the preset and packet size of any
        // case that fails.
        SCOPED_TRACE(std::string(c.preset) + " M=" + std::to_string(c.packetSize));
        startWith(c.preset, c.packetSize);
        EXPECT_EQ(read(), c.expected);
        // Every successful read must end with status done and progress at 100.
        EXPECT_EQ(session->readStatus, IdentityReadStatus::done);
        EXPECT_EQ(session->progress, 100);
    }
}

// One startOperation, with no selectTarget, fills both the 0x100 and the 0x101 field once the dual
// option is set. Serial 99 comes back zero-padded to eight digits as "00000099".
TEST_F(IdentityRead, DualModeReadsBothTargets) {
    startWith("good");
    const std::uint8_t options = kOptionDual;
    ASSERT_EQ(session->setOptions(&options), AccessResult::ok);
    sim::BoxIdentity other;
    other.serial = 99;
    // This name has 31 characters, more than one 16-byte block holds, so target 1's reseller takes
    // two blocks.
    other.reseller = "Second processor reseller name!";
    sim::writeInformationArea(*box, 1, other, arvex::config::kIdentityKey);
    EXPECT_EQ(session->startOperation(kOpReadIdentity).code(), 0);
    BootLoaderField first, second;
    ASSERT_EQ(session->getField(0x100, &first), AccessResult::ok);
    ASSERT_EQ(session->getField(0x101, &second), AccessResult::ok);
    EXPECT_EQ(first.serial, "00012345");
    EXPECT_EQ(second.serial, "00000099");
    EXPECT_EQ(second.reseller, "Second processor reseller name!");
    // A nonzero read count on target 1 shows that its own memory was read for the second field.
    EXPECT_GT(box->counts(1).readMemory, 0);
}

TEST_F(IdentityRead, BlocksThatSayNothingKeepTheOldValues) {
    startWith("good");
    // Bytes 0-1 hold the serial little-endian: 0x3039 is 12345. Bytes 8-11 hold the date in BCD as
    // year low, year high, month, day. Byte 12 is 1, so the hardware version becomes "1" in place
    // of the preset's "2".
    sim::AesBlock identity{0x39, 0x30, 0x00, 0x00, 'A', 'K', '0', '2', 0x10, 0x20, 0x09, 0x14, 0x01, 0, 0, 0};
    putBlock(0x1D07E000, identity);
    sim::AesBlock longName{};
    for (std::size_t i = 0; i < 16; ++i) longName[i] = static_cast<std::uint8_t>('a' + i);
    // Sixteen letters fill reseller block 1 with no zero byte, so the text runs on into block 2's
    // "QRS".
    putBlock(0x1D07E010, longName);
    putBlock(0x1D07E020, {'Q', 'R', 'S'});
    // The firmware block is not replaced, so its "1.0" still comes from the preset.
    EXPECT_EQ(read(), (Texts{"AK02", "00012345", "14-09-2010", "abcdefghijklmnopQRS", "1.0", "1"}));

    // Reseller block 2 starting with 0xFF leaves characters 17-32 alone; block 1 changes.
    sim::AesBlock erasedHalf{};
    erasedHalf.fill(0xFF);
    putBlock(0x1D07E020, erasedHalf);
    // The new block 1 replaces the first 16 characters. "QRS" was read earlier in this session and
    // stays, because the field keeps its state between reads.
    putBlock(0x1D07E010, {'X', 'Y', 'Z', 'x', 'y', 'z', 'X', 'Y', 'Z', 'x', 'y', 'z', 'X', 'Y', 'Z', '!'});
    EXPECT_EQ(read().reseller, "XYZxyzXYZxyzXYZ!QRS");

    // A box that stops answering leaves every field as it was and reports the failed read.
    box->stopAnswering(true);
    // read() still expects startOperation to return code 0, so the failure shows only in
    // readStatus.
    const Texts before = read();
    EXPECT_EQ(session->readStatus, IdentityReadStatus::failed);
    EXPECT_EQ(before.serial, "00012345");
}

// The filters rewrite the count byte (offset 6) or the four address bytes (offsets 2-5) of every
// answer. The read that follows must leave all six texts as the unfiltered read left them.
TEST_F(IdentityRead, LyingAnswersNeverDecodeOutsideTheFrame) {
    struct Case {
        const char* name;
        sim::SimBackend::AnswerFilter filter;
    };
    const Case cases[] = {
        {"count 255", [](hid::Report& a) { a[6] = 255; }},
        {"count 59", [](hid::Report& a) { a[6] = 59; }},
        {"count 0", [](hid::Report& a) { a[6] = 0; }},
        {"address at the top of memory", [](hid::Report& a) { a[2] = a[3] = a[4] = a[5] = 0xFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("good");
        // The first read in each case runs unfiltered and records the values that the filtered
        // read must keep.
        const Texts good = read();
        box->setAnswerFilter(c.filter);
        EXPECT_EQ(read(), good) << "nothing decoded, nothing lost";
    }
}

// applyIdentityBlock is called directly with a fresh scratch and field. In case 2, the zero byte
// at offset 6 ends the reference at "AK", and 0x99, 0x19 give 1999. In case 3, 0x05F5E1FF is
// 100000255, which has nine digits and is not cut to eight. Bytes 12-15 give the hardware version:
// 0xFFFFFFFE prints as 4294967294, and all 0xFF prints as empty.
TEST(IdentityBlocks, DecodedFields) {
    struct Case {
        IdentityBlock plain;
        std::string serial, reference, date, hardwareVersion;
    };
    const Case cases[] = {
        {{0x39, 0x30, 0, 0, 'A', 'K', '0', '2', 0x10, 0x20, 0x09, 0x14, 0xFF, 0xFF, 0xFF, 0xFF},
         "00012345",
         "AK02",
         "14-09-2010",
         ""},
        {{0x01, 0, 0, 0, 'A', 'K', 0, '2', 0x99, 0x19, 0x12, 0x31, 0x01, 0, 0, 0},
         "00000001",
         "AK",
         "31-12-1999",
         "1"},
        {{0xFF, 0xE1, 0xF5, 0x05, 'Z', 'Z', 'Z', 'Z', 0, 0x21, 0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF},
         "100000255",
         "ZZZZ",
         "01-01-2100",
         "4294967294"},
    };
    for (const Case& c : cases) {
        IdentityScratch scratch;
        BootLoaderField field;
        applyIdentityBlock(kIdentityBlockAddress, c.plain, scratch, field);
        EXPECT_EQ(field.serial, c.serial);
        EXPECT_EQ(field.reference, c.reference);
        EXPECT_EQ(field.date, c.date);
        EXPECT_EQ(field.hardwareVersion, c.hardwareVersion);
    }
    struct FirmwareCase {
        IdentityBlock plain;
        std::string version;
    };
    // Only bytes 8-15 make the firmware text, so the leading 9s are ignored. A zero byte at offset
    // 8 or an all-0xFF text gives an empty version. Unlike an erased reseller block, this replaces
    // the old value.
    const FirmwareCase firmware[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, '1', '.', '0'}, "1.0"},
        {{9, 9, 9, 9, 9, 9, 9, 9, 'V', '1', '2', '.', '3', '4', '.', '5'}, "V12.34.5"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, '2'}, ""},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
    };
    for (const FirmwareCase& c : firmware) {
        IdentityScratch scratch;
        BootLoaderField field;
        // Starting from "old" shows that the field is overwritten even when the block yields an
        // empty text.
        field.firmwareVersion = "old";
        applyIdentityBlock(kFirmwareBlockAddress, c.plain, scratch, field);
        EXPECT_EQ(field.firmwareVersion, c.version);
    }
}

TEST(IdentityBlocks, CollectorAssemblesSplitBlocksAndIgnoresOversizedCounts) {
    const std::array<std::uint8_t, 16> key = arvex::config::kIdentityKey;
    sim::AesBlock plain{0x39, 0x30, 0, 0, 'A', 'K', '0', '2'}, sealed{};
    ASSERT_TRUE(sim::aesEncryptBlock128(plain, key, sealed));
    std::vector<std::uint32_t> seen;
    // The collector calls back once for each whole 16-byte block it decrypts, passing the block's
    // address.
    IdentityBlockCollector collector(key, 1, 56, [&](std::uint32_t address, const IdentityBlock& block) {
        seen.push_back(address);
        if (address == kIdentityBlockAddress) {
            EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.end()),
                      std::vector<std::uint8_t>(plain.begin(), plain.end()));
        }
    });
    // Builds an answer with the address little-endian in bytes 2-5 and the count in byte 6. The
    // data are aligned to the end of the frame, the layout the collector uses with a packet size
    // of 56.
    const auto answer = [](std::uint32_t address, const std::vector<std::uint8_t>& data) {
        hid::Report frame{};
        for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<std::uint8_t>(address >> (8 * i));
        frame[6] = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), frame.end() - static_cast<long>(data.size()));
        return frame;
    };
    // The first 10 bytes end one answer, the last 6 begin the next.
    std::vector<std::uint8_t> head(50, 0xEE);
    // The answer starts 40 bytes below 0x1D07E000, so head bytes 40-49 cover
    // 0x1D07E000-0x1D07E009, the first 10 sealed bytes.
    std::copy_n(sealed.begin(), 10, head.begin() + 40);
    collector.consume(answer(0x1D07E000 - 40, head));
    // The block is still incomplete, so nothing is delivered.
    EXPECT_TRUE(seen.empty());
    std::vector<std::uint8_t> tail(30, 0xEE);
    std::copy_n(sealed.begin() + 10, 6, tail.begin());
    hid::Report lying = answer(0x1D07E00A, tail);
    // A count of 200 is more than the frame can carry, so the collector must drop this answer and
    // keep the ten bytes it already has.
    lying[6] = 200;
    collector.consume(lying);
    EXPECT_TRUE(seen.empty());
    // The same tail with its true count of 30 covers 0x1D07E00A-0x1D07E027. This completes the
    // identity block. Block 0x1D07E020 gets only 8 bytes and is not delivered.
    collector.consume(answer(0x1D07E00A, tail));
    // The second answer also covers reseller block 1 whole.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x1D07E000, 0x1D07E010}));
}

// A 48-byte answer as the box sends it: address, count 48, data in bytes 7..54, 16-byte chunk k at byte
// 7 + 16k holding address + 16k. From the region start at 0x1D07C000 the identity block is chunk 2 of
// the answer at 0x1D07DFE0 (170 steps of 48 bytes).
TEST(IdentityBlocks, FortyEightByteAnswersCarryTheirChunksFromByteSeven) {
    const std::array<std::uint8_t, 16> key = arvex::config::kIdentityKey;
    sim::AesBlock plain{0x39, 0x30, 0, 0, 'A', 'K', '0', '2', 0x10, 0x20, 0x09, 0x14, 1, 0, 0, 0}, sealed{};
    ASSERT_TRUE(sim::aesEncryptBlock128(plain, key, sealed));
    hid::Report frame{};
    // Byte 1 is set to 0x05, as the box sends it, so the frame has the layout described above in
    // full.
    frame[1] = 0x05;
    const std::uint32_t address = 0x1D07C000 + 170 * 48;
    ASSERT_EQ(address, 0x1D07DFE0u);
    for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<std::uint8_t>(address >> (8 * i));
    frame[6] = 48;
    // Filler fills the data bytes, so a read at the wrong offset picks up 0xEE bytes rather than
    // zeros.
    std::fill(frame.begin() + 7, frame.begin() + 55, 0xEE);
    // Chunk 2 starts at byte 7 + 32 = 39 and holds address 0x1D07DFE0 + 32 = 0x1D07E000.
    std::copy(sealed.begin(), sealed.end(), frame.begin() + 7 + 16 * 2);

    // Read right-aligned (any other packet size), the same frame yields other bytes for that block.
    struct Case {
        std::uint8_t packetSize;
        bool matches;
    };
    // Both layouts still deliver a block for the identity address. Only the 48-byte size takes it
    // from byte 39; with size 56 the bytes decrypted are different.
    for (const Case c : {Case{48, true}, Case{56, false}}) {
        std::optional<IdentityBlock> identity;
        IdentityBlockCollector collector(key, 1, c.packetSize,
                                         [&](std::uint32_t at, const IdentityBlock& block) {
                                             if (at == kIdentityBlockAddress) identity = block;
                                         });
        collector.consume(frame);
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(std::equal(identity->begin(), identity->end(), plain.begin()), c.matches)
            << "M = " << int{c.packetSize};
        if (!c.matches) continue;
        IdentityScratch scratch;
        BootLoaderField field;
        applyIdentityBlock(kIdentityBlockAddress, *identity, scratch, field);
        EXPECT_EQ(field.serial, "00012345");
        EXPECT_EQ(field.date, "14-09-2010");
        EXPECT_EQ(field.hardwareVersion, "1");
    }
}

// Lying query answers: a region the session could not hold, or one whose end passes 32-bit addresses.
TEST_F(IdentityRead, RefusedRegionsAreNotRead) {
    struct Case {
        std::uint32_t start, size;
    };
    // Case 1 asks for a region of 0xFFFFFFFF bytes. In case 2, 0xFFFFF000 + 0x2000 is 0x100001000,
    // which passes 2^32.
    for (const Case c : {Case{0x1D07C000, 0xFFFFFFFF}, Case{0xFFFFF000, 0x2000}}) {
        sim::BoxConfig config = sim::defaultBoxConfig();
        // The configured size of 0x100 never reaches the session, because the filter rewrites the
        // start and size in the query answer.
        config.targets[0].regions = {{1, c.start, 0x100}};
        start({config});
        // Only answers with 0x01 in byte 1 are changed. The start goes into bytes 5-8 and the size
        // into bytes 9-12, both little-endian.
        box->setAnswerFilter([c](hid::Report& answer) {
            if (answer[1] != 0x01) return;
            for (int i = 0; i < 4; ++i) answer[5 + i] = static_cast<std::uint8_t>(c.start >> (8 * i));
            for (int i = 0; i < 4; ++i) answer[9 + i] = static_cast<std::uint8_t>(c.size >> (8 * i));
        });
        runInline();
        ASSERT_EQ(session->connect(), ConnectResult::done);
        // Connect still succeeds, but no image is kept for the refused region.
        EXPECT_TRUE(session->memoryMap().images[0].empty());
        // Clearing the frames here means the check below sees only what the identity read sends.
        box->clearHostFrames();
        EXPECT_EQ(session->startOperation(kOpReadIdentity).code(), 0);
        EXPECT_EQ(box->counts(0).readMemory, 0) << std::hex << c.start;
        EXPECT_TRUE(box->hostFrames().empty()) << "nothing is asked of the box, so nothing is waited for";
    }
}

}  // namespace
