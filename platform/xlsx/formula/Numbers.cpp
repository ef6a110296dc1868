// Number text, text numbers, decimal rounding and case-insensitive text of the engine.
#include "platform/xlsx/formula/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace xlsx::formula::detail {
namespace {

// The 15 significant digits of `number` (not 0, finite) and the decimal exponent of the first.
struct Decimal {
    std::string digits;  // without trailing zeros, at least one digit
    int exponent = 0;
    bool negative = false;
};

// Scientific format with 14 decimals gives exactly 15 significant digits. -0.0125 prints as
// "-1.25000000000000e-02" and becomes digits "125", exponent -2, negative true.
Decimal decimalOf(double number) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific, 14)
            .ptr;
    Decimal decimal;
    const char* p = buffer;
    if (*p == '-') {
        decimal.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') decimal.digits += *p;
    // std::from_chars accepts a minus but no plus, so for "e+03" reading has to start after the
    // sign.
    std::from_chars(p + 1 + (p[1] == '+'), end, decimal.exponent);
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    return decimal;
}

// Parsing "1e<exponent>" gives the double nearest to the power of ten. An exponent out of double's
// range would leave 0 or no usable scale, which is why roundDecimal limits its digits to 300
// either way first.
double powerOfTen(int exponent) {
    const std::string text = "1e" + std::to_string(exponent);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Rounds to a whole number. The first three modes work on the magnitude and put the sign back,
// while Up and Down look at the signed value: -2.5 gives -3 for HalfAwayFromZero, AwayFromZero and
// Down, but -2 for TowardZero and Up.
double applyRounding(double value, Rounding mode) {
    const double magnitude = std::fabs(value);
    const double sign = value < 0 ? -1 : 1;
    switch (mode) {
        case Rounding::HalfAwayFromZero: {
            // The fraction is compared with 0.5 because adding 0.5 before the floor would carry
            // 0.49999999999999994 up to 1.
            const double whole = std::floor(magnitude);
            return sign * (magnitude - whole >= 0.5 ? whole + 1 : whole);
        }
        case Rounding::AwayFromZero:
            return sign * std::ceil(magnitude);
        case Rounding::TowardZero:
            return sign * std::floor(magnitude);
        case Rounding::Up:
            return std::ceil(value);
        case Rounding::Down:
            return std::floor(value);
    }
    return value;
}

// Reads one character at `i`, which must lie inside the text, and moves `i` past it. A sequence
// cut short by the end of the text, or a stray continuation byte, counts as one byte with its own
// value, so callers' loops advance on every call.
char32_t decode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) length = 1;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    i += length;
    return code;
}

// Capitals lie a fixed distance from their small letters: 0x20 in these ranges, 0x50 for U+0400 to
// U+040F, so U+0401 becomes U+0451. U+00D7 is the multiplication sign inside the Latin-1 capitals
// and must stay as it is. Other characters come back unchanged.
char32_t foldCharacter(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x391 && c <= 0x3A9) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One element per code point, so that ? in wildcardMatch takes a whole character and not one byte
// of it.
std::u32string foldedCharacters(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) out += foldCharacter(decode(text, i));
    return out;
}

// Digits with thousands separators in groups of three ("1,234,567"); false for a misplaced one.
bool dropGroupSeparators(std::string& digits) {
    const auto comma = digits.find(',');
    if (comma == std::string::npos) return true;
    // The first group may have one to three digits; its length is checked here, which is why the
    // loop applies the rule of three only from the second comma on.
    if (comma == 0 || comma > 3) return false;
    std::string plain;
    std::size_t run = 0;
    bool grouped = false;
    for (char c : digits) {
        if (c == ',') {
            // `run` counts the digits since the last comma. "12,34,567" fails at its second comma
            // with a run of 2, and ",," fails with a run of 0.
            if ((grouped && run != 3) || run == 0) return false;
            grouped = true;
            run = 0;
        } else {
            plain += c;
            ++run;
        }
    }
    // No comma follows the last group, so it is checked after the loop: "1,23" fails. `digits` is
    // replaced only once all groups have passed.
    if (run != 3) return false;
    digits = plain;
    return true;
}

}  // namespace

