/*
 * Makes the special files with the POSIX calls mkfifo, symlink and chmod, each result passing
 * through outcome so that errno's message becomes the reason a failed case gives. FileSizeLimit
 * and ScopedUmask change state of the whole process in their constructors and put the saved value
 * back in their destructors, and both report themselves supported here.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/special_files.h"

namespace testsupport {
namespace {

// Always supported on POSIX. errno is read only when the call failed, so nothing may run between
// that call and this one.
SpecialFile outcome(bool made) {
    return {true, made, made ? std::string() : std::strerror(errno)};
}

}  // namespace

SpecialFile makeFifo(const std::string& path) {
    // Mode 0600: only the owner may read and write the FIFO, and the umask may take bits away from
    // that.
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

std::vector<DeviceName> deviceNames() {
    return {};
}

std::string whyNoDeviceNames() {
    return "POSIX has no device names outside /dev: \"NUL\" or \"CON\" is an ordinary file name there";
}

bool onWindows() {
    return false;
}

bool onlyOwnerMayEnter(const std::string& path) {
    struct stat info {};
    // lstat, not stat, so a symbolic link to a private folder is seen as a link and fails S_ISDIR.
    // Masking with 07777 keeps setuid, setgid and sticky in the comparison, so a folder with any
    // of them set is not 0700.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) == 0700 &&
           info.st_uid == ::geteuid();
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is saved and changed; the hard limit is written back as read, and the
    // soft limit cannot be set above it.
    savedLimit_ = limit.rlim_cur;
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the process ending
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    // The limits are read again, so only the soft limit returns to its saved value.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedLimit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, savedHandler_);
}

// umask returns the previous mask, which the destructor puts back.
ScopedUmask::ScopedUmask(unsigned mask) : saved_(::umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() {
    ::umask(static_cast<mode_t>(saved_));
}

bool ScopedUmask::supported() {
    return true;
}

std::string ScopedUmask::whyNot() {
    return {};
}

bool FileSizeLimit::supported() {
    return true;
}

std::string FileSizeLimit::whyNot() {
    return {};
}

}  // namespace testsupport
