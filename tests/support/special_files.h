// Files only some systems can have at a path (a FIFO, a symbolic link an ordinary user may make, a file
// nobody may read), for the cases that need one: the case is skipped with the reason where the system has
// none, and fails where making it fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

struct SpecialFile {
    bool supported = true;  // false: this system has no such file (why says why): skip the case
    bool made = false;
    std::string why;  // the failure or the reason for the skip
};

[[nodiscard]] SpecialFile makeFifo(const std::string& path);
[[nodiscard]] SpecialFile makeSymbolicLink(const std::string& target, const std::string& link);
// Sets path's permission bits to mode (chmod); on Windows there are none to set.
[[nodiscard]] SpecialFile setPermissionBits(const std::string& path, unsigned mode);
// A character device every user may open and write to: "/dev/null", or "NUL" on Windows.
[[nodiscard]] std::string nullDevice();
// Names that are devices wherever they stand, with whether each is a FIFO (else a character device): empty on
// POSIX, whose devices live in /dev only (whyNoDeviceNames says so).
struct DeviceName {
    std::string path;
    bool fifo = false;
};
[[nodiscard]] std::vector<DeviceName> deviceNames();
[[nodiscard]] std::string whyNoDeviceNames();
// The system names its folders the Windows way (drive letters, %APPDATA%): for the few cases whose expected
// values are the system's own conventions.
[[nodiscard]] bool onWindows();
// Path is a folder (not a link) of this user that nobody else may enter: mode 0700 on POSIX; on Windows
// the access list that platform/private_folders.h checks (its own tests show that check against the system).
[[nodiscard]] bool onlyOwnerMayEnter(const std::string& path);

// Writes past bytes fail (EFBIG, "File too large"), as on a full disk, for the life of the object: the
// process's soft file-size limit on POSIX. Windows has no such limit: supported() is false there.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] static bool supported();
    [[nodiscard]] static std::string whyNot();

private:
    unsigned long long savedLimit_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// The process's file-mode mask for the life of the object (umask). Windows has none: supported() is false.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

    [[nodiscard]] static bool supported();
    [[nodiscard]] static std::string whyNot();

private:
    unsigned saved_ = 0;
};

}  // namespace testsupport

// Makes the special file, skips the case when the system has none, fails it when making it fails.
#define ARVEX_MAKE_OR_SKIP(call)                                   \
    do {                                                           \
        const ::testsupport::SpecialFile arvexMade_ = (call);      \
        if (!arvexMade_.supported) GTEST_SKIP() << arvexMade_.why; \
        ASSERT_TRUE(arvexMade_.made) << arvexMade_.why;            \
    } while (false)
