/*
 * Turns each kind of failure into one diagnostic line on standard error. Every public function
 * here gives write() a stage name and a lambda that makes the detail, and write() runs the lambda
 * and prints the result. The two connection functions also hand over the connection text, which
 * goes on to diagnostics::failureLine. Nothing is kept between calls, and the captured views are
 * read before the call returns.
 */
#include "app/FailureLines.h"

#include <iostream>
#include <string>

#include "platform/db/Database.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/net/Download.h"
#include "update/PriceUpdate.h"

namespace app::failure_lines {
namespace {

constexpr std::string_view kProgram = "price-updater";

// Writes the line of `stage` whose detail `detail()` makes, in one piece. Making it allocates;
// out of memory, the line is dropped: the user's message still follows.
template <class Detail>
void write(std::string_view stage, const Detail& detail,
           std::string_view connectionText = {}) noexcept {
    // The callers are noexcept, so an exception that left this block would end the program.
    // Calling detail() inside it covers the making of the text as well as the output.
    try {
        diagnostics::writeLine(std::cerr,
                               diagnostics::failureLine(kProgram, stage, detail(), connectionText));
    } catch (...) {  // out of memory: the diagnostic is dropped
    }
}

// The text of the error in hand, whatever its type.
std::string describe(const std::exception_ptr& error) {
    try {
        // std::rethrow_exception must not be given a null pointer, so null is answered with "no
        // error".
        if (error) std::rethrow_exception(error);
        return "no error";
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an error of unknown type";
    }
}

std::string connectDetail(std::string_view connectionText, std::string_view sqlState,
                          std::string_view driverText) {
    // With state 08001 and driver text "timed out", the detail is the summary followed by ":
    // SQLSTATE 08001: timed out".
    return db::connectionSummary(connectionText) + ": SQLSTATE " + std::string(sqlState) + ": " +
           std::string(driverText);
}

}  // namespace

void connectFailed(std::string_view connectionText, std::string_view sqlState,
                   std::string_view driverText) noexcept {
    write(
        "connect", [&] { return connectDetail(connectionText, sqlState, driverText); },
        connectionText);
}

void connectFailed(std::string_view connectionText, const std::exception_ptr& error) noexcept {
    write(
        "connect",
        [&]() -> std::string {
            // Rethrowing is the way to learn the error's type. A db::DbError returns its own text
            // from here; another error, or a null pointer, goes on to the line below, where "?"
            // stands in place of the state.
            try {
                if (error) std::rethrow_exception(error);
            } catch (const db::DbError& failure) {
                return diagnostics::databaseCause(connectionText, failure);
            } catch (...) {  // any other error: its own text, below
            }
            return connectDetail(connectionText, "?", describe(error));
        },
        connectionText);
}

void downloadFailed(int status, std::string_view failureText) noexcept {
    write("download", [&] {
        // An empty failure text adds no separator, so the detail then ends with the status's
        // description.
        return net::describeStatus(status) +
               (failureText.empty() ? "" : ": " + std::string(failureText));
    });
}

void workbookFolderRefused(std::string_view folder) noexcept {
    write("download", [&] {
        return "the workbook folder " + std::string(folder) +
               " is not a private folder of this user; nothing is downloaded there";
    });
}

void loadFailed(std::string_view cause) noexcept {
    write("load", [&] { return std::string(cause); });
}

void updateStopped(int sheetRow, std::string_view materialNumber, std::string_view sqlState,
                   std::string_view cause) noexcept {
    write("update", [&] { return update::stopDetail(sheetRow, materialNumber, sqlState, cause); });
}

#ifdef _WIN32
// Text for the message only: the variable here, or the tilde in the other branch, is printed as
// written and not expanded.
constexpr const char* kSafeFolder = "%LOCALAPPDATA%\\price-updater";
#else
constexpr const char* kSafeFolder = "~/.cache/price-updater";
#endif

void workbookFolderShared(std::string_view folder) noexcept {
    write("start", [&] {
        return "warning: the workbook folder " + std::string(folder) +
               " can be written by other users, who could put another workbook in its place "
               "(the update then refuses it); a safe place is a folder of this user's alone, such "
               "as " +
               std::string(kSafeFolder);
    });
}

void guardFailed(std::string_view what) noexcept {
    write("start", [&] { return std::string(what); });
}

}  // namespace app::failure_lines
