// Backups before the erase: the file's records, its name and place, a write that never replaces a file, and
// every way a backup can fail before the erase (the box is then never erased).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/backup.h"
#include "app/backup_hex.h"
#include "app/history.h"
#include "cli/flash_job.h"
#include "sim/box/hex_writer.h"
#include "sim/box/presets.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace {

// path as the program shows it: with the system's own separators.
std::string shown(const std::string& path) {
    // make_preferred turns '/' into the platform's separator, so expected paths compare equal on
    // every system.
    return std::filesystem::path(path).make_preferred().string();
}

using bootloader::MemorySnapshot;
using bootloader::SnapshotPart;

// With one byte per address, the snapshot has 18 writable bytes 0..17 at 0x1D000000 and a 2-byte
// read-only part at 0x1D07E000. With two bytes per address, it has only the 4 bytes 1..4. The part
// fields are start, bytes and writable.
MemorySnapshot smallSnapshot(std::uint8_t bytesPerAddress) {
    MemorySnapshot snapshot;
    snapshot.bytesPerAddress = bytesPerAddress;
    std::vector<std::uint8_t> code(bytesPerAddress == 1 ? 18 : 4);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(i + (bytesPerAddress == 1 ? 0 : 1));
    snapshot.parts.push_back({0x1D000000, code, true});
    if (bytesPerAddress == 1) snapshot.parts.push_back({0x1D07E000, {0xAA, 0xBB}, false});
    return snapshot;
}

// Expected records worked out by hand from the Intel HEX rules (count, address, type, data, two's
// complement checksum), not from the writer's output.
TEST(BackupHex, WritesTheProgrammedSectionThenTheInformationAreaEachClosedByAnEndRecord) {
    // The 18 bytes become a 16-byte record at offset 0000 and a 2-byte record at 0010, under an
    // extended address of 1D00. For the second of these, 02+00+10+00+10+11 sums to 0x33, and
    // 0x100-0x33 gives the checksum CD. The read-only part gets its own 1D07 address, its offset
    // E000 and a second end record.
    EXPECT_EQ(app::backupHexText(smallSnapshot(1)),
              ":020000041D00DD\r\n"
              ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
              ":020010001011CD\r\n"
              ":00000001FF\r\n"
              ":020000041D07D6\r\n"
              ":02E00000AABBB9\r\n"
              ":00000001FF\r\n");
    // Two image bytes per address unit: the file's byte address is twice the device address.
    EXPECT_EQ(app::backupHexText(smallSnapshot(2)),
              ":020000043A00C0\r\n"
              ":0400000001020304F2\r\n"
              ":00000001FF\r\n"
              ":00000001FF\r\n");
}

TEST(BackupHex, ReadsItsOwnTextBackAndKeepsTheWritableSectionApart) {
    // Each snapshot must come back part for part from its own text, for both unit sizes.
    for (const std::uint8_t unitBytes : {1, 2}) {
        const MemorySnapshot snapshot = smallSnapshot(unitBytes);
        const std::string text = app::backupHexText(snapshot);
        const base::Result<app::ParsedBackup> parsed = app::parseBackupHex(text, unitBytes);
        ASSERT_TRUE(parsed.ok()) << parsed.cause();
        ASSERT_EQ(parsed->snapshot.parts.size(), snapshot.parts.size());
        for (std::size_t i = 0; i < snapshot.parts.size(); ++i) {
            EXPECT_EQ(parsed->snapshot.parts[i].start, snapshot.parts[i].start);
            EXPECT_EQ(parsed->snapshot.parts[i].bytes, snapshot.parts[i].bytes);
            EXPECT_EQ(parsed->snapshot.parts[i].writable, snapshot.parts[i].writable);
        }
        // The writable text must be everything up to and including the first end record. 13 is the
        // length of ":00000001FF\r\n".
        EXPECT_EQ(parsed->writableText, text.substr(0, text.find(":00000001FF\r\n") + 13));
    }
}

TEST(BackupHex, RefusesWhatIsNoBackupNamingTheLine) {
    // Each bad input is paired with a part of the cause it must produce. LF-only line ends are
    // used here and are accepted up to the fault.
    const std::pair<const char*, const char*> cases[] = {
        {":020000041D00DD\n:10000000000102030405060708090A0B0C0D0E0F79\n:00000001FF\n",
         "line 2: the checksum"},
        {":020000041D00DD\n:10000000000102030405060708090A0B0C0D0E0F78\n", "no end-of-file record"},
        {":020000021000EC\n:00000001FF\n", "line 1: a record type a backup never holds"},
        {"hello\n", "line 1: not an Intel HEX record"},
        {":0100000000\n", "line 1: the byte count"},
    };
    for (const auto& [text, cause] : cases) {
        const base::Result<app::ParsedBackup> parsed = app::parseBackupHex(text, 1);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_NE(parsed.cause().find(cause), std::string::npos) << parsed.cause();
    }
}

