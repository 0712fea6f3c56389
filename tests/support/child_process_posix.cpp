// The child-process helper on POSIX: fork and execve, pipes read with poll, signals to stop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/child_process.h"

// The parent's environment, which Launch copies into each child's envp.
extern char** environ;

namespace testsupport {
namespace {

// A program named without a folder is looked for on PATH, as a shell would.
std::string onThePath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // A name containing '/' (or no PATH at all) is used as given; execve then resolves a relative
    // one itself.
    if (program.find('/') != std::string::npos || path == nullptr) return program;
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry stands for the current folder: with PATH "/bin::/usr/bin" the second
        // candidate is "./program". If no candidate is executable, the bare name is returned,
        // execve fails and the child exits with 127.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

// What is prepared before the fork: after it the child only redirects, changes folder and executes.
struct Launch {
    std::vector<std::string> argumentTexts;
    std::vector<char*> argv;
    std::vector<std::string> environmentTexts;
    std::vector<char*> envp;

    // argv[0] is the resolved program path. Parent variables are kept unless extra names them, and
    // extra's pairs come last: parent HOME=/h with extra {HOME, x} gives a single HOME=x.
    Launch(const std::string& program, const std::vector<std::string>& arguments, const Environment& extra) {
        argumentTexts.push_back(onThePath(program));
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        // Pointers are taken only after every string is in place, since a later push_back could
        // reallocate the vector and leave earlier data() pointers dangling.
        for (std::string& text : argumentTexts) argv.push_back(text.data());
        argv.push_back(nullptr);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            // An entry without '=' uses its whole text as the name.
            const std::string name = text.substr(0, text.find('='));
            bool replaced = false;
            for (const auto& [extraName, value] : extra) replaced = replaced || extraName == name;
            if (!replaced) environmentTexts.push_back(text);
        }
        for (const auto& [name, value] : extra) environmentTexts.push_back(name + "=" + value);
        for (std::string& text : environmentTexts) envp.push_back(text.data());
        envp.push_back(nullptr);
    }
};

struct Pipe {
    int read = -1;
    int write = -1;
    explicit Pipe(bool wanted = true) {
        int ends[2];
        // Both ends are close-on-exec, so a child keeps only the copies dup2 puts on 0, 1 and 2
        // (dup2 does not copy the flag). A child forked on another thread therefore does not hold
        // these pipes open. When not wanted or on failure, both ends stay -1.
        if (!wanted || ::pipe2(ends, O_CLOEXEC) != 0) return;
        read = ends[0];
        write = ends[1];
    }
};

// Resets to -1, so a second call does nothing, and poll skips the entry.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The child's standard streams: stdin from input (a pipe's end, a file or /dev/null), stdout and stderr to
// the ends given (-1: /dev/null).
pid_t start(const Launch& launch, const std::string& folder, int input, int output, int errors) {
    const pid_t pid = ::fork();
    // The parent gets the child's pid, or -1 if fork failed; only the child goes on below.
    if (pid != 0) return pid;
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(input >= 0 ? input : devNull, 0);
    ::dup2(output >= 0 ? output : devNull, 1);
    ::dup2(errors >= 0 ? errors : devNull, 2);
    // A folder that cannot be entered ends the child with 127, the same code as a failed execve.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execve(launch.argv[0], launch.argv.data(), launch.envp.data());
    ::_exit(127);
}

int waitFor(pid_t pid) {
    int status = 0;
    // Retried when a signal interrupts the wait; a child ended by a signal, or a failed wait,
    // gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends what is ready on fd; false at its end.
bool readSome(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is not the end; 0 (end of file) or any other error is.
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options) {
    ChildRun run;
    // A child that ends without reading all its input must not end this process with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    const Launch launch(program, arguments, options.environment);
    Pipe output;
    Pipe errors(options.errorsApart);
    Pipe input;
    int inputFile = -1;
    if (!options.inputFile.empty()) {
        inputFile = ::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (inputFile < 0) return run;
    }
    if (output.read < 0 || input.read < 0 || (options.errorsApart && errors.read < 0)) return run;
    const pid_t pid = start(launch, options.folder, inputFile >= 0 ? inputFile : input.read, output.write,
                            options.errorsApart ? errors.write : output.write);
    // The parent's copies of the child's ends must be closed, or the output pipes never reach end
    // of file when the child exits and the loop below never ends.
    closeIfOpen(inputFile);
    closeIfOpen(input.read);
    closeIfOpen(output.write);
    closeIfOpen(errors.write);
    if (pid < 0) {
        closeIfOpen(input.write);
        closeIfOpen(output.read);
        closeIfOpen(errors.read);
        return run;
    }
    // With stdin from a file, or no text to send, the write end is closed at once so the child
    // sees end of input.
    if (!options.inputFile.empty() || options.input.empty()) closeIfOpen(input.write);
    // Non-blocking, so a full pipe returns EAGAIN instead of stalling while the child waits for
    // its output to be read (the 200000-byte test relies on this).
    if (input.write >= 0) ::fcntl(input.write, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    while (output.read >= 0 || errors.read >= 0) {
        // Entries already closed are -1 and get no revents; errors.read is -1 whenever errors are
        // not apart.
        pollfd watched[3] = {{output.read, POLLIN, 0}, {errors.read, POLLIN, 0}, {input.write, POLLOUT, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0 && !readSome(output.read, run.output)) closeIfOpen(output.read);
        if (watched[1].revents != 0 && !readSome(errors.read, run.errors)) closeIfOpen(errors.read);
        if (watched[2].revents != 0) {
            const ssize_t put =
                ::write(input.write, options.input.data() + written, options.input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // A child that closed its stdin makes write fail (EPIPE, as SIGPIPE is ignored), which
            // also closes the end.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size())
                closeIfOpen(input.write);
        }
    }
    closeIfOpen(output.read);
    closeIfOpen(errors.read);
    closeIfOpen(input.write);
    run.status = waitFor(pid);
    return run;
}

// Holds a watched child's pid and output end; the destructor kills and reaps a child that wait
// never reaped.
class WatchedChild::Process {
public:
    pid_t pid = -1;
    int output = -1;
    bool reaped = false;
    int status = -1;
    std::string said;

    ~Process() {
        closeIfOpen(output);
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            waitFor(pid);
        }
    }
};

WatchedChild::WatchedChild(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
    : process_(std::make_unique<Process>()) {
    const Launch launch(program, arguments, options.environment);
    Pipe output;
    if (output.read < 0) return;
    // Stdin is /dev/null. Stderr always goes to the pipe, and stdout does too unless errorsApart,
    // when it goes to /dev/null.
    process_->pid = start(launch, options.folder, -1, options.errorsApart ? -1 : output.write, output.write);
    closeIfOpen(output.write);
    if (process_->pid < 0) {
        closeIfOpen(output.read);
        return;
    }
    process_->output = output.read;
}

WatchedChild::~WatchedChild() = default;

bool WatchedChild::started() const {
    return process_->pid > 0;
}

long WatchedChild::id() const {
    return process_->pid;
}

const std::string& WatchedChild::said() const {
    return process_->said;
}

bool WatchedChild::waitForOutput(const std::string& words) {
    // Searches everything said so far. Each read waits at most 60000 ms, and false comes on
    // timeout, end of output or no pipe.
    while (process_->said.find(words) == std::string::npos) {
        pollfd ready{process_->output, POLLIN, 0};
        if (process_->output < 0 || ::poll(&ready, 1, 60000) <= 0) return false;
        if (!readSome(process_->output, process_->said)) {
            closeIfOpen(process_->output);
            return false;
        }
    }
    return true;
}

int WatchedChild::stopAndWait(Stop how) {
    if (!started() || process_->reaped) return -1;
    // Returns -1 without waiting if the signal cannot be sent.
    if (::kill(process_->pid, how == Stop::interrupt ? SIGINT : SIGTERM) != 0) return -1;
    return wait();
}

int WatchedChild::wait() {
    if (!started()) return -1;
    if (process_->reaped) return process_->status;
    // Reads the pipe to its end before reaping, so a child blocked on a full pipe can finish and
    // said holds all it wrote.
    while (process_->output >= 0) {
        if (!readSome(process_->output, process_->said)) closeIfOpen(process_->output);
    }
    process_->status = waitFor(process_->pid);
    process_->reaped = true;
    return process_->status;
}

long currentProcessId() {
    return ::getpid();
}

}  // namespace testsupport
