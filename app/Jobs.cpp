/*
 * Runs the slow steps on the connection, query and table in WorkerParts and gives their results
 * back by value. An update run first reopens the connection if needed, then requires the record of
 * a download, and only then starts the price update. The stop and give-up flags are passed on by
 * address, so their owners must outlive the call.
 */
#include "app/Jobs.h"

#include "platform/net/Download.h"
#include "sheet/ValueText.h"

namespace app {

std::exception_ptr connectJob(WorkerParts& parts, const std::string& connectionText) {
    try {
        parts.connection.open(connectionText);
        return nullptr;
    } catch (...) {  // kept whole: the diagnostic line names its cause
        return std::current_exception();
    }
}

DownloadResult downloadJob(const SiteValues& site, const std::atomic<bool>& stop) {
    net::DownloadOptions options{site.caBundle};
    options.stop = &stop;
    DownloadResult result;
    result.status = net::downloadToFile(site.workbookUrl, site.localWorkbook, options,
                                        result.failureText, &result.written);
    return result;
}

UpdateResult updateJob(WorkerParts& parts, RunControl& control, const SiteValues& site,
                       const files::FileRecord* downloaded, bool reconnect) {
    UpdateResult result;
    // This comes before the workbook check, so a failed reopening returns with the report still at
    // its defaults and only reconnectFailure set.
    if (reconnect || parts.connection.databaseReplaced()) {
        result.reconnectFailure = connectJob(parts, site.connectionText);
        if (result.reconnectFailure) return result;
    }
    // Without a record the run ends here, even if a file exists at the path.
    if (downloaded == nullptr) {
        result.report = {.outcome = update::UpdateOutcome::LoadFailed,
                         .cause = "no workbook was downloaded, so " + site.localWorkbook.string() +
                                  " is not read"};
        return result;
    }
    const update::JournalTarget journal{.workbookAddress = site.workbookUrl,
                                        .connectionText = site.connectionText};
    // The hooks hold addresses of journal, control and downloaded, which must all stay alive until
    // runPriceUpdate returns.
    const update::UpdateHooks hooks{
        .progress = [&control](int done, int toWrite) { control.rowEnded(done, toWrite); },
        .stopRequested = &control.stop,
        .givenUp = &control.givenUp,
        .journal = &journal,
        .downloaded = downloaded};
    result.report = update::runPriceUpdate(parts.table, parts.query, site.localWorkbook,
                                           sheet::userTextConventions(), hooks);
    return result;
}

}  // namespace app
