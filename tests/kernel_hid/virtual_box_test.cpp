// The virtual box's side of uhid without a kernel: the bridge talks to one end of a socket pair, the test
// plays the kernel on the other end (one uhid event per message, as /dev/uhid reads and writes them).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sim/box/sim_backend.h"
#include "sim/virtual_box/box_bridge.h"
#include "sim/virtual_box/uhid_events.h"

namespace {

using virtual_box::BoxBridge;
using virtual_box::Event;
using virtual_box::UhidChannel;

// The kernel's end of one uhid descriptor.
class FakeKernel {
public:
    FakeKernel() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
        kernel_ = ends[0];
        program_ = ends[1];
    }
    ~FakeKernel() { ::close(kernel_); }
    // The descriptor the program gets (its channel closes it).
    int takeProgramEnd() { return program_; }

    // The next event the program wrote; a bound only against a hang, the event is there long before.
    Event nextEvent() {
        Event event = virtual_box::emptyEvent();
        pollfd wait{kernel_, POLLIN, 0};
        if (::poll(&wait, 1, 20000) != 1) {
            ADD_FAILURE() << "the program wrote no event";
            return event;
        }
        const ssize_t got = ::read(kernel_, event.get(), sizeof(uhid_event));
        EXPECT_EQ(got, static_cast<ssize_t>(sizeof(uhid_event)));
        return event;
    }
    // The host writes a report, as the kernel passes it on: the report id byte and the data.
    void hostWrites(const std::uint8_t* bytes, std::uint16_t size) {
        Event event = virtual_box::emptyEvent();
        event->type = UHID_OUTPUT;
        event->u.output.size = size;
        event->u.output.rtype = UHID_OUTPUT_REPORT;
        std::memcpy(event->u.output.data, bytes, size);
        send(*event);
    }
    void send(const uhid_event& event) {
        ASSERT_EQ(::write(kernel_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    }

private:
    int kernel_ = -1;
    int program_ = -1;
};

hid::Report frame(std::uint8_t command) {
    hid::Report report{};
    report[1] = command;
    return report;
}

class VirtualBoxTest : public ::testing::Test {
protected:
    void SetUp() override { bus.setResetOffBusMs(20); }
    void start(std::unique_ptr<UhidChannel> placeholder = nullptr) {
        bridge = std::make_unique<BoxBridge>(bus, 0, "Arvex virtual box 0",
                                             std::make_unique<UhidChannel>(kernel.takeProgramEnd()),
                                             std::move(placeholder));
        ASSERT_TRUE(bridge->start().ok());
    }
    void TearDown() override {
        if (bridge) bridge->stop();
    }

    sim::SimBackend bus;
    FakeKernel kernel;
    std::unique_ptr<BoxBridge> bridge;
};

TEST_F(VirtualBoxTest, CreatesTheBoxWithItsUsbIdsAndA64ByteReportDescriptorWithoutReportId) {
    start();
    const Event event = kernel.nextEvent();
    ASSERT_EQ(event->type, static_cast<std::uint32_t>(UHID_CREATE2));
    const uhid_create2_req& create = event->u.create2;
    EXPECT_EQ(create.vendor, 0x2E4Bu);
    EXPECT_EQ(create.product, 0x0001u);
    EXPECT_EQ(create.bus, 0x03);  // BUS_USB
    // HID 1.11, 6.2.2: a vendor page (06 00 FF), an application collection (A1 01) of 8-bit fields
    // (75 08, 0..255) with 64 (95 40) input (81 02) and 64 output (91 02) bytes; no Report ID item (85).
    const std::vector<std::uint8_t> expected = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                                0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                                                0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
    ASSERT_EQ(create.rd_size, expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(create.rd_data, create.rd_data + create.rd_size), expected);
    EXPECT_STREQ(reinterpret_cast<const char*>(create.name), "Arvex virtual box 0");
}

TEST_F(VirtualBoxTest, AnOutputReportReachesTheBoxAndItsAnswerComesBackAs64InputBytes) {
    start();
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    const hid::Report query = frame(0x01);
    kernel.hostWrites(query.data(), 65);

    const Event answer = kernel.nextEvent();
    ASSERT_EQ(answer->type, static_cast<std::uint32_t>(UHID_INPUT2));
    ASSERT_EQ(answer->u.input2.size, 64);       // no report id in front: the descriptor has none
    EXPECT_EQ(answer->u.input2.data[0], 0x01);  // the query answer's command byte
    EXPECT_EQ(answer->u.input2.data[1], sim::defaultBoxConfig().targets[0].packetDataSize);
    const std::vector<hid::Report> seen = bus.hostFrames();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], query);
}

// uhid keeps at most 32 output reports and drops the rest: the reading thread must take them all while
// the box is still busy with the first ones.
TEST_F(VirtualBoxTest, EveryReportOfABurstLongerThanTheKernelsQueueIsAnswered) {
    bus.setPaced(true);  // the box takes 1 ms per report, the burst arrives at once
    start();
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    constexpr int kBurst = 80;
    for (int i = 0; i < kBurst; ++i) {
        const hid::Report query = frame(0x01);
        kernel.hostWrites(query.data(), 65);
    }
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_INPUT2));
    EXPECT_EQ(bus.counts(0).query, kBurst);
}

