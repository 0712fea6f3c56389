/*
 * Tests replaceFile and renameWithoutReplacing, which move a file to a new name, against a target
 * that either exists or is free, and also with a missing source. Each case writes "new" to the
 * source in a fresh folder, and "old" to the target when it should exist. It then checks the
 * move's result, what the target holds, whether the source is gone, and errno when the move is
 * refused.
 */
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/scratch_folder.h"

namespace {

using platformtest::readText;
using platformtest::writeText;

struct MoveCase {
    const char* name;
    // Both moves take the source and then the target, and return true when the file was moved.
    bool (*move)(const std::string&, const std::string&);
    bool targetExists;
    bool moved;
    const char* targetAfter;  // what the target holds afterwards
};

// Windows' rename never replaces an existing file and POSIX' always does: each move says which it means.
TEST(FileReplacementTest, EachMoveReplacesOrKeepsTheTargetAsItSays) {
    const MoveCase cases[] = {
        {"replace over an existing file", platform::replaceFile, true, true, "new"},
        {"replace into a free name", platform::replaceFile, false, true, "new"},
        {"no-replace next to an existing file", platform::renameWithoutReplacing, true, false, "old"},
        {"no-replace into a free name", platform::renameWithoutReplacing, false, true, "new"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        platformtest::ScratchFolder folder;
        ASSERT_TRUE(folder.made());
        const std::string from = folder.file("download.tmp");
        const std::string to = folder.file("firmware.hex");
        writeText(from, "new");
        if (c.targetExists) writeText(to, "old");
        // errno is cleared so that an EEXIST seen after a refusal can only have come from the
        // move.
        errno = 0;
        EXPECT_EQ(c.move(from, to), c.moved);
        EXPECT_EQ(readText(to), c.targetAfter);
        EXPECT_EQ(std::filesystem::exists(from), !c.moved);
        if (!c.moved) {
            EXPECT_EQ(errno, EEXIST);
        }
    }
}

TEST(FileReplacementTest, AMissingSourceFailsAndLeavesTheTarget) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    writeText(folder.file("kept"), "old");
    EXPECT_FALSE(platform::replaceFile(folder.file("absent"), folder.file("kept")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(readText(folder.file("kept")), "old");
}

}  // namespace
