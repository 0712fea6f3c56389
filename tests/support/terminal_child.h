// A child on a pseudo terminal of its own, as a user at a terminal runs it: a test reads what the terminal
// shows and types on it (the password prompt with its echo off). POSIX only: a test using it starts with
// SKIP_WITHOUT(pseudoTerminals).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class TerminalChild {
public:
    TerminalChild(const std::string& program, const std::vector<std::string>& arguments);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    [[nodiscard]] bool started() const;
    // Everything the terminal has shown so far.
    [[nodiscard]] const std::string& shown() const;
    // Reads what the terminal shows until it holds the words (empty: until the program has closed the
    // terminal); false at its end first, or after a minute of silence (a hung child).
    [[nodiscard]] bool waitForShown(const std::string& words);
    // Types the text on the terminal.
    [[nodiscard]] bool type(const std::string& text);
    // Waits for the child's end: its exit code, or -1 when it did not exit normally.
    int wait();

    class Terminal;  // the system's side

private:
    std::unique_ptr<Terminal> terminal_;
};

}  // namespace testsupport
