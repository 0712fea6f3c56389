// A child on a pseudo terminal: posix_openpt, a new session whose controlling terminal is its side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/terminal_child.h"

namespace testsupport {

// Holds the terminal's own side, the child's pid, whether waitpid has already collected it, its
// decoded exit code and the text read so far. TerminalChild owns it, so this destructor runs when
// the TerminalChild goes.
class TerminalChild::Terminal {
public:
    int own = -1;
    pid_t pid = -1;
    bool reaped = false;
    int status = -1;
    std::string shown;

    ~Terminal() {
        if (own >= 0) ::close(own);
        // A child that has not been waited for is killed and collected, so it neither outlives the
        // test nor stays behind as a zombie.
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TerminalChild::TerminalChild(const std::string& program, const std::vector<std::string>& arguments)
    : terminal_(std::make_unique<Terminal>()) {
    // O_NOCTTY keeps this process from taking the terminal as its controlling terminal; O_CLOEXEC
    // keeps this descriptor out of the program the child executes.
    const int own = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return;
    if (::grantpt(own) != 0 || ::unlockpt(own) != 0) {
        ::close(own);
        return;
    }
    // ptsname's buffer may be reused by a later call, so the name is copied into a string at once.
    const std::string side = ::ptsname(own);
    // Built before the fork: the child only opens its terminal and executes.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into texts, which must not change until execv has run; a std::string's
    // data() is writable from C++17 on.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int tty = ::open(side.c_str(), O_RDWR);
        // 127 tells the test the child got neither its terminal nor its program, instead of an
        // exit code of the program.
        if (tty < 0) ::_exit(127);
        for (int fd : {0, 1, 2}) ::dup2(tty, fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ::close(own);
        return;
    }
    terminal_->own = own;
    terminal_->pid = pid;
}

TerminalChild::~TerminalChild() = default;

bool TerminalChild::started() const {
    return terminal_->pid > 0;
}

const std::string& TerminalChild::shown() const {
    return terminal_->shown;
}

bool TerminalChild::waitForShown(const std::string& words) {
    while (words.empty() || terminal_->shown.find(words) == std::string::npos) {
        pollfd ready{terminal_->own, POLLIN, 0};
        // A minute without output (poll returns 0) or a failed poll ends the wait with false.
        if (terminal_->own < 0 || ::poll(&ready, 1, 60000) <= 0) return false;
        char buffer[256];
        const ssize_t got = ::read(terminal_->own, buffer, sizeof buffer);
        // A read cut short by a signal is tried again instead of being taken for the end.
        if (got < 0 && errno == EINTR) continue;
        // The terminal ends (EIO) once the program has closed its side.
        if (got <= 0) return words.empty();
        terminal_->shown.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool TerminalChild::type(const std::string& text) {
    return terminal_->own >= 0 &&
           ::write(terminal_->own, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int TerminalChild::wait() {
    if (!started()) return -1;
    // The pid may be waited for only once, so a second call returns the kept status.
    if (terminal_->reaped) return terminal_->status;
    int status = 0;
    while (::waitpid(terminal_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    terminal_->reaped = true;
    // A child ended by a signal gives -1.
    terminal_->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return terminal_->status;
}

}  // namespace testsupport
