// The window's progress bar by phase: the download by its bytes, then the erase and the programming of each
// processor, each phase named to the view before its first position, and the bar never going back within
// a phase.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "road_fixture.h"

namespace app::testing {
namespace {

struct BarPhase {
    std::string phase;  // "download", "erase/0", "programming/1", "none/0"
    std::vector<int> positions;
};

// The bar's phases and positions, in the order the view was told, from its recorded calls.
std::vector<BarPhase> barPhases(const std::vector<std::string>& calls) {
    static const std::regex phaseCall(R"(setProgressPhase\((\w+), (\d)\))");
    static const std::regex positionCall(R"(setProgress\((-?\d+)\))");
    std::vector<BarPhase> phases{{"none/0", {}}};
    std::smatch match;
    for (const std::string& call : calls) {
        if (std::regex_match(call, match, phaseCall))
            phases.push_back({match[1].str() + "/" + match[2].str(), {}});
        else if (std::regex_match(call, match, positionCall))
            phases.back().positions.push_back(std::stoi(match[1].str()));
    }
    return phases;
}

// Both images of an AK03 container: the status timer runs as the window's does while the worker programs.
TEST_F(RoadTest, TheBarRestartsOnlyWhenItsPhaseChanges) {
    plugIn("ak03");
    connectTick();
    ASSERT_TRUE(enabled(Control::updateButton));
    logic().onUpdate();
    choose("AK03");
    view.clearCalls();
    choose("ak03_fw_2.0.hex");  // the download runs here, then the first image's programming starts
    while (logic().operationRunning()) {
        logic().onStatusTimer();
        std::this_thread::yield();
    }
    ASSERT_TRUE(logged("Firmware has been updated successfully"));

    const std::vector<BarPhase> phases = barPhases(view.calls());
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases[1].phase, "download/0");
    std::set<std::string> ended;
    std::string lastBoxPhase;
    int lastBoxPosition = -1;
    for (const BarPhase& run : phases) {
        SCOPED_TRACE(run.phase);
        if (run.phase == "none/0") continue;  // the bar is reset between phases
        EXPECT_TRUE(ended.insert(run.phase).second) << "the phase came back after another one";
        EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end())) << "the bar went back";
        if (run.phase != "download/0" && !run.positions.empty()) {
            lastBoxPhase = run.phase;
            lastBoxPosition = run.positions.back();
        }
    }
    EXPECT_EQ(lastBoxPhase, "programming/1");
    EXPECT_EQ(lastBoxPosition, 100);
}

}  // namespace
}  // namespace app::testing
