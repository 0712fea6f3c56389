// For the Windows files of this folder only: who this process runs as.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform::windows {

// The token's user SID ("S-1-5-21-..."), in its binary form; empty when the token cannot be read.
[[nodiscard]] std::vector<unsigned char> userSid();
// The same as text.
[[nodiscard]] std::string userSidText();
// Whether sid is the user's, or the owner the token gives new objects (an elevated administrator's files are
// owned by the Administrators group).
[[nodiscard]] bool isOwnSid(PSID sid);
// The path for the wide-character calls, converted as std::filesystem converts it for the C++ library.
[[nodiscard]] std::wstring widePath(const std::string& path);

}  // namespace platform::windows
