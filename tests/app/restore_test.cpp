// Restoring a backup on the simulated box: an update undone byte for byte with the old firmware version back,
// another box's backup refused unless forced, and a restore cut off half-way that a second one completes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backup.h"
#include "app/restore.h"
#include "arvex/config.h"
#include "bootloader/hex_loader.h"
#include "bootloader/line_reader.h"
#include "bootloader/sim_session.h"
#include "sim/box/hex_writer.h"
#include "sim/box/presets.h"
#include "support/temp_dir.h"

namespace {

using namespace bootloader;

// The base address of the programmed code on processor 0; kSpan bytes from there are filled,
// backed up and compared.
constexpr std::uint32_t kFlash = 0x1D000000;
constexpr std::size_t kSpan = 0x78000;

// Each test gets a session on a simulated box that SetUp has prepared as the "good" preset.
class Restore : public testsupport::SimSession {
protected:
    void SetUp() override { open("good"); }

    // The demo's layout: the information area as a region of its own, so programming reaches the firmware
    // block and an update changes the firmware version.
    void open(const char* preset) {
        start({sim::withInformationAreaRegion(sim::defaultBoxConfig())});
        // Runs the prepare step of the preset with this name on processor 0. A name that matches
        // no preset prepares nothing.
        for (const sim::Preset& p : sim::presets())
            if (std::string(p.name) == preset) p.prepare(*box, 0);
        // The 16-byte identity key must be accepted before connect, or the session cannot reach
        // the box.
        ASSERT_EQ(session->setIdentityKey(arvex::config::kIdentityKey.data(), 16), AccessResult::ok);
        runInline();
        ASSERT_EQ(session->connect(), ConnectResult::done);
    }

    // Program code over the whole span, so that programming writes every packet.
    void fillCode(std::uint8_t seed) {
        // Byte i is (i*7 + seed) mod 256, so seed 1 gives 1, 8, 15 and so on.
        std::vector<std::uint8_t> code(kSpan);
        for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + seed);
        box->setMemory(0, kFlash, code);
    }

    // The code span plus 0x1000 bytes from the firmware block at 0x1D07C000, 0x79000 bytes in all;
    // this is why a full restore reports kSpan + 0x1000.
    std::vector<std::uint8_t> programmedSpan() const {
        std::vector<std::uint8_t> bytes = box->memory(0, kFlash, kSpan);
        const std::vector<std::uint8_t> firmwareArea = box->memory(0, 0x1D07C000, 0x1000);
        bytes.insert(bytes.end(), firmwareArea.begin(), firmwareArea.end());
        return bytes;
    }

    // Backs up processor 0 into the temporary folder and returns the file's contents; a failed
    // backup is recorded and gives an empty string.
    std::string backup() {
        app::BackupSettings settings;
        settings.folder = dir.path();
        const base::Result<app::BackupTaken> taken = app::takeBackup(*session, 0, settings);
        EXPECT_TRUE(taken.ok()) << taken.cause();
        return taken ? testsupport::readBytes(taken->path) : std::string();
    }

    // An update: new code, and a firmware block the identity key does not open to "1.0".
    void update() {
        // 0x2000 bytes of 0x3C at kFlash and 16 bytes of 0x11 in the firmware block, written as
        // Intel HEX, loaded, checked as not refused and then programmed. Result code 0 means
        // programming succeeded.
        std::vector<std::uint8_t> code(0x2000, 0x3C);
        const std::string text =
            sim::toIntelHex({{kFlash, code}, {0x1D07C000, std::vector<std::uint8_t>(16, 0x11)}});
        StringLineReader reader(text);
        const HexLoadReport loaded = loadHexImageWithReport(*session, reader);
        ASSERT_FALSE(imageRefusal(loaded, true).has_value());
        ASSERT_EQ(session->startOperation(kOpProgram).code(), 0);
    }

    app::RestoreOutcome restore(const std::string& text, bool force = false) {
        app::RestoreRequest request;
        request.text = text;
        request.name = "backup.hex";
        request.force = force;
        return app::restoreBackup(*session, request);
    }

