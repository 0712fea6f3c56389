// Runs arvex-cli (its path comes from the ARVEX_CLI definition) as a user would, without a shell: the
// arguments as a test writes them on one line (split at spaces, single quotes keep one together), stdout and
// stderr together unless the options say otherwise.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace testsupport {

using CliRun = ChildRun;

// arvex-cli with these arguments, stdout and stderr together (or stderr apart: options.errorsApart).
inline CliRun runCli(const std::string& arguments, const ChildOptions& options = {}) {
    return runChild(ARVEX_CLI, splitArguments(arguments), options);
}

// arvex-cli with these arguments, stdout only (stderr is in errors): what a script reading its output sees.
inline CliRun runCliStdout(const std::string& arguments, ChildOptions options = {}) {
    options.errorsApart = true;
    return runChild(ARVEX_CLI, splitArguments(arguments), options);
}

// python3 -c script with input on its standard input, stdout and stderr together: the checks of --json
// output (SKIP_WITHOUT(python3) where it may be missing).
inline ChildRun runPython(const std::string& script, const std::string& input) {
    ChildOptions options;
    options.input = input;
    return runChild("python3", {"-c", script}, options);
}

// arvex-cli watched as it runs (WatchedChild), with the environment variables given set in it only.
class WatchedCli : public WatchedChild {
public:
    explicit WatchedCli(const std::vector<std::string>& arguments, const Environment& environment = {})
        : WatchedChild(ARVEX_CLI, arguments, ChildOptions{environment, {}, {}, {}, false}) {}
};

}  // namespace testsupport
