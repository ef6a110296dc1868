// The user's number, date and time conventions, as the text of spreadsheet values uses them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace locale_info {

// On Windows the platform's conversions for the user's default locale make the text of currency
// amounts, dates and truth values; there the two formats and the names locale only tell what the
// user's settings are (Windows' own pictures, e.g. "M/d/yyyy", and a name such as "en-US"), and
// the conversions below ignore the fields they are given.
struct UserLocale {
    std::string decimalSeparator = ".";        // may be more than one byte
    std::string shortDateFormat = "%m/%d/%y";  // strftime-style
    std::string timeFormat = "%H:%M:%S";       // strftime-style
    // The locale whose month, weekday and AM/PM names the two formats use.
    std::string namesLocale = "C";
};

// The conventions of the user's locale (LC_ALL/LC_NUMERIC/LC_TIME of the environment; on Windows
// the user's locale settings), read once.
const UserLocale& userLocale();

// The same conventions, read now. A locale that is not installed reads as "C", as the C library's
// own set-up from the environment would fail to it.
UserLocale localeFromEnvironment();

// A currency amount as a plain decimal: at most four decimals, trailing zeros dropped, the
// locale's separator, no symbol and no grouping (12.5 -> "12.5", 1 -> "1"). Empty when the amount
// is not finite or beyond the currency range (about +-9.2E14).
std::optional<std::string> currencyText(double amount, const UserLocale& locale);

// A date given as days since 30 Dec 1899, the fraction being the time of day (seconds rounded):
// the short date, then a blank and the time when there is a time part; the time alone when the
// whole part is zero. Empty when the date lies outside the years 100 to 9999.
std::optional<std::string> dateText(double days, const UserLocale& locale);

// "True" or "False", whatever the locale.
std::string_view truthText(bool value) noexcept;

}  // namespace locale_info