std::string numberText(double number) {
    // Also catches -0, which would otherwise need its sign removed.
    if (number == 0) return "0";
    // Whole numbers below 1e15 have at most 15 digits and fit a long long exactly, so they need no
    // rounding.
    if (std::fabs(number) < 1e15 && number == std::trunc(number))
        return std::to_string(static_cast<long long>(number));
    const Decimal decimal = decimalOf(number);
    std::string text = decimal.negative ? "-" : "";
    const int e = decimal.exponent;
    const std::string& d = decimal.digits;
    // Exponents -5 to 14 are written without E. 0.00001234 has digits "1234" and exponent -5,
    // which gives "0." with four zeros and then the digits.
    if (e >= -5 && e < 15) {
        if (e < 0) {
            text += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d;
        } else if (static_cast<std::size_t>(e) + 1 >= d.size()) {
            // A number with a fraction gets here when its 15 digits end at or before the point:
            // 100.00000000000001 has digits "1" and exponent 2, so two zeros are added for "100".
            text += d + std::string(static_cast<std::size_t>(e) + 1 - d.size(), '0');
        } else {
            text += d.substr(0, static_cast<std::size_t>(e) + 1) + "." +
                    d.substr(static_cast<std::size_t>(e) + 1);
        }
        return text;
    }
    text += d.substr(0, 1);
    if (d.size() > 1) text += "." + d.substr(1);
    const int magnitude = e < 0 ? -e : e;
    text += e < 0 ? "E-" : "E+";
    // The exponent has at least two digits: 1.2e-7 becomes "1.2E-07".
    if (magnitude < 10) text += '0';
    return text + std::to_string(magnitude);
}

std::optional<double> textNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool percent = false;
    // The sign is taken off before parsing and the value divided by 100 at the end, so "-4 %"
    // gives -0.04.
    if (!text.empty() && text.back() == '%') {
        percent = true;
        text.remove_suffix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    }
    std::string sign;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        // std::from_chars refuses a leading plus, so only a minus is carried into the spelled
        // number.
        if (text.front() == '-') sign = "-";
        text.remove_prefix(1);
    }
    std::size_t i = 0;
    std::string whole;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ','))
        whole += text[i++];
    if (!dropGroupSeparators(whole)) return std::nullopt;
    std::string fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
    }
    // ".5" and "5." are numbers, but a lone "." or a bare sign is not.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    std::string exponent;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        exponent = "e";
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
        const std::size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') exponent += text[i++];
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (i == first) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // Rebuilt in a form std::from_chars reads in full: ".5" becomes "0.5", "5." becomes "5", and
    // "1,000" has already lost its comma.
    const std::string spelled =
        sign + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction) + exponent;
    double value = 0;
    const auto [end, error] =
        std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
    // A number too large for a double, such as "1e999", is refused and does not turn into
    // infinity.
    if (error != std::errc() || end != spelled.data() + spelled.size() || !std::isfinite(value))
        return std::nullopt;
    return percent ? value / 100 : value;
}

// Prints the number with that many digits and reads it back, so 0.30000000000000004 becomes 0.3.
// `digits` must be at least 1, as one digit always stands before the point.
double roundToSignificant(double number, int digits) noexcept {
    if (number == 0 || !std::isfinite(number)) return number;
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number,
                                   std::chars_format::scientific, digits - 1)
                         .ptr;
    double value = number;
    std::from_chars(buffer, end, value);
    return value;
}