TEST_F(VirtualBoxTest, AResetTakesTheBoxOffTheBusAndPutsItBackAsANewDevice) {
    start();
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    const hid::Report reset = frame(0x12);
    kernel.hostWrites(reset.data(), 65);

    EXPECT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_DESTROY));
    const Event back = kernel.nextEvent();
    ASSERT_EQ(back->type, static_cast<std::uint32_t>(UHID_CREATE2));
    EXPECT_EQ(back->u.create2.vendor, 0x2E4Bu);

    // The new device answers like the old one (and the answer comes after the bridge counted the re-plug).
    const hid::Report query = frame(0x01);
    kernel.hostWrites(query.data(), 65);
    EXPECT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_INPUT2));
    EXPECT_EQ(bridge->replugs(), 1);
}

TEST_F(VirtualBoxTest, APlaceholderTakesTheNodeTheResetBoxLeft) {
    FakeKernel spare;
    start(std::make_unique<UhidChannel>(spare.takeProgramEnd()));
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    const hid::Report reset = frame(0x12);
    kernel.hostWrites(reset.data(), 65);
    EXPECT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_DESTROY));

    const Event placeholder = spare.nextEvent();
    ASSERT_EQ(placeholder->type, static_cast<std::uint32_t>(UHID_CREATE2));
    EXPECT_NE(placeholder->u.create2.vendor, 0x2E4Bu);  // not a box
    EXPECT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
}

// A host that writes 64 bytes (the report id and 63 data bytes) would send the box a short packet.
TEST_F(VirtualBoxTest, AShortReportStillReachesTheBoxButMarksTheRunFailed) {
    start();
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    const hid::Report query = frame(0x01);
    kernel.hostWrites(query.data(), 64);
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_INPUT2));
    EXPECT_NE(bridge->failure().find("a report of 64 bytes"), std::string::npos) << bridge->failure();
}

TEST_F(VirtualBoxTest, FullReportsLeaveTheRunClean) {
    start();
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    const hid::Report query = frame(0x01);
    kernel.hostWrites(query.data(), 65);
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_INPUT2));
    EXPECT_EQ(bridge->failure(), "");
}

TEST_F(VirtualBoxTest, FeatureReportRequestsAreRefusedWithTheirId) {
    start();
    ASSERT_EQ(kernel.nextEvent()->type, static_cast<std::uint32_t>(UHID_CREATE2));
    Event request = virtual_box::emptyEvent();
    request->type = UHID_GET_REPORT;
    request->u.get_report.id = 77;
    kernel.send(*request);
    const Event reply = kernel.nextEvent();
    ASSERT_EQ(reply->type, static_cast<std::uint32_t>(UHID_GET_REPORT_REPLY));
    EXPECT_EQ(reply->u.get_report_reply.id, 77u);
    EXPECT_NE(reply->u.get_report_reply.err, 0);
}

TEST(UhidEvents, AShortOutputLeavesTheRestOfTheReportZeroAndKeepsItsSize) {
    Event event = virtual_box::emptyEvent();
    event->type = UHID_OUTPUT;
    event->u.output.size = 64;
    std::memset(event->u.output.data, 0xAA, 64);
    const virtual_box::HostEvent host = virtual_box::readHostEvent(*event);
    ASSERT_EQ(host.kind, virtual_box::HostEvent::Kind::outputReport);
    EXPECT_EQ(host.size, 64);
    EXPECT_EQ(host.report[63], 0xAA);
    EXPECT_EQ(host.report[64], 0x00);
}

struct OpenFailureCase {
    int error;
    const char* nextStep;
};

class UhidOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(UhidOpenFailure, NamesTheCauseAndTheNextStep) {
    const std::string text = virtual_box::uhidOpenFailure("/dev/uhid", GetParam().error);
    EXPECT_NE(text.find("cannot open /dev/uhid: " + std::string(std::strerror(GetParam().error))),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(GetParam().nextStep), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Causes, UhidOpenFailure,
                         ::testing::Values(OpenFailureCase{ENOENT, "modprobe uhid"},
                                           OpenFailureCase{ENODEV, "modprobe uhid"},
                                           OpenFailureCase{EACCES, "KERNEL==\"uhid\""},
                                           OpenFailureCase{EPERM, "udev rule"}),
                         [](const auto& param) { return std::string(strerrorname_np(param.param.error)); });

TEST(UhidOpen, AMissingNodeIsTheSentenceNotACrash) {
    const base::Result<int> fd = virtual_box::openUhid("/nonexistent/uhid");
    ASSERT_FALSE(fd.ok());
    EXPECT_NE(fd.cause().find("modprobe uhid"), std::string::npos);
}

}  // namespace
