/*
 * Reads this process's access token to give its user SID as bytes or as text, to tell whether a
 * SID is the user's or the token's default owner, and to widen narrow paths. Each SID query opens
 * the token, asks for the size it needs, reads the information and copies the SID out into a
 * vector the caller owns. An empty vector means some step failed.
 */
#include "platform/windows_user.h"

#include <sddl.h>

#include <filesystem>

namespace platform::windows {
namespace {

// One token information class (TokenUser or TokenOwner), whose first member is a SID pointer.
std::vector<unsigned char> tokenSid(TOKEN_INFORMATION_CLASS which) {
    HANDLE token = nullptr;
    // Returns before any handle exists, so nothing needs closing on this path.
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
    DWORD bytes = 0;
    (void)::GetTokenInformation(token, which, nullptr, 0, &bytes);
    std::vector<unsigned char> information(bytes);
    std::vector<unsigned char> sid;
    // bytes stays zero when the sizing call could not report a size, and then no second read is
    // made.
    if (bytes > 0 && ::GetTokenInformation(token, which, information.data(), bytes, &bytes) != 0) {
        // found points into information, so the SID is copied into its own vector before that
        // buffer goes away.
        PSID found = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                                        : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
        const DWORD length = ::GetLengthSid(found);
        sid.resize(length);
        (void)::CopySid(length, sid.data(), found);
    }
    ::CloseHandle(token);
    return sid;
}

}  // namespace

std::vector<unsigned char> userSid() {
    return tokenSid(TokenUser);
}

std::string userSidText() {
    std::vector<unsigned char> sid = userSid();
    if (sid.empty()) return {};
    char* text = nullptr;
    // The system allocates the text, which is released with LocalFree once it has been copied.
    if (::ConvertSidToStringSidA(sid.data(), &text) == 0) return {};
    std::string result(text);
    ::LocalFree(text);
    return result;
}

bool isOwnSid(PSID sid) {
    if (sid == nullptr || ::IsValidSid(sid) == 0) return false;
    std::vector<unsigned char> user = userSid();
    if (!user.empty() && ::EqualSid(sid, user.data()) != 0) return true;
    std::vector<unsigned char> owner = tokenSid(TokenOwner);
    return !owner.empty() && ::EqualSid(sid, owner.data()) != 0;
}

std::wstring widePath(const std::string& path) {
    return std::filesystem::path(path).wstring();  // as file_replacement_windows.cpp converts it
}

}  // namespace platform::windows
