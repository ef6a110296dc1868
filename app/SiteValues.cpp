#include "app/SiteValues.h"

#include <ProgramConstants.h>
#include <SiteConfig.h>

#include "app/FailureLines.h"
#include "platform/files/UserFolders.h"
#include "platform/files/Utf8Path.h"

namespace app {

std::filesystem::path defaultLocalWorkbook() {
    const std::filesystem::path cache = files::userCacheFolder();
    const std::filesystem::path folder = cache.empty() ? cache : cache / "price-updater";
    if (folder.empty() || !files::makePrivateFolder(folder)) {
        failure_lines::workbookFolderRefused(files::utf8Text(folder));
        return {};
    }
    return folder / program_constants::localWorkbookName;
}

SiteValues siteValuesOf(std::string_view connectionText, std::string_view workbookUrl,
                        std::string_view localWorkbook, std::string_view caBundle) {
    SiteValues values;
    values.connectionText = connectionText;
    values.workbookUrl = workbookUrl;
    values.localWorkbook =
        localWorkbook.empty() ? defaultLocalWorkbook() : files::pathFromUtf8(localWorkbook);
    values.caBundle = caBundle;
    return values;
}

SiteValues fixedSiteValues() {
    return siteValuesOf(site_config::connectionText, site_config::workbookUrl,
                        site_config::localWorkbook, site_config::caBundle);
}

}  // namespace app
