/*
 * Formats prices, percentages and workbook text for output, independent of the user's locale; a
 * value that cannot be shown becomes an empty text.
 */
#include "check/Texts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "sheet/ValueText.h"

namespace price_check {

std::string priceText(double value) {
    return numberText(value, ".").value_or("");
}

std::string percentText(const std::optional<double>& percent) {
    if (!percent || !std::isfinite(*percent)) return "";
    // Rounded before the sign is chosen: 12.34 gives "+12.3", while -0.04 rounds to zero and gives
    // "0.0" without a sign.
    const double rounded = std::round(*percent * 10) / 10;
    std::array<char, 512> buffer;  // room for the digits of the largest double
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::fabs(rounded), std::chars_format::fixed, 1);
    const std::string digits(buffer.data(), result.ptr);
    if (rounded == 0) return digits;
    return (rounded > 0 ? "+" : "-") + digits;
}

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters, escaping all UTF-8 text beyond ASCII. A tab becomes \x09.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            result += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace price_check
