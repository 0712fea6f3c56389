// What a HEX load leaves out of the box, from small images written by hand after the Intel HEX rules
// (":" count, address, type, data, two's-complement checksum), on the layout of the simulated box.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bootloader/hex_loader.h"
#include "bootloader/image_accounting.h"
#include "bootloader/line_reader.h"
#include "bootloader/packet_writer.h"
#include "support/hex_records.h"

namespace {

using bootloader::ImageAccounting;
using bootloader::MemoryMap;
using bootloader::RangeSet;
using bootloader::Region;
using Bytes = std::vector<std::uint8_t>;

// Option bit 2 (1 << 2). The cases below show that with target 1 it lets programming write from
// 0x1D07D000 on.
constexpr std::uint8_t kProtectedAreaWritable = 4;

// One program region 0x1D000000-0x1D07FFFF and a configuration region, as the box reports them.
MemoryMap boxMap(std::uint8_t packetSize = 48) {
    MemoryMap map;
    map.bytesPerAddress = 1;
    map.packetDataSize = packetSize;
    for (const Region& region : {Region{1, 0x1D000000, 0x80000}, Region{3, 0x1FC02FF0, 0x10}}) {
        // Images start all 0xFF, so data of 0xFF past the span count as blank rather than lost.
        // Each image is one byte longer than its region.
        map.images[map.regionCount].assign(region.size + 1, 0xFF);
        map.regions[map.regionCount++] = region;
    }
    return map;
}

std::string record(int type, std::uint16_t address, const Bytes& data) {
    return testsupport::hexRecord(type, address, data) + "\n";
}
// A type 04 record carries the upper 16 address bits high byte first. For example, upper16(0x1D07)
// then an offset of 0x8000 gives 0x1D078000.
std::string upper16(std::uint16_t value) {
    return record(4, 0, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}
// A type 01 end-of-file record with no data; 0xFF is its two's-complement checksum.
const std::string kEnd = ":00000001FF\n";

bootloader::HexLoadReport load(const std::string& text, MemoryMap& map, int target, std::uint8_t options) {
    bootloader::StringLineReader reader(text);
    // planWrites works out what programming will write for this target and options, and the loader
    // measures each record against that plan.
    return bootloader::loadHexRecordsWithReport(reader, map, nullptr,
                                                bootloader::planWrites(map, target, options), target);
}

struct Case {
    const char* name = "";
    std::string text{};
    int target = 0;
    std::uint8_t options = 0;
    bool losesData = false;
    // Each string is describeRanges output with at most 9 ranges listed; an empty string means
    // nothing in that class.
    std::string notWritten, pastEnd, afterEnd, outside, configuration, blank;  // describeRanges
    std::string conflicts;                                                     // "count first-address line"
    std::size_t line = 0;  // first line of the loss (not written, past the end, after the end)
    std::uint8_t packetSize = 48;
};

std::vector<Case> cases() {
    const std::string start = upper16(0x1D00) + record(0, 0, {1, 2, 3, 4});
    std::vector<Case> all;
    {
        Case& c = all.emplace_back();
        c.name = "everything inside the span";
        c.text = start + kEnd;
    }
    {
        Case& c = all.emplace_back();
        c.name = "past target 0's span";
        c.text = start + upper16(0x1D07) + record(0, 0x8000, {5, 6, 7, 8}) + kEnd;
        c.losesData = true;
        c.notWritten = "0x1D078000-0x1D078003";
        c.line = 4;
    }
    {
        Case& c = all.emplace_back();
        c.name = "target 1 writes past 0x78000 units";
        c.text = start + upper16(0x1D07) + record(0, 0x8000, {5, 6, 7, 8}) + kEnd;
        // The same bytes fit target 1, whose span reaches further.
        c.target = 1;
    }
    {
        Case& c = all.emplace_back();
        c.name = "the protected area without option bit 2";
        // The bytes run 0x1D07CFFE-0x1D07D001, so for target 1 without the option only the last
        // two are left out.
        c.text = upper16(0x1D07) + record(0, 0xCFFE, {1, 2, 3, 4}) + kEnd;
        c.target = 1;
        c.losesData = true;
        c.notWritten = "0x1D07D000-0x1D07D001";
        c.line = 2;
    }
    {
        Case& c = all.emplace_back();
        c.name = "the protected area with option bit 2";
        c.text = upper16(0x1D07) + record(0, 0xCFFE, {1, 2, 3, 4}) + kEnd;
        c.target = 1;
        c.options = kProtectedAreaWritable;
    }
    {
        Case& c = all.emplace_back();
        c.name = "an image larger than the memory";
        // The first record crosses the region end at 0x1D07FFFF, so its last two bytes are past
        // the end. 0x1D080010 lies in no region and counts as outside, which alone loses nothing.
        c.text = upper16(0x1D07) + record(0, 0xFFFE, {1, 2, 3, 4}) + upper16(0x1D08) +
                 record(0, 0x0010, {9}) + kEnd;
        c.target = 1;
        c.options = kProtectedAreaWritable;
        c.losesData = true;
        c.pastEnd = "0x1D080000-0x1D080001";
        c.outside = "0x1D080010";
        c.line = 2;
    }
    {
        Case& c = all.emplace_back();
        c.name = "the last packet of 56 bytes reaches past the span";
        // With 56-byte packets, target 0's span of 0x78000 bytes needs 8778 packets, and 8778 × 56
        // = 0x78030. The 48 bytes from 0x1D078000 are written, and 0x1D078030 is the first byte
        // left out.
        c.text = upper16(0x1D07) + record(0, 0x8000, Bytes(0x30, 0x11)) + record(0, 0x8030, {0x22}) + kEnd;
        c.losesData = true;
        c.notWritten = "0x1D078030";
        c.line = 3;
        c.packetSize = 56;
    }
    {
        Case& c = all.emplace_back();
        c.name = "start-up code and configuration words elsewhere";
        // Neither the bytes outside every region nor the configuration words count as lost.
        c.text = start + upper16(0x1FC0) + record(0, 0x0000, {1, 2, 3}) + record(0, 0x2FF0, Bytes(16, 0xAA)) +
                 kEnd;
        c.outside = "0x1FC00000-0x1FC00002";
        c.configuration = "0x1FC02FF0-0x1FC02FFF";
    }
    {
        Case& c = all.emplace_back();
        c.name = "blank bytes past the span";
        c.text = start + upper16(0x1D07) + record(0, 0x8000, {0xFF, 0xFF}) + kEnd;
        c.blank = "0x1D078000-0x1D078001";
    }
    {
        Case& c = all.emplace_back();
        c.name = "an address written twice with different values";
        c.text = start + record(0, 2, {3, 5}) + record(0, 3, {6}) + kEnd;
        c.losesData = true;
        c.conflicts = "1 0x1D000003 3";
    }
    {
        Case& c = all.emplace_back();
        c.name = "an address written twice with the same value";
        c.text = start + record(0, 2, {3, 4}) + kEnd;
    }
    {
        Case& c = all.emplace_back();
        c.name = "records after the end-of-file record (two files joined)";
        c.text = start + kEnd + upper16(0x1D00) + record(0, 0x100, {5, 6}) + kEnd;
        c.losesData = true;
        c.afterEnd = "0x1D000100-0x1D000101";
        c.line = 4;
    }
    {
        Case& c = all.emplace_back();
        c.name = "a second end-of-file record: nothing lost";
        c.text = start + kEnd + kEnd;
    }
    {
        Case& c = all.emplace_back();
        c.name = "out of order, lower case, CRLF, type 05, an extension before every record";
        // The hand-written record's checksum: 0x02+0x04+0x1d = 0x23, whose two's complement is
        // 0xDD.
        c.text = upper16(0x1D00) + record(0, 0x20, {3}) + upper16(0x1D00) + record(0, 0x10, {2}) +
                 record(5, 0, {0x1D, 0, 0, 0}) + ":020000041d00dd\r\n" + record(0, 0x00, {1}) + kEnd;
    }
    {
        // 255 data bytes make a line of 521 characters; 5000 extension records, the last data past the span.
        std::string text = upper16(0x1D00) + record(0, 0x1000, Bytes(255, 0x5A));
        for (std::uint16_t i = 0; i < 5000; ++i)
            text += upper16(0x1D00) + record(0, static_cast<std::uint16_t>(0x2000 + i), {7});
        Case& c = all.emplace_back();
        c.name = "a 521-character line and 5000 extension records";
        c.text = text + upper16(0x1D07) + record(0, 0x8000, {1}) + kEnd;
        c.losesData = true;
        c.notWritten = "0x1D078000";
        c.line = 10004;
    }
    return all;
}

// Formats the conflicts as "count first-address line", the form Case.conflicts uses, and gives an
// empty string when there are none.
std::string conflictsOf(const ImageAccounting& accounting) {
    if (accounting.conflicts.empty()) return "";
    char text[64];
    std::snprintf(
        text, sizeof text, "%llu 0x%08llX %zu", static_cast<unsigned long long>(accounting.conflicts.bytes()),
        static_cast<unsigned long long>(accounting.firstConflictAddress), accounting.firstConflictLine);
    return text;
}

// Picks the first line in a fixed order: not written, then past the end, then after the
// end-of-file record.
std::size_t lossLine(const ImageAccounting& accounting) {
    if (accounting.notWrittenLine != 0) return accounting.notWrittenLine;
    if (accounting.pastEndLine != 0) return accounting.pastEndLine;
    return accounting.firstLineAfterEnd;
}

TEST(ImageAccounting, SaysWhatWillNotReachTheBox) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        MemoryMap map = boxMap(c.packetSize);
        const bootloader::HexLoadReport report = load(c.text, map, c.target, c.options);
        ASSERT_EQ(report.outcome, bootloader::HexResult::loaded) << report.outcome.cause();
        const ImageAccounting& a = report.accounting;
        EXPECT_EQ(a.losesData(), c.losesData);
        EXPECT_EQ(describeRanges(a.notWritten, 9), c.notWritten);
        EXPECT_EQ(describeRanges(a.pastEnd, 9), c.pastEnd);
        EXPECT_EQ(describeRanges(a.dataAfterEnd, 9), c.afterEnd);
        EXPECT_EQ(describeRanges(a.outsideRegions, 9), c.outside);
        EXPECT_EQ(describeRanges(a.configuration, 9), c.configuration);
        EXPECT_EQ(describeRanges(a.blankNotWritten, 9), c.blank);
        EXPECT_EQ(conflictsOf(a), c.conflicts);
        // Only the second-end-of-file case ends with two end records.
        if (c.text.ends_with(kEnd + kEnd)) {
            EXPECT_EQ(describeRoutine(a, 3),
                      "1 record without data after the end-of-file record, from line 4");
        }
        if (c.line != 0) {
            EXPECT_EQ(lossLine(a), c.line);
        }
        // The sentences carry the counts and the ranges.
        if (c.losesData) {
            // Each nonempty range of the case must appear in the sentence, along with the start of
            // the planned writes.
            const std::string sentence = describeLossSentence(a, 3, false);
            for (const std::string& ranges : {c.notWritten, c.pastEnd, c.afterEnd})
                if (!ranges.empty()) {
                    EXPECT_NE(sentence.find(ranges), std::string::npos) << sentence;
                }
            EXPECT_NE(sentence.find("programming writes 0x1D000000-"), std::string::npos) << sentence;
        }
    }
}

