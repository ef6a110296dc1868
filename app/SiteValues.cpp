#include "app/SiteValues.h"

#include <SiteConfig.h>

#include <cstdlib>
#include <system_error>

#include "app/Diagnostics.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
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
#ifdef _WIN32
    return R"(C:\Program Files\Common Files\R14Izi.xlsx)";
#else
    const std::filesystem::path folder = userCacheFolder() / "price-updater";
    if (!makePrivateFolder(folder)) {
        diagnostics::workbookFolderRefused(folder.string());
        return {};
    }
    return folder / "R14Izi.xlsx";
#endif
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
