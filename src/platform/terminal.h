// The user's terminal, for the password prompt: whether standard input is one, and its echo switched off
// while a password is typed (termios on POSIX, the console's input mode on Windows).
#pragma once

#include <memory>

namespace platform {

// True when standard input is a terminal someone types into. On Windows only a console counts: the C
// runtime's isatty also says yes for the NUL device.
[[nodiscard]] bool standardInputIsTerminal();

// Standard input's echo is off while this lives, and back as it was at the end.
class InputEchoOff {
public:
    InputEchoOff();
    ~InputEchoOff();
    InputEchoOff(const InputEchoOff&) = delete;
    InputEchoOff& operator=(const InputEchoOff&) = delete;

    // False when standard input is no terminal or its echo could not be changed.
    [[nodiscard]] bool active() const;
    // True when the Enter key still shows as a line end (POSIX keeps ECHONL); on Windows's console it does
    // not, and the caller ends the prompt's line itself.
    [[nodiscard]] bool enterShowsLineEnd() const;
    // Puts the echo back as it was; safe from another thread (the interrupt's) and more than once.
    void restore() const;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace platform
