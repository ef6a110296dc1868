// The text that a worksheet value takes in the price table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/locale/UserLocale.h"
#include "platform/xlsx/Workbook.h"

// A number rounded to 15 significant digits, trailing zeros dropped: plain when the rounded
// magnitude is at least 1E-4 and below 1E15 ("1234", "12.5", "0.0001"), else one digit, the
// fraction digits if any and "E" with the exponent ("1E15", "1.5E-5"). Empty when not finite.
std::optional<std::string> numberText(double value, std::string_view decimalSeparator);

// The text of one value: empty, a number as above, text unchanged, a currency amount, a date or a
// truth value in the locale's conventions. Throws SheetError for an error value and for any value
// that has no text.
std::string valueText(const xlsx::Value& value, const locale_info::UserLocale& locale);
