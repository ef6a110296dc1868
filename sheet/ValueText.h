// The text of a worksheet value in the price table, and the way back from a price's text to its
// number, in the user's text conventions.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/locale/UserLocale.h"
#include "platform/xlsx/Workbook.h"

namespace sheet {

// The user's conventions for the text of numbers, dates and currency amounts: the decimal
// separator (which may be more than one byte) and the date and time formats.
using TextConventions = locale_info::UserLocale;

// The user's conventions as the environment gives them now. A run reads them once and hands the
// value to every step, so that the table's texts and their parsing agree.
TextConventions userTextConventions();

// A number rounded to 15 significant digits, trailing zeros dropped: plain when the rounded
// magnitude is at least 1E-4 and below 1E15 ("1234", "12.5", "0.0001"), else one digit, the
// fraction digits if any and "E" with the exponent ("1E15", "1.5E-5"). Empty when not finite.
// parsePrice reads the text back as the number rounded to 15 digits.
std::optional<std::string> numberText(double value, std::string_view decimalSeparator);
// The same text for a value of at most 4 decimals from 1E-4 to below 1E11, as most prices are,
// laid out in `buffer` without an allocation; nullopt for any other value.
using ShortNumberBuffer = std::array<char, 40>;
std::optional<std::string_view> shortNumberText(double value, std::string_view decimalSeparator,
                                                ShortNumberBuffer& buffer) noexcept;

// The text of one value: empty, a number as above, text unchanged, a currency amount, a date or a
// truth value in the given conventions. Throws SheetError for an error value, an unreadable one
// (saying why) and for any value that has no text.
std::string valueText(const xlsx::Value& value, const TextConventions& conventions);

class PriceFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A price text as a number. Accepted, from the first character to the last: blanks (character
// 32), an optional sign, digits with at most one `decimalSeparator` among them (the separator
// alone reads as 0), an optional "E" or "e" with an optional sign and digits (none read as 0),
// blanks. Throws PriceFormatError for any other text and for a value too large for a double.
double parsePrice(std::string_view text, std::string_view decimalSeparator);

// Removes leading and trailing characters of code 32 or less (blanks and control characters).
std::string_view trimControls(std::string_view text);

}  // namespace sheet
