// What a HEX load leaves out of the box: the image bytes that programming does not write, the file's data
// that no region takes, addresses written twice and records after the end-of-file record. Kept beside the
// loader's own rules (first region by table order, overwrite only, drop past the buffer's end), which it
// does not change. Addresses are the file's byte addresses (device address × bytes per address).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bootloader/memory_map.h"

namespace bootloader {

// Half-open range of file byte addresses; 64 bits, since a record may run past 4 GiB.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Byte ranges, merged as they touch, so memory follows the number of separate pieces and not the bytes.
// Past kMaxPieces a new piece is joined to its neighbour: the ranges then also cover bytes that
// were never added, and bytes() may miss a byte added again into such a filled gap. Only a file of many
// scattered records gets there.
class RangeSet {
public:
    static constexpr std::size_t kMaxPieces = 4096;

    void add(std::uint64_t first, std::uint64_t end);
    [[nodiscard]] bool empty() const { return pieces_.empty(); }
    [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
    [[nodiscard]] std::size_t pieces() const { return pieces_.size(); }
    [[nodiscard]] bool coarse() const { return coarse_; }
    [[nodiscard]] std::vector<ByteRange> ranges() const;
    // The lowest and highest byte, as one range; {0, 0} when empty.
    [[nodiscard]] ByteRange hull() const;

private:
    std::map<std::uint64_t, std::uint64_t> pieces_;  // first -> end
    std::uint64_t bytes_ = 0;
    bool coarse_ = false;
};

// "0x1D078000-0x1D07FFFF, 0x1FC00000-0x1FC0041F"; at most `shown` ranges, then "and N more".
[[nodiscard]] std::string describeRanges(const std::vector<ByteRange>& ranges, std::size_t shown);
[[nodiscard]] std::string describeRanges(const RangeSet& set, std::size_t shown);

// The image bytes that programming writes, per region: [0, end) of the region's image; 0 when the region
// is not programmed. Mirrors the packet writer: target 0 writes the first 0x78000 units of a region (the
// last packet may reach past them), target 1 all of it; configuration regions never; without option bit 2
// nothing above 0x1D07CFFF. Filler bytes of two-byte units are counted as written.
struct WritePlan {
    std::array<std::uint64_t, kMaxRegions> end{};
};
[[nodiscard]] WritePlan planWrites(const MemoryMap& map, int target, std::uint8_t options);

// What will not reach the box, and why.
struct ImageAccounting {
    // Faults: the box would lack data the file holds. Bytes of the erased value 0xFF are not counted here
    // (programming leaves a blank byte as the erase left it); they go to `blankNotWritten`.
    RangeSet notWritten;             // inside a program region, where programming does not write
    RangeSet pastEnd;                // running past the end of a program region's image
    RangeSet conflicts;              // addresses written a second time with a different value
    std::size_t notWrittenLine = 0;  // first record that put bytes there, 1 = first line
    std::size_t pastEndLine = 0;
    std::uint64_t firstConflictAddress = 0;
    std::size_t firstConflictLine = 0;
    // Records after the end-of-file record: never loaded. A loss when they carry data (two files joined);
    // without data (a second end-of-file record) they are only named.
    std::size_t recordsAfterEnd = 0;
    std::size_t firstLineAfterEnd = 0;
    RangeSet dataAfterEnd;  // the data bytes of those records
    // Routine, never a fault: real images carry start-up code and configuration words for memories the
    // bootloader does not write.
    RangeSet outsideRegions;
    RangeSet configuration;
    RangeSet blankNotWritten;
    std::uint64_t repeatedSameValue = 0;  // bytes written again with the value they already held
    RangeSet data;                        // every data byte of the loaded records

    // What the loader knew of the box, for the sentences.
    MemoryMap layout;  // regions and sizes only, no images
    WritePlan plan;
    int target = 0;

