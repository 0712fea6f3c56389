/*
 * Checks how the user's data and settings folders are found from environment variables, and how
 * paths are judged absolute and shown, with answers that differ between POSIX and Windows.
 * ScopedVariables sets or unsets the variables for one test and restores them in its destructor,
 * so no test leaks its environment into the next.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/temporary_folder.h"
#include "support/special_files.h"

namespace {

// Sets environment variables for the life of the object; the previous values come back afterwards.
class ScopedVariables {
public:
    ScopedVariables(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // A variable that was unset is saved as nullopt, so the destructor unsets it again
            // instead of leaving it set to an empty text.
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            platform::setEnvironmentVariable(name, value);
        }
    }
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) platform::setEnvironmentVariable(name, value);
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UserFoldersTest, AnAbsoluteXdgFolderComesFirstOnEverySystem) {
    // Absolute XDG values are returned as they stand, on Windows as well, before any system folder
    // is considered.
    const ScopedVariables set{{"XDG_DATA_HOME", "/data/x"}, {"XDG_CONFIG_HOME", "/conf/x"}};
    EXPECT_EQ(platform::userDataFolder(), "/data/x");
    EXPECT_EQ(platform::userSettingsFolder(), "/conf/x");
}

// A relative XDG folder would depend on where the program started: the system's own folder is used.
TEST(UserFoldersTest, WithoutAnAbsoluteXdgFolderTheSystemsOwnIsUsed) {
    // The relative XDG_DATA_HOME and the unset XDG_CONFIG_HOME both fall through to the system's
    // folders. On POSIX these are built from HOME, so /home/u becomes /home/u/.local/share and
    // /home/u/.config. On Windows LOCALAPPDATA, APPDATA and PROGRAMDATA are used as they stand.
    const ScopedVariables set{{"XDG_DATA_HOME", "relative"},
                              {"XDG_CONFIG_HOME", std::nullopt},
                              {"HOME", "/home/u"},
                              {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                              {"APPDATA", "C:\\Users\\u\\AppData\\Roaming"},
                              {"PROGRAMDATA", "C:\\ProgramData"}};
    if (testsupport::onWindows()) {
        EXPECT_EQ(platform::userDataFolder(), "C:\\Users\\u\\AppData\\Local");
        EXPECT_EQ(platform::userSettingsFolder(), "C:\\Users\\u\\AppData\\Roaming");
        EXPECT_EQ(platform::systemSettingsFolder(), "C:\\ProgramData");
    } else {
        EXPECT_EQ(platform::userDataFolder(), "/home/u/.local/share");
        EXPECT_EQ(platform::userSettingsFolder(), "/home/u/.config");
        EXPECT_EQ(platform::systemSettingsFolder(), "/etc");
    }
}

TEST(UserFoldersTest, WithoutAHomeTheDataFolderIsTheCurrentOne) {
    const ScopedVariables set{
        {"XDG_DATA_HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt},
        {"LOCALAPPDATA", std::nullopt},  {"APPDATA", std::nullopt},
    };
    // With no HOME and no Windows variables, the data folder is relative to the current folder and
    // the settings folder comes back empty.
    EXPECT_EQ(platform::userDataFolder(), testsupport::onWindows() ? "." : "./.local/share");
    EXPECT_EQ(platform::userSettingsFolder(), "");
}

TEST(UserFoldersTest, AbsolutePathsAsTheSystemWritesThem) {
    struct Case {
        const char* path;
        bool onPosix;
        bool onWindows;
    };
    // Windows accepts a drive letter followed by either separator, and names that start with two
    // backslashes. A drive with no separator after it, as in C:x or C:, is relative to that
    // drive's current folder. POSIX accepts only a leading slash, and an empty path is absolute
    // nowhere.
    const Case cases[] = {
        {"/srv/x", true, true}, {"C:\\x", false, true},
        {"d:/x", false, true},  {"\\\\nas\\share", false, true},
        {"C:x", false, false},  {"x/y", false, false},
        {"", false, false},     {"C:", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::isAbsolutePath(c.path), testsupport::onWindows() ? c.onWindows : c.onPosix);
    }
}

TEST(UserFoldersTest, PathsAreShownWithTheSystemsOwnSeparators) {
    struct Case {
        const char* path;
        const char* onPosix;
        const char* onWindows;
    };
    // On Windows each forward slash becomes a backslash; POSIX leaves the text untouched, since a
    // backslash there is an ordinary file-name character.
    const Case cases[] = {
        {"C:\\data/arvex/backups", "C:\\data/arvex/backups", "C:\\data\\arvex\\backups"},
        {"/srv/x", "/srv/x", "\\srv\\x"},
        {"\\\\nas\\share", "\\\\nas\\share", "\\\\nas\\share"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::systemPath(c.path), testsupport::onWindows() ? c.onWindows : c.onPosix);
    }
    EXPECT_TRUE(platform::isPathSeparator('/'));
    // The backslash separates only on Windows; the colon separates on neither.
    EXPECT_EQ(platform::isPathSeparator('\\'), testsupport::onWindows());
    EXPECT_FALSE(platform::isPathSeparator(':'));
}

}  // namespace
