// Cell values: references, numbers, dates and currency amounts from the text of a cell.
#include "platform/xlsx/CellValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/text/SpreadsheetNumbers.h"
#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {
namespace {

template <typename Number>
bool parseWhole(std::string_view text, Number& value) noexcept {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The row of a cell reference: 1 to 1048576 in digits without a leading zero; 0 for anything
// else. Seven digits are the most that a row takes.
std::uint32_t referenceRow(std::string_view digits) noexcept {
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') return 0;
    std::uint32_t row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        row = row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return row <= kMaxRow ? row : 0;
}

// A plain decimal of at most 15 digits ("1234", "-12.5"): its digits as a whole number and the
// power of ten to divide it by are exact doubles, so their quotient is the correctly rounded
// value, as std::from_chars gives it. Anything else is left to std::from_chars.
bool parseShortDecimal(std::string_view text, double& value) noexcept {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 16 || text[0] == '.') return false;
    std::uint64_t whole = 0;
    std::size_t point = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && point == text.size()) {
            point = i;
        } else if (c >= '0' && c <= '9') {
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        } else {
            return false;
        }
    }
    const std::size_t decimals = point == text.size() ? 0 : text.size() - point - 1;
    if (point != text.size() && decimals == 0) return false;  // "5."
    if (text.size() - (point == text.size() ? 0 : 1) > 15) return false;
    value = static_cast<double>(whole) / kPowersOfTen[decimals];
    if (negative) value = -value;
    return true;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long daysFromCivil(long year, unsigned month, unsigned day) noexcept {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

// The power of ten of the first significant digit of a decimal that std::from_chars has read:
// 2 for "123.4", -3 for "0.0012", -400 for "1e-400". Only its sign matters to the caller, so the
// exponent saturates.
long decimalExponent(std::string_view text) noexcept {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    while (i < text.size() && text[i] == '0') ++i;
    long position = -1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++position;
    if (position < 0 && i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] == '0'; ++i) --position;
    }
    i = text.find_first_of("eE", i);
    if (i == std::string_view::npos) return position;
    const bool negative = i + 1 < text.size() && text[i + 1] == '-';
    long exponent = 0;
    for (++i; i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9')
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1L << 20);
    return position + (negative ? -exponent : exponent);
}

unsigned daysInMonth(long year, unsigned month) noexcept {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

CellReference parseCellReference(std::string_view text) {
    std::size_t i = 0;
    std::uint32_t column = 0;
    for (; i < text.size() && i < 4; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    if (i == 0 || column > kMaxColumn)
        throw WorkbookError("bad cell reference \"" + std::string(text) + "\"");
    const std::uint32_t row = referenceRow(text.substr(i));
    if (row == 0) throw WorkbookError("bad cell reference \"" + std::string(text) + "\"");
    return {row, column};
}

std::uint32_t parseRowNumber(std::string_view text) {
    std::uint32_t row = 0;
    if (!parseWhole(text, row) || row < 1 || row > kMaxRow)
        throw WorkbookError("bad row number \"" + std::string(text) + "\"");
    return row;
}

bool parseIndex(std::string_view text, std::size_t& value) noexcept {
    return parseWhole(text, value);
}

bool parseNumber(std::string_view text, double& value) noexcept {
    if (parseShortDecimal(text, value)) return true;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size() || text.empty()) return false;
    if (error == std::errc::result_out_of_range && decimalExponent(text) < 0) {
        value = 0;  // too small for a double: spreadsheet programs read it as 0
        return true;
    }
    return error == std::errc() && std::isfinite(value);
}

double toOleDate(double serial, bool date1904) noexcept {
    if (date1904) return serial + 1462;
    // The 1900 system counts a 29 February 1900 that never was: serials before it are one day
    // behind the automation date, which starts on 30 December 1899.
    if (serial >= 1 && serial < 60) return serial + 1;
    return serial;
}

// "yyyy-mm-dd", then optionally "Thh:mm" with ":ss" or ":ss.fff" and a zone designator: a real
// day of its month and a time of day from 00:00 to 23:59:59.999.
std::optional<double> parseIsoDate(std::string_view text) noexcept {
    long year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    auto field = [&](std::string_view from, std::size_t at, auto& value) {
        return at + 2 <= from.size() && parseWhole(from.substr(at, 2), value);
    };
    if (text.size() < 10 || !parseWhole(text.substr(0, 4), year) || text[4] != '-' ||
        !field(text, 5, month) || text[7] != '-' || !field(text, 8, day) || month < 1 ||
        month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        if (rest[0] != 'T' || rest.size() < 6 || rest[3] != ':' || !field(rest, 1, hour) ||
            !field(rest, 4, minute) || hour > 23 || minute > 59)
            return std::nullopt;
        rest.remove_prefix(6);
        if (rest.starts_with(':')) {
            auto end = rest.find_first_not_of("0123456789.", 1);
            std::string_view seconds = rest.substr(1, end == rest.npos ? rest.npos : end - 1);
            if (seconds.size() < 2 || seconds[0] == '.' || seconds[1] == '.') return std::nullopt;
            auto [ptr, error] =
                std::from_chars(seconds.data(), seconds.data() + seconds.size(), second);
            if (error != std::errc() || ptr != seconds.data() + seconds.size() || second >= 60)
                return std::nullopt;
            rest = end == rest.npos ? std::string_view{} : rest.substr(end);
        }
        // A zone designator (Z, +hh:mm) names the writer's clock; the cell shows local time.
        if (!rest.empty() && rest[0] != 'Z' && rest[0] != '+' && rest[0] != '-')
            return std::nullopt;
    }
    double days = static_cast<double>(daysFromCivil(year, month, day) + text::kUnixEpochDay);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::optional<double> roundCurrency(double value) noexcept {
    double scaled = std::nearbyint(value * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) > text::kCurrencyLimit * 10000.0)
        return std::nullopt;
    return scaled / 10000.0;
}

}  // namespace xlsx::detail
