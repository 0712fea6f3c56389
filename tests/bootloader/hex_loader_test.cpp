/*
 * Runs loadHexRecords over text fed by StringLineReader into memory maps built by makeMap. Every
 * byte of every image starts as kUntouched, so any byte the loader did not write still reads 0xA5.
 * load clears gMessages, collects the loader's messages through collect, and returns the numeric
 * result. From the cases, 0 is a finished load, 16 is a line without a leading colon, and 32 comes
 * with the checksum message. The last test checks that the file and text line readers split the
 * same text into the same lines.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/result.h"
#include "bootloader/hex_loader.h"
#include "bootloader/line_reader.h"
#include "bootloader/memory_map.h"
#include "support/hex_records.h"
#include "support/temp_dir.h"

namespace {

using bootloader::MemoryMap;
using bootloader::Region;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kUntouched = 0xA5;

// Each image gets (size + 1) × bytesPerAddress bytes. For example, a region of size 0x100 at one
// byte per address gets a 0x101-byte image.
MemoryMap makeMap(std::vector<Region> regions, std::uint8_t bytesPerAddress = 1) {
    MemoryMap map;
    map.bytesPerAddress = bytesPerAddress;
    map.packetDataSize = 56;
    for (const Region& region : regions) {
        // regionCount grows only after the image is filled, so each image and its region share one
        // index.
        map.images[map.regionCount].assign((region.size + 1) * bytesPerAddress, kUntouched);
        map.regions[map.regionCount++] = region;
    }
    return map;
}

// A well-formed record line with its checksum.
std::string record(int type, std::uint16_t address, const Bytes& data) {
    return testsupport::hexRecord(type, address, data);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Messages from the most recent load only, because load clears the list first.
std::vector<std::string> gMessages;
void collect(int, const std::string& text) {
    gMessages.push_back(text);
}

int load(const std::string& text, MemoryMap& map) {
    gMessages.clear();
    bootloader::StringLineReader reader(text);
    return base::code(bootloader::loadHexRecords(reader, map, collect));
}

// Copies count bytes of one region's image starting at offset; the range must lie inside the
// image.
Bytes slice(const MemoryMap& map, int region, std::size_t offset, std::size_t count) {
    const auto& image = map.images[region];
    return Bytes(image.begin() + static_cast<long>(offset),
                 image.begin() + static_cast<long>(offset + count));
}

struct LoadCase {
    const char* name;
    std::string text;
    int result;
    std::size_t offset;  // where region 0 of a 0x100-unit map at 0x1000 is checked
    Bytes expected;
};

TEST(HexLoader, RecordsLandByPositionAndLoadingEndsWhereTheTextSays) {
    const std::string data = record(0, 0x1010, {1, 2, 3});
    const std::string eof = record(1, 0, {});
    // Region 0 starts at address 0x1000, so the data record at 0x1010 lands at offset 0x10. A
    // trailing kUntouched in an expectation marks a byte the load must not reach: after an empty
    // line, after the end-of-file record, or after a failing line. The record at 0x0FFE is dropped
    // whole even though two of its bytes would fall inside the region.
    const LoadCase cases[] = {
        {"plain data", data + "\n" + eof + "\n", 0, 0x10, {1, 2, 3}},
        {"crlf and no final newline", data + "\r\n" + eof, 0, 0x10, {1, 2, 3}},
        {"lower-case digits", lower(record(0, 0x1010, {0xAA, 0xBB, 0xCC})), 0, 0x10, {0xAA, 0xBB, 0xCC}},
        {"white space trimmed, blank lines skipped",
         "   \n\t" + data + "  \t\n \t \n" + record(0, 0x1013, {4}) + "\n",
         0,
         0x10,
         {1, 2, 3, 4}},
        {"empty line ends the load",
         data + "\n\n" + record(0, 0x1013, {4}) + "\nbad\n",
         0,
         0x10,
         {1, 2, 3, kUntouched}},
        {"nothing read after end of file",
         data + "\n" + eof + "\n" + record(0, 0x1013, {4}) + "\nbad\n",
         0,
         0x10,
         {1, 2, 3, kUntouched}},
        {"non-hex characters skipped inside a field", data + "\n:0z000001FF\nbad\n", 0, 0x10, {1, 2, 3}},
        {"no leading colon",
         data + "\n1003000000\n" + record(0, 0x1013, {4}),
         16,
         0x10,
         {1, 2, 3, kUntouched}},
        {"marker line 0A",
         data + "\n:0000000aff\n" + record(0, 0x1013, {4}),
         32,
         0x10,
         {1, 2, 3, kUntouched}},
        {"marker line 0B", ":0000000bff\n" + data, 32, 0x10, {kUntouched}},
        {"record starting before the region ignored whole",
         record(0, 0x0FFE, {9, 9, 9, 9}),
         0,
         0,
         {kUntouched, kUntouched}},
        {"other record types ignored",
         record(2, 0, {0x10, 0x00}) + "\n" + record(5, 0, {0, 0, 0, 1}) + "\n" + data,
         0,
         0x10,
         {1, 2, 3}},
        {"overwrites only what records cover",
         record(0, 0x1011, {0xFF}),
         0,
         0x10,
         {kUntouched, 0xFF, kUntouched}},
        {"short line reads missing fields as 0", ":00000001", 32, 0, {kUntouched}},
    };
    // Each case gets a fresh map, so bytes written in one case cannot show in the next.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMap map = makeMap({{0, 0x1000, 0x100}});
        EXPECT_EQ(load(c.text, map), c.result);
        EXPECT_EQ(slice(map, 0, c.offset, c.expected.size()), c.expected);
    }
}

TEST(HexLoader, DiagnosticTexts) {
    MemoryMap map = makeMap({{0, 0x1000, 0x100}});
    EXPECT_EQ(load(record(0, 0x1000, {1}), map), 0);
    EXPECT_EQ(gMessages, std::vector<std::string>{"Fichero Hex cargado correctamente"});
    // A line without ':' gives 16 and one message. ":00000001FE" sums to 0xFF, not 0 modulo 256,
    // so it gives 32 and the checksum message.
    EXPECT_EQ(load("x", map), 16);
    EXPECT_EQ(gMessages, std::vector<std::string>{"ERROR: no leading ':' in row"});
    EXPECT_EQ(load(":00000001FE", map), 32);
    EXPECT_EQ(gMessages, std::vector<std::string>{"Error de checksum en el fichero .hex"});
    bootloader::StringLineReader reader(":00000001FE");
    // With no callback the result code is unchanged.
    EXPECT_EQ(base::code(bootloader::loadHexRecords(reader, map, nullptr)), 32);
}

TEST(HexLoader, ExtendedLinearAddressSelectsTheInformationRegion) {
    // Two regions: 0x7C000 units from 0x1D000000, then 0x3000 units from 0x1D07C000.
    MemoryMap map = makeMap({{0, 0x1D000000, 0x7C000}, {0, 0x1D07C000, 0x3000}});
    // The type-4 record sets the upper address half to 0x1D07, so 0xC010 becomes 0x1D07C010, which
    // is offset 0x10 in region 1. The second type-4 record sets the upper half back to 0, so the
    // later write to 0xC010 has no region.
    const std::string text = ":020000041D07D6\n" + record(0, 0xC010, {0xDE, 0xAD}) + "\n" +
                             record(4, 0, {0x00, 0x00}) + "\n" + record(0, 0xC010, {0x77}) + "\n";
    EXPECT_EQ(load(text, map), 0);
    EXPECT_EQ(slice(map, 1, 0x10, 2), (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(slice(map, 1, 0, 0x10), Bytes(0x10, kUntouched));
    // Address 0xC010 without the extension lies in no region.
    EXPECT_EQ(slice(map, 0, 0, 1), Bytes{kUntouched});
}

TEST(HexLoader, BytesStopAtTheImageEndEvenWhenTheNextRegionFollows) {
    // Region 0's image is (0x10 + 1) bytes; region 1 starts right after its last unit.
    MemoryMap map = makeMap({{0, 0x1000, 0x10}, {0, 0x1010, 0x10}});
    // Region 0's image covers offsets 0 to 0x10, so bytes 1, 2 and 3 land at 0x0E to 0x10. Bytes 4
    // and 5, at addresses 0x1011 and 0x1012, are dropped rather than carried into region 1.
    EXPECT_EQ(load(record(0, 0x100E, {1, 2, 3, 4, 5}), map), 0);
    EXPECT_EQ(slice(map, 0, 0x0E, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(slice(map, 1, 0, 2), (Bytes{kUntouched, kUntouched}));
    // The first region in table order that holds the address wins.
    MemoryMap overlapping = makeMap({{0, 0x1000, 0x20}, {0, 0x1008, 0x20}});
    // Address 0x1008 is in both regions; only region 0, first in the table, takes the byte.
    EXPECT_EQ(load(record(0, 0x1008, {7}), overlapping), 0);
    EXPECT_EQ(slice(overlapping, 0, 8, 1), Bytes{7});
    EXPECT_EQ(slice(overlapping, 1, 0, 1), Bytes{kUntouched});
}

TEST(HexLoader, TwoByteUnitsUseFileByteAddresses) {
    // With two bytes per unit, file address 0x0800 is unit 0x0400, the region's start, so its
    // bytes go to offset 0. Address 0x07FE is unit 0x03FF, before the region, so its byte is
    // dropped.
    MemoryMap map = makeMap({{0, 0x0400, 0x100}}, 2);
    EXPECT_EQ(load(record(0, 0x0800, {1, 2, 3, 4}) + "\n" + record(0, 0x07FE, {9}), map), 0);
    EXPECT_EQ(slice(map, 0, 0, 4), (Bytes{1, 2, 3, 4}));
}

TEST(HexLoader, MapsWithoutRegionsOrUnitsTakeNothing) {
    MemoryMap empty;
    EXPECT_EQ(load(record(0, 0, {1, 2}) + "\n" + record(0, 0x1000, {3}), empty), 0);
    MemoryMap noUnits = makeMap({{0, 0x1000, 0x100}});
    // With zero bytes per address the load still returns 0 and writes nothing.
    noUnits.bytesPerAddress = 0;
    EXPECT_EQ(load(record(0, 0x1000, {1}), noUnits), 0);
    EXPECT_EQ(slice(noUnits, 0, 0, 1), Bytes{kUntouched});
    MemoryMap released = makeMap({{0, 0x1000, 0x100}});
    // An emptied image takes no bytes, and the load still returns 0.
    released.images[0].clear();
    EXPECT_EQ(load(record(0, 0x1000, {1}), released), 0);
}

TEST(HexLoader, OverlongAndGarbageLinesNeverWriteOutsideTheImage) {
    MemoryMap map = makeMap({{0, 0x0000, 0x10}});
    const std::string garbage[] = {
        ":FF000000" + std::string(600, 'F'),      // claims 255 bytes into a 17-byte image
        ":" + std::string(100000, '9'),           // far longer than any record
        ":\x01\xff\x80zz\x7f",                    // bytes outside the digit set
        ":FF0000" + std::string(3, '\0') + "00",  // embedded NULs
    };
    // Whatever the result, the image stays 0x11 bytes, so no garbage line grows it or writes past
    // it.
    for (const std::string& line : garbage) {
        const int result = load(line, map);
        EXPECT_TRUE(result == 0 || result == 32) << result;
        EXPECT_EQ(map.images[0].size(), 0x11u);
    }
    // A record that claims more bytes than the line holds reads the missing ones (and its checksum) as 0.
    MemoryMap high = makeMap({{0, 0xFD00, 0x10}});
    // ":03FD000000" claims 3 data bytes at 0xFD00 and holds none. The missing bytes and the
    // checksum read as 0, and 0x03 + 0xFD sums to 0x100, which is 0 modulo 256, so the load
    // succeeds and writes three zeros.
    EXPECT_EQ(load(":03FD000000", high), 0);
    EXPECT_EQ(slice(high, 0, 0, 4), (Bytes{0, 0, 0, kUntouched}));
}

TEST(LineReaders, FileAndTextYieldTheSameLines) {
    // The text mixes CRLF, LF, a blank line, a lone CR and a 5000-byte line, and ends without a
    // newline.
    const std::string text = "one\r\ntwo\n\nthree\rfour\r\n" + std::string(5000, 'x') + "\nlast";
    const testsupport::TempDir folder;
    const std::string path = folder.file("lines.hex");
    std::ofstream(path, std::ios::binary) << text;

    bootloader::StringLineReader fromText(text);
    bootloader::FileLineReader fromFile(path);
    ASSERT_TRUE(fromFile.isOpen());
    const std::vector<std::string> expected = {"one", "two", "", "three", "four", std::string(5000, 'x'),
                                               "last"};
    for (const std::string& line : expected) {
        EXPECT_EQ(fromText.nextLine(), line);
        const std::string fileLine(fromFile.nextLine());
        // The file reader cuts lines at kMaxLineLength; the text reader returns them whole.
        EXPECT_EQ(fileLine, line.substr(0, bootloader::FileLineReader::kMaxLineLength));
    }
    // Once the text is used up, both readers return empty lines, and the file reader keeps doing
    // so.
    EXPECT_EQ(fromText.nextLine(), "");
    EXPECT_EQ(fromFile.nextLine(), "");
    EXPECT_EQ(fromFile.nextLine(), "");

    bootloader::FileLineReader missing("/nonexistent/arvex.hex");
    EXPECT_FALSE(missing.isOpen());
    // A file reader that failed to open returns an empty line, the same as an exhausted one.
    EXPECT_EQ(missing.nextLine(), "");
}

}  // namespace
