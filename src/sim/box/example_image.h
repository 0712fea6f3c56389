// The small Intel HEX image kept in the tree as examples/sample.hex, for trying `arvex-cli flash` on the
// simulated box. Made here so that the file in the tree can be checked against its maker and remade with
// the build's example-image target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Where the image lies: the start of target 0's program region on the default layout, so every byte lies
// inside the span that `flash` programs and no --force is needed.
inline constexpr std::uint32_t kExampleImageAddress = 0x1D000000;

// The image's bytes: a short text naming it, then a counting pattern up to 4 KiB.
std::vector<std::uint8_t> exampleImageBytes();

// The Intel HEX text of the image (16-byte records, LF line ends, the end-of-file record).
std::string exampleImageHex();

}  // namespace sim
