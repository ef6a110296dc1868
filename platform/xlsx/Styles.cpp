// The styles part: which cell formats show a number as a date or time, or as a currency amount.
#include <map>
#include <optional>

#include "platform/text/Ascii.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

// Sorts cell formats into date, currency or general. parseStyles runs StylesHandler over the whole
// part, gathering the number format id of each cell format and the class of each custom format
// code, and joins the two only afterwards, so their order in the XML does not matter.
// classifyFormatCode scans a custom code once, leaving bracketed parts to classifyBracket; ids
// without a custom code fall back to classifyBuiltInFormat.
bool isDateLetter(char c) noexcept {
    c = text::asciiLower(c);
    return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

// The length of a currency sign starting at `text`, or 0: '$' and the Unicode currency signs.
std::size_t currencySignLength(std::string_view text) noexcept {
    // Where char is signed, a byte such as 0xC2 would compare as negative without the cast.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text[0] == '$') return 1;
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0xA2 && byte(1) <= 0xA5)
        return 2;  // cent, pound, currency sign, yen
    if (text.size() >= 3 && byte(0) == 0xE2 &&
        ((byte(1) == 0x82 && byte(2) >= 0xA0) || (byte(1) == 0x83 && byte(2) <= 0x8F)))
        return 3;  // U+20A0..U+20CF: euro, rupee, lira, ...
    if (text.size() >= 3 && byte(0) == 0xEF &&
        ((byte(1) == 0xB7 && byte(2) == 0xBC) ||                      // rial sign
         (byte(1) == 0xBF && (byte(2) == 0xA0 || byte(2) == 0xA1 ||   // fullwidth cent, pound
                              byte(2) == 0xA5 || byte(2) == 0xA6))))  // fullwidth yen, won
        return 3;
    return 0;
}

// A bracket: a colour, a condition, a locale or currency tag "[$sym-409]", elapsed time "[h]".
void classifyBracket(std::string_view inside, bool& date, bool& currency) noexcept {
    if (inside.starts_with('$')) {
        // "$€-409" gives "€", while the bare locale tag "$-409" gives an empty symbol and so no
        // currency. Without a '-', substr cuts the huge count to the end of the text.
        std::string_view symbol = inside.substr(1, inside.find('-') - 1);
        if (!symbol.empty()) currency = true;
        return;
    }
    // An empty bracket would pass the loop below untested and count as a date.
    if (inside.empty()) return;
    // "hh" passes, but "Red" stops at its 'R', so its 'd' does not make a date.
    for (char c : inside)
        if (text::asciiLower(c) != 'h' && text::asciiLower(c) != 'm' && text::asciiLower(c) != 's')
            return;
    date = true;
}

class StylesHandler : public XmlHandler {
  public:
    explicit StylesHandler(const ReadLimits& limits) : limits_(limits) {}

    // One entry per xf of cellXfs, in file order; an xf without a readable id still takes its
    // place, or later ones would shift.
    std::vector<std::optional<unsigned>> xfFormatIds;
    std::map<unsigned, NumberFormat> customFormats;

    void startElement(const XmlName& name, const char** attributes) override {
        if (!isSpreadsheetNamespace(name.space)) return;
        if (name.local == "cellXfs") {
            // Other parents, such as cellStyleXfs, hold xf elements too; counting those would
            // shift the positions.
            inCellXfs_ = true;
        } else if (name.local == "numFmts") {
            inNumFmts_ = true;
        } else if (name.local == "xf" && inCellXfs_) {
            checkRecords(xfFormatIds.size());
            xfFormatIds.push_back(number(findAttribute(attributes, "numFmtId")));
        } else if (name.local == "numFmt" && inNumFmts_) {
            // The map counts distinct ids; a repeated id replaces the earlier format.
            checkRecords(customFormats.size());
            const char* code = findAttribute(attributes, "formatCode");
            // Filed under a guessed id, the format would change cells that never named it.
            if (auto id = number(findAttribute(attributes, "numFmtId")))
                customFormats[*id] = classifyFormatCode(code == nullptr ? "" : code);
        }
    }
    void endElement(const XmlName& name) override {
        if (name.local == "cellXfs") inCellXfs_ = false;
        if (name.local == "numFmts") inNumFmts_ = false;
    }
    void characters(std::string_view) override {}

  private:
    static std::optional<unsigned> number(const char* text) {
        std::size_t value = 0;
        // Without the range check, 4294967296 would narrow to id 0.
        if (text == nullptr || !parseIndex(text, value) || value > 0xFFFFFFFFu) return {};
        return static_cast<unsigned>(value);
    }
    void checkRecords(std::size_t count) const {
        if (count >= limits_.maxRecords) throw WorkbookError("styles: more records than the limit");
    }
    // Held by reference, so the limits must outlive the handler.
    const ReadLimits& limits_;
    bool inCellXfs_ = false;
    bool inNumFmts_ = false;
};

}  // namespace

NumberFormat classifyBuiltInFormat(unsigned id) noexcept {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
        (id >= 50 && id <= 58))
        return NumberFormat::Date;
    if ((id >= 5 && id <= 8) || id == 42 || id == 44) return NumberFormat::Currency;
    return NumberFormat::General;
}

NumberFormat classifyFormatCode(std::string_view code) noexcept {
    bool date = false;
    bool currency = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {  // quoted text shows as it stands; a currency sign in it still shows
            auto end = code.find('"', i + 1);
            std::string_view quoted =
                code.substr(i + 1, end == code.npos ? code.npos : end - i - 1);
            for (std::size_t j = 0; j < quoted.size(); ++j)
                if (currencySignLength(quoted.substr(j)) != 0) currency = true;
            if (end == code.npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {  // an escaped, spaced or repeated char
            if (i + 1 < code.size() && currencySignLength(code.substr(i + 1)) != 0) currency = true;
            // Skips the next byte, so the 'd' of "\d" is no date letter. The remaining bytes of a
            // longer UTF-8 character match no test here.
            ++i;
        } else if (c == '[') {
            auto end = code.find(']', i + 1);
            if (end == code.npos) break;
            classifyBracket(code.substr(i + 1, end - i - 1), date, currency);
            i = end;
        } else if (isDateLetter(c) || text::startsWithNoCase(code.substr(i), "AM/PM") ||
                   text::startsWithNoCase(code.substr(i), "A/P")) {
            date = true;
        } else if (std::size_t length = currencySignLength(code.substr(i)); length != 0) {
            currency = true;
            // The loop's own increment takes the last byte: for the three-byte euro sign, i moves
            // 2 here and 1 there.
            i += length - 1;
        }
    }
    // Date wins when both are set, as in "[$€-407]d/m/yyyy".
    if (date) return NumberFormat::Date;
    return currency ? NumberFormat::Currency : NumberFormat::General;
}

std::vector<NumberFormat> parseStyles(std::string_view xml, const ReadLimits& limits) {
    StylesHandler handler(limits);
    parseXml("styles", xml, handler, limits);
    std::vector<NumberFormat> formats;
    formats.reserve(handler.xfFormatIds.size());
    for (const std::optional<unsigned>& id : handler.xfFormatIds) {
        if (!id) {
            formats.push_back(NumberFormat::General);
            continue;
        }
        // A custom format takes precedence over the built-in meaning of the same id.
        auto custom = handler.customFormats.find(*id);
        formats.push_back(custom != handler.customFormats.end() ? custom->second
                                                                : classifyBuiltInFormat(*id));
    }
    return formats;
}

}  // namespace xlsx::detail
