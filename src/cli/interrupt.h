// arvex-cli: the user's interrupt in one place (SIGINT and SIGTERM; Ctrl+C and the console's close on
// Windows). It arrives on a thread of its own (platform/interrupt_signals.h), never in a signal handler; it
// runs the registered clean-ups, newest first, removes the temporary files of base/temporary_files.h and ends
// the process with exit code 130.
#pragma once

#include <functional>

#include "cli/exit_code.h"

namespace cli {

inline constexpr int kInterruptedExitCode = toInt(ExitCode::interrupted);

// Starts waiting for the interrupt. Call first in main(), before any thread starts.
void installInterruptHandling();

// A clean-up that runs when the process is interrupted, for as long as the registration lives.
class CleanupRegistration {
public:
    explicit CleanupRegistration(std::function<void()> cleanup);
    ~CleanupRegistration();
    CleanupRegistration(const CleanupRegistration&) = delete;
    CleanupRegistration& operator=(const CleanupRegistration&) = delete;

private:
    unsigned long id_;
};

}  // namespace cli
