#include "cli/events.h"

#include "base/printable.h"

namespace cli {

void Events::noteFailure(const std::string& cause) const {
    std::lock_guard lock(failureMutex_);
    latestFailure_ = cause;
}

std::string Events::failureCause(ExitCode code) const {
    if (code == ExitCode::interrupted) return "interrupted by SIGINT or SIGTERM";
    {
        std::lock_guard lock(failureMutex_);
        if (!latestFailure_.empty()) return latestFailure_;
    }
    switch (code) {
        case ExitCode::usage:
            return "a bad argument or option";
        case ExitCode::notRegistered:
            return "the support server does not know this box";
        case ExitCode::blocked:
            return "the support server has blocked this box";
        case ExitCode::noBox:
            return "no Arvex box found within the wait";
        default:
            return "the operation failed";
    }
}

ExitCode reportFailure(const Events& events, const std::string& text, ExitCode code, const std::string& box) {
    std::fprintf(stderr, "arvex-cli: %s\n", base::printable(text).c_str());
    events.log(box, text, "error");  // notes it as the run's failure
    return code;
}

void Events::log(const std::string& box, const std::string& text, const char* level) const {
    if (std::string_view(level) == "error") noteFailure(text);
    emit(event("log", box).text("level", level).text("text", text));
}

void Events::emit(const JsonLine& line) const {
    if (stream_ == nullptr) return;
    const std::string text = line.str();
    std::lock_guard lock(mutex_);
    std::fprintf(stream_, "%s\n", text.c_str());
    std::fflush(stream_);
}

JsonLine Events::event(const char* kind, const std::string& box) {
    JsonLine line;
    line.text("event", kind);
    if (!box.empty()) line.text("box", box);
    return line;
}

void ProgressEvents::update(int percent) {
    if (!events_.json() || percent == last_) return;
    const auto now = std::chrono::steady_clock::now();
    const bool step = last_ < 0 || percent / 10 != last_ / 10 || percent == 100;
    if (!step && now - lastAt_ < std::chrono::milliseconds(250)) return;
    last_ = percent;
    lastAt_ = now;
    events_.emit(Events::event("progress", box_).text("operation", operation_).number("percent", percent));
}

}  // namespace cli
