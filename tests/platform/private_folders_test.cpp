/*
 * Exercises the private-folder helpers on real folders inside a scratch folder that each test
 * makes and removes. makePrivateFolder makes a folder once, and isPrivateFolderOfOurs accepts it.
 * makeUniqueFolder adds six characters to a prefix. The check rejects open folders, plain files,
 * absent paths and symbolic links. userTag must be stable and fit inside a file name.
 */
#include "platform/private_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "platform/file_status.h"
#include "platform/scratch_folder.h"
#include "support/special_files.h"

namespace {

TEST(PrivateFoldersTest, AMadeFolderIsOursAndPrivateAndIsNotMadeTwice) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("private");
    ASSERT_TRUE(platform::makePrivateFolder(path));
    EXPECT_TRUE(platform::isPrivateFolderOfOurs(path));
    // A second make on the same path fails instead of reusing the folder, and errno is EEXIST, so
    // a caller can tell "already there" from other failures.
    EXPECT_FALSE(platform::makePrivateFolder(path));
    EXPECT_EQ(errno, EEXIST);
    // What is made inside is still ours to write.
    platformtest::writeText(path + "/image.bin", "abc");
    EXPECT_EQ(platformtest::readText(path + "/image.bin"), "abc");
}

// A strict umask takes no bits from a private folder: the user can still write into it.
TEST(PrivateFoldersTest, AStrictUmaskStillGivesAPrivateFolderTheUserMayWriteInto) {
    if (!testsupport::ScopedUmask::supported()) GTEST_SKIP() << testsupport::ScopedUmask::whyNot();
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("private");
    {
        // Mask 0277 removes every group and other bit and also the owner's write bit. The later
        // write succeeds only if makePrivateFolder sets the folder's mode without relying on the
        // umask. The old mask returns when strict leaves this block.
        const testsupport::ScopedUmask strict(0277);
        ASSERT_TRUE(platform::makePrivateFolder(path));
    }
    EXPECT_TRUE(platform::isPrivateFolderOfOurs(path));
    platformtest::writeText(path + "/image.bin", "abc");
    EXPECT_EQ(platformtest::readText(path + "/image.bin"), "abc");
}

TEST(PrivateFoldersTest, UniqueFoldersGetNewNamesAfterTheirPrefix) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string prefix = folder.file("arvex-cli-7-");
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string made = platform::makeUniqueFolder(prefix);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.rfind(prefix, 0), 0U);
        // For a prefix of n characters each result is n + 6 long and starts with the prefix; the
        // set then shows the five names all differ.
        EXPECT_EQ(made.size(), prefix.size() + 6);
        EXPECT_TRUE(platform::isPrivateFolderOfOurs(made));
        names.insert(made);
    }
    EXPECT_EQ(names.size(), 5U);
}

TEST(PrivateFoldersTest, WhatOthersMayEnterOrIsNoFolderIsNotPrivate) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    // An ordinary folder: others may enter it as they may enter its parent (POSIX umask; Windows: the access
    // list it inherits).
    const std::string open = folder.file("open");
    ASSERT_TRUE(std::filesystem::create_directory(open));
    // Every permission bit is opened, so the folder must fail the check whatever the process umask
    // is.
    std::filesystem::permissions(open, std::filesystem::perms::all);
    EXPECT_FALSE(platform::isPrivateFolderOfOurs(open));
    platformtest::writeText(folder.file("file"), "x");
    EXPECT_FALSE(platform::isPrivateFolderOfOurs(folder.file("file")));
    EXPECT_FALSE(platform::isPrivateFolderOfOurs(folder.file("absent")));
}

TEST(PrivateFoldersTest, ALinkToAPrivateFolderIsNotTrusted) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    ASSERT_TRUE(platform::makePrivateFolder(folder.file("private")));
    ARVEX_MAKE_OR_SKIP(testsupport::makeSymbolicLink(folder.file("private"), folder.file("link")));
    // The link leads to a folder that passes the check, yet the path through the link must fail
    // it.
    EXPECT_FALSE(platform::isPrivateFolderOfOurs(folder.file("link")));
}

TEST(PrivateFoldersTest, TheUserTagIsTheSameEachTimeAndFitsAFileName) {
    const std::string tag = platform::userTag();
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(platform::userTag(), tag);
    // No slash, backslash or colon, so the tag can be joined into one file name on either system.
    EXPECT_EQ(tag.find_first_of("/\\:"), std::string::npos);
}

}  // namespace
