// How each road of the window ends, as the value the window logic reports to its view: the end and its
// cause, once per end, whatever the log pane says.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "road_fixture.h"
#include "sim/server/sample_catalogue.h"
#include "support/temp_dir.h"

namespace app::testing {
namespace {

bool holds(const std::string& text, const std::string& words) {
    return text.find(words) != std::string::npos;
}

// The ends reported since `from`, by name: the test's message shows what came.
std::string endNames(const std::vector<RoadOutcome>& ends, std::size_t from = 0) {
    std::string names;
    for (std::size_t i = from; i < ends.size(); ++i)
        names +=
            std::string(names.empty() ? "" : ", ") + roadEndName(ends[i].end) + " (" + ends[i].cause + ")";
    return names;
}

TEST_F(RoadTest, EachLoginReportsHowItEnded) {
    struct Case {
        const char* preset;
        bool serverRefuses;
        std::optional<RoadEnd> end;  // none: logged in, the road goes on
        const char* causeWords;
    };
    const Case cases[] = {
        {"good", false, std::nullopt, ""},
        {"unregistered", false, RoadEnd::notRegistered, "does not know this box"},
        {"blocked", false, RoadEnd::blocked, "blocked this box"},
        {"good", true, RoadEnd::loginFailed, "the login failed (result "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + (c.serverRefuses ? ", server refusing" : ""));
        sim::ServerFaults faults;
        faults.refuseConnections = c.serverRefuses;
        server.setFaults(faults);
        const std::size_t before = view.roadEnds().size();
        plugIn(c.preset);
        connectTick();
        const auto ends = view.roadEnds();
        if (!c.end) {
            EXPECT_EQ(ends.size(), before) << endNames(ends, before);
            EXPECT_TRUE(enabled(Control::updateButton));
            continue;
        }
        ASSERT_EQ(ends.size(), before + 1) << endNames(ends, before);
        EXPECT_EQ(ends.back().end, *c.end) << endNames(ends, before);
        EXPECT_TRUE(holds(ends.back().cause, c.causeWords)) << ends.back().cause;
        EXPECT_FALSE(ends.back().succeeded());
    }
    server.setFaults({});
}

TEST_F(RoadTest, TheWholeRoadEndsOnceProgrammed) {
    plugIn("good");
    connectTick();
    logic().onUpdate();
    choose("AK02");
    choose("ak02_fw_1.3.hex");
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));
    const auto ends = view.roadEnds();
    ASSERT_EQ(ends.size(), 1u) << endNames(ends);
    EXPECT_EQ(ends[0].end, RoadEnd::programmed);
    EXPECT_TRUE(ends[0].succeeded());
    ASSERT_TRUE(reconnect());  // the second login is no end: the road is over
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(view.roadEnds().size(), 1u) << endNames(view.roadEnds());
}

// The catalogue's ends: left, a save with no file, a download that fails with its cause, a saved file.
TEST_F(RoadTest, TheCatalogueReportsEachEndWithItsCause) {
    testsupport::TempDir dir;
    plugIn("good");
    connectTick();
    logic().onUpdate();
    logic().onCancelFirmwareDialog();
    logic().onUpdate();
    view.queueSaveAnswer(std::nullopt);
    choose("release_notes.txt");
    sim::ServerFaults faults;
    faults.shortBodyBytes = 3;
    server.setFaults(faults);
    view.queueSaveAnswer(dir.file("notes.txt"));
    choose("release_notes.txt");
    server.setFaults({});
    view.queueSaveAnswer(dir.file("notes.txt"));
    choose("release_notes.txt");

    const auto ends = view.roadEnds();
    ASSERT_EQ(ends.size(), 4u) << endNames(ends);
    EXPECT_EQ(ends[0].end, RoadEnd::catalogueLeft);
    EXPECT_EQ(ends[1].end, RoadEnd::saveDeclined);
    EXPECT_TRUE(holds(ends[1].cause, "release_notes.txt")) << ends[1].cause;
    EXPECT_EQ(ends[2].end, RoadEnd::downloadFailed);
    EXPECT_TRUE(holds(ends[2].cause, "release_notes.txt")) << ends[2].cause;
    EXPECT_TRUE(holds(ends[2].cause, "Error: File is corrupt [8]")) << ends[2].cause;
    EXPECT_EQ(ends[3].end, RoadEnd::downloaded);
    EXPECT_EQ(ends[3].savedFile, dir.file("notes.txt"));
    EXPECT_TRUE(ends[3].succeeded());
}

TEST_F(RoadTest, AnUnreachableCatalogueReportsTheExchangesCause) {
    plugIn("good");
    connectTick();
    sim::ServerFaults faults;
    faults.refuseConnections = true;
    server.setFaults(faults);
    logic().onUpdate();
    server.setFaults({});
    const auto ends = view.roadEnds();
    ASSERT_EQ(ends.size(), 1u) << endNames(ends);
    EXPECT_EQ(ends[0].end, RoadEnd::catalogueFailed);
    EXPECT_TRUE(holds(ends[0].cause, "the catalogue's request failed (result ")) << ends[0].cause;
}

// A refused image names itself and its fault; a box failing while programming says so with its cause.
TEST_F(RoadTest, AFailedProgrammingReportsItsCause) {
    plugIn("good");
    connectTick();
    std::string badB = sim::sampleImage(sim::SampleImageId::ak03Target1).hexText;
    badB[badB.find('\n') - 1] ^= 0x01;  // the first record's checksum no longer matches
    const std::string imageA = sim::sampleImage(sim::SampleImageId::ak03Target0).hexText;
    ASSERT_EQ(logic().programContainer("1\n:0000000aff\n" + imageA + ":0000000bff\n" + badB),
              ContainerResult::split);
    box->failNthWrite(3);
    ASSERT_EQ(logic().programContainer("1\n:0000000aff\n" + imageA), ContainerResult::split);
    ASSERT_TRUE(waitIdle(std::chrono::seconds(60)));

    const auto ends = view.roadEnds();
    ASSERT_EQ(ends.size(), 2u) << endNames(ends);
    EXPECT_EQ(ends[0].end, RoadEnd::programmingFailed);
    EXPECT_EQ(ends[0].cause.rfind("image B of the container: ", 0), 0u) << ends[0].cause;
    EXPECT_TRUE(holds(ends[0].cause, "line 1")) << ends[0].cause;
    EXPECT_EQ(ends[1].end, RoadEnd::programmingFailed);
    EXPECT_EQ(ends[1].cause.rfind("the box failed while programming: ", 0), 0u) << ends[1].cause;
}

}  // namespace
}  // namespace app::testing
