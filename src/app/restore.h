// Restoring a backup: the copy's writable section programmed into the box it came from, then read back and
// compared. The information area in the copy is never written (programming keeps the protected area).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"
#include "bootloader/session.h"

namespace app {

enum class RestoreResult : int {
    done = 0,
    unreadable = 1,     // the file is no backup the box's layout fits; the box was not touched
    otherBox = 2,       // the copy came from another serial (or does not say which); not touched
    boxUnreadable = 3,  // the box's identity could not be read; not touched
    programFailed = 4,  // programming stopped: the box is left erased or half-written
    verifyFailed = 5,   // programmed, but what was read back differs or could not be read
};

struct RestoreOutcome {
    base::Outcome<RestoreResult> result;
    bootloader::BootLoaderField copyIdentity;  // what the copy's information area says
    bootloader::BootLoaderField boxBefore;     // the box before the restore
    bootloader::BootLoaderField boxAfter;      // the box after it (read back); empty unless done
    std::size_t bytes = 0;                     // the bytes programmed and compared

    // Whether the box was erased: from then on it needs a restore that completes.
    [[nodiscard]] bool boxTouched() const {
        return result.code() == RestoreResult::programFailed ||
               result.code() == RestoreResult::verifyFailed || result.ok();
    }
};

struct RestoreRequest {
    std::string text;  // the backup file's contents
    std::string name;  // the file's name, for the causes
    int target = 0;
    bool force = false;                         // restore into a box with another serial
    std::function<void(int percent)> progress;  // while programming; may be null
};

// Runs on a connected session between operations, from the calling thread (programming on the worker when
// the session's worker option is set).
[[nodiscard]] RestoreOutcome restoreBackup(bootloader::BootLoader& session, const RestoreRequest& request);

// The target a backup's file name says it holds ("..._target1.hex"); 0 when it says none.
[[nodiscard]] int targetFromBackupName(const std::string& path);

}  // namespace app
