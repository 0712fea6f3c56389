/*
 * Writes a box's backup file and names where it goes. takeBackup reads a snapshot of the target,
 * fills a missing serial or reference from what the session knows, turns the snapshot into HEX
 * text and hands it to writeBackupFile, with the folder from backupFolder and the name from
 * backupFileName. writeBackupFile runs a fixed order of steps: it makes the folders, writes the
 * text into a hidden temporary file in that folder, flushes and closes it, reads it back and
 * compares it, and only then commits it under the first free numbered name. Each step returns a
 * base::Status, which the caller wraps with the final path so a failure says which file it
 * concerns.
 */
#include "app/backup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/backup_hex.h"
#include "base/temporary_files.h"
#include "platform/file_opening.h"
#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/private_folders.h"
#include "platform/system_error.h"
#include "platform/user_folders.h"
#include "platform/utc_time.h"
#include "server/download_target.h"

namespace app {

namespace {

std::string errorText(int error) {
    return platform::errorText(error);
}

// Each byte counts alone, so a non-ASCII character becomes one '_' per byte. A '_' goes in front
// when the result is empty or starts with '.', so the name is never a hidden or dot-only one: ""
// gives "_", and "../x" gives ".._x" and then "_.._x", which stays a single path part.
std::string safeName(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        out += plain ? c : '_';
    }
    if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
    return out;
}

// Links are followed, so a symbolic link to a folder counts as a folder; a path whose status
// cannot be read is not one.
bool isFolder(const std::string& path) {
    platform::FileStatus status;
    return platform::statusAt(path, status, platform::Links::followed) &&
           status.kind == platform::FileKind::folder;
}

// Makes every missing folder of path for the user alone: backups hold a box's whole firmware.
base::Status makeFolders(const std::string& path) {
    // The root ("/", "C:\", "\\server\share\") is there: its parts are never made.
    const std::size_t root =
        std::max<std::size_t>(1, std::filesystem::path(path).root_path().string().size());
    // Every separator and the end of the path mark a prefix to check. For "/a/b" the root is 1
    // long, so the prefixes are "/a" and "/a/b". Starting at no less than 1 keeps the first prefix
    // from being empty when the path is relative.
    for (std::size_t slash = root; slash <= path.size(); ++slash) {
        if (slash != path.size() && !platform::isPathSeparator(path[slash])) continue;
        const std::string part = path.substr(0, slash);
        if (isFolder(part)) continue;
        // EEXIST is let through, so a folder that appears between the check and the make is not an
        // error. A non-folder at that name is caught by the check after the loop.
        if (!platform::makePrivateFolder(part) && errno != EEXIST)
            return base::Status::failure("cannot make the folder " + part + ": " + errorText(errno));
    }
    if (!isFolder(path)) return base::Status::failure(path + " is not a folder");
    return {};
}

// write may take fewer bytes than it is given, so the loop goes on from where it stopped. EINTR is
// tried again. A zero return leaves errno unset, so it is reported with ENOSPC's text. The flush
// comes before the read-back and rename, so those steps see data that are on the disk.
base::Status writeAll(int fd, const std::string& text, const WriteFunction& write) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write ? write(fd, text.data() + done, text.size() - done)
                                    : ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            return base::Status::failure("writing failed after " + std::to_string(done) + " of " +
                                         std::to_string(text.size()) +
                                         " bytes: " + errorText(wrote < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(wrote);
    }
    if (!platform::flushToDisk(fd))
        return base::Status::failure("cannot flush it to the disk: " + errorText(errno));
    return {};
}

// Reads in 64 KiB pieces and compares each piece with text at the same offset. A file longer than
// text fails the size test before memcmp runs, which also keeps memcmp inside text. A file that is
// too short is caught after the loop.
base::Status readBackAndCompare(const std::string& path, const std::string& text) {
    const int fd = platform::openForReading(path);
    if (fd < 0) return base::Status::failure("cannot read it back: " + errorText(errno));
    std::vector<char> buffer(std::size_t{64} * 1024);
    std::size_t offset = 0;
    base::Status result;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = base::Status::failure("cannot read it back: " + errorText(errno));
            break;
        }
        if (got == 0) break;
        const std::size_t count = static_cast<std::size_t>(got);
        if (offset + count > text.size() || std::memcmp(buffer.data(), text.data() + offset, count) != 0) {
            result = base::Status::failure("what was read back differs from what was written");
            break;
        }
        offset += count;
    }
    ::close(fd);
    // Checked only when nothing failed earlier, so the first cause is the one reported.
    if (result.ok() && offset != text.size())
        result = base::Status::failure("the file read back is cut short");
    return result;
}

