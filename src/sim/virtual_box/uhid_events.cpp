#include "sim/virtual_box/uhid_events.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace virtual_box {

const std::vector<std::uint8_t>& reportDescriptor() {
    static const std::vector<std::uint8_t> descriptor = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8 bits)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x01,        //   Usage (1)
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x01,        //   Usage (1)
        0x91, 0x02,        //   Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    return descriptor;
}

Event emptyEvent() {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof(uhid_event));
    return event;
}

namespace {

void copyText(std::uint8_t* field, std::size_t fieldSize, const std::string& text) {
    // The field was zeroed (emptyEvent): copying at most fieldSize - 1 bytes leaves it 0-terminated.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

}  // namespace

Event createEvent(const std::string& name, const std::string& uniq) {
    Event event = emptyEvent();
    event->type = UHID_CREATE2;
    uhid_create2_req& create = event->u.create2;
    copyText(create.name, sizeof create.name, name);
    copyText(create.phys, sizeof create.phys, "arvex-virtual-box");
    copyText(create.uniq, sizeof create.uniq, uniq);
    const std::vector<std::uint8_t>& descriptor = reportDescriptor();
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    std::memcpy(create.rd_data, descriptor.data(), descriptor.size());
    create.bus = 0x03;  // BUS_USB: hidapi lists no other bus of a device without a parent it knows
    create.vendor = kVendorId;
    create.product = kProductId;
    create.version = kRelease;
    return event;
}

Event placeholderEvent() {
    Event event = createEvent("arvex-virtual-box placeholder", "");
    event->u.create2.vendor = 0;
    event->u.create2.product = 0;
    return event;
}

Event destroyEvent() {
    Event event = emptyEvent();
    event->type = UHID_DESTROY;
    return event;
}

Event inputEvent(const hid::Report& report) {
    Event event = emptyEvent();
    event->type = UHID_INPUT2;
    event->u.input2.size = static_cast<std::uint16_t>(report.size() - 1);
    std::memcpy(event->u.input2.data, report.data() + 1, report.size() - 1);
    return event;
}

Event getReportReply(std::uint32_t id) {
    Event event = emptyEvent();
    event->type = UHID_GET_REPORT_REPLY;
    event->u.get_report_reply.id = id;
    event->u.get_report_reply.err = EIO;
    return event;
}

Event setReportReply(std::uint32_t id) {
    Event event = emptyEvent();
    event->type = UHID_SET_REPORT_REPLY;
    event->u.set_report_reply.id = id;
    event->u.set_report_reply.err = EIO;
    return event;
}

HostEvent readHostEvent(const uhid_event& event) {
    HostEvent host;
    switch (event.type) {
        case UHID_OUTPUT: {
            host.kind = HostEvent::Kind::outputReport;
            // The kernel hands over what the host wrote, its report id byte included; a short write leaves
            // the rest of the report 0, a long one is cut at the report's size.
            host.size = std::min<std::uint16_t>(event.u.output.size, UHID_DATA_MAX);
            std::memcpy(host.report.data(), event.u.output.data,
                        std::min<std::size_t>(host.size, host.report.size()));
            break;
        }
        case UHID_GET_REPORT:
            host.kind = HostEvent::Kind::getReport;
            host.id = event.u.get_report.id;
            break;
        case UHID_SET_REPORT:
            host.kind = HostEvent::Kind::setReport;
            host.id = event.u.set_report.id;
            break;
        default:
            break;
    }
    return host;
}

}  // namespace virtual_box
