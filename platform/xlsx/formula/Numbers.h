// Numbers and text as a spreadsheet converts them: a number's text in the general format, text
// read as a number, decimal rounding, text compared without regard to case. Internal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xlsx::formula::detail {

// The general format's text: up to 15 significant digits, "1E+21" beyond them.
std::string numberText(double number);
// "12", " 1.5e3 ", "-4%", "1,000": the number a spreadsheet reads from text typed into
// arithmetic; nullopt for anything else.
std::optional<double> textNumber(std::string_view text);

// The number with its binary noise removed: rounded to 15 significant digits.
double roundToSignificant(double number, int digits = 15) noexcept;

enum class Rounding { HalfAwayFromZero, AwayFromZero, TowardZero, Up, Down };
// Rounds to `digits` decimals (negative: to tens, hundreds, ...) as the decimal text of the
// number shows it, so that 2.675 rounds to 2.68.
double roundDecimal(double number, int digits, Rounding mode) noexcept;
// Of `quotient`, once its binary noise is removed.
double roundQuotient(double quotient, Rounding mode) noexcept;

// Spreadsheet number results: -0 is 0; infinities and NaN are no result (nullopt).
std::optional<double> finite(double number) noexcept;

// Case-insensitive comparison of UTF-8 text (ASCII, Latin-1, Greek and Cyrillic letters folded).
int compareText(std::string_view a, std::string_view b);
std::string foldCase(std::string_view text);
// Characters (code points) of UTF-8 text, and byte offset of the character at `index`.
std::size_t characterCount(std::string_view text) noexcept;
std::size_t characterOffset(std::string_view text, std::size_t index) noexcept;
// Text matched against a pattern with * and ? (~ escapes them), without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view text);
bool hasWildcards(std::string_view pattern) noexcept;

}  // namespace xlsx::formula::detail
