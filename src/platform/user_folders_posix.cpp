/*
 * Finds settings and data folders from XDG_CONFIG_HOME, XDG_DATA_HOME and HOME, treating an unset
 * variable as empty. An XDG value is used only when it starts with "/", so a relative one is
 * ignored. Without HOME, the settings folder is empty and the data folder is "./.local/share".
 */
#include <cstdlib>

#include "platform/user_folders.h"

namespace platform {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::string systemSettingsFolder() {
    return "/etc";
}

std::string userSettingsFolder() {
    if (std::string xdg = variable("XDG_CONFIG_HOME"); isAbsolutePath(xdg)) return xdg;
    const std::string home = variable("HOME");
    return home.empty() ? std::string() : home + "/.config";
}

std::string userDataFolder() {
    if (std::string xdg = variable("XDG_DATA_HOME"); isAbsolutePath(xdg)) return xdg;
    const std::string home = variable("HOME");
    return (home.empty() ? std::string(".") : home) + "/.local/share";
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string systemPath(std::string path) {
    return path;
}

bool isPathSeparator(char c) {
    return c == '/';
}

}  // namespace platform
