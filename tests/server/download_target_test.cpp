// Where a downloaded file goes: a FIFO or a character device is written into, a regular file is replaced
// keeping its permission bits (or kept, with the next free "NAME (n).EXT" taken), a symbolic link is
// refused unless allowed, and a long name does not fail because of the temporary name beside it. (The cases
// that need a FIFO, a terminal or a fork: download_target_posix_test.cpp.)
#include "server/download_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "download_target_fixture.h"
#include "platform/file_status.h"
#include "server/raw_download.h"
#include "sim/server/sample_catalogue.h"
#include "support/special_files.h"

namespace {

using namespace server;
using testing_support::DownloadTargetTest;

// The null device ("/dev/null"; "NUL" on Windows, where the name is a device in every folder) swallows the
// bytes and stays a device: it is neither replaced nor made a file.
TEST_F(DownloadTargetTest, TheNullDeviceIsWrittenIntoNotReplaced) {
    const std::string device = testsupport::nullDevice();
    const RawDownloadOutcome outcome = downloadTo(device);
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_EQ(outcome.savedAs, device);
    platform::FileStatus found;
    ASSERT_TRUE(platform::statusAt(device, found));
    EXPECT_EQ(found.kind, platform::FileKind::characterDevice);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{});
}

TEST_F(DownloadTargetTest, SymbolicLinksAreRefusedUnlessAllowed) {
    const std::filesystem::path pointee = folder / "pointee";
    std::ofstream(pointee) << "pointed at";
    const std::filesystem::path link = folder / "link";
    ARVEX_MAKE_OR_SKIP(testsupport::makeSymbolicLink(pointee.string(), link.string()));
    RawDownloadOutcome outcome = downloadTo(link.string());
    EXPECT_EQ(outcome.code(), RawDownloadResult::cannotCreate);
    EXPECT_EQ(outcome.cause(),
              "'" + link.string() + "' is a symbolic link: it is neither followed nor replaced");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    client.rawDownload.output.replaceLinks = true;
    outcome = downloadTo(link.string());
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(link), expected);
    EXPECT_EQ(readFile(pointee), "pointed at") << "the file the link pointed to is untouched";
}

TEST_F(DownloadTargetTest, ReplacedFileKeepsItsPermissionBits) {
    for (const unsigned mode : {0600U, 0640U, 0755U}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path target = folder / "kept.bin";
        std::ofstream(target) << "old";
        ARVEX_MAKE_OR_SKIP(testsupport::setPermissionBits(target.string(), mode));
        const RawDownloadOutcome outcome = downloadTo(target.string());
        ASSERT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
        EXPECT_EQ(readFile(target), expected);
        EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()), mode);
    }
}

TEST_F(DownloadTargetTest, KeptFilesGetTheNextFreeName) {
    client.rawDownload.output.replaceExisting = false;
    const std::filesystem::path target = folder / "notes.txt";
    std::ofstream(target) << "mine";
    const std::vector<std::string> names = {"notes (1).txt", "notes (2).txt"};
    for (const std::string& name : names) {
        const RawDownloadOutcome outcome = downloadTo(target.string());
        ASSERT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
        EXPECT_EQ(outcome.savedAs, (folder / name).string());
        EXPECT_EQ(readFile(folder / name), expected);
    }
    EXPECT_EQ(readFile(target), "mine");
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"notes (1).txt", "notes (2).txt", "notes.txt"}));
}

TEST_F(DownloadTargetTest, LongNamesDoNotFailOnTheTemporaryName) {
    const std::string name = std::string(246, 'n') + ".bin";  // 250 bytes: the file system allows 255
    const RawDownloadOutcome outcome = downloadTo((folder / name).string());
    EXPECT_EQ(outcome.code(), RawDownloadResult::ok) << outcome.cause();
    EXPECT_EQ(readFile(folder / name), expected);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{name});
}

TEST(NumberedNameTest, ExtensionStaysLast) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "a (1).txt"}, {"dir.d/a", "dir.d/a (1)"}, {"archive.tar.gz", "archive.tar (1).gz"},
        {"noext", "noext (1)"}, {"./x.bin", "./x (1).bin"},
    };
    for (const auto& [path, numbered] : cases) EXPECT_EQ(numberedName(path, 1), numbered) << path;
}

}  // namespace
