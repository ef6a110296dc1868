// The shared strings part: rich-text runs joined, phonetic runs left out, escapes decoded.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of an escape "_xHHHH_" at the start of `text`, or -1.
long escapeAt(std::string_view text) noexcept {
    if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_') return -1;
    long unit = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

class SharedStringsHandler : public XmlHandler {
  public:
    SharedStrings strings;

    void startElement(XmlName name, const char**) override {
        if (!isSpreadsheetNamespace(name.space)) return;
        if (name.local == "si") {
            inItem_ = true;
            raw_.clear();
        } else if (name.local == "rPh") {
            ++phoneticDepth_;
        } else if (name.local == "t" && inItem_ && phoneticDepth_ == 0) {
            inText_ = true;
        }
    }
    void endElement(XmlName name) override {
        if (!isSpreadsheetNamespace(name.space)) return;
        if (name.local == "t") {
            inText_ = false;
        } else if (name.local == "rPh") {
            if (phoneticDepth_ > 0) --phoneticDepth_;
        } else if (name.local == "si" && inItem_) {
            inItem_ = false;
            std::size_t offset = strings.text.size();
            appendUnescaped(strings.text, raw_);
            if (strings.text.size() > std::numeric_limits<std::uint32_t>::max())
                throw WorkbookError("sharedStrings: the text is too large");
            strings.spans.push_back({static_cast<std::uint32_t>(offset),
                                     static_cast<std::uint32_t>(strings.text.size() - offset)});
        }
    }
    void characters(std::string_view text) override {
        if (inText_) raw_.append(text);
    }

  private:
    std::string raw_;
    bool inItem_ = false;
    bool inText_ = false;
    int phoneticDepth_ = 0;
};

}  // namespace

void appendUnescaped(std::string& out, std::string_view raw) {
    for (std::size_t i = 0; i < raw.size();) {
        // Text up to the next underscore is taken as it stands.
        const std::size_t underscore = std::min(raw.find('_', i), raw.size());
        out.append(raw, i, underscore - i);
        i = underscore;
        if (i == raw.size()) break;
        long unit = escapeAt(raw.substr(i));
        if (unit < 0) {
            out.push_back(raw[i++]);
            continue;
        }
        i += 7;
        auto code = static_cast<std::uint32_t>(unit);
        if (code >= 0xD800 && code <= 0xDBFF) {  // a pair of escapes for one character
            long low = escapeAt(raw.substr(i));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
                i += 7;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        appendUtf8(out, code);
    }
}

SharedStrings parseSharedStrings(std::string_view xml) {
    SharedStringsHandler handler;
    parseXml("sharedStrings", xml, handler);
    return std::move(handler.strings);
}

}  // namespace xlsx::detail
