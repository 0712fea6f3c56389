// Starts a program as a child process for a test, the same way on POSIX and on Windows: no shell between, the
// arguments handed over one by one, extra environment variables, standard input from a text or a file, and
// the output collected. A watched child can be waited for by what it says and interrupted as a user would.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ChildOptions {
    Environment environment;   // set in the child only, on top of this process's environment
    std::string input;         // written to the child's standard input, which then ends
    std::string inputFile;     // or this file as its standard input (when not empty)
    std::string folder;        // the child's working folder (when not empty)
    bool errorsApart = false;  // stderr collected in ChildRun::errors instead of with stdout
};

struct ChildRun {
    // The exit code; -1 when the child did not exit normally or could not start (POSIX: 127 when the program
    // could not be executed, as a shell says).
    int status = -1;
    std::string output;  // stdout, with stderr unless errorsApart
    std::string errors;  // stderr when errorsApart
};

// Runs the program with these arguments and waits for its end. A program named without a folder is looked
// for on PATH.
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options = {});

// How a watched child is stopped: the user's Ctrl+C, or the system asking it to end. POSIX: SIGINT and
// SIGTERM. Windows: both are Ctrl+C, sent inside the hidden console the child has to itself (the system's own
// request to end, closing the console, has no event a test can send).
enum class Stop { interrupt, terminate };

inline const char* nameOf(Stop how) {
    return how == Stop::interrupt ? "interrupt" : "terminate";
}

// A child whose stdout and stderr (together, or stderr only with errorsApart, stdout then thrown away) a
// test reads as it comes, to wait for what the child says instead of waiting for time. input and inputFile
// are not used: its standard input is empty. Killed and reaped when it is still running at the end.
class WatchedChild {
public:
    WatchedChild(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {});
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    [[nodiscard]] bool started() const;
    // The child's process id (for a test that needs the id of a process, also after its end).
    [[nodiscard]] long id() const;
    // What the child has said so far.
    [[nodiscard]] const std::string& said() const;

    // Reads the child's output until it holds the words: true then; false when the child closes its output
    // first or says nothing for a minute (a hung child; the run is then broken anyway).
    [[nodiscard]] bool waitForOutput(const std::string& words);
    // Stops the child as asked and waits for its end: its exit code, or -1 when it did not exit normally.
    int stopAndWait(Stop how);
    // Reads the rest of its output and waits for its end: its exit code, or -1.
    int wait();

    class Process;  // the system's side

private:
    std::unique_ptr<Process> process_;
};

// The environment variables that point a child's temporary folder at folder (TMPDIR on POSIX, TMP and TEMP
// on Windows).
Environment temporaryFolderAt(const std::string& folder);

// This process's id, as id() gives a child's.
long currentProcessId();

// arguments as one Windows command line, quoted as the C runtime (and CommandLineToArgvW) splits it again:
// an argument with a space, a tab or a quote, or an empty one, goes in quotes; backslashes are doubled only
// where a quote follows them. The program's name comes first, quoted without escapes (it cannot hold a
// quote).
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// The same for one argument after the program's name.
std::string windowsQuotedArgument(const std::string& argument);

// The arguments a test writes on one line, split at spaces; single quotes keep an argument together
// ("--name 'Ana Lopez'"). Not a shell: nothing else is special.
std::vector<std::string> splitArguments(const std::string& line);

}  // namespace testsupport
