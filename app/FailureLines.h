// Diagnostic lines for support: one line on standard error per failure, naming the stage first
// (connect, download, load, update, start), then where it happened and the cause. The user still
// sees only the fixed messages. The lines are made by diagnostics::failureLine: no password, no
// whole connection text, one line whatever the cause holds.
// Each function writes its line in one piece and never throws.
#pragma once

#include <exception>
#include <string_view>

namespace app::failure_lines {

// "connect: <db::connectionSummary>: SQLSTATE <state>: <driver's text>".
void connectFailed(std::string_view connectionText, std::string_view sqlState,
                   std::string_view driverText) noexcept;
// The same for the error that opening the connection threw (a db::DbError or anything else).
void connectFailed(std::string_view connectionText, const std::exception_ptr& error) noexcept;

// "download: <libcurl's code and text, the HTTP status or our own status>[: <failureText>]" for a
// non-zero status of net::downloadToFile and the failure text it gave.
void downloadFailed(int status, std::string_view failureText = {}) noexcept;

// "download: the workbook folder <folder> is not a private folder of this user; nothing is
// downloaded there".
void workbookFolderRefused(std::string_view folder) noexcept;

// "load: <the reader's error>".
void loadFailed(std::string_view cause) noexcept;

// "update: sheet row <row>, material "<number>": [SQLSTATE <state>: ]<cause>", the number's
// control characters as \xNN; a row below 1 means the run stopped before its first row.
void updateStopped(int sheetRow, std::string_view materialNumber, std::string_view sqlState,
                   std::string_view cause) noexcept;

// "start: warning: the workbook folder <folder> can be written by other users ..." for a site's
// workbook path whose folder is shared.
void workbookFolderShared(std::string_view folder) noexcept;

// "start: <what the single-copy guard could not do>".
void guardFailed(std::string_view what) noexcept;

}  // namespace app::failure_lines
