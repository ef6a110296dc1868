#include "app/FailureLines.h"

#include <iostream>
#include <string>

#include "platform/db/Database.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/net/Download.h"
#include "platform/text/Display.h"

namespace app::failure_lines {
namespace {

constexpr std::string_view kProgram = "price-updater";

void write(std::string_view stage, std::string_view detail,
           std::string_view connectionText = {}) noexcept {
    try {
        diagnostics::writeLine(std::cerr,
                               diagnostics::failureLine(kProgram, stage, detail, connectionText));
    } catch (...) {  // out of memory: the diagnostic is dropped
    }
}

// The text of the error in hand, whatever its type.
std::string describe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
        return "no error";
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an error of unknown type";
    }
}

}  // namespace

void connectFailed(std::string_view connectionText, std::string_view sqlState,
                   std::string_view driverText) noexcept {
    try {
        write("connect",
              db::connectionSummary(connectionText) + ": SQLSTATE " + std::string(sqlState) + ": " +
                  std::string(driverText),
              connectionText);
    } catch (...) {
    }
}

void connectFailed(std::string_view connectionText, const std::exception_ptr& error) noexcept {
    try {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const db::DbError& failure) {
            return write("connect", diagnostics::databaseCause(connectionText, failure),
                         connectionText);
        } catch (...) {
        }
        connectFailed(connectionText, "?", describe(error));
    } catch (...) {
    }
}

void downloadFailed(int status, std::string_view failureText) noexcept {
    try {
        write("download", net::describeStatus(status) +
                              (failureText.empty() ? "" : ": " + std::string(failureText)));
    } catch (...) {
    }
}

void workbookFolderRefused(std::string_view folder) noexcept {
    try {
        write("download", "the workbook folder " + std::string(folder) +
                              " is not a private folder of this user; nothing is downloaded there");
    } catch (...) {
    }
}

void loadFailed(std::string_view cause) noexcept {
    write("load", cause);
}

void updateStopped(int sheetRow, std::string_view materialNumber, std::string_view sqlState,
                   std::string_view cause) noexcept {
    try {
        std::string detail = sheetRow < 1
                                 ? "before the first row: "
                                 : "sheet row " + std::to_string(sheetRow) + ", material \"" +
                                       text::escapeControls(materialNumber) + "\": ";
        if (!sqlState.empty()) detail += "SQLSTATE " + std::string(sqlState) + ": ";
        write("update", detail + std::string(cause));
    } catch (...) {
    }
}

#ifdef _WIN32
constexpr const char* kSafeFolder = "%LOCALAPPDATA%\\price-updater";
#else
constexpr const char* kSafeFolder = "~/.cache/price-updater";
#endif

void workbookFolderShared(std::string_view folder) noexcept {
    try {
        write("start", "warning: the workbook folder " + std::string(folder) +
                           " can be written by other users, who could put another workbook in "
                           "its place (the update then refuses it); a safe place is a folder of "
                           "this user's alone, such as " +
                           kSafeFolder);
    } catch (...) {
    }
}

void guardFailed(std::string_view what) noexcept {
    write("start", what);
}

}  // namespace app::failure_lines
