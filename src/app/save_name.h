// The name a downloaded file is offered or saved under, from the name the server gives it.
#pragma once

#include <string>

namespace app {

inline constexpr std::size_t kMostSavedNameBytes = 200;

// The server's name is not trusted as a path: only its last component is kept ("../../x.txt" gives
// "x.txt"), control characters become "_", leading dots go (".bashrc" gives "bashrc"), and a name longer
// than 200 bytes is shortened before its extension. A name with nothing left ("", ".", "..", "dir/") gives
// "download.bin".
std::string savedFileName(const std::string& serverName);

// folder + "/" + name when nothing is there, else the first free "NAME (n).EXT". Only a first choice: the
// download itself still never replaces a file that appears meanwhile.
std::string freeFileName(const std::string& folder, const std::string& name);

}  // namespace app
