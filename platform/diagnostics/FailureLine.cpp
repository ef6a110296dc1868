#include "platform/diagnostics/FailureLine.h"

#include <algorithm>
#include <vector>

#include "platform/db/Database.h"
#include "platform/text/Ascii.h"
#include "platform/text/Display.h"

namespace diagnostics {
namespace {

constexpr std::string_view kBlanked = "***";
constexpr std::size_t kShortestTokenPassword = 4;  // shorter ones are parts of too many words

bool isControl(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// What bounds a token: blanks and controls, quotes, brackets, and a connection string's
// separators. A point or a hyphen does not: "127.0" is no token of "127.0.0.1".
bool isDelimiter(char c) noexcept {
    return c == ' ' || isControl(c) ||
           std::string_view(";,:=\"'`()[]{}<>").find(c) != std::string_view::npos;
}

// A token may end a sentence: "is hunter2." still names hunter2 alone.
bool endsToken(std::string_view text, std::size_t end) noexcept {
    if (end == text.size() || isDelimiter(text[end])) return true;
    const bool mark = text[end] == '.' || text[end] == '!' || text[end] == '?';
    return mark && (end + 1 == text.size() || isDelimiter(text[end + 1]));
}

// The end of a braced `{...}` (with `}}` for a brace) or quoted value starting at `at`.
std::size_t enclosedEnd(std::string_view text, std::size_t at) noexcept {
    const char close = text[at] == '{' ? '}' : text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != close) continue;
        if (i + 1 < text.size() && text[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return text.size();
}

// The end of the attribute value that starts at `at`: enclosed, one of the known passwords that
// ends at a token's end (it may hold a `;`), or a plain value up to a separator.
std::size_t valueEnd(std::string_view text, std::size_t at, const std::vector<std::string>& known) {
    if (at == text.size()) return at;
    if (text[at] == '{' || text[at] == '\'' || text[at] == '"') return enclosedEnd(text, at);
    std::size_t end = at;
    for (const std::string& password : known) {
        if (text.substr(at).starts_with(password) && endsToken(text, at + password.size()))
            end = std::max(end, at + password.size());
    }
    if (end > at) return end;
    while (end < text.size() && text[end] != ';' && text[end] != ' ' && !isControl(text[end]) &&
           std::string_view("\"'}),").find(text[end]) == std::string_view::npos)
        ++end;
    return end;
}

// Where a `pwd` or `password` attribute name ends with its `=` at `at`, or npos.
std::size_t afterPasswordName(std::string_view text, std::size_t at) noexcept {
    if (at > 0 && !isDelimiter(text[at - 1])) return std::string_view::npos;
    for (const std::string_view name : {"password", "pwd"}) {
        if (!text::startsWithNoCase(text.substr(at), name)) continue;
        std::size_t i = at + name.size();
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size() || text[i] != '=') return std::string_view::npos;
        ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        return i;
    }
    return std::string_view::npos;
}

std::string blankAttributeValues(std::string_view text, const std::vector<std::string>& known) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t value = afterPasswordName(text, at);
        const std::size_t end =
            value == std::string_view::npos ? value : valueEnd(text, value, known);
        if (value == std::string_view::npos || end == value) {
            out += text[at++];
            continue;
        }
        out.append(text.substr(at, value - at)).append(kBlanked);
        at = end;
    }
    return out;
}

void blankWholeTokens(std::string& text, std::string_view password) {
    for (std::size_t at = text.find(password); at != std::string::npos;
         at = text.find(password, at + 1)) {
        if ((at == 0 || isDelimiter(text[at - 1])) && endsToken(text, at + password.size()))
            text.replace(at, password.size(), kBlanked);
    }
}

}  // namespace

std::string blankPasswords(std::string_view text, std::string_view connectionText) {
    if (connectionText.empty()) return blankAttributeValues(text, {});
    std::vector<std::string> known = db::connectionPasswords(connectionText);
    // The longest first, so that a password inside another one never leaves a piece of it.
    std::sort(known.begin(), known.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string out = blankAttributeValues(text, known);
    for (const std::string& password : known) {
        if (text::characterCount(password) >= kShortestTokenPassword)
            blankWholeTokens(out, password);
    }
    return out;
}

std::string blankAddressCredentials(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = address.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, start)) + std::string(kBlanked) +
           std::string(address.substr(start + at));
}

std::string databaseCause(std::string_view connectionText, const db::DbError& error) {
    return db::connectionSummary(connectionText) + ": SQLSTATE " + error.sqlState() + ": " +
           error.what();
}

std::string failureLine(std::string_view program, std::string_view stage, std::string_view detail,
                        std::string_view connectionText) {
    // Line breaks and tabs are a driver's layout: one blank for each run of them.
    std::string cause;
    for (const char c : blankPasswords(detail, connectionText)) {
        if (c != '\n' && c != '\r' && c != '\t') {
            cause += c;
        } else if (!cause.empty() && cause.back() != ' ') {
            cause += ' ';
        }
    }
    cause.erase(cause.find_last_not_of(' ') + 1);
    std::string line;
    line.append(program).append(": ").append(stage).append(": ");
    return line + text::escapeControls(cause) + '\n';
}

void writeLine(std::ostream& out, std::string_view line) noexcept {
    try {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
    } catch (...) {  // a stream that throws: the line is dropped
    }
}

}  // namespace diagnostics
