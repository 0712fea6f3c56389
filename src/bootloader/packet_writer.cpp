/*
 * Turns a memory map's image buffers into program-data frames for one target and hands them to the
 * writer's write callback. writeProgramPackets checks the layout and image sizes, sums the span to
 * program for overall progress, then runs one RegionWriter per programmed region in map order.
 * RegionWriter fills each frame with up to packetDataSize image bytes, drops packets carrying no
 * data, sends a program-complete frame before the first data packet after such a gap, and ends
 * each region by resending its last frame as program-complete.
 */
#include "bootloader/packet_writer.h"

#include <algorithm>

#include "bootloader/frames.h"

namespace bootloader {
namespace {

constexpr std::uint8_t kConfigurationRegion = 3;
constexpr std::uint8_t kBlank = 0xFF;
constexpr std::size_t kLastFrameByte = 64;
constexpr std::size_t kFirstDataByte = 7;

// The address units programming writes of a region: all of it on target 1, at most the program span on
// target 0.
std::uint64_t programSpan(const Region& region, int target) {
    return target == 1 ? region.size : std::min<std::uint64_t>(region.size, kTarget0ProgramSpan);
}

// Where the programming of all regions together stands: the units of the regions before this one, and
// the units of all of them.
struct OverallSpan {
    std::uint64_t before = 0;
    // total is 1 by default so progress never divides by zero.
    std::uint64_t total = 1;
};

// One region, packet by packet.
class RegionWriter {
public:
    // Keeps references to the map's region and image, the writer and the counts, so all must
    // outlive run().
    RegionWriter(const MemoryMap& map, std::size_t index, int target, std::uint8_t options,
                 const PacketWriter& writer, PacketCounts& counts, OverallSpan overall)
        : region_(map.regions[index]),
          image_(map.images[index]),
          packetSize_(map.packetDataSize),
          unitBytes_(map.bytesPerAddress),
          target_(target),
          protectArea_((options & kOptionWriteProtectedArea) == 0),
          writer_(writer),
          counts_(counts),
          overall_(overall) {}

    PacketWriteResult run() {
        const std::uint64_t start = region_.start;
        const std::uint64_t end = start + region_.size;
        const std::uint64_t span = programSpan(region_, target_);
        std::uint64_t address = start;
        std::size_t source = 0;
        // unitByte counts bytes within the current address unit (1..unitBytes_); address moves on
        // once a unit is full.
        unsigned unitByte = 1;
        bool gap = false;
        while (address < start + span) {
            frame_ = {};
            frame_[1] = commandCode(kCmdProgramData, target_);
            putAddress(frame_, static_cast<std::uint32_t>(address));
            // Measured against the whole region, so on target 0 a span shorter than the region
            // stops below 100.
            if (writer_.progress) writer_.progress(static_cast<int>((address - start) * 100 / region_.size));
            if (writer_.overallProgress)
                writer_.overallProgress(
                    static_cast<int>((overall_.before + address - start) * 100 / overall_.total));

            // Full 48-byte packets travel in bytes 7..54, every other size right-aligned to byte 64.
            const std::size_t first = packetSize_ == 48 ? kFirstDataByte : kLastFrameByte + 1 - packetSize_;
            bool carriesData = false;
            std::size_t gathered = 0;
            while (gathered < packetSize_) {
                // Bytes past the image end read as 0xFF.
                const std::uint8_t byte = source < image_.size() ? image_[source] : kBlank;
                ++source;
                // With 2-byte units, the second byte of an odd address is filler and never makes a
                // packet carry data.
                const bool filler = unitBytes_ == 2 && (address & 1) != 0 && unitByte == 2;
                // The protected identity area is never touched from here: its bytes go out erased.
                const bool isProtected = protectArea_ && address > kLastUnprotectedAddress;
                frame_[first + gathered] = isProtected ? kBlank : byte;
                if (byte != kBlank && !filler && !isProtected) carriesData = true;
                ++gathered;
                if (unitByte == unitBytes_) {
                    ++address;
                    unitByte = 1;
                } else {
                    ++unitByte;
                }
                // Reaching the region end mid-packet right-aligns the short packet; the outer loop
                // then ends too.
                if (address >= end) {
                    alignToFrameEnd(first, gathered);
                    break;
                }
            }
            // Byte 6 holds how many data bytes the packet carries.
            frame_[6] = static_cast<std::uint8_t>(gathered);

            if (carriesData) {
                // Addresses were skipped since the last data packet, so a program-complete frame
                // goes out first.
                if (gap) {
                    Frame complete{};
                    complete[1] = commandCode(kCmdProgramComplete, target_);
                    if (!writer_.write(complete)) return PacketWriteResult::gapFrameFailed;
                    ++counts_.completeFrames;
                    gap = false;
                }
                if (!writer_.write(frame_)) return PacketWriteResult::dataFrameFailed;
                ++counts_.dataFrames;
            } else {
                // The skipped packet is still left in frame_, so it can become the region's
                // closing frame below.
                gap = true;
                ++counts_.skippedPackets;
            }
        }
        // The region's last frame goes out again as its program-complete frame.
        frame_[1] = commandCode(kCmdProgramComplete, target_);
        if (!writer_.write(frame_)) return PacketWriteResult::regionEndFailed;
        ++counts_.completeFrames;
        return PacketWriteResult::written;
    }

private:
    // The packet that reaches the region's end ends at byte 64, with zeros in front of it.
    void alignToFrameEnd(std::size_t first, std::size_t gathered) {
        // Example: first 7 and 10 bytes gathered give target 55; bytes 7..16 move to 55..64 and
        // bytes 7..54 are zeroed.
        const std::size_t target = kLastFrameByte + 1 - gathered;
        std::copy_backward(frame_.begin() + static_cast<long>(first),
                           frame_.begin() + static_cast<long>(first + gathered), frame_.end());
        std::fill(frame_.begin() + kFirstDataByte, frame_.begin() + static_cast<long>(target), 0);
    }

