// A name chosen by the server becomes a plain file name; an existing file's name is passed over.
#include "app/save_name.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

// Each pair is what the server sent and the name expected back. Path parts before the last slash
// or backslash are dropped, leading dots go, control and escape bytes become underscores, a name
// left empty becomes download.bin, and an over-long name is shortened but keeps its extension.
TEST(SavedFileName, ServerNamesBecomePlainFileNames) {
    // A 246-byte stem plus ".txt" is 250 bytes; the expected result keeps 196 stem bytes, so it is
    // 200 bytes with the extension.
    const std::string longStem(246, 's');
    const std::pair<std::string, std::string> cases[] = {
        {"../../etc/passwd", "passwd"},
        {"tools\\setup.exe", "setup.exe"},
        {"docs/", "download.bin"},
        {".bashrc", "bashrc"},
        {"..hidden.txt", "hidden.txt"},
        {"...", "download.bin"},
        {"line\nbreak.txt", "line_break.txt"},
        {"cr\rlf\x7f.txt", "cr_lf_.txt"},
        {"\x1b[31mred.txt", "_[31mred.txt"},
        {longStem + ".txt", std::string(196, 's') + ".txt"},
        {std::string(250, 'n'), std::string(200, 'n')},
        {"notes.txt", "notes.txt"},
    };
    for (const auto& [server, saved] : cases) {
        const std::string name = app::savedFileName(server);
        EXPECT_EQ(name, saved) << server;
        EXPECT_LE(name.size(), app::kMostSavedNameBytes);
    }
}

TEST(SavedFileName, LongUtf8NamesAreNotCutInsideACharacter) {
    std::string name;
    // Each é takes two bytes. Cutting the 240-byte stem at 196 bytes falls between characters and
    // keeps 98 whole é before ".bin".
    for (int i = 0; i < 120; ++i) name += "\xC3\xA9";  // é, 240 bytes
    const std::string saved = app::savedFileName(name + ".bin");
    EXPECT_EQ(saved, name.substr(0, 196) + ".bin");
}

TEST(FreeFileName, ExistingFilesArePassedOver) {
    testsupport::TempDir dir;
    // With nothing at the name the plain path comes back; once it exists, " (1)" and then " (2)"
    // go before the extension.
    EXPECT_EQ(app::freeFileName(dir.path(), "a.txt"), dir.file("a.txt"));
    std::ofstream(dir.file("a.txt")) << "mine";
    EXPECT_EQ(app::freeFileName(dir.path(), "a.txt"), dir.file("a (1).txt"));
    std::ofstream(dir.file("a (1).txt")) << "mine too";
    EXPECT_EQ(app::freeFileName(dir.path(), "a.txt"), dir.file("a (2).txt"));
}

}  // namespace
