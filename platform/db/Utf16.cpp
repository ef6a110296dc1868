#include "platform/db/Utf16.h"

#include "platform/db/Database.h"
#include "platform/text/Utf8.h"

namespace db::detail {
namespace {

[[noreturn]] void malformed() {
    throw DbError("22021", 0, "text is not valid UTF-8");
}

// The code point that starts at `utf8[pos]`; advances `pos` past it.
char32_t decodeOne(std::string_view utf8, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t point = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, minimum = 0x10000;
    } else {
        malformed();
    }
    if (pos + length > utf8.size()) malformed();
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) malformed();
        point = (point << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) malformed();
    pos += length;
    return point;
}

}  // namespace

void appendUtf16(std::string_view utf8, std::u16string& out) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t point = decodeOne(utf8, pos);
        if (point < 0x10000) {
            out += static_cast<char16_t>(point);
        } else {
            const char32_t offset = point - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    appendUtf16(utf8, out);
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        text::appendUtf8(out, unit);
    }
    return out;
}

}  // namespace db::detail
