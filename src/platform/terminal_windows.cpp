#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/terminal.h"

namespace platform {
namespace {

// The console's input handle, or nothing when standard input is a file, a pipe or the NUL device. The C
// runtime's stdin is what the password is read from, so its handle is the one asked (freopen changes it).
HANDLE consoleInput() {
    const auto input = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdin)));
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || ::GetConsoleMode(input, &mode) == 0)
        return nullptr;
    return input;
}

}  // namespace

bool standardInputIsTerminal() {
    return consoleInput() != nullptr;
}

struct InputEchoOff::Saved {
    HANDLE input = nullptr;
    DWORD mode = 0;
    bool active = false;
};

InputEchoOff::InputEchoOff() : saved_(std::make_unique<Saved>()) {
    saved_->input = consoleInput();
    if (saved_->input == nullptr || ::GetConsoleMode(saved_->input, &saved_->mode) == 0) return;
    // Line input stays on (the line ends with Enter); only what is typed no longer shows.
    saved_->active =
        ::SetConsoleMode(saved_->input, saved_->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

InputEchoOff::~InputEchoOff() {
    restore();
}

bool InputEchoOff::active() const {
    return saved_->active;
}

bool InputEchoOff::enterShowsLineEnd() const {
    return false;
}

void InputEchoOff::restore() const {
    if (saved_->active) ::SetConsoleMode(saved_->input, saved_->mode);
}

}  // namespace platform
