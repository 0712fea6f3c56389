#include "platform/processes.h"

#include <gtest/gtest.h>

#include "platform/folder_lock.h"
#include "platform/private_folders.h"
#include "platform/scratch_folder.h"

namespace {

TEST(ProcessesTest, ThisProcessIsRunning) {
    EXPECT_GT(platform::currentProcessId(), 0);
    EXPECT_TRUE(platform::processRunning(platform::currentProcessId()));
}

// Numbers no process can have: none, negative, and beyond both Linux's largest (2^22) and the range
// Windows hands out.
TEST(ProcessesTest, ANumberNoProcessHasIsNotRunning) {
    for (const platform::ProcessId id : {0LL, -5LL, 1LL << 30, 1LL << 40}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(platform::processRunning(id));
    }
}

TEST(FolderLockTest, AHeldLockIsSeenUntilItIsReleased) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("run");
    ASSERT_TRUE(platform::makePrivateFolder(path));
    EXPECT_FALSE(platform::folderLockedElsewhere(path));
    platform::FolderLock lock(path);
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(platform::folderLockedElsewhere(path));
    // The folder can still be written while it is locked.
    platformtest::writeText(path + "/temp1.bin", "abc");
    EXPECT_EQ(platformtest::readText(path + "/temp1.bin"), "abc");
    lock.release();
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(platform::folderLockedElsewhere(path));
}

TEST(FolderLockTest, ALockEndsWithItsObject) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("run");
    ASSERT_TRUE(platform::makePrivateFolder(path));
    {
        const platform::FolderLock lock(path);
        ASSERT_TRUE(lock.held());
    }
    EXPECT_FALSE(platform::folderLockedElsewhere(path));
}

// A folder that cannot be opened is not for this process to judge: it counts as held.
TEST(FolderLockTest, AMissingFolderCannotBeLockedAndCountsAsHeld) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const platform::FolderLock lock(folder.file("absent"));
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(platform::folderLockedElsewhere(folder.file("absent")));
}

}  // namespace
