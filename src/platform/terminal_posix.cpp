/*
 * Switches echo through termios: the constructor saves standard input's mode and applies a copy
 * without ECHO but with ECHONL, recording whether that worked. restore writes the saved mode back
 * only in that case, so it does nothing when the terminal was never changed, however often it is
 * called.
 */
#include <termios.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool standardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

struct InputEchoOff::Saved {
    termios mode{};
    bool active = false;
};

InputEchoOff::InputEchoOff() : saved_(std::make_unique<Saved>()) {
    if (::tcgetattr(STDIN_FILENO, &saved_->mode) != 0) return;
    termios quiet = saved_->mode;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter key still ends the prompt's line
    saved_->active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

InputEchoOff::~InputEchoOff() {
    restore();
}

bool InputEchoOff::active() const {
    return saved_->active;
}

bool InputEchoOff::enterShowsLineEnd() const {
    return true;
}

void InputEchoOff::restore() const {
    if (saved_->active) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_->mode);
}

}  // namespace platform
