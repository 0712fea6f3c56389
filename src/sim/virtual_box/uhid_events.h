// The events of the kernel's uhid interface (linux/uhid.h) that the virtual box sends and understands: one
// struct uhid_event per read or write on /dev/uhid. Pure functions, so the bytes can be checked without a
// kernel.
#pragma once

#include <linux/uhid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hid/backend.h"

namespace virtual_box {

inline constexpr std::uint16_t kVendorId = 0x2E4B;
inline constexpr std::uint16_t kProductId = 0x0001;
inline constexpr std::uint16_t kRelease = 0x0100;

// A vendor-defined collection of one 64-byte input and one 64-byte output report, without report ids.
const std::vector<std::uint8_t>& reportDescriptor();

// A heap copy of one event: the struct is over 4 KiB, too big for the stack of every caller.
using Event = std::unique_ptr<uhid_event>;
Event emptyEvent();

// The box appears on the HID bus: vendor, product, release, the descriptor above, the name and the unique
// text (hidapi shows it as the serial number).
Event createEvent(const std::string& name, const std::string& uniq);
// Another HID device, no box: it takes the node a box left, so that the box comes back under a new one.
Event placeholderEvent();
// The box leaves the bus.
Event destroyEvent();
// One report from the box to the host: bytes 1..64 of the report (byte 0 is the report id, not sent).
Event inputEvent(const hid::Report& report);
// uhid asks for answers to feature-report requests; the box has none, so it refuses them.
Event getReportReply(std::uint32_t id);
Event setReportReply(std::uint32_t id);

// What the host did, read from one event.
struct HostEvent {
    enum class Kind { outputReport, getReport, setReport, other };
    Kind kind = Kind::other;
    hid::Report report{};    // outputReport: the report as the host wrote it (byte 0 the report id)
    std::uint32_t id = 0;    // getReport, setReport: the request's id for the reply
    std::uint16_t size = 0;  // outputReport: how many bytes the host wrote
};
HostEvent readHostEvent(const uhid_event& event);

}  // namespace virtual_box
