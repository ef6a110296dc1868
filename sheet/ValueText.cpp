#include "sheet/ValueText.h"

#include <string>

#include "platform/text/Ascii.h"
#include "sheet/SheetError.h"

namespace sheet {

namespace {

[[noreturn]] void noText(const char* what) {
    throw SheetError(std::string("a worksheet value has no text: ") + what);
}

}  // namespace

TextConventions userTextConventions() {
    return locale_info::localeFromEnvironment();
}

std::string_view trimControls(std::string_view text) {
    return text::trim(text, text::isControlOrBlank);
}

std::string valueText(const xlsx::Value& value, const TextConventions& locale) {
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
            if (auto number = numberText(value.number, locale.decimalSeparator))
                return std::move(*number);
            noText("a number that is not finite");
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
        case ValueKind::Unreadable:
            throw SheetError(std::string(value.text));
    }
    noText("a value of unknown kind");
}

}  // namespace sheet
