// The operator menu's workshop entries: the backup switch before "Load firmware...", a backup that fails
// before anything is erased, "Restore backup..." and the box's history in its dialog panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/backup_hex.h"
#include "app/history.h"
#include "road_fixture.h"
#include "sim/box/hex_writer.h"

namespace app::testing {
namespace {

// Flash address where the box's old code and new.hex lie; kSpan bytes from it are compared before
// and after.
constexpr std::uint32_t kFlash = 0x1D000000;
constexpr std::size_t kSpan = 0x78000;

class WorkshopMenu : public RoadTest {
protected:
    // Every test starts connected to a "good" box whose first 0x3000 flash bytes hold the pattern
    // i * 11 + 3, truncated to a byte. new.hex holds 0x800 bytes of 0x66 at kFlash. Byte 0 is 3
    // before a load and 0x66 after one, which tells the two states apart.
    void SetUp() override {
        RoadTest::SetUp();
        plugIn("good");
        // The backup folder and the history file both live in the test's images folder.
        logic().workshop().setBackupFolder(images.file("backups"));
        logic().workshop().setHistoryPath(images.file("history.jsonl"));
        std::vector<std::uint8_t> old(0x3000);
        for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 11 + 3);
        box->setMemory(0, kFlash, old);
        connectTick();
        ASSERT_TRUE(logic().deviceConnected());
        std::ofstream(images.file("new.hex"))
            << sim::toIntelHex({{kFlash, std::vector<std::uint8_t>(0x800, 0x66)}});
    }

    void loadFirmware() {
        // The queued open answer is the file that onLoadFirmware receives when it asks for one.
        view.queueOpenAnswer(images.file("new.hex"));
        logic().onLoadFirmware();
        ASSERT_TRUE(waitIdle());
    }

    // Collects every regular file under the backup folder, recursively. Errors are swallowed, so a
    // missing folder yields an empty list.
    std::vector<std::string> backups() {
        std::vector<std::string> files;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(images.file("backups"), ignored))
            // As the program shows paths: with the system's own separators.
            if (entry.is_regular_file())
                files.push_back(std::filesystem::path(entry.path()).make_preferred().string());
        return files;
    }
};

TEST_F(WorkshopMenu, TheSwitchTicksAndLoadFirmwareTakesTheBackupBeforeTheErase) {
    // Snapshot taken before the load; the first part of the backup must equal it byte for byte.
    const std::vector<std::uint8_t> before = box->memory(0, kFlash, kSpan);
    logic().onBackupToggle();
    EXPECT_EQ(view.checked(Control::backupEntry), true);
    loadFirmware();
    // Byte 0 now comes from new.hex, so the programming went ahead after the backup.
    EXPECT_EQ(box->memory(0, kFlash, 1)[0], 0x66);
    const std::vector<std::string> files = backups();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(logged("Backup: " + files[0]));
    const base::Result<ParsedBackup> parsed = parseBackupHex(testsupport::readBytes(files[0]), 1);
    ASSERT_TRUE(parsed.ok()) << parsed.cause();
    EXPECT_EQ(parsed->snapshot.parts[0].bytes, before);

    logic().onBackupToggle();
    EXPECT_EQ(view.checked(Control::backupEntry), false);
}

TEST_F(WorkshopMenu, AFailedBackupErasesNothing) {
    // A plain file named "file" means "file/backups" cannot be created, so the backup fails.
    std::ofstream(images.file("file")) << "x";
    logic().workshop().setBackupFolder(images.file("file/backups"));
    const std::vector<std::uint8_t> before = box->memory(0, kFlash, 0x80000);
    logic().onBackupToggle();
    box->clearHostFrames();
    loadFirmware();
    EXPECT_TRUE(logged("Backup failed, nothing was erased"));
    // clearHostFrames just before the load limits this check to the commands sent during the load;
    // none of them may be 0x02.
    for (const int command : commandsSent()) EXPECT_NE(command, 0x02);
    EXPECT_EQ(box->memory(0, kFlash, 0x80000), before);
    // The failed load still leaves exactly one history entry, with outcome "failed" and command
    // "window load".
    const auto history = readHistory(images.file("history.jsonl"));
    ASSERT_TRUE(history.ok() && history->size() == 1u);
    EXPECT_EQ(history->front().outcome, "failed");
    EXPECT_EQ(history->front().command, "window load");
}

TEST_F(WorkshopMenu, RestoreBackupBringsTheOldCodeBackAndTheHistoryPanelListsBothRuns) {
    const std::vector<std::uint8_t> before = box->memory(0, kFlash, kSpan);
    logic().onBackupToggle();
    loadFirmware();
    ASSERT_TRUE(reconnect());
    const std::vector<std::string> files = backups();
    ASSERT_EQ(files.size(), 1u);

    view.queueOpenAnswer(files[0]);
    logic().onRestoreBackup();
    // The memory is compared right after onRestoreBackup returns, with no wait, and
    // operationRunning is already false.
    EXPECT_EQ(box->memory(0, kFlash, kSpan), before);
    EXPECT_FALSE(logic().operationRunning());

    logic().onShowHistory();
    EXPECT_TRUE(visible(Control::historyDialog));
    const std::string shown = view.text(Control::historyText);
    const std::size_t restoreRow = shown.find("window restore");
    const std::size_t loadRow = shown.find("window load");
    ASSERT_NE(restoreRow, std::string::npos) << shown;
    // The panel lists entries newest first, so the restore row must come before the load row.
    EXPECT_LT(restoreRow, loadRow) << shown;  // newest first
    EXPECT_NE(shown.find("backup: " + files[0]), std::string::npos) << shown;
    logic().onHistoryOk();
    EXPECT_FALSE(visible(Control::historyDialog));
}

}  // namespace
}  // namespace app::testing
