// A copy of what a target's programming would overwrite, read from the box before it is erased: the span
// that programming writes, and the information area around it that programming never writes (kept so that
// a copy says which box, and which firmware, it came from).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "bootloader/memory_map.h"
#include "bootloader/session.h"

namespace bootloader {

// The information area: the firmware block, then the identity and reseller blocks, which erase leaves alone.
inline constexpr std::uint32_t kInformationAreaStart = 0x1D07C000;
inline constexpr std::uint32_t kInformationAreaEnd = 0x1D080000;  // exclusive

// One run of consecutive device addresses and their image bytes (bytesPerAddress bytes per address unit).
struct SnapshotPart {
    std::uint32_t start = 0;          // device address of bytes[0]
    std::vector<std::uint8_t> bytes;  // image bytes
    bool writable = true;             // false: the information area beyond what programming writes
};

struct MemorySnapshot {
    int target = 0;
    std::uint8_t bytesPerAddress = 1;
    std::vector<SnapshotPart> parts;  // writable parts first, each list in address order

    [[nodiscard]] std::size_t writableBytes() const;
};

// Where the snapshot of a target lies in a memory map, without bytes: programming's span of every region it
// writes (with the protected area kept, as programming keeps it), then the information area outside it.
[[nodiscard]] std::vector<SnapshotPart> snapshotLayout(const MemoryMap& map, int target);

// Reads the snapshot's parts from the box on the calling thread, between operations. The image buffers are
// left exactly as they were (a loaded image stays loaded). A failure says where the read stopped.
[[nodiscard]] base::Result<MemorySnapshot> readSnapshot(BootLoader& session, int target);

// Reads only the information area (from the firmware block on) and decodes the identity it holds, leaving
// the image buffers as they were. For the firmware version before an erase and after programming.
[[nodiscard]] base::Result<BootLoaderField> readIdentityKeepingImages(BootLoader& session, int target);

// The identity a snapshot carries in its information area, decrypted with the identity key; fields whose
// block is missing stay empty.
[[nodiscard]] BootLoaderField snapshotIdentity(const MemorySnapshot& snapshot,
                                               const std::array<std::uint8_t, 16>& identityKey);

// The first device address where two snapshots' writable parts differ; none when they are equal.
[[nodiscard]] std::optional<std::uint32_t> firstWritableDifference(const MemorySnapshot& a,
                                                                   const MemorySnapshot& b);

}  // namespace bootloader
