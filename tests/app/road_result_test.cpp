// The update road as arvex-cli walks it decides its exit code and sentence by the ends the window logic
// reports, not by the log's text: with every log line rewritten, the road still ends as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/console_view.h"
#include "app/updater_window.h"
#include "cli/update_road.h"
#include "sim/box/presets.h"
#include "sim/server/sample_catalogue.h"
#include "sim/server/support_server.h"
#include "support/temp_dir.h"
#include "support/updater_state.h"

namespace {

// A console view whose log pane shows other words than the window's: every entry becomes "(a log line)".
class RewordedLogView final : public app::ConsoleView {
public:
    RewordedLogView() : app::ConsoleView(nullptr, false) {}
    void appendLog(const std::string&) override { app::ConsoleView::appendLog("(a log line)"); }
    void appendInstructions(const std::string&) override { app::ConsoleView::appendLog("(a log line)"); }
    void appendLogWithGuidance(const std::string&, std::size_t) override {
        app::ConsoleView::appendLog("(a log line)");
    }
};

struct Case {
    const char* name;
    const char* preset;
    bool badImageB;  // the catalogue's only container has a second image whose first record is damaged
    int exitCode;
    const char* words;
    bool programmed;
};

cli::RoadResult walk(const Case& c, RewordedLogView& view, std::string& serial) {
    testsupport::TempDir catalogue, images;
    sim::SupportServerOptions options;
    if (c.badImageB) {
        std::string badB = sim::sampleImage(sim::SampleImageId::ak03Target1).hexText;
        badB[badB.find('\n') - 1] ^= 0x01;
        std::filesystem::create_directories(catalogue.file("AK02"));
        std::ofstream(catalogue.file("AK02/dual.hex"), std::ios::binary)
            << sim::firmwareContainer(sim::sampleImage(sim::SampleImageId::ak03Target0).hexText, badB);
        options.catalogueFolder = catalogue.path();
    }
    sim::SupportServer server(options);
    if (!server.start(0)) return cli::RoadResult{-1, "the stand-in server did not start", false};
    auto box = sim::makePresetBox(c.preset);
    box->setResetOffBusMs(20);
    app::UpdaterSetup setup;
    setup.backend = box;
    setup.server = app::ServerEndpoint{"127.0.0.1", server.port()};
    setup.settings = testsupport::fastLogicSettings();
    auto window = app::buildUpdaterWindow(view, setup);
    window->logic().onWindowCreated();
    window->logic().keepTempImagePaths({images.file("temp1.bin"), images.file("temp2.bin")});
    cli::RoadRequest request;
    request.serialKnown = [&](const std::string& known) { serial = known; };
    return cli::walkUpdateRoad(view, *window, request, [](const std::string&) {});
}

TEST(RoadResult, TheExitCodeAndCauseComeFromTheRoadsEndNotFromTheLog) {
    const Case cases[] = {
        {"updated", "good", false, 0, "done: the box was updated and logged in again", true},
        {"refused image", "good", true, 1, "programming failed: image B of the container: ", false},
        {"unknown box", "unregistered", false, 3, "register it first", false},
        {"blocked box", "blocked", false, 4, "the server has blocked this box", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RewordedLogView view;
        std::string serial;
        const cli::RoadResult result = walk(c, view, serial);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.text;
        EXPECT_NE(result.text.find(c.words), std::string::npos) << result.text;
        EXPECT_EQ(result.programmed, c.programmed) << result.text;
        EXPECT_FALSE(serial.empty()) << "a refused box's serial is known too (the fleet board shows it)";
        // The log said none of the window's words: the outcome alone carried the road's end.
        for (const std::string& line : view.history()) ASSERT_EQ(line, "(a log line)");
    }
}

}  // namespace
