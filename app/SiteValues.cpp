#include "app/SiteValues.h"

#include <ProgramConstants.h>
#include <SiteConfig.h>

#include "app/FailureLines.h"
#include "platform/files/UserFolders.h"

namespace app {

std::filesystem::path defaultLocalWorkbook() {
    const std::filesystem::path cache = files::userCacheFolder();
    const std::filesystem::path folder = cache.empty() ? cache : cache / "price-updater";
    if (folder.empty() || !files::makePrivateFolder(folder)) {
        failure_lines::workbookFolderRefused(folder.string());
        return {};
    }
    return folder / program_constants::localWorkbookName;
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

}  // namespace app
