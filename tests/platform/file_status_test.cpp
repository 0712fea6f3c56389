/*
 * Tests statusAt and statusOf, which fill a FileStatus with kind, size, ownership and modification
 * time for a path or an open descriptor, and kindName, which gives each kind a phrase for
 * messages. The call's success is kept apart from what it found, so an absent path is a successful
 * call with kind missing. A symbolic link is reported as a link unless Links::followed is passed.
 * The null device, FIFOs, links and device names come from testsupport.
 */
#include "platform/file_status.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/file_opening.h"
#include "platform/scratch_folder.h"
#include "support/special_files.h"

namespace {

using platform::FileKind;
using platform::FileStatus;

TEST(FileStatusTest, ARegularFileHasItsSizeAndIsOurs) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    platformtest::writeText(folder.file("image.bin"), "12345");
    FileStatus status;
    ASSERT_TRUE(platform::statusAt(folder.file("image.bin"), status));
    EXPECT_EQ(status.kind, FileKind::regular);
    EXPECT_EQ(status.size, 5U);
    // ownedByUser must hold for a file the test itself wrote. The modification time is only
    // checked to be nonzero.
    EXPECT_TRUE(status.ownedByUser);
    EXPECT_NE(status.modified, 0);
}

TEST(FileStatusTest, NothingAtThePathIsMissingNotAFailure) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    for (const std::string& path : {folder.file("absent"), folder.file("absent/inside")}) {
        SCOPED_TRACE(path);
        FileStatus status;
        // The kind is preset to regular, so the test proves that statusAt overwrites it with
        // missing rather than leaving the old value.
        status.kind = FileKind::regular;
        ASSERT_TRUE(platform::statusAt(path, status));
        EXPECT_EQ(status.kind, FileKind::missing);
    }
}

TEST(FileStatusTest, AFolderIsAFolderAndOurs) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    FileStatus status;
    ASSERT_TRUE(platform::statusAt(folder.path().string(), status));
    EXPECT_EQ(status.kind, FileKind::folder);
    EXPECT_TRUE(status.ownedByUser);
}

// Writing to it must never create or replace a file: the null device is one on every system.
TEST(FileStatusTest, TheNullDeviceIsACharacterDevice) {
    FileStatus status;
    ASSERT_TRUE(platform::statusAt(testsupport::nullDevice(), status));
    EXPECT_EQ(status.kind, FileKind::characterDevice);
}

// A name that is a device on Windows (in any folder, with any extension) is never looked at as a file, and
// a pipe's name is never opened (that would connect to its server).
TEST(FileStatusTest, DeviceNamesAreDevicesWhereverTheyStand) {
    const std::vector<testsupport::DeviceName> names = testsupport::deviceNames();
    // When the system offers no such names, the test is skipped and the reason is given.
    if (names.empty()) GTEST_SKIP() << testsupport::whyNoDeviceNames();
    for (const testsupport::DeviceName& name : names) {
        SCOPED_TRACE(name.path);
        FileStatus status;
        ASSERT_TRUE(platform::statusAt(name.path, status));
        // Each name says whether it is a pipe. A pipe must be reported as fifo and every other
        // name as a character device.
        EXPECT_EQ(status.kind, name.fifo ? FileKind::fifo : FileKind::characterDevice);
    }
}

// Names that only look like devices are files like any other, on every system.
TEST(FileStatusTest, NamesThatOnlyLookLikeDevicesAreOrdinaryFiles) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    // Each of these is written here as an ordinary file and must be reported as regular. Names
    // such as "nullify.bin" and "CONSOLE.txt" begin like device names, so a name must not count as
    // a device just because it starts like one.
    for (const char* name : {"NULL", "nullify.bin", "CONSOLE.txt", "COM10", "COM0", "LPT", "pipe"}) {
        SCOPED_TRACE(name);
        platformtest::writeText(folder.file(name), "x");
        FileStatus status;
        ASSERT_TRUE(platform::statusAt(folder.file(name), status));
        EXPECT_EQ(status.kind, FileKind::regular);
    }
}

TEST(FileStatusTest, ALinkIsSeenAsALinkUnlessFollowed) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    platformtest::writeText(folder.file("real"), "abc");
    ARVEX_MAKE_OR_SKIP(testsupport::makeSymbolicLink(folder.file("real"), folder.file("link")));
    FileStatus status;
    // Without a third argument the link itself is reported. With Links::followed its target is
    // reported instead: a regular file of 3 bytes, "abc".
    ASSERT_TRUE(platform::statusAt(folder.file("link"), status));
    EXPECT_EQ(status.kind, FileKind::symbolicLink);
    ASSERT_TRUE(platform::statusAt(folder.file("link"), status, platform::Links::followed));
    EXPECT_EQ(status.kind, FileKind::regular);
    EXPECT_EQ(status.size, 3U);
}

TEST(FileStatusTest, AFifoIsAFifoAndOpensForReadingWithoutWaitingForAWriter) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string fifo = folder.file("pipe");
    ARVEX_MAKE_OR_SKIP(testsupport::makeFifo(fifo));
    FileStatus status;
    ASSERT_TRUE(platform::statusAt(fifo, status));
    EXPECT_EQ(status.kind, FileKind::fifo);
    const int fd = platform::openForReading(fifo);  // would wait for ever without a writer if it blocked
    ASSERT_GE(fd, 0);
    // statusOf on the open descriptor must agree with statusAt on the path.
    ASSERT_TRUE(platform::statusOf(fd, status));
    EXPECT_EQ(status.kind, FileKind::fifo);
    ::close(fd);
}

TEST(FileStatusTest, AnOpenDescriptorTellsWhatItIs) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    platformtest::writeText(folder.file("settings"), "port = 1");
    const int fd = platform::openForReading(folder.file("settings"));
    ASSERT_GE(fd, 0);
    FileStatus status;
    ASSERT_TRUE(platform::statusOf(fd, status));
    EXPECT_EQ(status.kind, FileKind::regular);
    // "port = 1" is 8 bytes.
    EXPECT_EQ(status.size, 8U);
    EXPECT_TRUE(status.ownedByUser);
    ::close(fd);
}

TEST(FileStatusTest, KindsHaveNamesForMessages) {
    EXPECT_STREQ(platform::kindName(FileKind::folder), "a folder");
    EXPECT_STREQ(platform::kindName(FileKind::fifo), "a FIFO");
    EXPECT_STREQ(platform::kindName(FileKind::characterDevice), "a character device");
    // Every kind without a phrase of its own, reported as other, is described as "not a regular
    // file".
    EXPECT_STREQ(platform::kindName(FileKind::other), "not a regular file");
}

}  // namespace
