#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cerrno>
#include <random>

#include "platform/file_status.h"
#include "platform/private_folders.h"
#include "platform/windows_error.h"
#include "platform/windows_user.h"

namespace platform {
namespace {

constexpr int kUniqueNameAttempts = 100;

// The system itself (LocalSystem), which may enter every user's folders as root may on POSIX.
bool isSystemSid(PSID sid) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    if (::AllocateAndInitializeSid(&authority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system) ==
        0)
        return false;
    const bool same = ::EqualSid(sid, system) != 0;
    ::FreeSid(system);
    return same;
}

// Every entry of the access list that allows anything allows it to the user or the system only (the list
// makePrivateFolder writes; an inherited list lets others in as the parent does).
bool onlyUserMayEnter(const std::string& path) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = windows::widePath(path);
    if (::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool onlyUser = list != nullptr && list->AceCount > 0;
    for (DWORD index = 0; onlyUser && index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (::GetAce(list, index, &entry) == 0) {
            onlyUser = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // taking rights away is harmless
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        onlyUser = header->AceType == ACCESS_ALLOWED_ACE_TYPE && (windows::isOwnSid(sid) || isSystemSid(sid));
    }
    ::LocalFree(descriptor);
    return onlyUser;
}

}  // namespace

bool makePrivateFolder(const std::string& path) {
    const std::string user = windows::userSidText();
    if (user.empty()) return windows::failWith(::GetLastError());
    // Protected (P): nothing inherited from the parent; full access for the system (SY, as in every user's
    // profile) and the user, passed on to what is made inside (OICI).
    const std::string rules = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorA(rules.c_str(), SDDL_REVISION_1, &descriptor,
                                                               nullptr) == 0)
        return windows::failWith(::GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = ::CreateDirectoryW(windows::widePath(path).c_str(), &attributes) != 0;
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    return made || windows::failWith(error);
}

std::string makeUniqueFolder(const std::string& prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        std::string path = prefix;
        for (int i = 0; i < 6; ++i) path += kLetters[pick(random)];
        if (makePrivateFolder(path)) return path;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

bool isPrivateFolderOfOurs(const std::string& path) {
    FileStatus status;
    return statusAt(path, status) && status.kind == FileKind::folder && status.ownedByUser &&
           onlyUserMayEnter(path);
}

std::string userTag() {
    return windows::userSidText();
}

}  // namespace platform
