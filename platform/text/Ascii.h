// Small helpers for the ASCII letters, digits and blanks inside text of any encoding: every byte
// outside ASCII is left as it is, so UTF-8 passes through untouched.
#pragma once

#include <string>
#include <string_view>

namespace text {

inline char asciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string asciiLower(std::string_view text);
inline bool isAscii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}
// Whether the two texts are equal when ASCII letters are compared without case.
bool equalsNoCase(std::string_view a, std::string_view b) noexcept;
bool startsWithNoCase(std::string_view text, std::string_view prefix) noexcept;

// The value of a hexadecimal digit of either case, or -1 for any other character.
inline int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The sets of characters that a trim removes.
using CharacterSet = bool (*)(char) noexcept;
// The blank, character 32, alone.
inline bool isBlank(char c) noexcept {
    return c == ' ';
}
// The blank and the ASCII white space controls: tab, line feed, vertical tab, form feed, return.
inline bool isAsciiSpace(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// Every character of code 32 or less: the blank and all control characters, NUL included.
inline bool isControlOrBlank(char c) noexcept {
    return static_cast<unsigned char>(c) <= 32;
}

// `text` without the leading and trailing characters of `set`. Inline: the workbook reader trims
// the text of every cell.
inline std::string_view trim(std::string_view text, CharacterSet set) noexcept {
    while (!text.empty() && set(text.front())) text.remove_prefix(1);
    while (!text.empty() && set(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace text
