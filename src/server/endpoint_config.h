// The support server's host and port from configuration files: lines "host = NAME" and "port = N", and the
// window's backup folder "backup-dir = /ABSOLUTE/FOLDER"; blank lines and lines starting with '#' ignored.
// Later files override earlier ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

// A settings file is a few lines; anything larger is not one (a log, a device, a mistake).
inline constexpr std::size_t kMaxConfigFileBytes = std::size_t{64} * 1024;

struct EndpointConfig {
    std::optional<std::string> host;
    std::optional<std::int32_t> port;
    std::optional<std::string> backupFolder;  // where the window keeps its backups (arvex-cli: --backup-dir)
};

struct EndpointConfigResult {
    EndpointConfig endpoint;
    // "FILE line N: ..." for a malformed file, "FILE: ..." for one that cannot be read; empty when every
    // file read well. May carry the file's own bytes: escape it before showing it.
    std::string error;
};

// /etc/arvex/updater.conf, then $XDG_CONFIG_HOME/arvex/updater.conf (default ~/.config); on Windows
// %PROGRAMDATA%\arvex\updater.conf, then %APPDATA%\arvex\updater.conf (platform/user_folders.h).
std::vector<std::string> defaultConfigPaths();

// Reads the files that exist, in order; a missing file is skipped, a malformed one stops the reading and
// leaves the endpoint empty (no setting of an earlier file is used either). Only
// a regular file (a symbolic link is followed to one) of at most kMaxConfigFileBytes is read: a folder, a
// FIFO, a device or a larger file is an error naming the file, and reading never waits for a writer.
[[nodiscard]] EndpointConfigResult readEndpointConfig(const std::vector<std::string>& paths);

}  // namespace server
