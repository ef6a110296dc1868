/*
 * Holds prices as doubles or decimal texts and compares them. Price::decimal keeps the text beside
 * the double parsed from it. Equality reduces two texts to DecimalDigits to compare them exactly,
 * and otherwise falls back to the doubles.
 */
#include "journal/Prices.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace journal {
namespace {

// A plain decimal's value as sign, digits without leading zeros and the count of digits after
// the point, trailing zeros after the point dropped: "-012.50" and "-12.5" give the same. Nothing
// for another form (an exponent, an infinity).
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    std::size_t scale = 0;
    bool operator==(const DecimalDigits&) const = default;
};

std::optional<DecimalDigits> decimalDigits(std::string_view text) {
    DecimalDigits value;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        value.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool point = false;
    bool anyDigit = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            value.digits += c;
            if (point) ++value.scale;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit) return std::nullopt;
    // Only zeros after the point go: "0.50" becomes digits 05 with scale 1, then 5, while "100"
    // has scale 0 and keeps its zeros.
    for (; value.scale > 0 && value.digits.back() == '0'; --value.scale) value.digits.pop_back();
    const std::size_t first = value.digits.find_first_not_of('0');
    value.digits.erase(0, first == std::string::npos ? value.digits.size() : first);
    if (value.digits.empty()) value = {};  // zero, of either sign
    return value;
}

}  // namespace

Price Price::decimal(std::string text) {
    Price price;
    const char* end = text.data() + text.size();
    // from_chars takes a leading minus but no plus, so a plus is skipped; the kept text still has
    // it.
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [stop, error] = std::from_chars(begin, end, price.value_);
    if (error != std::errc() || stop != end) {
        throw std::invalid_argument("not a number: \"" + text + "\"");
    }
    price.kind_ = Kind::decimal;
    price.text_ = std::move(text);
    return price;
}

std::optional<double> Price::number() const noexcept {
    if (isNull()) return std::nullopt;
    return value_;
}

bool operator==(const Price& a, const Price& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // Texts can differ where their doubles do not: 0.1 and 0.10000000000000000001 parse to the
    // same double, yet are unequal here.
    if (a.isDecimal() && b.isDecimal()) {
        const std::optional<DecimalDigits> left = decimalDigits(a.text_);
        const std::optional<DecimalDigits> right = decimalDigits(b.text_);
        if (left && right) return *left == *right;
    }
    // Reached when a side is a double, or a text such as "1e2" that decimalDigits turns down.
    return a.value_ == b.value_;
}

}  // namespace journal
