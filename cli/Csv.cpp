#include "cli/Csv.h"

namespace cli {
namespace {

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Digits from `at` on; returns where they end.
std::size_t digitsEnd(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// A sign, digits with an optional fraction, an optional exponent: what a spreadsheet reads as a
// number and nothing else.
bool isPlainNumber(std::string_view text) noexcept {
    std::size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    const std::size_t whole = digitsEnd(text, at);
    std::size_t end = whole;
    if (end < text.size() && text[end] == '.') end = digitsEnd(text, end + 1);
    if (whole == at && end <= whole + 1) return false;  // no digit at all
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
        end = digitsEnd(text, exponent);
        if (end == exponent) return false;
    }
    return end == text.size();
}

// Spreadsheets run a cell that starts so as a formula (a "CSV injection").
bool looksLikeFormula(std::string_view field) noexcept {
    if (field.empty() || std::string_view("=+-@\t\r").find(field.front()) == std::string_view::npos)
        return false;
    return !isPlainNumber(field);
}

}  // namespace

std::string csvField(std::string_view field) {
    const std::string text =
        looksLikeFormula(field) ? "'" + std::string(field) : std::string(field);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void startCsv(std::ostream& out, const Output& output) {
    if (!output.terminal) out << kUtf8ByteOrderMark;
}

void writeCsvLine(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out << (i == 0 ? "" : ",") << csvField(fields[i]);
    }
    out << "\r\n";
}

}  // namespace cli