    // Something the file holds will not be in the box (or was overwritten by a different value).
    [[nodiscard]] bool losesData() const {
        return !notWritten.empty() || !pastEnd.empty() || !conflicts.empty() || !dataAfterEnd.empty();
    }
    [[nodiscard]] std::uint64_t bytesLeftOut() const {
        return notWritten.bytes() + pastEnd.bytes() + dataAfterEnd.bytes();
    }
};

// Follows one load: the loader calls these as it goes.
class ImageAccountant {
public:
    ImageAccountant(const MemoryMap& map, const WritePlan& plan, int target);

    // A data record of `count` bytes at file address `address`, `stored` of them placed into region
    // `region` (none: -1) from image offset `offset`; `value(k)` is data byte k.
    template <class Value>
    void dataRecord(std::size_t line, std::uint64_t address, unsigned count, int region, std::uint64_t offset,
                    unsigned stored, const Value& value);
    // Before image byte `offset` of `region` takes `value`: notes a second write.
    void beforeStore(std::size_t line, int region, std::uint64_t offset, std::uint8_t value,
                     std::uint8_t held) {
        std::vector<bool>& written = written_[static_cast<std::size_t>(region)];
        if (offset < written.size() && !written[offset]) {
            written[offset] = true;  // the common case: a first write
            return;
        }
        secondWrite(line, region, offset, value, held);
    }
    void recordAfterEnd(std::size_t line, bool isData, std::uint64_t address, unsigned count);

    [[nodiscard]] ImageAccounting finish() { return std::move(result_); }

private:
    void secondWrite(std::size_t line, int region, std::uint64_t offset, std::uint8_t value,
                     std::uint8_t held);
    void classify(std::size_t line, std::uint64_t first, std::uint64_t end, int region, bool anyData);
    [[nodiscard]] std::uint64_t regionFirstByte(std::size_t region) const;
    [[nodiscard]] std::uint64_t regionEndByte(std::size_t region) const;  // the region's own end

    ImageAccounting result_;
    std::array<std::vector<bool>, kMaxRegions> written_;  // image bytes this load wrote
};

// "box memory 0x1D000000-0x1D07FFFF (program), 0x1FC02FF0-0x1FC02FFF (configuration)".
[[nodiscard]] std::string describeRegions(const MemoryMap& layout);
// What programming writes for the accounting's target: "0x1D000000-0x1D077FFF" or "nothing".
[[nodiscard]] std::string describeWrites(const ImageAccounting& accounting);
// The faults as one clause each, joined with "; ": counts, ranges (at most `shown` each) and lines.
[[nodiscard]] std::string describeLosses(const ImageAccounting& accounting, std::size_t shown);
// The faults as one sentence: the count left out, describeLosses and what programming writes on the target.
// `programmed`: the image was programmed anyway ("were not programmed"), else "would not reach the box".
[[nodiscard]] std::string describeLossSentence(const ImageAccounting& accounting, std::size_t shown,
                                               bool programmed);
// The routine rest (outside every region, configuration, blank bytes where programming does not write);
// "" when none.
[[nodiscard]] std::string describeRoutine(const ImageAccounting& accounting, std::size_t shown);

template <class Value>
void ImageAccountant::dataRecord(std::size_t line, std::uint64_t address, unsigned count, int region,
                                 std::uint64_t offset, unsigned stored, const Value& value) {
    if (count == 0) return;
    result_.data.add(address, address + count);
    const auto anyData = [&](unsigned from, unsigned to) {
        for (unsigned k = from; k < to; ++k)
            if (value(k) != 0xFF) return true;
        return false;
    };
    if (region < 0) {
        classify(line, address, address + count, -1, anyData(0, count));
        return;
    }
    const auto index = static_cast<std::size_t>(region);
    // The stored part: written, or not, by the plan.
    const std::uint64_t planEnd = result_.plan.end[index];
    if (offset + stored > planEnd) {
        const unsigned from = offset >= planEnd ? 0 : static_cast<unsigned>(planEnd - offset);
        classify(line, address + from, address + stored, region, anyData(from, stored));
    }
    // The dropped part, past the image's end.
    if (stored < count) classify(line, address + stored, address + count, region, anyData(stored, count));
}

}  // namespace bootloader
