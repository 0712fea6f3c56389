#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/special_files.h"

namespace testsupport {
namespace {

SpecialFile outcome(bool made) {
    return {true, made, made ? std::string() : std::strerror(errno)};
}

}  // namespace

SpecialFile makeFifo(const std::string& path) {
    return outcome(::mkfifo(path.c_str(), 0600) == 0);
}

SpecialFile makeSymbolicLink(const std::string& target, const std::string& link) {
    return outcome(::symlink(target.c_str(), link.c_str()) == 0);
}

SpecialFile setPermissionBits(const std::string& path, unsigned mode) {
    return outcome(::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0);
}

std::string nullDevice() {
    return "/dev/null";
}

}  // namespace testsupport