    testsupport::TempDir dir;
};

TEST_F(Restore, UndoesAnUpdateByteForByteAndTheBoxIdentifiesWithItsOldFirmware) {
    fillCode(1);
    const std::vector<std::uint8_t> before = programmedSpan();
    const std::string copy = backup();
    update();
    ASSERT_NE(programmedSpan(), before);

    const app::RestoreOutcome outcome = restore(copy);
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.cause();
    EXPECT_EQ(programmedSpan(), before);
    EXPECT_EQ(outcome.bytes, kSpan + 0x1000);
    // The version is read from the backup and from the box after restoring, and neither depends on
    // the key opening the updated block.
    EXPECT_EQ(outcome.copyIdentity.firmwareVersion, "1.0");
    EXPECT_NE(outcome.boxBefore.firmwareVersion, "1.0");
    EXPECT_EQ(outcome.boxAfter.firmwareVersion, "1.0");
    EXPECT_EQ(outcome.boxAfter.serial, "00012345");
}

TEST_F(Restore, AnotherBoxsBackupIsRefusedUntouchedUnlessForced) {
    const std::string copy = backup();  // serial 00012345
    open("ak03");                       // serial 00023456
    fillCode(9);
    const std::vector<std::uint8_t> before = programmedSpan();

    const app::RestoreOutcome refused = restore(copy);
    EXPECT_EQ(refused.result.code(), app::RestoreResult::otherBox);
    EXPECT_NE(refused.result.cause().find("backup of box 00012345, this box is 00023456"), std::string::npos)
        << refused.result.cause();
    EXPECT_NE(refused.result.cause().find("--force"), std::string::npos);
    EXPECT_FALSE(refused.boxTouched());
    // No erase reached the box, so the refusal came before anything was written.
    EXPECT_EQ(box->counts(0).erase, 0);
    EXPECT_EQ(programmedSpan(), before);

    const app::RestoreOutcome forced = restore(copy, true);
    EXPECT_TRUE(forced.result.ok()) << forced.result.cause();
    EXPECT_NE(programmedSpan(), before);
}

TEST_F(Restore, AFileThatIsNoBackupLeavesTheBoxUntouched) {
    // A single record that is cut short: the restore must fail while reading the file, before any
    // erase.
    const app::RestoreOutcome outcome = restore(":10000000\n");
    EXPECT_EQ(outcome.result.code(), app::RestoreResult::unreadable);
    EXPECT_NE(outcome.result.cause().find("backup.hex: line 1"), std::string::npos) << outcome.result.cause();
    EXPECT_EQ(box->counts(0).erase, 0);
}

TEST_F(Restore, ACutOffRestoreSaysTheBoxIsLeftErasedAndASecondOneCompletes) {
    fillCode(5);
    const std::vector<std::uint8_t> before = programmedSpan();
    const std::string copy = backup();
    update();

    box->unplugAfterReports(3000);  // about a third of the packets
    const app::RestoreOutcome cut = restore(copy);
    EXPECT_EQ(cut.result.code(), app::RestoreResult::programFailed);
    EXPECT_TRUE(cut.boxTouched());
    EXPECT_NE(cut.result.cause().find("left erased or half-written"), std::string::npos)
        << cut.result.cause();
    EXPECT_NE(cut.result.cause().find("restore backup.hex again"), std::string::npos);
    EXPECT_NE(programmedSpan(), before);

    // The box is plugged back in on processor 0 and reconnected; only then can a second restore
    // over the half-written span bring back every byte.
    box->plug(0);
    ASSERT_EQ(session->connect(), ConnectResult::done);
    const app::RestoreOutcome second = restore(copy);
    ASSERT_TRUE(second.result.ok()) << second.result.cause();
    EXPECT_EQ(programmedSpan(), before);
    EXPECT_EQ(second.boxAfter.firmwareVersion, "1.0");
}

}  // namespace
