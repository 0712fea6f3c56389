#include "platform/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Compared by name: Windows' look-up ends the folder in a separator, and the C++ library's equivalent() reads
// no file identities there.
bool sameFolder(const fs::path& a, const fs::path& b) {
    const auto plain = [](const fs::path& path) {
        std::string text = path.lexically_normal().generic_string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    };
    return plain(a) == plain(b);
}

// The override must move the folder the system's own look-up returns (GetTempPath reads TMP on Windows, not
// TMPDIR): two parallel runs that each set their own folder then never share a file.
TEST(TemporaryFolderTest, OverrideMovesTheSystemsTemporaryFolderAndPutsItBack) {
    platformtest::ScratchFolder outer;
    ASSERT_TRUE(outer.made());
    const fs::path before = fs::temp_directory_path();
    const fs::path inner = outer.path() / "run";
    ASSERT_TRUE(fs::create_directory(inner));
    {
        platform::TemporaryFolderOverride override(inner.string());
        EXPECT_TRUE(sameFolder(fs::temp_directory_path(), inner)) << fs::temp_directory_path();
        for (const std::string& name : platform::temporaryFolderVariables()) {
            const char* value = std::getenv(name.c_str());
            ASSERT_NE(value, nullptr) << name;
            EXPECT_EQ(fs::path(value), inner) << name;
        }
    }
    EXPECT_TRUE(sameFolder(fs::temp_directory_path(), before)) << fs::temp_directory_path();
}

TEST(TemporaryFolderTest, AnUnsetVariableIsUnsetAgainAfterwards) {
    platformtest::ScratchFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string name = platform::temporaryFolderVariables().front();
    const char* old = std::getenv(name.c_str());
    const std::optional<std::string> kept = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    platform::setEnvironmentVariable(name, std::nullopt);
    {
        platform::TemporaryFolderOverride override(folder.path().string());
        EXPECT_NE(std::getenv(name.c_str()), nullptr);
    }
    EXPECT_EQ(std::getenv(name.c_str()), nullptr);
    platform::setEnvironmentVariable(name, kept);
}

}  // namespace
