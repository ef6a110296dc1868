// The jobs the controller runs on the worker: connect, download, one update run. Each runs on
// the worker's thread, works only on what it is given and returns its result; none throws.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/RunWatch.h"
#include "app/SiteValues.h"
#include "platform/db/Database.h"
#include "platform/files/FileRecord.h"
#include "sheet/PriceTable.h"
#include "update/PriceUpdate.h"

namespace app {

// What the worker's jobs work on, in one block: the price table, the connection and its query.
// A job left running past its window keeps it alive.
struct WorkerParts {
    sheet::PriceTable table{30, 1500};
    db::Connection connection;
    db::Query query{connection};
};

struct DownloadResult {
    int status = 0;             // net::downloadToFile's: 0 when the workbook is at the path
    std::string failureText;    // libcurl's own words for a failed transfer
    files::FileRecord written;  // what was downloaded, when the status is 0
};

struct UpdateResult {
    update::UpdateReport report;
    std::exception_ptr reconnectFailure;  // opening the lost connection again failed
};

// Opens the connection; the error it raised, or none.
std::exception_ptr connectJob(WorkerParts& parts, const std::string& connectionText);

// Fetches the site's workbook to its local path; a set `stop` ends the transfer.
DownloadResult downloadJob(const SiteValues& site, const std::atomic<bool>& stop);

// One update run of the downloaded workbook (none: the load fails), journaled in the user's
// journal. Opens the connection again first when it was lost (`reconnect`), or when the database
// file it was opened on is no longer the one at its path (a restore from a backup).
UpdateResult updateJob(WorkerParts& parts, RunControl& control, const SiteValues& site,
                       const files::FileRecord* downloaded, bool reconnect);

}  // namespace app
