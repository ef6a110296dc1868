#include "app/SiteValues.h"

#include <SiteConfig.h>

#include <cstdlib>
#include <system_error>

#include "app/Diagnostics.h"

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The user's local application data folder (not roamed, writable by a standard user); empty when
// the platform cannot say.
std::filesystem::path userLocalAppData() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK) {
        path = folder;
    }
    ::CoTaskMemFree(folder);
    return path;
}

// Creates `folder` when missing. The local application data folder is the user's alone, and a
// folder made in it takes its access rights. False when `folder` is not a folder, or cannot be
// made.
bool makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    return std::filesystem::is_directory(folder, error);
}

std::filesystem::path userWorkbookFolder() {
    const std::filesystem::path localAppData = userLocalAppData();
    return localAppData.empty() ? std::filesystem::path() : localAppData / "price-updater";
}
#else
// The user's cache folder as the XDG base directory rules place it.
std::filesystem::path userCacheFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // Without HOME the account's own home folder, never a folder that others can write.
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".cache";
}

std::filesystem::path userWorkbookFolder() {
    return userCacheFolder() / "price-updater";
}

// Creates every missing folder of `folder` with mode 0700, so that no other user can see or
// replace the workbook, and sets an existing `folder` of this user's back to 0700. False when
// `folder` is not a folder of this user's, or cannot be made.
bool makePrivateFolder(const std::filesystem::path& folder) {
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
}
#endif

}  // namespace

std::filesystem::path defaultLocalWorkbook() {
    const std::filesystem::path folder = userWorkbookFolder();
    if (folder.empty() || !makePrivateFolder(folder)) {
        diagnostics::workbookFolderRefused(folder.string());
        return {};
    }
    return folder / "R14Izi.xlsx";
}

SiteValues fixedSiteValues() {
    SiteValues values;
    values.connectionText = site_config::connectionText;
    values.workbookUrl = site_config::workbookUrl;
    values.localWorkbook = site_config::localWorkbook.empty()
                               ? defaultLocalWorkbook()
                               : std::filesystem::path(site_config::localWorkbook);
    values.caBundle = site_config::caBundle;
    return values;
}