TEST(ImageAccounting, TheLoaderStillStoresByItsOwnRules) {
    // The accounting is beside the loader: the later value wins, nothing after the end-of-file record.
    MemoryMap map = boxMap();
    const std::string text =
        upper16(0x1D00) + record(0, 0, {1, 2}) + record(0, 1, {7}) + kEnd + record(0, 0, {9});
    (void)load(text, map, 0, 0);
    EXPECT_EQ(map.images[0][0], 1);
    EXPECT_EQ(map.images[0][1], 7);
}

TEST(ImageAccounting, NoDataForTheBoxNamesWhereTheDataLieAndWhereTheMemoryIs) {
    MemoryMap map = boxMap();
    const bootloader::HexLoadReport report =
        load(upper16(0x3000) + record(0, 0, {1, 2, 3}) + kEnd, map, 0, 0);
    const auto refusal = bootloader::imageRefusal(report, true);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal,
              "no record puts data into the box's memory: the file's data lie at 0x30000000-0x30000002; the "
              "box's memory is 0x1D000000-0x1D07FFFF (program), 0x1FC02FF0-0x1FC02FFF (configuration)");
}

// The plan of what programming writes agrees with the packet writer: the last image byte of the plan
// makes a data packet, the first byte after it does not.
TEST(ImageAccounting, ThePlanIsWhatThePacketWriterWrites) {
    struct Layout {
        std::uint8_t packetSize, bytesPerAddress;
        Region region;
        int target;
        std::uint8_t options;
    };
    const Layout layouts[] = {
        {48, 1, {1, 0x1D000000, 0x80000}, 0, 0}, {56, 1, {1, 0x1D000000, 0x80000}, 0, 0},
        {7, 1, {1, 0x1D000000, 0x80000}, 0, 0},  {56, 1, {1, 0x1D000000, 0x80000}, 1, 0},
        {56, 2, {1, 0x1D000000, 0x80000}, 0, 0}, {56, 2, {1, 0x1D07C000, 0x3000}, 1, 0},
        {48, 1, {1, 0x1D07C000, 0x3000}, 1, 0},  {48, 1, {1, 0x1D07C000, 0x3000}, 1, kProtectedAreaWritable},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(testing::Message()
                     << int{layout.packetSize} << "/" << int{layout.bytesPerAddress} << " at " << std::hex
                     << layout.region.start << " target " << layout.target);
        MemoryMap map;
        map.packetDataSize = layout.packetSize;
        map.bytesPerAddress = layout.bytesPerAddress;
        map.regions[0] = layout.region;
        map.regionCount = 1;
        // The plan's end, in image bytes, for region 0.
        const std::uint64_t end = bootloader::planWrites(map, layout.target, layout.options).end[0];
        const std::uint64_t size = std::uint64_t{layout.region.size} * layout.bytesPerAddress;
        ASSERT_GT(end, 0u);
        // Resets the image to blank except for one 0x00 at the offset. It counts the data packets
        // the writer sends, and the stub writer accepts every frame.
        const auto dataFrames = [&](std::uint64_t offset) {
            map.images[0].assign(size + layout.bytesPerAddress, 0xFF);
            if (offset < map.images[0].size()) map.images[0][offset] = 0x00;
            bootloader::PacketCounts counts;
            bootloader::PacketWriter writer;
            writer.write = [](const bootloader::Frame&) { return true; };
            EXPECT_EQ(bootloader::writeProgramPackets(map, layout.target, layout.options, writer, &counts),
                      bootloader::PacketWriteResult::written);
            return counts.dataFrames;
        };
        // The last planned unit must produce exactly one data packet.
        EXPECT_EQ(dataFrames(end - layout.bytesPerAddress), 1);
        // The first byte after the plan must produce none. This is checked only when the plan ends
        // inside the region.
        if (end < size) {
            EXPECT_EQ(dataFrames(end), 0);
        }
    }
}

