// The values this build is fixed with: where the database and the price workbook are.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace app {

struct SiteValues {
    std::string connectionText;
    std::string workbookUrl;
    std::filesystem::path localWorkbook;
    std::string caBundle;
    std::chrono::seconds commandTimeout{50};
};

// The compiled-in values. An empty local workbook option means the platform default: a folder of
// the user's own, on Windows in the local application data folder
// (%LOCALAPPDATA%\price-updater\R14Izi.xlsx, as nothing under Program Files is writable for a
// standard user), elsewhere a private folder (mode 0700) in the user's cache.
SiteValues fixedSiteValues();

// The site values of the texts a build fixes, UTF-8 as every text of the programs; an empty
// `localWorkbook` means the platform default (defaultLocalWorkbook()).
SiteValues siteValuesOf(std::string_view connectionText, std::string_view workbookUrl,
                        std::string_view localWorkbook, std::string_view caBundle);

// The platform default of the local workbook path; creates its folder when missing and, on Linux,
// sets an existing one back to mode 0700. Empty, after a diagnostic line, when that folder is not
// this user's (another user owns it, or it is not a folder): the download to an empty path then
// fails, so that nothing is written where another user could read or replace it.
std::filesystem::path defaultLocalWorkbook();

}  // namespace app