// Number 1 keeps the name. Any other number goes before the last ".hex": "a_target0.hex" with 2
// gives "a_target0-2.hex". A name without ".hex" gets "-2" at its end.
std::string numbered(const std::string& name, int number) {
    if (number == 1) return name;
    const std::size_t dot = name.rfind(".hex");
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return stem + "-" + std::to_string(number) + (dot == std::string::npos ? "" : ".hex");
}

}  // namespace

// Both are shown to the user and written in the history: in the system's own way.
std::string dataFolder() {
    return platform::systemPath(platform::userDataFolder() + "/arvex");
}

// The serial passes through safeName, so it adds exactly one folder level under base, and an empty
// serial gives the folder "unknown".
std::string backupFolder(const std::string& folder, const std::string& serial) {
    const std::string base = folder.empty() ? dataFolder() + "/backups" : folder;
    return platform::systemPath(base + "/" + safeName(serial.empty() ? "unknown" : serial));
}

// The stamp is UTC, so it does not depend on the machine's time zone. Its 15 characters, such as
// "20261213-072820", fit in the 32-byte buffer. An empty reference or serial becomes "unknown",
// and an empty firmware version becomes "none".
std::string backupFileName(const bootloader::BootLoaderField& identity, int target, std::time_t when) {
    const std::tm utc = platform::utcCalendar(when);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const auto part = [](const std::string& text, const char* none) {
        return safeName(text.empty() ? none : text);
    };
    return part(identity.reference, "unknown") + "_" + part(identity.serial, "unknown") + "_" + stamp +
           "_fw" + part(identity.firmwareVersion, "none") + "_target" + std::to_string(target) + ".hex";
}

base::Result<std::string> writeBackupFile(const std::string& folder, const std::string& name,
                                          const std::string& text, const WriteFunction& write) {
    if (const base::Status made = makeFolders(folder); !made.ok()) return made;
    // The temporary name starts with '.' and sits in the final folder, so the later rename stays
    // inside one folder and a partly written file does not look like a backup.
    base::TemporaryFile temporary(folder + "/." + name + ".XXXXXX");
    if (!temporary.isOpen())
        return base::Status::failure("cannot create a file in " + folder + ": " + errorText(errno));
    if (const base::Status wrote = writeAll(temporary.fd(), text, write); !wrote.ok())
        return wrote.within(folder + "/" + name);
    if (!temporary.close())
        return base::Status::failure(folder + "/" + name + ": closing it failed: " + errorText(errno));
    if (const base::Status same = readBackAndCompare(temporary.path(), text); !same.ok())
        return same.within(folder + "/" + name);
    // Names 1 to 99 are tried in turn, and a name that is taken (EEXIST) moves on to the next
    // number. errno is saved inside the callback right after the rename, before any later call can
    // change it. Any other error stops the search at once.
    for (int number = 1; number < 100; ++number) {
        const std::string path = platform::systemPath(folder + "/" + numbered(name, number));
        int error = 0;
        const bool moved = temporary.commit([&](const std::string& from) {
            const bool done = server::renameWithoutReplacing(from, path);
            error = errno;
            return done;
        });
        if (moved) return path;
        if (error != EEXIST) return base::Status::failure("cannot name it " + path + ": " + errorText(error));
    }
    return base::Status::failure("99 backups of " + name + " are there already in " + folder);
}

base::Result<BackupTaken> takeBackup(bootloader::BootLoader& session, int target,
                                     const BackupSettings& settings) {
    base::Result<bootloader::MemorySnapshot> snapshot = bootloader::readSnapshot(session, target);
    if (!snapshot) return snapshot.status().within("reading the box for its backup");
    BackupTaken taken;
    taken.identity = bootloader::snapshotIdentity(*snapshot, session.identityKey);
    // A box whose information area cannot be read back still gets its copy, under what the session knows.
    const bootloader::BootLoaderField& known = session.identity[target == 1 ? 1 : 0];
    if (taken.identity.serial.empty()) taken.identity.serial = known.serial;
    if (taken.identity.reference.empty()) taken.identity.reference = known.reference;
    taken.writableBytes = snapshot->writableBytes();
    const std::string text = backupHexText(*snapshot);
    // A nonzero settings.now fixes the stamp; 0 takes the clock.
    const std::time_t when = settings.now != 0 ? settings.now : std::time(nullptr);
    base::Result<std::string> path =
        writeBackupFile(backupFolder(settings.folder, taken.identity.serial),
                        backupFileName(taken.identity, target, when), text, settings.write);
    if (!path) return path.status().within("writing the backup");
    taken.path = std::move(path).value();
    return taken;
}

}  // namespace app
