#include "app/Diagnostics.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/net/Download.h"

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

struct Attribute {
    std::string key;  // lower case
    std::string value;
};

// The keyword=value pairs of an ODBC connection string, a braced value may hold `;` and `}}`:
// only to find the passwords that must not appear.
std::vector<Attribute> odbcAttributes(std::string_view text) {
    std::vector<Attribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) break;
        Attribute attribute;
        for (const char c : text.substr(pos, equals - pos))
            if (c != ' ')
                attribute.key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        pos = equals + 1;
        if (pos < text.size() && text[pos] == '{') {
            for (++pos; pos < text.size(); ++pos) {
                if (text[pos] == '}' && (pos + 1 >= text.size() || text[pos + 1] != '}')) break;
                if (text[pos] == '}') ++pos;
                attribute.value += text[pos];
            }
            pos = text.find(';', pos);
        } else {
            const std::size_t end = text.find(';', pos);
            attribute.value = std::string(text.substr(pos, end - pos));
            pos = end;
        }
        attributes.push_back(std::move(attribute));
        if (pos != std::string_view::npos) ++pos;
    }
    return attributes;
}

// The driver's text with every password of the connection text blanked out, in case a driver
// repeats its connection string.
std::string withoutPasswords(std::string_view connectionText, std::string_view driverText) {
    std::string text(driverText);
    for (const Attribute& attribute : odbcAttributes(db::toOdbcConnectionString(connectionText))) {
        if (attribute.value.empty() || (attribute.key != "pwd" && attribute.key != "password"))
            continue;
        for (std::size_t at = text.find(attribute.value); at != std::string::npos;
             at = text.find(attribute.value, at))
            text.replace(at, attribute.value.size(), "***");
    }
    return text;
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
