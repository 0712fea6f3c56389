// Backups of a box's memory before it is erased: where they go, what they are called, and how they are
// written (a temporary file beside the final name, read back and compared, then renamed into place without
// ever replacing a file).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include "base/result.h"
#include "bootloader/memory_snapshot.h"
#include "bootloader/session.h"

namespace app {

// How the backup file's bytes reach the disk: ::write by default; tests hand in a full disk.
using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

struct BackupSettings {
    std::string folder;   // the backups' folder; empty: $XDG_DATA_HOME/arvex/backups
    WriteFunction write;  // null: ::write
    std::time_t now = 0;  // 0: the current time (tests fix it)
};

// $XDG_DATA_HOME/arvex, or ~/.local/share/arvex when XDG_DATA_HOME is unset or not absolute (Windows:
// %LOCALAPPDATA%\arvex; platform/user_folders.h).
[[nodiscard]] std::string dataFolder();
// The folder of one box's backups: FOLDER/SERIAL (FOLDER empty: dataFolder()/backups).
[[nodiscard]] std::string backupFolder(const std::string& folder, const std::string& serial);
// "AK02_00012345_20261213-072820_fw1.0_target0.hex": reference, serial, UTC date and time, firmware version
// and target; characters other than letters, digits, '.' and '-' become '_'.
[[nodiscard]] std::string backupFileName(const bootloader::BootLoaderField& identity, int target,
                                         std::time_t when);

// Writes text to folder/name (the folder made when missing), never replacing a file: when the name is taken
// "-2", "-3", ... go before ".hex". The file is read back and compared before it gets its name. The path.
[[nodiscard]] base::Result<std::string> writeBackupFile(const std::string& folder, const std::string& name,
                                                        const std::string& text,
                                                        const WriteFunction& write = {});

struct BackupTaken {
    std::string path;
    bootloader::BootLoaderField identity;  // as the copy's information area says
    std::size_t writableBytes = 0;         // the bytes a restore programs
};

// Reads the target's memory from the box (the loaded image is left alone) and writes it as a backup file.
// Between operations, on the calling thread. A failure says what failed; nothing was erased by it.
[[nodiscard]] base::Result<BackupTaken> takeBackup(bootloader::BootLoader& session, int target,
                                                   const BackupSettings& settings);

}  // namespace app