double roundDecimal(double number, int digits, Rounding mode) noexcept {
    if (number == 0 || !std::isfinite(number)) return number;
    const double clean = roundToSignificant(number);
    const int firstDigit = decimalOf(clean).exponent;
    // Every digit the decimal text shows lies above the place rounded to.
    if (digits + firstDigit + 1 > 15) return clean;
    // Keeps the scale finite and above zero. Beyond 300 decimals there is nothing to round off,
    // and rounding to places above 1e300 is answered with 0.
    if (digits > 300 || digits < -300) return digits > 0 ? clean : 0;
    double result = 0;
    if (digits >= 0) {
        const double scale = powerOfTen(digits);
        // The product is cleaned again before rounding: 1.005 * 100 is 100.49999999999999, which
        // becomes 100.5, then 101, then 1.01. Without that step the result would be 1.
        result = applyRounding(roundToSignificant(clean * scale), mode) / scale;
    } else {
        // Divides by 100 instead of multiplying by 0.01, which has no exact double. 1250 with
        // digits -2 goes through 12.5 and 13 to 1300.
        const double scale = powerOfTen(-digits);
        result = applyRounding(roundToSignificant(clean / scale), mode) * scale;
    }
    // Turns -0 into 0, as when -0.4 is rounded to no decimals.
    return result == 0 ? 0 : result;
}

// 0.3 / 0.1 is 2.9999999999999996; cleaned first, it rounds down to 3 and not to 2.
double roundQuotient(double quotient, Rounding mode) noexcept {
    return applyRounding(roundToSignificant(quotient), mode);
}

std::optional<double> finite(double number) noexcept {
    if (!std::isfinite(number)) return std::nullopt;
    return number == 0 ? 0.0 : number;
}

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            ++i;
        } else {
            encode(foldCharacter(decode(text, i)), out);
        }
    }
    return out;
}

// Compares the bytes of the folded texts, which for UTF-8 is code point order. No locale takes
// part, so "é" sorts after "z".
int compareText(std::string_view a, std::string_view b) {
    const std::string x = foldCase(a), y = foldCase(b);
    return x.compare(y) < 0 ? -1 : x == y ? 0 : 1;
}

std::size_t characterCount(std::string_view text) noexcept {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::size_t characterOffset(std::string_view text, std::size_t index) noexcept {
    std::size_t offset = 0;
    // `index` counts down only at bytes that start a character. In "aéb" index 2 gives offset 3,
    // and an index past the end gives the size of the text.
    for (; offset < text.size(); ++offset)
        if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80 && index-- == 0)
            return offset;
    return text.size();
}

// ~ counts as well, because "~~" means a single "~" only when read by wildcardMatch.
bool hasWildcards(std::string_view pattern) noexcept {
    return pattern.find_first_of("*?~") != std::string_view::npos;
}

bool wildcardMatch(std::string_view patternText, std::string_view text) {
    const std::u32string pattern = foldedCharacters(patternText), subject = foldedCharacters(text);
    // Classic backtracking over the last star: linear in practice, never exponential.
    std::size_t p = 0, s = 0, star = std::u32string::npos, resume = 0;
    while (s < subject.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            // The star first matches nothing. Its place and the subject position are kept for a
            // later retry.
            star = p++;
            resume = s;
            continue;
        }
        if (p < pattern.size()) {
            // A ~ before any other character, or at the end of the pattern, stands for itself.
            bool escaped =
                pattern[p] == U'~' && p + 1 < pattern.size() &&
                (pattern[p + 1] == U'*' || pattern[p + 1] == U'?' || pattern[p + 1] == U'~');
            const char32_t wanted = escaped ? pattern[p + 1] : pattern[p];
            if ((!escaped && wanted == U'?') || wanted == subject[s]) {
                p += escaped ? 2 : 1;
                ++s;
                continue;
            }
        }
        if (star == std::u32string::npos) return false;
        // On a mismatch the last star takes one more character and matching restarts behind it.
        // For "a*bc" on "abbc", c fails against the second b, so the star takes the first b and
        // the rest fits.
        p = star + 1;
        s = ++resume;
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // The subject is used up, so only stars, which can match nothing, may be left in the pattern.
    return p == pattern.size();
}

}  // namespace xlsx::formula::detail
