// A folder that other users can write is told from one of the user's alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/UserFolders.h"
#include "tests/support/Files.h"

#ifdef _WIN32
#include <aclapi.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Gives `folder` an access list of its own (nothing inherited): full control for the current
// user and, when given, `rights` for `group`.
bool setAccess(const fs::path& folder, WELL_KNOWN_SID_TYPE group, DWORD rights) {
    BYTE userSid[SECURITY_MAX_SID_SIZE];
    BYTE groupSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof userSid;
    HANDLE token = nullptr;
    DWORD length = 0;
    BYTE buffer[256];
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const bool gotUser =
        ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) != 0;
    ::CloseHandle(token);
    if (!gotUser || !::CopySid(size, userSid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid))
        return false;
    size = sizeof groupSid;
    if (!::CreateWellKnownSid(group, nullptr, groupSid, &size)) return false;
    EXPLICIT_ACCESSW entries[2] = {};
    entries[0].grfAccessPermissions = GENERIC_ALL;
    entries[0].grfAccessMode = SET_ACCESS;
    entries[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[0].Trustee.ptstrName = reinterpret_cast<LPWSTR>(userSid);
    entries[1] = entries[0];
    entries[1].grfAccessPermissions = rights;
    entries[1].Trustee.ptstrName = reinterpret_cast<LPWSTR>(groupSid);
    PACL acl = nullptr;
    if (::SetEntriesInAclW(rights == 0 ? 1 : 2, entries, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring name = folder.wstring();
    const DWORD set =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
    return set == ERROR_SUCCESS;
}

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(SharedFolderTest, AFolderIsSharedWhenItsAccessListLetsOthersAddOrDelete) {
    struct Case {
        const char* name;
        WELL_KNOWN_SID_TYPE group;
        DWORD rights;
        bool shared;
        // Where the file system keeps no access lists, Wine makes one from the file's mode: the
        // owner and Everyone alone.
        bool underWine = true;
    };
    const Case cases[] = {
        {.name = "the user's alone", .group = WinWorldSid, .rights = 0, .shared = false},
        {.name = "Everyone may read",
         .group = WinWorldSid,
         .rights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
         .shared = false},
        {.name = "Everyone may add files",
         .group = WinWorldSid,
         .rights = FILE_ADD_FILE,
         .shared = true},
        {.name = "Users may change it",
         .group = WinBuiltinUsersSid,
         .rights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE,
         .shared = true,
         .underWine = false},
        {.name = "Interactive may delete in it",
         .group = WinInteractiveSid,
         .rights = FILE_DELETE_CHILD,
         .shared = true,
         .underWine = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.underWine && underWine()) continue;
        test_support::TemporaryFolder folder;
        fs::create_directory(folder / "workbooks");
        ASSERT_TRUE(setAccess(folder / "workbooks", c.group, c.rights));
        EXPECT_EQ(files::othersCanWrite(folder / "workbooks"), c.shared);
    }
}
#else
TEST(SharedFolderTest, AFolderIsSharedWhenOthersMayWriteItOrItIsAnotherUsers) {
    struct Case {
        fs::perms mode;
        bool shared;
    };
    const Case cases[] = {
        {.mode = fs::perms::owner_all, .shared = false},
        {.mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                 fs::perms::others_read | fs::perms::others_exec,
         .shared = false},
        {.mode = fs::perms::owner_all | fs::perms::group_all, .shared = true},
        {.mode = fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec,
         .shared = true},
        {.mode = fs::perms::all | fs::perms::sticky_bit, .shared = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        test_support::TemporaryFolder folder;
        fs::create_directory(folder / "workbooks");
        fs::permissions(folder / "workbooks", c.mode);
        EXPECT_EQ(files::othersCanWrite(folder / "workbooks"), c.shared);
    }
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    test_support::TemporaryFolder folder;
    ASSERT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(files::othersCanWrite(folder.path())) << "another user's folder";
    ASSERT_EQ(::chown(folder.path().c_str(), 0, 0), 0);
    EXPECT_FALSE(files::othersCanWrite(folder.path())) << "the administrator's";
}
#endif

}  // namespace
