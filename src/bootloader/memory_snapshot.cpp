/*
 * Builds, reads and compares copies of box memory. snapshotLayout turns the memory map into parts
 * without bytes, writable spans first and information-area parts after. readParts lists the
 * regions those parts fall in, has readMemory fill the session's image buffers, copies the bytes
 * out and then restores the buffers. readSnapshot and readIdentityKeepingImages build on
 * readParts, the latter clipping parts to the information area and decoding them with
 * snapshotIdentity. firstWritableDifference walks two snapshots' writable parts side by side.
 */
#include "bootloader/memory_snapshot.h"

#include <algorithm>
#include <array>
#include <optional>

#include "bootloader/identity_decoder.h"
#include "bootloader/identity_read.h"
#include "bootloader/packet_writer.h"
#include "bootloader/transfer.h"
#include "crypto/aes.h"

namespace bootloader {

namespace {

// Regions of this type are left out of layouts and of regionOf lookups.
constexpr std::uint8_t kConfigurationRegion = 3;

void addPart(std::vector<SnapshotPart>& parts, std::uint64_t start, std::uint64_t end, bool writable,
             std::size_t unitBytes) {
    // An empty or inverted range adds nothing, so a region that does not reach the information
    // area yields no kept part.
    if (end <= start) return;
    SnapshotPart part;
    part.start = static_cast<std::uint32_t>(start);
    part.writable = writable;
    // Bytes are address units times bytes per unit: 0x100 units at 2 bytes per unit give 512
    // bytes.
    part.bytes.resize((end - start) * unitBytes);
    parts.push_back(std::move(part));
}

// Returns the first non-configuration region that has an image buffer and whose half-open range
// holds the address; the end is summed in 64 bits so it cannot wrap.
std::optional<std::size_t> regionOf(const MemoryMap& map, std::uint32_t address) {
    for (std::size_t r = 0; r < std::min<std::size_t>(map.regionCount, kMaxRegions); ++r) {
        const Region& region = map.regions[r];
        if (region.type != kConfigurationRegion && !map.images[r].empty() && address >= region.start &&
            address < std::uint64_t{region.start} + region.size)
            return r;
    }
    return std::nullopt;
}

}  // namespace

std::size_t MemorySnapshot::writableBytes() const {
    std::size_t total = 0;
    for (const SnapshotPart& part : parts)
        if (part.writable) total += part.bytes.size();
    return total;
}

std::vector<SnapshotPart> snapshotLayout(const MemoryMap& map, int target) {
    // A bytesPerAddress of 0 is taken as 1, so part sizes are never multiplied by zero.
    const std::size_t unitBytes = std::max<std::uint8_t>(map.bytesPerAddress, 1);
    std::vector<SnapshotPart> writable;
    std::vector<SnapshotPart> kept;
    for (std::size_t r = 0; r < std::min<std::size_t>(map.regionCount, kMaxRegions); ++r) {
        const Region& region = map.regions[r];
        // A region the session refused (no image buffer) is never read.
        if (region.type == kConfigurationRegion || map.images[r].empty()) continue;
        const std::uint64_t start = region.start;
        const std::uint64_t end = start + region.size;
        // What programming writes with the protected area kept (option bit 2 clear).
        std::uint64_t writtenEnd = start;
        // A region starting above kLastUnprotectedAddress keeps writtenEnd at start, so its
        // writable part is empty and skipped; otherwise the span is capped by the region end and
        // by the last unprotected address.
        if (start <= kLastUnprotectedAddress) {
            const std::uint64_t span = target == 1 ? region.size : std::min(region.size, kTarget0ProgramSpan);
            writtenEnd = std::min({start + span, end, std::uint64_t{kLastUnprotectedAddress} + 1});
        }
        addPart(writable, start, writtenEnd, true, unitBytes);
        // The information area outside it: read and kept, never written back.
        const std::uint64_t areaStart = std::max<std::uint64_t>({start, writtenEnd, kInformationAreaStart});
        const std::uint64_t areaEnd = std::min<std::uint64_t>(end, kInformationAreaEnd);
        addPart(kept, areaStart, areaEnd, false, unitBytes);
    }
    // Kept parts go after every writable part, the order firstWritableDifference relies on.
    writable.insert(writable.end(), std::make_move_iterator(kept.begin()),
                    std::make_move_iterator(kept.end()));
    return writable;
}

namespace {

// Fills the parts from the box, reading their regions from firstAddress on; the image buffers are put back
// as they were, whatever happens.
base::Status readParts(BootLoader& session, MemorySnapshot& snapshot, std::uint32_t firstAddress) {
    MemoryMap& map = session.memoryMap();
    // Distinct regions holding each part's start, in first-seen order; a part lying in no region
    // adds none and later fails the copy.
    std::vector<std::size_t> regions;
    for (const SnapshotPart& part : snapshot.parts) {
        const auto region = regionOf(map, part.start);
        if (region && std::find(regions.begin(), regions.end(), *region) == regions.end())
            regions.push_back(*region);
    }
    // Copies taken before readMemory refills the image buffers, so they can be put back
    // afterwards.
    std::vector<std::vector<std::uint8_t>> kept;
    kept.reserve(regions.size());
    for (const std::size_t region : regions) kept.push_back(map.images[region]);
    // The per-report callback does nothing; the bytes are taken from the image buffers once the
    // read returns.
    const ReadMemoryOutcome read = readMemory(session, regions, firstAddress, [](const hid::Report&) {});
    base::Status result = read.status();
    for (SnapshotPart& part : snapshot.parts) {
        if (!result.ok()) break;
        const auto region = regionOf(map, part.start);
        const std::vector<std::uint8_t>* image = region ? &map.images[*region] : nullptr;
        // Byte offset into the image: address units from the region start times bytes per unit.
        const std::size_t offset =
            region ? std::size_t{part.start - map.regions[*region].start} * snapshot.bytesPerAddress : 0;
        // A missing region or an image too short for the part means the map no longer matches the
        // layout, so copying stops.
        if (image == nullptr || offset + part.bytes.size() > image->size()) {
            result = base::Status::failure("the box's memory map changed while it was read");
            break;
        }
        std::copy_n(image->begin() + static_cast<std::ptrdiff_t>(offset), part.bytes.size(),
                    part.bytes.begin());
    }
    // Runs after the loop on success and failure alike, so every listed buffer is restored.
    for (std::size_t i = 0; i < regions.size(); ++i) map.images[regions[i]] = std::move(kept[i]);
    return result;
}

}  // namespace

base::Result<MemorySnapshot> readSnapshot(BootLoader& session, int target) {
    MemorySnapshot snapshot;
    snapshot.target = target;
    snapshot.bytesPerAddress = std::max<std::uint8_t>(session.memoryMap().bytesPerAddress, 1);
    snapshot.parts = snapshotLayout(session.memoryMap(), target);
    if (snapshot.parts.empty()) return base::Status::failure("the box reports no programmable region");
    // Reading is asked to begin at address 0.
    if (const base::Status read = readParts(session, snapshot, 0); !read.ok()) return read;
    return snapshot;
}

base::Result<BootLoaderField> readIdentityKeepingImages(BootLoader& session, int target) {
    MemorySnapshot snapshot;
    snapshot.target = target;
    snapshot.bytesPerAddress = std::max<std::uint8_t>(session.memoryMap().bytesPerAddress, 1);
    // Each layout part, writable or kept, is clipped to the information area; parts wholly outside
    // it are dropped.
    for (SnapshotPart& part : snapshotLayout(session.memoryMap(), target)) {
        const std::uint64_t units = part.bytes.size() / snapshot.bytesPerAddress;
        const std::uint64_t start = std::max<std::uint64_t>(part.start, kInformationAreaStart);
        const std::uint64_t end = std::min<std::uint64_t>(part.start + units, kInformationAreaEnd);
        if (end <= start) continue;
        SnapshotPart area;
        area.start = static_cast<std::uint32_t>(start);
        area.bytes.resize((end - start) * snapshot.bytesPerAddress);
        snapshot.parts.push_back(std::move(area));
    }
    if (snapshot.parts.empty()) return base::Status::failure("no region holds the information area");
    if (const base::Status read = readParts(session, snapshot, kInformationAreaStart); !read.ok())
        return read;
    return snapshotIdentity(snapshot, session.identityKey);
}

BootLoaderField snapshotIdentity(const MemorySnapshot& snapshot,
                                 const std::array<std::uint8_t, 16>& identityKey) {
    BootLoaderField field;
    IdentityScratch scratch;
    // For each block address the first part covering it decides; the inner loop breaks after that
    // part whether or not the block is used.
    for (const std::uint32_t address :
         {kFirmwareBlockAddress, kIdentityBlockAddress, kResellerBlock1Address, kResellerBlock2Address}) {
        for (const SnapshotPart& part : snapshot.parts) {
            const std::uint64_t units = part.bytes.size() / snapshot.bytesPerAddress;
            if (address < part.start || address >= part.start + units) continue;
            const std::size_t offset = std::size_t{address - part.start} * snapshot.bytesPerAddress;
            // A block running past the part's end is left out.
            if (offset + kIdentityBlockSize > part.bytes.size()) break;
            IdentityBlock block;
            std::copy_n(part.bytes.begin() + static_cast<std::ptrdiff_t>(offset), block.size(),
                        block.begin());
            // An erased block (all 0xFF) is left out, so its fields stay empty.
            if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0xFF; })) break;
            // Decrypted in place with AES-128 under the identity key; a failed decrypt leaves that
            // block's fields empty.
            if (crypto::aesDecryptBlock128(block.data(), block.data(), identityKey.data()) !=
                crypto::AesResult::ok)
                break;
            // scratch is shared across all four blocks, so the order above is the order
            // applyIdentityBlock sees them.
            applyIdentityBlock(address, block, scratch, field);
            break;
        }
    }
    return field;
}

