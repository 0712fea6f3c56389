// arvex-cli flash FILE --all and --wait-new: the flash command on every box present, or on each box as it
// is plugged in.
#pragma once

#include <optional>
#include <string>

#include "cli/backup_step.h"
#include "cli/commands.h"

namespace cli {

struct FleetChoice {
    bool all = false;      // --all: every box present now, in parallel
    bool waitNew = false;  // --wait-new: each box as it is plugged in, until interrupted
};

// The process exit code: 0 when every box was done, else the first non-zero in box order. force: program an
// image that loses data on every box, naming what it loses.
[[nodiscard]] int flashEveryBox(const GlobalOptions& options, const std::string& file, int target, bool force,
                                FleetChoice choice, const BackupChoice& backup = {});

// The update road on every box, or on each box as it is plugged in; with --simulate and no --server the
// stand-in server runs in the process and knows every box of the simulated bus.
// force: firmware for another product (or for a box whose identity failed its check) is programmed too.
[[nodiscard]] int updateEveryBox(const GlobalOptions& options, const std::optional<std::string>& fileId,
                                 FleetChoice choice, bool force = false, const BackupChoice& backup = {});

}  // namespace cli