    const Region& region_;
    const std::vector<std::uint8_t>& image_;
    const std::size_t packetSize_;
    const unsigned unitBytes_;
    const int target_;
    const bool protectArea_;
    const PacketWriter& writer_;
    PacketCounts& counts_;
    OverallSpan overall_;
    Frame frame_{};
};

}  // namespace

// Any packet size outside 1..kMaxPacketData, or a unit other than 1 or 2 bytes, rejects the whole
// map.
bool layoutIsProgrammable(const MemoryMap& map) {
    return map.packetDataSize >= 1 && map.packetDataSize <= kMaxPacketData &&
           (map.bytesPerAddress == 1 || map.bytesPerAddress == 2);
}

PacketWriteResult writeProgramPackets(const MemoryMap& map, int target, std::uint8_t options,
                                      const PacketWriter& writer, PacketCounts* counts) {
    if (!layoutIsProgrammable(map) || !writer.write) return PacketWriteResult::layoutUnusable;
    const std::size_t regionCount = std::min<std::size_t>(map.regionCount, kMaxRegions);
    // Configuration regions are never programmed; a region starting above kLastUnprotectedAddress
    // is programmed only when the protected-area option is set.
    const auto programmed = [&](std::size_t i) {
        const Region& region = map.regions[i];
        if (region.type == kConfigurationRegion) return false;
        return (options & kOptionWriteProtectedArea) != 0 || region.start <= kLastUnprotectedAddress;
    };
    // An image smaller than its region (a released or foreign map) would program erased bytes over the box.
    for (std::size_t i = 0; i < regionCount; ++i)
        if (programmed(i) && map.images[i].size() < std::uint64_t{map.regions[i].size} * map.bytesPerAddress)
            return PacketWriteResult::layoutUnusable;
    PacketCounts local;
    PacketCounts& tally = counts != nullptr ? *counts : local;
    // Starts at 0 rather than the default 1 so total is the exact sum, then is clamped to 1 in
    // case nothing is programmed.
    OverallSpan overall{0, 0};
    for (std::size_t i = 0; i < regionCount; ++i)
        if (programmed(i)) overall.total += programSpan(map.regions[i], target);
    overall.total = std::max<std::uint64_t>(overall.total, 1);
    for (std::size_t i = 0; i < regionCount; ++i) {
        if (!programmed(i)) continue;
        if (const PacketWriteResult result =
                RegionWriter(map, i, target, options, writer, tally, overall).run();
            result != PacketWriteResult::written)
            return result;
        // before grows only after a region succeeds, so overall progress for the next region
        // starts where this one ended.
        overall.before += programSpan(map.regions[i], target);
    }
    // Sends 100 once every region has been written, since per-packet reports stop short of it.
    if (writer.overallProgress) writer.overallProgress(100);
    return PacketWriteResult::written;
}

}  // namespace bootloader
