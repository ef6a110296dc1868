#include "platform/files/UserFolders.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <aclapi.h>
#include <objbase.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {
namespace {

#ifdef _WIN32
// The user's local application data folder: not roamed, writable by a standard user.
std::filesystem::path userLocalAppData() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK) {
        path = folder;
    }
    ::CoTaskMemFree(folder);
    return path;
}
#else
// An XDG base folder: the variable's value when it is an absolute path, else `fallback` in the
// home folder.
std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // Without HOME the account's own home folder, never a folder that others can write.
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : "/";
    }
    return std::filesystem::path(home) / fallback;
}
#endif

}  // namespace

std::filesystem::path userCacheFolder() {
#ifdef _WIN32
    return userLocalAppData();
#else
    return xdgFolder("XDG_CACHE_HOME", ".cache");
#endif
}

std::filesystem::path userDataFolder() {
#ifdef _WIN32
    return userLocalAppData();
#else
    return xdgFolder("XDG_DATA_HOME", ".local/share");
#endif
}

bool makePrivateFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
#else
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    const bool isPrivate = ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
                           ((status.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return isPrivate;
#endif
}

#ifdef _WIN32
namespace {

// The groups that take in other people of the PC: everyone, its users, whoever has logged in,
// whoever sits at it.
bool isSharedGroup(PSID sid) {
    return ::IsWellKnownSid(sid, WinWorldSid) || ::IsWellKnownSid(sid, WinBuiltinUsersSid) ||
           ::IsWellKnownSid(sid, WinAuthenticatedUserSid) ||
           ::IsWellKnownSid(sid, WinInteractiveSid);
}

// Rights that let a holder put a file into a folder, or take one out of it, or grant that.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

}  // namespace
#endif

bool othersCanWrite(const std::filesystem::path& folder) {
#ifdef _WIN32
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = folder.empty() ? std::wstring(L".") : folder.wstring();
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool shared = dacl == nullptr;  // no access list at all: everyone may do everything
    for (DWORD i = 0; !shared && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) break;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        shared = (allowed->Mask & kWriteRights) != 0 && isSharedGroup(&allowed->SidStart);
    }
    ::LocalFree(descriptor);
    return shared;
#else
    struct stat status {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return false;
    return (status.st_mode & 022) != 0 || (status.st_uid != ::geteuid() && status.st_uid != 0);
#endif
}

}  // namespace files
