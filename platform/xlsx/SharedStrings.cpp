// The shared strings part: rich-text runs joined, phonetic runs left out, escapes decoded.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/text/Ascii.h"
#include "platform/text/Utf8.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

// The code unit of an escape "_xHHHH_" at the start of `text`, or -1.
long escapeAt(std::string_view raw) noexcept {
    if (raw.size() < 7 || raw[0] != '_' || raw[1] != 'x' || raw[6] != '_') return -1;
    long unit = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        int digit = text::hexDigitValue(raw[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

class SharedStringsReader::Handler : public XmlHandler {
  public:
    explicit Handler(const ReadLimits& limits) : limits_(limits) {}

    SharedStrings strings;

    void startElement(const XmlName& name, const char**) override {
        if (!name.spreadsheet) return;
        if (name.local == "si") {
            inItem_ = true;
            raw_.clear();
        } else if (name.local == "rPh") {
            ++phoneticDepth_;
        } else if (name.local == "t" && inItem_ && phoneticDepth_ == 0) {
            inText_ = true;
        }
    }
    void endElement(const XmlName& name) override {
        if (!name.spreadsheet) return;
        if (name.local == "t") {
            inText_ = false;
        } else if (name.local == "rPh") {
            if (phoneticDepth_ > 0) --phoneticDepth_;
        } else if (name.local == "si" && inItem_) {
            inItem_ = false;
            addItem();
        }
    }
    void characters(std::string_view text) override {
        if (!inText_) return;
        if (raw_.size() + text.size() > limits_.maxTokenBytes)
            throw WorkbookError("a shared string is longer than the limit");
        raw_.append(text);
    }

  private:
    void addItem() {
        if (strings.spans.size() >= limits_.maxSharedStrings)
            throw WorkbookError("more shared strings than the limit");
        const std::size_t offset = strings.text.size();
        appendUnescaped(strings.text, raw_);
        if (strings.text.size() > limits_.maxTextBytes ||
            strings.text.size() > std::numeric_limits<std::uint32_t>::max())
            throw WorkbookError("the shared strings hold more text than the limit");
        strings.spans.push_back({static_cast<std::uint32_t>(offset),
                                 static_cast<std::uint32_t>(strings.text.size() - offset)});
    }

    const ReadLimits& limits_;
    std::string raw_;
    bool inItem_ = false;
    bool inText_ = false;
    int phoneticDepth_ = 0;
};

SharedStringsReader::SharedStringsReader(const ReadLimits& limits, std::string partName)
    : handler_(std::make_unique<Handler>(limits)),
      parser_(std::make_unique<XmlParser>(std::move(partName), *handler_, limits)) {}

SharedStringsReader::~SharedStringsReader() = default;

void SharedStringsReader::feed(std::string_view chunk) {
    parser_->feed(chunk);
}

SharedStrings SharedStringsReader::finish() {
    parser_->finish();
    // Grown by doubling, the arena and the spans may hold almost as much room again as they use,
    // for the whole load; they are made to fit before any cell is read.
    handler_->strings.text.shrink_to_fit();
    handler_->strings.spans.shrink_to_fit();
    return std::move(handler_->strings);
}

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
        } else if ((code >= 0xDC00 && code <= 0xDFFF) || code == 0) {
            code = 0xFFFD;
        }
        text::appendUtf8(out, code);
    }
}

SharedStrings parseSharedStrings(std::string_view xml, const ReadLimits& limits) {
    SharedStringsReader reader(limits);
    reader.feed(xml);
    return reader.finish();
}

}  // namespace xlsx::detail
