/*
 * Makes and checks folders for the user alone with mode 0700; the check reads through statusAt's
 * default lstat, so a link to a folder is not a folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_status.h"
#include "platform/private_folders.h"

namespace platform {

bool makePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return false;
    (void)::chmod(path.c_str(), 0700);  // the umask may have taken bits away
    return true;
}

std::string makeUniqueFolder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp writes the six characters into pattern in place, so pattern is the made path.
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool isPrivateFolderOfOurs(const std::string& path) {
    FileStatus status;
    // Exactly 0700: any other bit, even setgid or sticky, fails the check.
    return statusAt(path, status) && status.kind == FileKind::folder && status.ownedByUser &&
           status.permissions == 0700;
}

std::string userTag() {
    return std::to_string(::geteuid());
}

}  // namespace platform
