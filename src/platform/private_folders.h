// Folders only this process's user may enter: made new, uniquely named, and checked before they are trusted.
// POSIX: mode 0700 owned by the user. Windows: a protected access list that grants the user (the token's
// user SID) and the system itself (LocalSystem, as in every user's profile) everything and nobody else
// anything; administrators can still take ownership, as root can still enter a 0700 folder on POSIX.
#pragma once

#include <string>

namespace platform {

// Makes the folder path for the user alone. False with errno when it fails; EEXIST when something is
// there already (which is left as it is).
[[nodiscard]] bool makePrivateFolder(const std::string& path);

// Makes a new private folder whose name is prefix followed by six random characters (mkdtemp); its path,
// or empty with errno.
[[nodiscard]] std::string makeUniqueFolder(const std::string& prefix);

// Path is a folder (not a link to one), the user owns it, and nobody else may enter it.
[[nodiscard]] bool isPrivateFolderOfOurs(const std::string& path);

// A short text that tells this user from the others on the machine, for folder names: the effective user
// id on POSIX, the user's SID on Windows.
[[nodiscard]] std::string userTag();

}  // namespace platform
