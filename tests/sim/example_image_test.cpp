// examples/sample.hex, the image the README's flash examples use: the file in the tree is what its maker
// writes, and the simulated box takes it as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/box/example_image.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

const std::string kSample = std::string(ARVEX_SOURCE_DIR) + "/examples/sample.hex";

// Remade by `cmake --build build --target example-image` when the maker changes.
TEST(ExampleImage, TheFileInTheTreeIsWhatTheMakerWrites) {
    EXPECT_EQ(testsupport::readBytes(kSample), sim::exampleImageHex());
}

// Every byte lies inside the span flash programs: no --force, no warning, and the box holds the image.
TEST(ExampleImage, FlashesOnTheSimulatedBoxWithoutForce) {
    testsupport::TempDir dir;
    const std::string state = dir.file("box.mem");
    const testsupport::CliRun run =
        testsupport::runCli("--simulate --sim-state " + state + " flash " + kSample + " --verify");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("bytes match the image"), std::string::npos) << run.output;

    const std::string read = dir.file("read.bin");
    const testsupport::CliRun back =
        testsupport::runCli("--simulate --sim-state " + state + " read -o " + read);
    ASSERT_EQ(back.status, 0) << back.output;
    const std::vector<std::uint8_t> bytes = sim::exampleImageBytes();
    // The read starts at the region's first byte, where the image lies.
    EXPECT_EQ(testsupport::readBytes(read).substr(0, bytes.size()), std::string(bytes.begin(), bytes.end()));
}

}  // namespace
