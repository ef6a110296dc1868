#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "sheet/ValueText.h"

namespace sheet {

namespace {

// The digits and the decimal exponent of a value rounded to 15 significant digits.
struct Rounded {
    bool negative = false;
    std::array<char, 24> buffer;
    std::size_t length = 0;  // of the digits: without trailing zeros, at least one digit
    int exponent = 0;        // of the first digit

    std::string_view digits() const { return {buffer.data(), length}; }
};

// Splits the scientific text of `std::to_chars` ("-1.25e+02") into sign, digits and exponent.
Rounded splitScientific(std::string_view text) {
    Rounded rounded;
    rounded.negative = text.front() == '-';
    const std::size_t e = text.find('e');
    for (char c : text.substr(rounded.negative ? 1 : 0, e - (rounded.negative ? 1 : 0))) {
        if (c != '.') rounded.buffer[rounded.length++] = c;
    }
    const std::string_view exponent = text.substr(e + 1);
    std::from_chars(exponent.data() + (exponent.front() == '+' ? 1 : 0),
                    exponent.data() + exponent.size(), rounded.exponent);
    while (rounded.length > 1 && rounded.buffer[rounded.length - 1] == '0') --rounded.length;
    return rounded;
}

// The digits of a decimal that reads back as `value`, when one of at most 15 digits does: they
// are the value rounded to 15 places, since a normal double lies closer to them than half a unit
// of the 15th digit. Most prices are such values, with a few decimals.
std::optional<Rounded> shortDecimal(double value) {
    const double magnitude = std::fabs(value);
    double scale = 1;  // 10^decimals, exact
    for (int decimals = 0; decimals <= 15 && magnitude * scale < 1e15; ++decimals, scale *= 10) {
        // Any whole number near enough will do: the test below is what decides.
        const auto whole = static_cast<std::uint64_t>(magnitude * scale + 0.5);
        if (whole == 0 || static_cast<double>(whole) / scale != magnitude) continue;
        Rounded rounded;
        rounded.negative = value < 0;
        const auto end = std::to_chars(rounded.buffer.data(),
                                       rounded.buffer.data() + rounded.buffer.size(), whole)
                             .ptr;
        rounded.length = static_cast<std::size_t>(end - rounded.buffer.data());
        rounded.exponent = static_cast<int>(rounded.length) - 1 - decimals;
        while (rounded.length > 1 && rounded.buffer[rounded.length - 1] == '0') --rounded.length;
        return rounded;
    }
    return std::nullopt;
}

Rounded roundTo15(double value) {
    if (auto rounded = shortDecimal(value)) return *rounded;
    char buffer[32];
    // One digit, a point and 14 more: 15 significant digits, correctly rounded.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    return splitScientific({buffer, result.ptr});
}

// Writes `piece` into `text` at `at`; returns the position after it.
std::size_t put(std::string& text, std::size_t at, std::string_view piece) {
    return at + piece.copy(text.data() + at, piece.size());
}

// Each form is laid out in a text of zeros of its final length, then the pieces are put in.
std::string plainText(const Rounded& r, std::string_view separator) {
    const std::string_view digits = r.digits();
    const std::string_view sign = r.negative ? "-" : "";
    if (r.exponent < 0) {  // 0.000ddd
        const std::size_t zeros = static_cast<std::size_t>(-r.exponent - 1);
        std::string text(sign.size() + 1 + separator.size() + zeros + digits.size(), '0');
        const std::size_t at = put(text, put(text, 0, sign) + 1, separator) + zeros;
        put(text, at, digits);
        return text;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(r.exponent) + 1;
    if (digits.size() <= integerDigits) {  // ddd000
        std::string text(sign.size() + integerDigits, '0');
        put(text, put(text, 0, sign), digits);
        return text;
    }
    std::string text(sign.size() + digits.size() + separator.size(), '0');  // ddd.ddd
    const std::size_t at = put(text, put(text, 0, sign), digits.substr(0, integerDigits));
    put(text, put(text, at, separator), digits.substr(integerDigits));
    return text;
}

std::string exponentText(const Rounded& r, std::string_view separator) {
    const std::string_view digits = r.digits();
    std::string text = r.negative ? "-" : "";
    text += digits.front();
    if (digits.size() > 1) {
        text += separator;
        text += digits.substr(1);
    }
    text += 'E';
    text += std::to_string(r.exponent);
    return text;
}

}  // namespace

namespace {

// "00" to "99": digits are laid out two at a time, halving the chain of divisions a text waits on.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the `count` last digits of `value` (leading zeros included) before `end`; returns where
// they begin.
char* putDigits(char* end, std::uint64_t value, int count) noexcept {
    for (; count >= 2; count -= 2, value /= 100) {
        end -= 2;
        std::copy_n(&kDigitPairs[2 * (value % 100)], 2, end);
    }
    if (count == 1) *--end = static_cast<char>('0' + value % 10);
    return end;
}

// Writes the digits of `value` without leading zeros (at least one) before `end`.
char* putWhole(char* end, std::uint64_t value) noexcept {
    for (; value >= 100; value /= 100) {
        end -= 2;
        std::copy_n(&kDigitPairs[2 * (value % 100)], 2, end);
    }
    return putDigits(end, value, value >= 10 ? 2 : 1);
}

}  // namespace

// One product and one division find the decimals: a value that a decimal of at most 4 places reads
// as is that decimal's whole number of ten-thousandths, and no other of at most 15 digits reads
// as it. The fraction's trailing zeros are dropped.
std::optional<std::string_view> shortNumberText(double value, std::string_view separator,
                                                ShortNumberBuffer& buffer) noexcept {
    constexpr std::uint64_t kScale = 10000;
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e11) || separator.size() > 8) return std::nullopt;
    const auto whole = static_cast<std::uint64_t>(magnitude * kScale + 0.5);
    if (static_cast<double>(whole) / kScale != magnitude) return std::nullopt;
    const std::uint64_t integer = whole / kScale;
    const auto fraction = static_cast<std::uint32_t>(whole % kScale);
    char* const end = buffer.data() + buffer.size();
    char* first = end;
    if (fraction != 0) {
        const int decimals = fraction % 10 != 0     ? 4
                             : fraction % 100 != 0  ? 3
                             : fraction % 1000 != 0 ? 2
                                                    : 1;
        static constexpr std::uint32_t kDrop[] = {0, 1000, 100, 10, 1};
        first = putDigits(first, fraction / kDrop[decimals], decimals);
        if (separator.size() == 1)
            *--first = separator.front();
        else
            first = std::copy_backward(separator.begin(), separator.end(), first);
    }
    first = putWhole(first, integer);
    if (value < 0) *--first = '-';
    return std::string_view(first, static_cast<std::size_t>(end - first));
}

std::optional<std::string> numberText(double value, std::string_view decimalSeparator) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value == 0) return "0";  // also for -0
    ShortNumberBuffer buffer;
    if (auto text = shortNumberText(value, decimalSeparator, buffer)) return std::string(*text);
    const Rounded rounded = roundTo15(value);
    if (rounded.exponent >= -4 && rounded.exponent < 15) {
        return plainText(rounded, decimalSeparator);
    }
    return exponentText(rounded, decimalSeparator);
}

}  // namespace sheet
