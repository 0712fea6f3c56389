// Where a user's programs keep their settings and data. POSIX: the XDG base directories. Windows: the known
// folders' variables (%PROGRAMDATA%, %APPDATA%, %LOCALAPPDATA%); an absolute XDG_CONFIG_HOME or
// XDG_DATA_HOME is honoured first there too, as MSYS2's shells and the tests set them.
#pragma once

#include <string>

namespace platform {

// The machine's settings folder: "/etc"; Windows: %PROGRAMDATA% (empty when it is unset).
[[nodiscard]] std::string systemSettingsFolder();

// The user's settings folder: XDG_CONFIG_HOME when absolute, else HOME/.config (empty without HOME);
// Windows: XDG_CONFIG_HOME when absolute, else %APPDATA% (empty when it is unset).
[[nodiscard]] std::string userSettingsFolder();

// The user's data folder: XDG_DATA_HOME when absolute, else HOME/.local/share (./.local/share without
// HOME); Windows: XDG_DATA_HOME when absolute, else %LOCALAPPDATA% (else the current folder).
[[nodiscard]] std::string userDataFolder();

// path starts from the root: "/..." on every system; on Windows also "C:\...", "C:/..." and "\\server\...".
[[nodiscard]] bool isAbsolutePath(const std::string& path);

// path written with the system's own separators, as its users read and type paths: as it is on POSIX; on
// Windows every "/" becomes a backslash.
[[nodiscard]] std::string systemPath(std::string path);

// Whether c separates the parts of a path: "/"; on Windows also a backslash.
[[nodiscard]] bool isPathSeparator(char c);

}  // namespace platform
