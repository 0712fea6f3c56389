// A box that comes back from its reset under another device path, as on a real kernel (the first free
// hidraw node): --all and --wait-new jobs follow it there by serial.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "cli/box_follower.h"
#include "cli/flash_job.h"
#include "cli/fleet.h"
#include "cli/update_job.h"
#include "sim/box/presets.h"
#include "sim/server/support_server.h"

namespace {

using namespace std::chrono_literals;

// The simulated bus, but each reset gives the box a new path: "sim:box0", then "sim:box0~1", ...; and
// another device (no box) takes the path the box left, as another device takes a freed hidraw node.
class MovingBus final : public hid::Backend {
public:
    static constexpr std::size_t kBoxes = 2;
    explicit MovingBus(std::shared_ptr<sim::SimBackend> bus) : bus_(std::move(bus)) {}

    std::string pathNow(std::size_t box) const {
        const int resets = bus_->counts(0, box).reset + bus_->counts(1, box).reset;
        const std::string path = sim::SimBackend::pathOf(box);
        return resets == 0 ? path : path + "~" + std::to_string(resets);
    }
    std::vector<hid::DeviceInterface> enumerate() override {
        std::vector<hid::DeviceInterface> shown;
        for (std::size_t box = 0; box < kBoxes; ++box) {
            if (pathNow(box) != sim::SimBackend::pathOf(box))
                shown.push_back({"HID\\VID_0000&PID_0000&REV_0000", sim::SimBackend::pathOf(box)});
            if (bus_->isPresent(box)) shown.push_back({sim::kBoxHardwareId, pathNow(box)});
        }
        return shown;
    }
    int open(const std::string& path, hid::Access access, hid::Handle& handle) override {
        for (std::size_t box = 0; box < kBoxes; ++box)
            if (path == pathNow(box)) return bus_->open(sim::SimBackend::pathOf(box), access, handle);
        handle = hid::kNoHandle;
        return ENOENT;
    }
    int write(hid::Handle handle, const hid::Report& report) override { return bus_->write(handle, report); }
    hid::ReadStatus read(hid::Handle handle, hid::Report& report, int timeoutMs) override {
        return bus_->read(handle, report, timeoutMs);
    }
    void close(hid::Handle handle) override { bus_->close(handle); }

private:
    std::shared_ptr<sim::SimBackend> bus_;
};

struct MovingFleet {
    MovingFleet() {
        box->setResetOffBusMs(200);
        sim::SupportServerOptions options;
        options.registry = cli::registryForBus(2);
        server = std::make_unique<sim::SupportServer>(options);
        started = server->start(0);
        request.server = {"127.0.0.1", server->port()};
        request.settings.afterProgramming = 300ms;
    }
    std::shared_ptr<sim::SimBackend> box = sim::makePresetBox("good,good");
    std::shared_ptr<MovingBus> bus = std::make_shared<MovingBus>(box);
    std::unique_ptr<sim::SupportServer> server;
    bool started = false;
    cli::UpdateRequest request;
    cli::BoxDirectory directory{[this](const std::string& path) { return cli::readBoxSerial(bus, path, 5); }};
};

TEST(FollowingBackend, ShowsTheBoxUnderItsFirstPathAfterItMovedAndOpensItThere) {
    MovingFleet fleet;
    cli::FollowingBackend following(fleet.bus, fleet.directory, "sim:box0", [] { return "00012345"; });
    fleet.box->unplug(0);
    hid::Report reset{};
    reset[1] = 0x12;
    fleet.box->plug(0);
    hid::Handle handle = hid::kNoHandle;
    ASSERT_EQ(fleet.box->open("sim:box0", hid::Access::write, handle), 0);
    ASSERT_EQ(fleet.box->write(handle, reset), 0);  // off the bus for 200 ms, then back as sim:box0~1
    fleet.box->close(handle);
    while (!fleet.box->isPresent(0)) std::this_thread::sleep_for(5ms);  // the box's own time off the bus

    const std::vector<hid::DeviceInterface> seen = following.enumerate();
    ASSERT_EQ(seen.size(), 2u);  // the other device at the old path is not shown under the job's path
    EXPECT_EQ(seen[0].path, "sim:box0");
    EXPECT_EQ(seen[0].hardwareId, sim::kBoxHardwareId);
    EXPECT_EQ(seen[1].path, "sim:box1");
    EXPECT_EQ(following.currentPath(), "sim:box0~1");
    EXPECT_TRUE(fleet.directory.held("sim:box0~1"));
    ASSERT_EQ(following.open("sim:box0", hid::Access::read, handle), 0);
    following.close(handle);
}

TEST(FollowingBackend, LeavesABoxOfAnotherSerialAlone) {
    MovingFleet fleet;
    cli::FollowingBackend following(fleet.bus, fleet.directory, "gone", [] { return "00012345"; });
    // sim:box1 carries 01012345; sim:box0 is the box this job looks for.
    const std::vector<hid::DeviceInterface> seen = following.enumerate();
    EXPECT_EQ(following.currentPath(), "sim:box0");
    EXPECT_FALSE(fleet.directory.held("sim:box1"));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(UpdateAll, EachBoxIsFollowedToItsNewPathAfterItsResetAndLoggedInAgain) {
    MovingFleet fleet;
    ASSERT_TRUE(fleet.started);
    std::FILE* out = std::tmpfile();
    cli::FleetBoard board(out, cli::FleetBoard::Style::plain);
    const int code = cli::runOnAll(
        cli::presentBoxes(*fleet.bus),
        cli::followingTheirBox(fleet.bus, fleet.directory,
                               [&](const std::shared_ptr<hid::Backend>& backend, const std::string& path,
                                   cli::BoxReporter& reporter) {
                                   return cli::updateBox(backend, path, fleet.request, reporter);
                               }),
        board);
    std::fclose(out);
    EXPECT_EQ(code, 0);
    for (std::size_t row = 0; row < 2; ++row) {
        ASSERT_TRUE(board.outcome(row).has_value());
        EXPECT_EQ(board.outcome(row)->result, "done: the box was updated and logged in again") << row;
        EXPECT_EQ(fleet.bus->pathNow(row), sim::SimBackend::pathOf(row) + "~1")
            << fleet.box->counts(0, row).reset << " " << fleet.box->counts(1, row).reset << " "
            << board.outcome(row)->result;
    }
}

}  // namespace
