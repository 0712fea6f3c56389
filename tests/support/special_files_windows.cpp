/*
 * Gives the Windows answers to the special-file questions. The FIFO, link and permission makers
 * report supported as false with a reason, so ARVEX_MAKE_OR_SKIP skips the case instead of failing
 * it. FileSizeLimit and ScopedUmask change nothing and give their reason through whyNot, and the
 * private-folder check is left to platform::isPrivateFolderOfOurs.
 */
#include "support/special_files.h"

#include "platform/private_folders.h"

namespace testsupport {

SpecialFile makeFifo(const std::string& /*path*/) {
    return {false, false, "Windows has no FIFOs at a path (its named pipes live in \\\\.\\pipe\\)"};
}

SpecialFile makeSymbolicLink(const std::string& /*target*/, const std::string& /*link*/) {
    return {false, false,
            "a symbolic link on Windows needs the right to make one (developer mode or an administrator), "
            "which a test run does not have"};
}

SpecialFile setPermissionBits(const std::string& /*path*/, unsigned /*mode*/) {
    return {false, false, "Windows has no permission bits: access lists decide, and the owner keeps access"};
}

std::string nullDevice() {
    return "NUL";
}

std::vector<DeviceName> deviceNames() {
    return {
        {"NUL"},
        {"nul"},
        {"CON"},
        {"AUX"},
        {"PRN"},
        {"COM1"},
        {"LPT9"},
        {"NUL.txt"},
        {"nul .bin"},
        {"CONOUT$"},
        {"C:\\some folder\\NUL"},
        {"C:/some folder/com3.log"},
        {"\\\\.\\NUL"},
        {"\\\\.\\pipe\\arvex", true},
        {"//./PIPE/arvex", true},
    };
}

std::string whyNoDeviceNames() {
    return {};
}

bool onWindows() {
    return true;
}

bool onlyOwnerMayEnter(const std::string& path) {
    // Windows has no mode bits to compare, so the answer comes from the same access-list check the
    // program itself makes.
    return platform::isPrivateFolderOfOurs(path);
}

// Does nothing: a test asks supported() first and skips with whyNot().
FileSizeLimit::FileSizeLimit(unsigned long long /*bytes*/) {}

FileSizeLimit::~FileSizeLimit() = default;

// Leaves the mask alone; supported() is false, so a test that needs it skips.
ScopedUmask::ScopedUmask(unsigned /*mask*/) {}

ScopedUmask::~ScopedUmask() = default;

bool ScopedUmask::supported() {
    return false;
}

std::string ScopedUmask::whyNot() {
    return "Windows has no umask: a new folder's access comes from its access list";
}

bool FileSizeLimit::supported() {
    return false;
}

std::string FileSizeLimit::whyNot() {
    return "Windows has no file-size limit per process to stand in for a full disk";
}

}  // namespace testsupport
