#include "server/endpoint_config.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

#include "base/result.h"
#include "platform/file_opening.h"
#include "platform/file_status.h"
#include "platform/system_error.h"
#include "platform/user_folders.h"

namespace server {

namespace {

constexpr std::size_t kQuotedValueBytes = 64;  // an error quotes at most this much of a bad value

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Letters, digits, dots, hyphens and underscores: a name or an IPv4 address, never a URL or a control
// character that would reach the terminal in a message.
bool isHostName(const std::string& value) {
    if (value.empty()) return false;
    for (const char c : value) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

std::string quoted(const std::string& value) {
    if (value.size() <= kQuotedValueBytes) return "'" + value + "'";
    return "'" + value.substr(0, kQuotedValueBytes) + "...'";
}

std::string notRegular(const std::string& path, platform::FileKind kind) {
    return path + ": " + platform::kindName(kind) +
           " stands where the settings file belongs; only a regular file is read (remove it or replace it "
           "with a text file of 'host = NAME' and 'port = N' lines)";
}

std::string tooLarge(const std::string& path, long long size) {
    return path + ": " + std::to_string(size) + " bytes is too large for a settings file (at most " +
           std::to_string(kMaxConfigFileBytes) + " bytes); check that the right file is there";
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// The whole text of a small regular file; no text when there is no file. The type
// is checked before the file is opened (a device is never opened) and again on the open descriptor (the
// path may have changed in between); openForReading keeps a FIFO put there meanwhile from waiting for a
// writer.
base::Result<std::optional<std::string>> readSmallFile(const std::string& path) {
    using Failure = base::Status;
    platform::FileStatus before;
    if (!platform::statusAt(path, before, platform::Links::followed))
        return Failure::failure(path + ": " + platform::errorText(errno));
    if (before.kind == platform::FileKind::missing) return std::optional<std::string>();
    if (before.kind != platform::FileKind::regular) return Failure::failure(notRegular(path, before.kind));
    if (before.size > kMaxConfigFileBytes)
        return Failure::failure(tooLarge(path, static_cast<long long>(before.size)));
    const FileDescriptor file(platform::openForReading(path));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return Failure::failure(path + ": " + platform::errorText(errno));
    }
    platform::FileStatus opened;
    if (!platform::statusOf(file.get(), opened))
        return Failure::failure(path + ": " + platform::errorText(errno));
    if (opened.kind != platform::FileKind::regular) return Failure::failure(notRegular(path, opened.kind));
    // One byte more than allowed tells a file that grew since fstat from one that is exactly at the limit.
    std::string text(kMaxConfigFileBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failure::failure(path + ": " + platform::errorText(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kMaxConfigFileBytes) return Failure::failure(tooLarge(path, static_cast<long long>(filled)));
    text.resize(filled);
    return std::optional<std::string>(std::move(text));
}

// One file into config; the error names the file and the line.
std::string readOne(const std::string& path, EndpointConfig& config) {
    const auto content = readSmallFile(path);
    if (!content) return content.cause();
    if (!content->has_value()) return {};
    std::istringstream in(**content);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + " line " + std::to_string(number) + ": ";
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#') continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) return where + "expected 'host = NAME' or 'port = N'";
        const std::string key = trim(text.substr(0, equals));
        const std::string value = trim(text.substr(equals + 1));
        if (key == "host") {
            if (!isHostName(value)) return where + "host wants a host name, not " + quoted(value);
            config.host = value;
        } else if (key == "port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 1 || port > 65535)
                return where + "port wants a number from 1 to 65535, not " + quoted(value);
            config.port = static_cast<std::int32_t>(port);
        } else if (key == "backup-dir") {
            // An absolute folder of printable bytes: a relative one would depend on where the window started.
            const bool printable = std::all_of(value.begin(), value.end(),
                                               [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
            if (!platform::isAbsolutePath(value) || value.size() > 4096 || !printable)
                return where + "backup-dir wants an absolute folder, not " + quoted(value);
            config.backupFolder = value;
        } else {
            return where + "unknown setting " + quoted(key);
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> defaultConfigPaths() {
    std::vector<std::string> paths;
    for (const std::string& folder : {platform::systemSettingsFolder(), platform::userSettingsFolder()})
        if (!folder.empty()) paths.push_back(folder + "/arvex/updater.conf");
    return paths;
}

EndpointConfigResult readEndpointConfig(const std::vector<std::string>& paths) {
    EndpointConfigResult result;
    for (const std::string& path : paths) {
        result.error = readOne(path, result.endpoint);
        if (!result.error.empty()) {
            result.endpoint = {};  // a half-read setting is not used: the built-in values stay
            return result;
        }
    }
    return result;
}

}  // namespace server
