#include "sheet/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sheet/SheetError.h"

namespace {

// The digits and the decimal exponent of a value rounded to 15 significant digits.
struct Rounded {
    bool negative;
    std::string digits;  // without trailing zeros, at least one digit
    int exponent;        // of the first digit
};

Rounded roundTo15(double value) {
    char buffer[32];
    // One digit, a point and 14 more: 15 significant digits, correctly rounded.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Rounded rounded{text.front() == '-', {}, 0};
    const std::size_t e = text.find('e');
    for (char c : text.substr(rounded.negative ? 1 : 0, e - (rounded.negative ? 1 : 0))) {
        if (c != '.') rounded.digits += c;
    }
    const std::string_view exponent = text.substr(e + 1);
    std::from_chars(exponent.data() + (exponent.front() == '+' ? 1 : 0),
                    exponent.data() + exponent.size(), rounded.exponent);
    while (rounded.digits.size() > 1 && rounded.digits.back() == '0') rounded.digits.pop_back();
    return rounded;
}

std::string plainText(const Rounded& r, std::string_view separator) {
    std::string text = r.negative ? "-" : "";
    if (r.exponent < 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-r.exponent - 1), '0');
        text += r.digits;
        return text;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(r.exponent) + 1;
    if (r.digits.size() <= integerDigits) {
        text += r.digits;
        text.append(integerDigits - r.digits.size(), '0');
    } else {
        text.append(r.digits, 0, integerDigits);
        text += separator;
        text.append(r.digits, integerDigits);
    }
    return text;
}

std::string exponentText(const Rounded& r, std::string_view separator) {
    std::string text = r.negative ? "-" : "";
    text += r.digits.front();
    if (r.digits.size() > 1) {
        text += separator;
        text.append(r.digits, 1);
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
