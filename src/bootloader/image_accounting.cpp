#include "bootloader/image_accounting.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/hex.h"
#include "bootloader/packet_writer.h"

namespace bootloader {
namespace {

constexpr std::uint8_t kConfigurationRegion = 3;

std::string describeRange(const ByteRange& range) {
    if (range.end - range.first == 1) return base::hexAddress(range.first);
    return base::hexAddress(range.first) + "-" + base::hexAddress(range.end - 1);
}

std::string plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::size_t regionCountOf(const MemoryMap& map) {
    return std::min<std::size_t>(map.regionCount, kMaxRegions);
}

}  // namespace

void RangeSet::add(std::uint64_t first, std::uint64_t end) {
    if (first >= end) return;
    // The common case, records in address order: the new range touches the highest piece.
    if (!pieces_.empty()) {
        const auto highest = std::prev(pieces_.end());
        if (first >= highest->first && first <= highest->second) {
            if (end > highest->second) {
                bytes_ += end - highest->second;
                highest->second = end;
            }
            return;
        }
    }
    const std::uint64_t from = first, to = end;
    std::uint64_t added = to - from;
    // The pieces that touch [first, end) are folded into it; what they already held is not new.
    auto next = pieces_.upper_bound(first);
    if (next != pieces_.begin()) {
        const auto previous = std::prev(next);
        if (previous->second >= first) next = previous;
    }
    while (next != pieces_.end() && next->first <= end) {
        const std::uint64_t overlapFirst = std::max(from, next->first);
        const std::uint64_t overlapEnd = std::min(to, next->second);
        if (overlapFirst < overlapEnd) added -= overlapEnd - overlapFirst;
        first = std::min(first, next->first);
        end = std::max(end, next->second);
        next = pieces_.erase(next);
    }
    bytes_ += added;
    if (pieces_.size() >= kMaxPieces) {
        // Too many pieces: the new one joins its nearest neighbour.
        coarse_ = true;
        const auto after = pieces_.upper_bound(first);
        if (after != pieces_.begin()) {
            const auto before = std::prev(after);
            first = before->first;
            pieces_.erase(before);
        } else {
            end = after->second;
            pieces_.erase(after);
        }
    }
    pieces_.emplace(first, end);
}

std::vector<ByteRange> RangeSet::ranges() const {
    std::vector<ByteRange> out;
    out.reserve(pieces_.size());
    for (const auto& [first, end] : pieces_) out.push_back({first, end});
    return out;
}

ByteRange RangeSet::hull() const {
    if (pieces_.empty()) return {};
    return {pieces_.begin()->first, pieces_.rbegin()->second};
}

std::string describeRanges(const std::vector<ByteRange>& ranges, std::size_t shown) {
    std::string out;
    for (std::size_t i = 0; i < ranges.size() && i < shown; ++i) {
        if (i != 0) out += ", ";
        out += describeRange(ranges[i]);
    }
    if (ranges.size() > shown) out += " and " + std::to_string(ranges.size() - shown) + " more ranges";
    return out;
}

std::string describeRanges(const RangeSet& set, std::size_t shown) {
    return describeRanges(set.ranges(), shown);
}

WritePlan planWrites(const MemoryMap& map, int target, std::uint8_t options) {
    WritePlan plan;
    const std::uint64_t unitBytes = map.bytesPerAddress;
    const std::uint64_t packet = map.packetDataSize;
    const bool protect = (options & kOptionWriteProtectedArea) == 0;
    for (std::size_t i = 0; i < regionCountOf(map); ++i) {
        const Region& region = map.regions[i];
        if (region.type == kConfigurationRegion || (protect && region.start > kLastUnprotectedAddress))
            continue;
        const std::uint64_t size = std::uint64_t{region.size} * unitBytes;
        const std::uint64_t span =
            (target == 1 ? region.size : std::min<std::uint64_t>(region.size, kTarget0ProgramSpan)) *
            unitBytes;
        // Whole packets go out while a packet starts inside the span; the region's end cuts the last one.
        std::uint64_t end = packet == 0 ? span : (span + packet - 1) / packet * packet;
        end = std::min(end, size);
        // Bytes above the protected limit go out blank.
        if (protect)
            end = std::min(end, (std::uint64_t{kLastUnprotectedAddress} + 1 - region.start) * unitBytes);
        plan.end[i] = end;
    }
    return plan;
}

ImageAccountant::ImageAccountant(const MemoryMap& map, const WritePlan& plan, int target) {
    result_.layout.regions = map.regions;
    result_.layout.regionCount = map.regionCount;
    result_.layout.packetDataSize = map.packetDataSize;
    result_.layout.bytesPerAddress = map.bytesPerAddress;
    result_.plan = plan;
    result_.target = target;
    for (std::size_t i = 0; i < regionCountOf(map); ++i) written_[i].assign(map.images[i].size(), false);
}

std::uint64_t ImageAccountant::regionFirstByte(std::size_t region) const {
    return std::uint64_t{result_.layout.regions[region].start} * result_.layout.bytesPerAddress;
}

std::uint64_t ImageAccountant::regionEndByte(std::size_t region) const {
    const Region& r = result_.layout.regions[region];
    return (std::uint64_t{r.start} + r.size) * result_.layout.bytesPerAddress;
}

void ImageAccountant::classify(std::size_t line, std::uint64_t first, std::uint64_t end, int region,
                               bool anyData) {
    if (region < 0) {
        result_.outsideRegions.add(first, end);
        return;
    }
    const auto index = static_cast<std::size_t>(region);
    if (result_.layout.regions[index].type == kConfigurationRegion) {
        result_.configuration.add(first, end);
        return;
    }
    if (!anyData) {
        result_.blankNotWritten.add(first, end);
        return;
    }
    const std::uint64_t regionEnd = regionEndByte(index);
    if (first < regionEnd) {
        result_.notWritten.add(first, std::min(end, regionEnd));
        if (result_.notWrittenLine == 0) result_.notWrittenLine = line;
    }
    if (end > regionEnd) {
        result_.pastEnd.add(std::max(first, regionEnd), end);
        if (result_.pastEndLine == 0) result_.pastEndLine = line;
    }
}

void ImageAccountant::secondWrite(std::size_t line, int region, std::uint64_t offset, std::uint8_t value,
                                  std::uint8_t held) {
    if (offset >= written_[static_cast<std::size_t>(region)].size()) return;
    if (value == held) {
        ++result_.repeatedSameValue;
        return;
    }
    const std::uint64_t address = regionFirstByte(static_cast<std::size_t>(region)) + offset;
    if (result_.conflicts.empty()) {
        result_.firstConflictAddress = address;
        result_.firstConflictLine = line;
    }
    result_.conflicts.add(address, address + 1);
}

void ImageAccountant::recordAfterEnd(std::size_t line, bool isData, std::uint64_t address, unsigned count) {
    if (result_.recordsAfterEnd++ == 0) result_.firstLineAfterEnd = line;
    if (isData) result_.dataAfterEnd.add(address, address + count);
}

std::string describeRegions(const MemoryMap& layout) {
    if (layout.regionCount == 0) return "the box reported no memory regions";
    std::string out = "the box's memory is ";
    for (std::size_t i = 0; i < regionCountOf(layout); ++i) {
        const Region& region = layout.regions[i];
        const std::uint64_t first = std::uint64_t{region.start} * layout.bytesPerAddress;
        const std::uint64_t end = (std::uint64_t{region.start} + region.size) * layout.bytesPerAddress;
        if (i != 0) out += ", ";
        out += describeRange({first, end});
        out += region.type == kConfigurationRegion ? " (configuration)" : " (program)";
    }
    return out;
}

std::string describeWrites(const ImageAccounting& accounting) {
    std::vector<ByteRange> writes;
    const MemoryMap& layout = accounting.layout;
    for (std::size_t i = 0; i < regionCountOf(layout); ++i) {
        if (accounting.plan.end[i] == 0) continue;
        const std::uint64_t first = std::uint64_t{layout.regions[i].start} * layout.bytesPerAddress;
        writes.push_back({first, first + accounting.plan.end[i]});
    }
    if (writes.empty()) return "nothing";
    return describeRanges(writes, writes.size());
}

std::string describeLosses(const ImageAccounting& accounting, std::size_t shown) {
    std::vector<std::string> clauses;
    const auto lineText = [](std::size_t line) { return " (from line " + std::to_string(line) + ")"; };
    if (!accounting.notWritten.empty())
        clauses.push_back(plural(accounting.notWritten.bytes(), "byte", "bytes") +
                          " inside the box's memory where programming does not write: " +
                          describeRanges(accounting.notWritten, shown) + lineText(accounting.notWrittenLine));
    if (!accounting.pastEnd.empty())
        clauses.push_back(plural(accounting.pastEnd.bytes(), "byte", "bytes") +
                          " past the end of the box's memory: " + describeRanges(accounting.pastEnd, shown) +
                          lineText(accounting.pastEndLine));
    if (!accounting.dataAfterEnd.empty()) {
        std::string clause = plural(accounting.recordsAfterEnd, "record", "records") +
                             " after the end-of-file record, from line " +
                             std::to_string(accounting.firstLineAfterEnd);
        if (!accounting.dataAfterEnd.empty())
            clause += ", with " + plural(accounting.dataAfterEnd.bytes(), "data byte", "data bytes") +
                      " at " + describeRanges(accounting.dataAfterEnd, shown);
        clauses.push_back(clause + " (two files joined?)");
    }
    if (!accounting.conflicts.empty())
        clauses.push_back(plural(accounting.conflicts.bytes(), "address", "addresses") +
                          " written twice with different values, the first " +
                          base::hexAddress(accounting.firstConflictAddress) + " at line " +
                          std::to_string(accounting.firstConflictLine) + " (the later value is kept)");
    std::string out;
    for (const std::string& clause : clauses) out += (out.empty() ? "" : "; ") + clause;
    return out;
}

std::string describeLossSentence(const ImageAccounting& accounting, std::size_t shown, bool programmed) {
    std::string out;
    if (const std::uint64_t left = accounting.bytesLeftOut(); left > 0)
        out = plural(left, "byte", "bytes") + " of the image " +
              (programmed ? (left == 1 ? "was not programmed: " : "were not programmed: ")
                          : "would not reach the box: ");
    else
        out = programmed ? "the box does not hold the image as the file writes it: "
                         : "the box would not hold the image as the file writes it: ";
    out += describeLosses(accounting, shown);
    return out + "; programming writes " + describeWrites(accounting) + " on target " +
           std::to_string(accounting.target);
}

std::string describeRoutine(const ImageAccounting& accounting, std::size_t shown) {
    std::vector<std::string> clauses;
    if (!accounting.outsideRegions.empty())
        clauses.push_back(plural(accounting.outsideRegions.bytes(), "byte", "bytes") +
                          " outside the box's memory: " + describeRanges(accounting.outsideRegions, shown));
    if (!accounting.configuration.empty())
        clauses.push_back(plural(accounting.configuration.bytes(), "byte", "bytes") +
                          " for the configuration region, which programming skips: " +
                          describeRanges(accounting.configuration, shown));
    if (accounting.recordsAfterEnd > 0 && accounting.dataAfterEnd.empty())
        clauses.push_back(plural(accounting.recordsAfterEnd, "record", "records") +
                          " without data after the end-of-file record, from line " +
                          std::to_string(accounting.firstLineAfterEnd));
    if (!accounting.blankNotWritten.empty())
        clauses.push_back(
            plural(accounting.blankNotWritten.bytes(), "blank byte", "blank bytes") +
            " (0xFF) where programming does not write: " + describeRanges(accounting.blankNotWritten, shown));
    std::string out;
    for (const std::string& clause : clauses) out += (out.empty() ? "" : "; ") + clause;
    return out;
}

}  // namespace bootloader
