#include "cli/password_input.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/printable.h"
#include "cli/interrupt.h"
#include "platform/file_status.h"
#include "platform/system_error.h"
#include "platform/terminal.h"

namespace cli {
namespace {

// One line from the stream, up to kPasswordLineLimit characters, without "\n" or "\r\n". Nothing when the
// stream ends before any character, or the line is too long (`tooLong` then set).
std::optional<std::string> readLine(std::FILE* in, bool& tooLong) {
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (line.size() == kPasswordLineLimit) {
            tooLong = true;
            return std::nullopt;
        }
        line += static_cast<char>(c);
    }
    if (c == EOF && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Switches the terminal's echo off while it lives, and back on at the end or when the run is interrupted.
class EchoOff {
public:
    EchoOff() {
        if (quiet_.active()) restoreOnInterrupt_.emplace([this] { quiet_.restore(); });
    }
    ~EchoOff() { restoreOnInterrupt_.reset(); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    // Whether the Enter key showed the line end (a console on Windows shows nothing while echo is off).
    [[nodiscard]] bool enterShowsLineEnd() const { return !quiet_.active() || quiet_.enterShowsLineEnd(); }

private:
    platform::InputEchoOff quiet_;
    std::optional<CleanupRegistration> restoreOnInterrupt_;
};

}  // namespace

base::Result<std::string> readPasswordFile(const std::string& path) {
    const std::string named = "--password-file " + base::printable(path);
    // Looked at through the platform, which knows Windows' device names (NUL, CON, ...) without opening them.
    platform::FileStatus found;
    if (!platform::statusAt(path, found, platform::Links::followed))
        return base::Status::failure(named + ": " + platform::errorText(errno) +
                                     "; give a file that holds the password");
    if (found.kind == platform::FileKind::missing)
        return base::Status::failure(named + ": " + std::strerror(ENOENT) +
                                     "; give a file that holds the password");
    // A pipe is taken too (`--password-file <(pass show box)`, /dev/stdin); a device or a folder is not.
    if (found.kind != platform::FileKind::regular && found.kind != platform::FileKind::fifo)
        return base::Status::failure(named +
                                     ": not a regular file or a pipe; give a file that holds the password");
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) return base::Status::failure(named + ": " + std::strerror(errno));
    bool tooLong = false;
    const std::optional<std::string> line = readLine(in, tooLong);
    std::fclose(in);
    if (tooLong)
        return base::Status::failure(named + ": the first line is longer than " +
                                     std::to_string(kPasswordLineLimit) +
                                     " characters; put the password alone on the first line");
    if (!line || line->empty())
        return base::Status::failure(named + ": the file holds no password; put it on the first line");
    return *line;
}

base::Result<std::string> readPasswordFromInput() {
    bool tooLong = false;
    std::optional<std::string> line;
    if (platform::standardInputIsTerminal()) {
        // The echo goes off before the prompt shows, so nothing typed after the prompt is ever echoed.
        const EchoOff hidden;
        std::fputs("Password for the support site: ", stderr);
        std::fflush(stderr);
        line = readLine(stdin, tooLong);
        // The prompt's line ends also without an Enter, or when the Enter did not show.
        if (!line || !hidden.enterShowsLineEnd()) std::fputc('\n', stderr);
    } else {
        line = readLine(stdin, tooLong);
    }
    if (tooLong)
        return base::Status::failure("the password line on standard input is longer than " +
                                     std::to_string(kPasswordLineLimit) + " characters");
    if (!line || line->empty())
        return base::Status::failure(
            "no password was given: type it at the prompt, pipe it on standard input or give --password-file "
            "FILE");
    return *line;
}

}  // namespace cli