TEST(BackupName, NamesReferenceSerialTimeFirmwareAndTargetWithSafeCharacters) {
    bootloader::BootLoaderField identity;
    identity.reference = "AK02";
    identity.serial = "00012345";
    identity.firmwareVersion = "1.0";
    const std::time_t when = 1797146900;  // 2026-12-13 07:28:20 UTC
    EXPECT_EQ(app::backupFileName(identity, 0, when), "AK02_00012345_20261213-072820_fw1.0_target0.hex");
    // Characters that are unsafe in a file name, such as '/' and control characters, become '_',
    // and a missing firmware version is written as "none".
    identity.reference = "A/\x01";
    identity.firmwareVersion.clear();
    identity.serial = "..";
    EXPECT_EQ(app::backupFileName(identity, 1, when), "A____.._20261213-072820_fwnone_target1.hex");
    // The folder name has its slashes replaced, so "../../etc" stays one folder inside /x.
    EXPECT_EQ(app::backupFolder("/x", "../../etc"), shown("/x/_.._.._etc"));
}

TEST(BackupFile, NeverReplacesAFileAndLeavesNoTemporaryBehind) {
    const testsupport::TempDir dir;
    // The folder and its missing parent "backups" are created by the write itself.
    const std::string folder = dir.file("backups/00012345");
    const base::Result<std::string> first = app::writeBackupFile(folder, "a.hex", "first");
    ASSERT_TRUE(first.ok()) << first.cause();
    const base::Result<std::string> second = app::writeBackupFile(folder, "a.hex", "second");
    ASSERT_TRUE(second.ok()) << second.cause();
    EXPECT_EQ(*first, shown(folder + "/a.hex"));
    // A second write under the same name gets the suffix "-2" instead of replacing the first file.
    EXPECT_EQ(*second, shown(folder + "/a-2.hex"));
    EXPECT_EQ(testsupport::readBytes(*first), "first");
    EXPECT_EQ(testsupport::readBytes(*second), "second");
    std::size_t files = 0;
    // Exactly two regular files means no temporary file is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);
}

// The backups' folders are the user's whatever the umask: one that took the owner's write bit away would
// make every backup fail.
TEST(BackupFile, AStrictUmaskStillLetsTheBackupBeWritten) {
    if (!testsupport::ScopedUmask::supported()) GTEST_SKIP() << testsupport::ScopedUmask::whyNot();
    const testsupport::TempDir dir;
    const std::string folder = dir.file("backups/00012345");
    // A umask of 0277 takes write and execute away from the owner, and all rights from group and
    // others.
    const testsupport::ScopedUmask strict(0277);
    const base::Result<std::string> written = app::writeBackupFile(folder, "a.hex", "first");
    ASSERT_TRUE(written.ok()) << written.cause();
    EXPECT_EQ(testsupport::readBytes(*written), "first");
    // Both the serial's folder and its parent must end up open to their owner only.
    EXPECT_TRUE(testsupport::onlyOwnerMayEnter(folder));
    EXPECT_TRUE(testsupport::onlyOwnerMayEnter(dir.file("backups")));
}

TEST(BackupFile, AFullDiskFailsTheWriteAndLeavesNothing) {
    const testsupport::TempDir dir;
    std::size_t allowed = 100;  // the disk takes 100 bytes, then is full
    // Writes at most the bytes still allowed, so a 1000-byte text gets 100 bytes in. The next call
    // fails with ENOSPC.
    const app::WriteFunction fullDisk = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (allowed == 0) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t taken = std::min(size, allowed);
        allowed -= taken;
        return ::write(fd, data, taken);
    };
    const base::Result<std::string> written =
        app::writeBackupFile(dir.path(), "a.hex", std::string(1000, 'x'), fullDisk);
    ASSERT_FALSE(written.ok());
    // The cause must tell how far the write got as well as the system's error text.
    EXPECT_NE(written.cause().find("after 100 of 1000 bytes: No space left on device"), std::string::npos)
        << written.cause();
    // An empty folder shows that the partly written file was removed.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Unplugs the box once its serial is known, after `reports` more reports: inside the backup's read.
class UnplugDuringBackup final : public cli::BoxReporter {
public:
    UnplugDuringBackup(sim::SimBackend& bus, int reports) : bus_(bus), reports_(reports) {}
    // Arms the unplug only once the serial is reported, so the box is lost during the backup read
    // and not before it.
    void serial(const std::string&) override { bus_.unplugAfterReports(reports_); }
    void progress(const base::PhaseProgress&) override {}
    void line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;

private:
    sim::SimBackend& bus_;
    int reports_;
};

struct FailedBackupCase {
    const char* name;
    const char* cause;
};

