/*
 * Tests for opening, creating, appending to and removing files through the platform layer, and for
 * how failures are named. Each test works in a fresh ScratchFolder that must be made before use,
 * and special files such as the null device, FIFOs and permission bits come from testsupport, some
 * made through ARVEX_MAKE_OR_SKIP. A call is judged by its descriptor or outcome, by errno, and by
 * a later statusAt on the same path, so each test checks both the result and what was left on
 * disk. Error numbers are turned into words with errorText, so a failed assertion shows the cause.
 */
#include "platform/file_opening.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/durable_files.h"
#include "platform/scratch_folder.h"
#include "platform/system_error.h"
#include "support/special_files.h"

namespace {

TEST(FileOpeningTest, TheNullDeviceOpensForWritingAndStaysADevice) {
    const std::string device = testsupport::nullDevice();
    // The expected kind is given as characterDevice. After writing 3 bytes, statusAt must still
    // report a character device, so the open did not replace the device with a regular file.
    const int fd = platform::openStreamForWriting(device, platform::FileKind::characterDevice);
    ASSERT_GE(fd, 0) << platform::errorText(errno);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    platform::FileStatus status;
    ASSERT_TRUE(platform::statusAt(device, status));
    EXPECT_EQ(status.kind, platform::FileKind::characterDevice);
}

TEST(FileOpeningTest, AFifoNobodyReadsIsRefusedAtOnce) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string fifo = folder.file("pipe");
    ARVEX_MAKE_OR_SKIP(testsupport::makeFifo(fifo));
    // With no reader the open must fail at once with ENXIO. If openStreamForWriting waited for a
    // reader, this test would hang here.
    EXPECT_LT(platform::openStreamForWriting(fifo, platform::FileKind::fifo), 0);
    EXPECT_EQ(errno, ENXIO);
}

TEST(FileOpeningTest, AMissingFileIsNotCreatedByOpeningItForReading) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    EXPECT_LT(platform::openForReading(folder.file("absent")), 0);
    EXPECT_EQ(errno, ENOENT);
    platform::FileStatus status;
    // statusAt succeeds and reports missing for an absent path, so this proves that openForReading
    // created nothing.
    ASSERT_TRUE(platform::statusAt(folder.file("absent"), status));
    EXPECT_EQ(status.kind, platform::FileKind::missing);
}

TEST(FileOpeningTest, AFileKeepsTheBitsItIsGiven) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    platformtest::writeText(folder.file("kept"), "x");
    ARVEX_MAKE_OR_SKIP(testsupport::setPermissionBits(folder.file("kept"), 0600));
    const int fd = platform::openForReading(folder.file("kept"));
    ASSERT_GE(fd, 0);
    // setNewFileBits acts on the descriptor of an existing file, even one opened only for reading.
    // The 0600 set above must read back as 0640.
    ASSERT_TRUE(platform::setNewFileBits(fd, 0640U));
    ::close(fd);
    platform::FileStatus status;
    ASSERT_TRUE(platform::statusAt(folder.file("kept"), status));
    EXPECT_EQ(status.permissions, 0640U);
}

TEST(DurableFilesTest, LinesAreAppendedWholeToANewOrAnExistingFile) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("history.jsonl");
    // The first call creates the file and the second appends to it. Each must report opened, error
    // 0 and the full 4-byte line written, which gives "one\ntwo\n".
    for (const std::string line : {"one\n", "two\n"}) {
        const platform::AppendOutcome appended = platform::appendInOneWrite(path, line);
        EXPECT_TRUE(appended.opened);
        EXPECT_EQ(appended.written, line.size());
        EXPECT_EQ(appended.error, 0);
    }
    EXPECT_EQ(platformtest::readText(path), "one\ntwo\n");
    EXPECT_TRUE(platform::flushFolder(folder.path().string()));
}

