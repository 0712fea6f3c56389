/*
 * Windows folder lookups read environment variables, treating an unset one as empty, and accept
 * both slash and backslash as separators.
 */
#include <cstdlib>

#include "platform/user_folders.h"

namespace platform {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

std::string systemSettingsFolder() {
    return variable("PROGRAMDATA");
}

std::string userSettingsFolder() {
    if (std::string xdg = variable("XDG_CONFIG_HOME"); isAbsolutePath(xdg)) return xdg;
    return variable("APPDATA");
}

std::string userDataFolder() {
    if (std::string xdg = variable("XDG_DATA_HOME"); isAbsolutePath(xdg)) return xdg;
    const std::string local = variable("LOCALAPPDATA");
    return local.empty() ? std::string(".") : local;
}

bool isAbsolutePath(const std::string& path) {
    if (path.empty()) return false;
    if (isSeparator(path[0])) return true;  // "/x", "\x" (the current drive's root) and "\\server\share"
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    // A drive letter counts only with a separator after the colon: "C:\x" and "c:/x" are absolute,
    // while "C:x", which is relative to that drive's current folder, and a bare "C:" are not.
    return path.size() >= 3 && letter && path[1] == ':' && isSeparator(path[2]);
}

std::string systemPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool isPathSeparator(char c) {
    return isSeparator(c);
}

}  // namespace platform
