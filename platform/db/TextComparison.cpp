#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/db/Drivers.h"
#include "platform/db/QueryState.h"

namespace db {
namespace {

using Compared = TextComparison::Compared;

// What both databases take for white space around a number: C's isspace in the C locale.
bool isSpace(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

std::size_t skipSpaces(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

Compared refused(const char* sqlState, const std::string& message) {
    return {.key = {}, .refusal = DbError(sqlState, 0, message)};
}

// PostgreSQL's input of an integer type: blanks around an optional sign and decimal digits.
// Too many digits are out of range before anything after them is looked at, as the server does.
Compared postgresqlInteger(const TextComparison& rule, std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    const auto invalid = [&] {
        return refused("22P02", "invalid input syntax for type " + rule.typeName + ": " + quoted);
    };
    std::size_t at = skipSpaces(text, 0);
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size() || !isDigit(text[at])) return invalid();
    const std::uint64_t limit =
        negative ? std::uint64_t(-(rule.minimum + 1)) + 1 : std::uint64_t(rule.maximum);
    std::uint64_t magnitude = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const unsigned digit = unsigned(text[at] - '0');
        if (magnitude > (limit - digit) / 10) {
            return refused("22003",
                           "value " + quoted + " is out of range for type " + rule.typeName);
        }
        magnitude = magnitude * 10 + digit;
    }
    if (skipSpaces(text, at) != text.size()) return invalid();
    return {.key = (negative && magnitude != 0 ? "-" : "") + std::to_string(magnitude)};
}

// Whether `text` is a number as SQLite reads one for numeric affinity: blanks, a sign, digits
// with at most one point among them (one at least), an exponent with digits, blanks.
bool isSqliteNumber(std::string_view text, bool& integral) {
    std::size_t at = skipSpaces(text, 0);
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::size_t digits = 0;
    integral = true;
    for (; at < text.size() && (isDigit(text[at]) || (text[at] == '.' && integral)); ++at) {
        if (text[at] == '.')
            integral = false;
        else
            ++digits;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        integral = false;
        if (++at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        if (at == text.size() || !isDigit(text[at])) return false;
        while (at < text.size() && isDigit(text[at])) ++at;
    }
    return digits > 0 && skipSpaces(text, at) == text.size();
}

// SQLite compares the text as the number it spells when it spells one (an integer or a real,
// which equal each other when their values do), and as text otherwise.
Compared sqliteNumeric(std::string_view text) {
    bool integral = false;
    if (!isSqliteNumber(text, integral)) return {.key = "t" + std::string(text)};
    std::string_view number = text.substr(skipSpaces(text, 0));
    if (number.front() == '+') number.remove_prefix(1);  // from_chars takes a minus sign only
    const char* const end = number.data() + number.size();
    long long whole = 0;
    // Exact for every integer within 64 bits, as SQLite keeps them; a longer one is a real.
    if (integral && std::from_chars(number.data(), end, whole).ec == std::errc()) {
        return {.key = "i" + std::to_string(whole)};
    }
    double value = 0;
    // Beyond a double's range SQLite reads an infinity or 0; such a key is kept as its text.
    if (std::from_chars(number.data(), end, value).ec != std::errc()) {
        return {.key = "r" + std::string(number)};
    }
    if (std::nearbyint(value) == value && std::fabs(value) < 9.2e18) {
        return {.key = "i" + std::to_string(static_cast<long long>(value))};
    }
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {.key = "r" + std::string(buffer.data(), written.ptr)};
}

}  // namespace

TextComparison::Compared TextComparison::operator()(std::string_view text) const {
    switch (rule) {
        case Rule::asText:
            break;
        case Rule::postgresqlInteger:
            return postgresqlInteger(*this, text);
        case Rule::sqliteNumeric:
            return sqliteNumeric(text);
    }
    return {.key = std::string(text)};
}

TextComparison Query::textComparison(std::size_t column) const {
    const State& s = *state_;
    if (!s.resultOpen) throw DbError("24000", 0, "the query has no open result");
    if (column >= s.columnTypes.size()) {
        throw DbError("07009", 0, "no column " + std::to_string(column) + " in the result");
    }
    const SQLHSTMT handle = s.current->statement.get();
    std::array<char, 128> name{};
    SQLSMALLINT length = 0;
    detail::check(SQLColAttribute(handle, static_cast<SQLUSMALLINT>(column + 1), SQL_DESC_TYPE_NAME,
                                  name.data(), name.size(), &length, nullptr),
                  SQL_HANDLE_STMT, handle, "SQLColAttribute(type name)");
    return detail::textComparisonOf(s.link->driver, s.columnTypes[column], name.data());
}

}  // namespace db
