// arvex-cli shows texts from the server with their control characters escaped: a catalogue name carrying
// an ESC sequence reaches the terminal as "\x1B[31m", never as the byte that would recolour it. The
// stand-in serves those names through its catalogue's ".names" file (no Windows file name holds an ESC).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/server/sample_catalogue.h"
#include "sim/server/support_server.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

TEST(CliTerminalText, ACatalogueNameReachesTheTerminalEscaped) {
    testsupport::TempDir catalogue;
    std::filesystem::create_directories(catalogue.file("AK02"));
    std::ofstream(catalogue.file("AK02/ak02.hex"), std::ios::binary)
        << sim::firmwareContainer(sim::sampleImage(sim::SampleImageId::ak02Current).hexText, "");
    std::ofstream(catalogue.file("AK02/.names"), std::ios::binary) << "ak02.hex\t%1B[31mak02.hex\n";
    sim::SupportServerOptions options;
    options.catalogueFolder = catalogue.path();
    sim::SupportServer server(options);
    ASSERT_TRUE(server.start(0));

    const testsupport::CliRun run =
        testsupport::runCli("--simulate --server 127.0.0.1:" + std::to_string(server.port()) + " update");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Chosen: \\x1B[31mak02.hex\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
}

// `list` prints every row of the server's catalogue: names with control characters come out escaped.
TEST(CliTerminalText, ListShowsTheServersNamesEscaped) {
    testsupport::TempDir catalogue;
    std::filesystem::create_directories(catalogue.file("clear"));
    std::ofstream(catalogue.file("notes.txt"), std::ios::binary) << "notes";
    std::ofstream(catalogue.file(".names"), std::ios::binary)
        << "clear\t%1B[2Jclear\nnotes.txt\tnotes%07.txt\n";
    sim::SupportServerOptions options;
    options.catalogueFolder = catalogue.path();
    sim::SupportServer server(options);
    ASSERT_TRUE(server.start(0));

    const testsupport::CliRun run =
        testsupport::runCli("--server 127.0.0.1:" + std::to_string(server.port()) +
                            " list --identity AK02,00012345,14-09-2010,Arvex");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\\x1B[2Jclear"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("notes\\x07.txt"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x07'), std::string::npos) << run.output;
}

}  // namespace
