#include "sheet/ValueText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "sheet/SheetError.h"

namespace {

// The digits and the decimal exponent of a value rounded to 15 significant digits.
struct Rounded {
    bool negative = false;
    std::array<char, 24> buffer{};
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
        const double whole = std::nearbyint(magnitude * scale);
        if (whole == 0 || whole / scale != magnitude) continue;
        Rounded rounded;
        rounded.negative = value < 0;
        const auto end =
            std::to_chars(rounded.buffer.data(), rounded.buffer.data() + rounded.buffer.size(),
                          static_cast<std::uint64_t>(whole))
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

std::string plainText(const Rounded& r, std::string_view separator) {
    const std::string_view digits = r.digits();
    std::string text = r.negative ? "-" : "";
    if (r.exponent < 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-r.exponent - 1), '0');
        text += digits;
        return text;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(r.exponent) + 1;
    if (digits.size() <= integerDigits) {
        text += digits;
        text.append(integerDigits - digits.size(), '0');
    } else {
        text += digits.substr(0, integerDigits);
        text += separator;
        text += digits.substr(integerDigits);
    }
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

[[noreturn]] void noText(const char* what) {
    throw SheetError(std::string("a worksheet value has no text: ") + what);
}

}  // namespace

std::optional<std::string> numberText(double value, std::string_view decimalSeparator) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value == 0) return "0";  // also for -0
    const Rounded rounded = roundTo15(value);
    if (rounded.exponent >= -4 && rounded.exponent < 15) {
        return plainText(rounded, decimalSeparator);
    }
    return exponentText(rounded, decimalSeparator);
}

std::string valueText(const xlsx::Value& value, const locale_info::UserLocale& locale) {
    using xlsx::ValueKind;
    std::optional<std::string> text;
    switch (value.kind) {
        case ValueKind::Empty:
            return {};
        case ValueKind::Text:
            return std::string(value.text);
        case ValueKind::Boolean:
            return std::string(locale_info::truthText(value.number != 0));
        case ValueKind::Number:
            text = numberText(value.number, locale.decimalSeparator);
            if (!text) noText("a number that is not finite");
            return std::move(*text);
        case ValueKind::Currency:
            // An amount beyond the currency range comes as the plain number it is.
            text = locale_info::currencyText(value.number, locale);
            if (!text) text = numberText(value.number, locale.decimalSeparator);
            if (!text) noText("a currency amount that is not finite");
            return std::move(*text);
        case ValueKind::Date:
            text = locale_info::dateText(value.number, locale);
            if (!text) noText("a date out of range");
            return std::move(*text);
        case ValueKind::Error:
            throw SheetError("the worksheet holds an error value: " + std::string(value.text));
    }
    noText("a value of unknown kind");
}