TEST(RangeSet, MergesAndCountsEachByteOnce) {
    RangeSet set;
    // Ranges are half-open. [10,20), [30,40) and [15,32) merge into [10,40), and [40,41) extends
    // it to [10,41), shown as 0x0A-0x28. With [5,6), 31 + 1 = 32 bytes.
    set.add(10, 20);
    set.add(30, 40);
    set.add(15, 32);  // bridges both
    set.add(40, 41);  // touches the end
    set.add(5, 6);
    EXPECT_EQ(describeRanges(set, 9), "0x00000005, 0x0000000A-0x00000028");
    EXPECT_EQ(set.bytes(), 32u);
    EXPECT_EQ(describeRanges(set, 1), "0x00000005 and 1 more ranges");
    EXPECT_FALSE(set.coarse());
    // Scattered pieces beyond the bound join their neighbours: memory stays bounded.
    RangeSet scattered;
    // 3 × kMaxPieces one-byte pieces, ten apart. The set merges them into at most kMaxPieces
    // pieces, marks itself coarse, and keeps the hull from 0 to the last piece's end.
    for (std::uint64_t i = 0; i < 3 * RangeSet::kMaxPieces; ++i) scattered.add(i * 10, i * 10 + 1);
    EXPECT_LE(scattered.pieces(), RangeSet::kMaxPieces);
    EXPECT_TRUE(scattered.coarse());
    EXPECT_EQ(scattered.hull().first, 0u);
    EXPECT_EQ(scattered.hull().end, (3 * RangeSet::kMaxPieces - 1) * 10 + 1);
}

}  // namespace
