// The parts of the child-process helper that are the same on every system: the Windows command line's quoting
// (a pure text rule, tested on Linux too) and the split of a test's one-line argument list.
#include "support/child_process.h"

#include "platform/temporary_folder.h"

namespace testsupport {

std::string windowsQuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled and the quote escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    // Before the closing quote they are doubled too, or the last one would escape it.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments) line += " " + windowsQuotedArgument(argument);
    return line;
}

Environment temporaryFolderAt(const std::string& folder) {
    Environment variables;
    for (const std::string& name : platform::temporaryFolderVariables()) variables.emplace_back(name, folder);
    return variables;
}

std::vector<std::string> splitArguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

}  // namespace testsupport
