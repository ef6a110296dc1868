#include "app/Diagnostics.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/net/Download.h"
#include "platform/text/Ascii.h"

namespace diagnostics {
namespace {

constexpr std::string_view kProgram = "price-updater: ";

// A material number in quotes with its control characters as \xNN, so that it reads exactly.
std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else {
            out += {'\\', 'x', hex[byte >> 4], hex[byte & 0xf]};
        }
    }
    return out + "\"";
}

// Writes "price-updater: <stage>: <parts...>" and a line end in one piece. The line breaks and
// other control characters of a driver's text become blanks, and trailing blanks go.
void writeLine(std::string_view stage, std::initializer_list<std::string_view> parts) noexcept {
    try {
        std::string line(kProgram);
        line += stage;
        line += ": ";
        for (const std::string_view part : parts) line += part;
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        line.erase(line.find_last_not_of(' ') + 1);
        line += '\n';
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cerr.flush();
    } catch (...) {  // out of memory, or a stream that throws: the diagnostic is dropped
    }
}

// The driver's text with every password of the connection text blanked out, in case a driver
// repeats its connection string.
std::string withoutPasswords(std::string_view connectionText, std::string_view driverText) {
    std::string cleaned(driverText);
    for (const std::string& password : db::connectionPasswords(connectionText)) {
        for (std::size_t at = cleaned.find(password); at != std::string::npos;
             at = cleaned.find(password, at))
            cleaned.replace(at, password.size(), "***");
    }
    return cleaned;
}

}  // namespace

void connectFailed(std::string_view connectionText, std::string_view sqlState,
                   std::string_view driverText) noexcept {
    try {
        writeLine("connect", {db::connectionSummary(connectionText), ": SQLSTATE ", sqlState, ": ",
                              withoutPasswords(connectionText, driverText)});
    } catch (...) {
    }
}

void connectFailed(std::string_view connectionText, const std::exception_ptr& error) noexcept {
    if (!error) return connectFailed(connectionText, "?", "no error");
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError& failure) {
        connectFailed(connectionText, failure.sqlState(), failure.what());
    } catch (const std::exception& failure) {
        connectFailed(connectionText, "?", failure.what());
    } catch (...) {
        connectFailed(connectionText, "?", "an error of unknown type");
    }
}

void downloadFailed(int status, std::string_view failureText) noexcept {
    try {
        writeLine("download",
                  {net::describeStatus(status), failureText.empty() ? "" : ": ", failureText});
    } catch (...) {
    }
}

void workbookFolderRefused(std::string_view folder) noexcept {
    writeLine("download", {"the workbook folder ", folder,
                           " is not a private folder of this user; nothing is downloaded there"});
}

void loadFailed(std::string_view cause) noexcept {
    writeLine("load", {cause});
}

void updateStopped(int sheetRow, std::string_view materialNumber, std::string_view cause) noexcept {
    if (sheetRow < 1) {
        writeLine("update", {"before the first row: ", cause});
        return;
    }
    try {
        writeLine("update", {"sheet row ", std::to_string(sheetRow), ", material ",
                             quoted(materialNumber), ": ", cause});
    } catch (...) {
    }
}

}  // namespace diagnostics
