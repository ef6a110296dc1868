/*
 * Turns prices and percentages into text; a missing number becomes "NULL" for a stored price and
 * empty text for a percentage.
 */
#include "cli/Texts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "sheet/ValueText.h"

namespace cli {

std::string priceText(double value) {
    return sheet::numberText(value, ".").value_or("");
}

std::string priceText(const journal::Price& price) {
    const std::optional<double> number = price.number();
    return number ? priceText(*number) : "NULL";
}

std::string percentText(const std::optional<double>& percent) {
    if (!percent || !std::isfinite(*percent)) return "";
    // Rounded before the sign is chosen, so the sign fits the digits shown: 12.46 becomes "+12.5",
    // while -0.04 becomes "0.0" with no minus.
    const double rounded = std::round(*percent * 10) / 10;
    std::array<char, 512> buffer;  // room for the digits of the largest double
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::fabs(rounded), std::chars_format::fixed, 1);
    const std::string digits(buffer.data(), result.ptr);
    if (rounded == 0) return digits;
    return (rounded > 0 ? "+" : "-") + digits;
}

}  // namespace cli
