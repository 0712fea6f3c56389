// What the window says about a programming: a warning naming both references before firmware for another
// product is programmed, the last update's account after the reconnection, and after a failed programming
// that a new one programs the box fully.
#include <gtest/gtest.h>

#include "app/update_account.h"
#include "road_fixture.h"
#include "sim/box/box_config.h"
#include "sim/server/sample_catalogue.h"

namespace app::testing {
namespace {

bool startsWithLine(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// The box's layout as the demo's and arvex-cli's simulated boxes have it: the firmware block is programmed.
TEST_F(RoadTest, TheLastUpdateStaysOnScreenAfterTheReconnection) {
    plugIn("good", sim::withInformationAreaRegion);
    connectTick();
    ASSERT_TRUE(enabled(Control::updateButton));
    logic().onUpdate();
    choose("AK02");
    choose("ak02_fw_1.3.hex");
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
    ASSERT_TRUE(logged("Completed"));
    ASSERT_TRUE(reconnect());
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(view.text(Control::firmwareVersionField), "1.3");
    // The reconnection cleared the log; the account is written again after it.
    EXPECT_TRUE(startsWithLine(view.logLines(), "Last update: AK02 00012345, firmware 1.0 -> 1.3, done in "))
        << ::testing::PrintToString(view.logLines());
    const auto account = logic().lastAccount();
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->outcome, AccountOutcome::done);
    EXPECT_EQ(account->firmwareBefore, "1.0");
    EXPECT_EQ(account->firmwareAfter, "1.3");
}

// The operator's choice is programmed as before, after one warning line that names both references.
TEST_F(RoadTest, FirmwareForAnotherProductIsProgrammedAfterAWarningNamingBoth) {
    struct Case {
        const char* preset;
        const char* folder;
        const char* file;
        const char* warning;
    };
    const Case cases[] = {
        {"good", "AK03", "ak03_fw_2.0.hex",
         "Warning: 'ak03_fw_2.0.hex' is firmware for AK03 (catalogue folder /AK03), and this box is an AK02"},
        {"ak03", "AK02", "ak02_fw_1.3.hex",
         "Warning: 'ak02_fw_1.3.hex' is firmware for AK02 (catalogue folder /AK02), and this box is an AK03"},
        {"damaged", "AK02", "ak02_fw_1.3.hex",
         "Warning: this box's identity failed its check (it reports reference 'AK'), so 'ak02_fw_1.3.hex', "
         "firmware for AK02 (catalogue folder /AK02), cannot be matched with it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        ASSERT_TRUE(waitIdle());
        window.reset();
        view.clearCalls();
        plugIn(c.preset);
        connectTick();
        ASSERT_TRUE(enabled(Control::updateButton));
        logic().onUpdate();
        choose(c.folder);
        choose(c.file);
        ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
        EXPECT_TRUE(logged(c.warning));
        EXPECT_TRUE(logged("Firmware has been updated successfully"));
        const auto calls = view.calls();
        const auto at = [&](const std::string& entry) {
            return std::find(calls.begin(), calls.end(), "appendLog(" + entry + ")");
        };
        EXPECT_LT(at(c.warning), at("Firmware has been updated successfully"));
    }
}

// Firmware for the box's own product gets no warning.
TEST_F(RoadTest, TheBoxsOwnFirmwareGetsNoWarning) {
    plugIn("good");
    connectTick();
    logic().onUpdate();
    choose("AK02");
    choose("ak02_fw_1.3.hex");
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(logged("Firmware has been updated successfully"));
    const auto calls = view.calls();
    EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.find("is firmware for") != std::string::npos ||
               call.find("cannot be matched") != std::string::npos;
    }));
}

TEST_F(RoadTest, AFailedProgrammingSaysARetryProgramsTheBoxFully) {
    plugIn("good");
    connectTick();
    ASSERT_TRUE(logic().deviceConnected());
    window->bootLoader().transferSettings().answerTimeoutMs = 200;
    window->bootLoader().transferSettings().eraseAnswerTimeoutMs = 300;
    box->unplugAfterReports(4);
    const std::string container =
        "1 RESET\n:0000000aff\n" + sim::intelHex(0x1D000000, std::vector<std::uint8_t>(256, 0x5A));
    ASSERT_EQ(logic().programContainer(container), ContainerResult::split);
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(logged("Error: Operation failed"));
    EXPECT_TRUE(logged(kRetryLine));
    EXPECT_TRUE(logic().boxPartlyProgrammed());

    // Unplugged and plugged in again: the reconnection clears the log, the two lines come back.
    logic().onConnectTimer();
    ASSERT_TRUE(waitIdle());
    box->plug();
    ASSERT_TRUE(reconnect());
    ASSERT_TRUE(waitIdle());
    const auto lines = view.logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Operation failed"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), kRetryLine), lines.end())
        << ::testing::PrintToString(lines);

    // The retry programs it and the line goes.
    view.clearCalls();
    ASSERT_EQ(logic().programContainer(container), ContainerResult::split);
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(logged("Completed"));
    EXPECT_FALSE(logic().boxPartlyProgrammed());
    ASSERT_TRUE(reconnect());
    ASSERT_TRUE(waitIdle());
    const auto after = view.logLines();
    EXPECT_EQ(std::find(after.begin(), after.end(), kRetryLine), after.end());
}

}  // namespace
}  // namespace app::testing
