#include "platform/text/Display.h"

#include <algorithm>
#include <array>
#include <utility>

namespace text {
namespace {

struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

// The character that starts at `at`; an invalid or cut sequence is one byte.
Decoded decode(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return {};
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        codePoint = codePoint << 6 | (byte(at + i) & 0x3F);
    }
    constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kLeast[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return {codePoint, length, true};
}

using Range = std::pair<char32_t, char32_t>;

template <std::size_t N>
bool inRanges(const std::array<Range, N>& ranges, char32_t c) noexcept {
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                     [](char32_t x, const Range& r) { return x < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->second;
}

// Combining marks of the scripts a pharmacy's material numbers are written in, and the
// invisible format characters: they take no column of their own.
constexpr std::array<Range, 28> kZeroWidth = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},   {0x061C, 0x061C}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},   {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x0711, 0x0711}, {0x0730, 0x074A}, {0x08D3, 0x08E1},   {0x08E3, 0x08FF}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
}};

constexpr std::array<Range, 15> kWide = {{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
}};

std::size_t columnsOf(const Decoded& c) noexcept {
    if (!c.valid) return 1;
    if (c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint < 0xA0)) return 0;
    if (inRanges(kZeroWidth, c.codePoint)) return 0;
    return inRanges(kWide, c.codePoint) ? 2 : 1;
}

// Characters that a terminal acts on, written as \uNNNN: the C1 controls, the bidirectional
// controls, which reorder what follows them, and the line and paragraph separators.
bool isHiddenControl(char32_t c) noexcept {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

constexpr char kHex[] = "0123456789abcdef";

// Printable ASCII alone, as most material numbers and prices are: one column a byte, nothing to
// escape. Checked first, as the tables ask this of every cell.
bool isPrintableAscii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
}

}  // namespace

std::size_t characterCount(std::string_view utf8) noexcept {
    std::size_t count = 0;
    for (std::size_t at = 0; at < utf8.size(); at += decode(utf8, at).length) ++count;
    return count;
}

std::size_t displayWidth(std::string_view utf8) noexcept {
    if (isPrintableAscii(utf8)) return utf8.size();
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const Decoded c = decode(utf8, at);
        columns += columnsOf(c);
        at += c.length;
    }
    return columns;
}

std::string cutToWidth(std::string_view utf8, std::size_t columns) {
    if (displayWidth(utf8) <= columns) return std::string(utf8);
    if (columns == 0) return "";
    std::size_t end = 0, used = 0;
    while (end < utf8.size()) {
        const Decoded c = decode(utf8, end);
        const std::size_t width = columnsOf(c);
        if (width > 0 && used + width > columns - 1) break;  // room for the ellipsis
        used += width;
        end += c.length;
    }
    return std::string(utf8.substr(0, end)) + "\u2026";
}

std::string escapeControls(std::string_view text) {
    if (isPrintableAscii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded c = decode(text, at);
        const char32_t code = c.codePoint;
        if (c.valid && (code < 0x20 || code == 0x7F)) {
            out += {'\\', 'x', kHex[code >> 4], kHex[code & 0xF]};
        } else if (c.valid && isHiddenControl(code)) {
            out += {'\\',
                    'u',
                    kHex[code >> 12],
                    kHex[(code >> 8) & 0xF],
                    kHex[(code >> 4) & 0xF],
                    kHex[code & 0xF]};
        } else {
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    return out;
}

}  // namespace text