std::optional<std::uint32_t> firstWritableDifference(const MemorySnapshot& a, const MemorySnapshot& b) {
    std::vector<const SnapshotPart*> left, right;
    for (const SnapshotPart& part : a.parts)
        if (part.writable) left.push_back(&part);
    for (const SnapshotPart& part : b.parts)
        if (part.writable) right.push_back(&part);
    // Only a's unit size is used, so both snapshots are taken to share it.
    const std::size_t unitBytes = std::max<std::uint8_t>(a.bytesPerAddress, 1);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // When one snapshot has more writable parts, the first extra part's start is the
        // difference.
        if (i >= left.size() || i >= right.size()) return (i < left.size() ? left[i] : right[i])->start;
        const SnapshotPart& x = *left[i];
        const SnapshotPart& y = *right[i];
        if (x.start != y.start) return std::min(x.start, y.start);
        // Comparing both full ranges also catches unequal lengths: if one part is a prefix of the
        // other, p stops at the shorter end and that address is returned.
        const auto [p, q] = std::mismatch(x.bytes.begin(), x.bytes.end(), y.bytes.begin(), y.bytes.end());
        if (p != x.bytes.end() || q != y.bytes.end())
            return x.start +
                   static_cast<std::uint32_t>(static_cast<std::size_t>(p - x.bytes.begin()) / unitBytes);
    }
    return std::nullopt;
}

}  // namespace bootloader