TEST(DurableFilesTest, AMissingFolderIsNamedAsTheCause) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    // The folder "absent" does not exist, so the append must fail with ENOENT rather than create
    // it.
    const platform::AppendOutcome appended = platform::appendInOneWrite(folder.file("absent/history"), "x\n");
    EXPECT_FALSE(appended.opened);
    EXPECT_EQ(appended.error, ENOENT);
    // The cause in words: on Windows the system's own message, which the C runtime does not have.
    const std::string text = platform::errorText(appended.error);
    EXPECT_FALSE(text.empty());
    // Searching for "nknown error" catches both "Unknown error" and "unknown error", so a fallback
    // text for an unmapped number fails the test.
    EXPECT_EQ(text.find("nknown error"), std::string::npos) << text;
    EXPECT_EQ(text.find("error "), std::string::npos) << text;
}

// A temporary file is removed by its name while a thread still writes it: the user's interrupt does that.
TEST(FileOpeningTest, AUniqueFileIsNewAndCanBeRemovedWhileOpen) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    // Both patterns start the same. createUniqueFile rewrites its argument in place with the name
    // it chose, so afterwards the two must differ and neither may still hold XXXXXX.
    std::string first = folder.file(".download-XXXXXX");
    std::string second = first;
    const int fd = platform::createUniqueFile(first);
    ASSERT_GE(fd, 0) << platform::errorText(errno);
    const int other = platform::createUniqueFile(second);
    ASSERT_GE(other, 0) << platform::errorText(errno);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("XXXXXX"), std::string::npos) << first;
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    EXPECT_TRUE(platform::removeFile(first)) << platform::errorText(errno);
    EXPECT_EQ(::write(fd, "def", 3), 3);  // the writer does not notice
    ::close(fd);
    ::close(other);
    // After both descriptors are closed, the removed name must be gone while the untouched one is
    // still a regular file.
    platform::FileStatus status;
    ASSERT_TRUE(platform::statusAt(first, status));
    EXPECT_EQ(status.kind, platform::FileKind::missing);
    ASSERT_TRUE(platform::statusAt(second, status));
    EXPECT_EQ(status.kind, platform::FileKind::regular);
}

// The same words for the same cause on every system, where Windows says "path not found" or "access denied".
TEST(FileOpeningTest, AFailedOpenNamesWhatStandsInTheWay) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    platformtest::writeText(folder.file("file"), "x");
    struct Case {
        std::string path;
        int cause;
    };
    // Each path is blocked in a different way: a regular file used as a folder (ENOTDIR, also two
    // levels down), the folder itself (EISDIR), and a folder that does not exist (ENOENT).
    const Case cases[] = {
        {folder.file("file/history.jsonl"), ENOTDIR},
        {folder.file("file/deeper/history.jsonl"), ENOTDIR},
        {folder.path().string(), EISDIR},
        {folder.file("absent/history.jsonl"), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string pattern = c.path + "-XXXXXX";
        // For the folder, the pattern "<folder>-XXXXXX" names a free file next to it, so
        // createUniqueFile would succeed. The EISDIR case is therefore made with fopen, and its
        // errno is passed through openFailureCause.
        if (c.cause == EISDIR) {
            std::FILE* file = std::fopen(c.path.c_str(), "wb");  // a folder cannot be opened as a file
            ASSERT_EQ(file, nullptr);
            EXPECT_EQ(platform::openFailureCause(c.path, errno), EISDIR);
            continue;
        }
        // For example, "<folder>/file/history.jsonl-XXXXXX" has a regular file as its parent. Both
        // createUniqueFile and appendInOneWrite must report the same cause for it.
        EXPECT_LT(platform::createUniqueFile(pattern), 0);
        EXPECT_EQ(errno, c.cause) << platform::errorText(errno);
        const platform::AppendOutcome appended = platform::appendInOneWrite(c.path, "x\n");
        EXPECT_FALSE(appended.opened);
        EXPECT_EQ(appended.error, c.cause) << platform::errorText(appended.error);
    }
    // EROFS comes back unchanged even for a path that exists as a regular file.
    EXPECT_EQ(platform::openFailureCause(folder.file("file"), EROFS), EROFS);  // only what the system blurs
}

}  // namespace
