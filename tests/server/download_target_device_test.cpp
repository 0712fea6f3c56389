// A download's target that is a device: written into as it is, never replaced by a file and never made one.
// No server is needed: the bytes are handed to the target directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_status.h"
#include "server/download_target.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Writes a few bytes to path and commits them; the cause when that fails.
std::string writeTo(const std::string& path) {
    server::DownloadTarget target(path, server::OutputRules{});
    if (!target.isOpen()) return target.cause();
    const std::uint8_t bytes[] = {'f', 'w', '\n'};
    if (!target.write(bytes, sizeof bytes)) return target.cause();
    if (!target.commit()) return target.cause();
    EXPECT_EQ(target.savedAs(), path);
    return {};
}

TEST(DownloadTargetDevice, TheNullDeviceSwallowsTheBytesAndStaysADevice) {
    EXPECT_EQ(writeTo(testsupport::nullDevice()), "");
    platform::FileStatus found;
    ASSERT_TRUE(platform::statusAt(testsupport::nullDevice(), found));
    EXPECT_EQ(found.kind, platform::FileKind::characterDevice);
}

// On Windows "NUL" is the null device in every folder and with any extension: a download there makes no file.
TEST(DownloadTargetDevice, ADeviceNameInAFolderMakesNoFile) {
    if (testsupport::deviceNames().empty()) GTEST_SKIP() << testsupport::whyNoDeviceNames();
    const testsupport::TempDir folder;
    for (const std::string name : {"NUL", "nul.bin", "Nul .hex"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeTo(folder.file(name)), "");
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{});
}

// A pipe's name without its server fails at once (opening it never waits) and leaves no file.
TEST(DownloadTargetDevice, APipeWithoutItsServerFailsAtOnce) {
    if (testsupport::deviceNames().empty()) GTEST_SKIP() << testsupport::whyNoDeviceNames();
    const std::string pipe = "\\\\.\\pipe\\arvex-nobody-serves-this";
    EXPECT_EQ(writeTo(pipe).rfind("cannot open '" + pipe + "': ", 0), 0U) << writeTo(pipe);
}

}  // namespace