// Each case flashes a 4096-byte image of 0x5A on a "good" box with backup and history turned on.
// The box's memory is recorded beforehand to check that it is unchanged.
void expectAFailedBackupErasesNothingAndSaysWhy(const FailedBackupCase& c) {
    SCOPED_TRACE(c.name);
    const testsupport::TempDir dir;
    std::vector<std::uint8_t> code(4096, 0x5A);
    const std::string image = dir.file("image.hex");
    std::ofstream(image) << sim::toIntelHex({{0x1D000000, code}});
    const auto bus = sim::makePresetBox("good");
    const std::vector<std::uint8_t> before = bus->memory(0, 0x1D000000, 0x80000);
    cli::FlashRequest request{image, 0, 5};
    request.backup = {true, dir.file("backups")};
    request.history = std::make_shared<cli::HistoryLog>(dir.file("history.jsonl"));
    const std::string name = c.name;
    if (name == "the folder cannot be made") {
        // A regular file named "file" makes "file/backups" impossible to create.
        std::ofstream(dir.file("file")) << "x";
        request.backup.folder = dir.file("file/backups");
    }
    UnplugDuringBackup reporter(*bus, name == "the read stops half-way" ? 1500 : 1 << 30);
    cli::BoxOutcome outcome;
    {
        // The file-size limit is scoped to the flash call, so reading the history afterwards is
        // not limited.
        std::optional<testsupport::FileSizeLimit> limit;
        if (name == "the disk fills up") limit.emplace(64 * 1024);
        outcome = cli::flashBox(bus, sim::SimBackend::pathOf(0), request, reporter);
    }
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_NE(outcome.result.find(c.cause), std::string::npos) << outcome.result;
    EXPECT_NE(outcome.result.find("the box was not touched"), std::string::npos) << outcome.result;
    // No erase and no programming took place, and the first 0x80000 bytes are exactly as before.
    EXPECT_EQ(bus->counts(0).erase, 0);
    EXPECT_EQ(bus->counts(0).programData, 0);
    EXPECT_EQ(bus->memory(0, 0x1D000000, 0x80000), before);
    const base::Result<std::vector<app::HistoryEntry>> history = app::readHistory(dir.file("history.jsonl"));
    ASSERT_TRUE(history.ok()) << history.cause();
    ASSERT_EQ(history->size(), 1u);
    EXPECT_EQ(history->front().outcome, "failed");
    // The run is logged once, as failed and with no backup path.
    EXPECT_EQ(history->front().backup, "");
}

TEST(FlashWithBackup, AFailedBackupErasesNothingAndSaysWhy) {
    const FailedBackupCase cases[] = {
        {"the read stops half-way", "reading the box for its backup: reading 0x1D"},
        {"the folder cannot be made", "cannot make the folder"},
    };
    for (const FailedBackupCase& c : cases) expectAFailedBackupErasesNothingAndSaysWhy(c);
}

// Kept apart because the file-size limit is not available everywhere and is then skipped.
TEST(FlashWithBackup, AFullDiskDuringTheBackupErasesNothingAndSaysWhy) {
    if (!testsupport::FileSizeLimit::supported()) GTEST_SKIP() << testsupport::FileSizeLimit::whyNot();
    expectAFailedBackupErasesNothingAndSaysWhy({"the disk fills up", "File too large"});
}

TEST(FlashWithBackup, TheBackupHoldsWhatTheBoxHeldBeforeTheErase) {
    const testsupport::TempDir dir;
    const std::string image = dir.file("image.hex");
    std::ofstream(image) << sim::toIntelHex({{0x1D000000, std::vector<std::uint8_t>(4096, 0x5A)}});
    const auto bus = sim::makePresetBox("good");
    std::vector<std::uint8_t> old(0x1000);
    // Fills the first 0x1000 bytes with i*13 taken mod 256, so the backup can be told apart from
    // both erased memory and the new image.
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 13);
    bus->setMemory(0, 0x1D000000, old);
    const std::vector<std::uint8_t> before = bus->memory(0, 0x1D000000, 0x78000);
    cli::FlashRequest request{image, 0, 5};
    request.backup = {true, dir.file("backups")};
    request.history = std::make_shared<cli::HistoryLog>(dir.file("history.jsonl"));
    UnplugDuringBackup reporter(*bus, 1 << 30);
    const cli::BoxOutcome outcome = cli::flashBox(bus, sim::SimBackend::pathOf(0), request, reporter);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.result;
    // The first byte now holds the new image, so programming really happened after the backup.
    EXPECT_EQ(bus->memory(0, 0x1D000000, 1)[0], 0x5A);

    const base::Result<std::vector<app::HistoryEntry>> history = app::readHistory(dir.file("history.jsonl"));
    ASSERT_TRUE(history.ok() && history->size() == 1u);
    const app::HistoryEntry& entry = history->front();
    EXPECT_EQ(entry.outcome, "done");
    EXPECT_EQ(entry.serial, "00012345");
    EXPECT_EQ(entry.firmwareBefore, "1.0");
    // The backup lands in a folder named after the box's serial, inside the requested backups
    // folder.
    ASSERT_EQ(std::filesystem::path(entry.backup).parent_path(), dir.file("backups/00012345"));
    const base::Result<app::ParsedBackup> parsed =
        app::parseBackupHex(testsupport::readBytes(entry.backup), 1);
    ASSERT_TRUE(parsed.ok()) << parsed.cause();
    ASSERT_FALSE(parsed->snapshot.parts.empty());
    EXPECT_EQ(parsed->snapshot.parts[0].start, 0x1D000000u);
    // The first part of the backup must equal the 0x78000 bytes read before the flash, which is
    // the box's content from before the erase.
    EXPECT_EQ(parsed->snapshot.parts[0].bytes, before);
}

}  // namespace
