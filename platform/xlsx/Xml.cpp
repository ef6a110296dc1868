// Debian's expat is built with DTD support, which carries the amplification guard; the header
// declares the guard's setters only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include "platform/xlsx/Xml.h"

#include <algorithm>
#include <cstring>

#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {
namespace {

constexpr char kSeparator = ' ';  // cannot occur in a namespace name
constexpr std::size_t kFeedPiece = 64 * 1024;

}  // namespace

XmlName splitName(const char* name) noexcept {
    std::string_view full(name);
    auto cut = full.rfind(kSeparator);
    if (cut == std::string_view::npos) return {{}, full, true};
    std::string_view space = full.substr(0, cut);
    return {space, full.substr(cut + 1), isSpreadsheetNamespace(space)};
}

bool isSpreadsheetNamespace(std::string_view space) noexcept {
    return space.empty() || space == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           space == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

bool isRelationshipsNamespace(std::string_view space) noexcept {
    return space == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
           space == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

bool isPackageRelationshipsNamespace(std::string_view space) noexcept {
    return space.empty() || space == "http://schemas.openxmlformats.org/package/2006/relationships";
}

const char* findAttribute(const char** attributes, std::string_view local) noexcept {
    for (; *attributes != nullptr; attributes += 2) {
        // Unqualified attributes carry no namespace, so their name is the local name itself.
        if (local == attributes[0]) return attributes[1];
    }
    return nullptr;
}

const char* findRelationshipIdAttribute(const char** attributes) noexcept {
    for (; *attributes != nullptr; attributes += 2) {
        XmlName name = splitName(attributes[0]);
        if (name.local == "id" && isRelationshipsNamespace(name.space)) return attributes[1];
    }
    return nullptr;
}

// Expat keeps an unfinished token and scans it again from its start at every later feed. Before
// version 2.6 (Debian backports it to 2.5.0-1+deb12u2) it did so at once, which made a long token
// cost time in the square of its length: 14 s for an attribute value of 32 MiB. With the deferral
// it waits until its input has doubled, so the scans add up to a few times the token. Either way
// expat reports nothing while a token is unfinished: input that passes without a report is
// refused beyond twice the longest token (the deferral may hold back as much again), which also
// bounds what expat holds.
XmlParser::XmlParser(std::string partName, XmlHandler& handler, const ReadLimits& limits)
    : partName_(std::move(partName)),
      handler_(handler),
      maxDepth_(limits.maxDepth),
      maxSilence_(2 * std::uint64_t{limits.maxTokenBytes} + kFeedPiece),
      parser_(XML_ParserCreateNS(nullptr, kSeparator)) {
    if (!parser_) throw WorkbookError(partName_ + ": cannot create an XML parser");
    XML_Parser parser = parser_.get();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // On by default since 2.4; set explicitly so that a build against another expat keeps them.
    if (!XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 100.0f) ||
        !XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 8 * 1024 * 1024))
        throw WorkbookError(partName_ + ": cannot set the XML amplification guard");
#endif
#ifdef XLSX_EXPAT_REPARSE_DEFERRAL
    XML_SetReparseDeferralEnabled(parser, XML_TRUE);
#endif
}

XmlName XmlParser::elementName(const char* name) {
    // Matching the namespace of the element before saves a scan of the whole name per element.
    const std::size_t length = lastSpace_.size();
    if (length > 0 && std::strncmp(name, lastSpace_.data(), length) == 0 &&
        name[length] == kSeparator)
        return {lastSpace_, std::string_view(name + length + 1), lastSpaceIsSpreadsheet_};
    XmlName split = splitName(name);
    lastSpace_.assign(split.space);
    lastSpaceIsSpreadsheet_ = split.spreadsheet;
    return {lastSpace_, split.local, split.spreadsheet};
}

XmlName XmlParser::openElement(const char* name) {
    // Expat keeps every open element's name: a file of nothing but starts would fill memory.
    if (open_.size() >= maxDepth_)
        throw WorkbookError(partName_ + ": elements nest deeper than " + std::to_string(maxDepth_));
    const XmlName parts = elementName(name);
    open_.push_back({static_cast<std::uint32_t>(parts.space.size()),
                     static_cast<std::uint32_t>(parts.local.size()), parts.spreadsheet});
    return parts;
}

XmlName XmlParser::closeElement(const char* name) {
    if (open_.empty()) return elementName(name);  // expat reports no end without its start
    const NameShape shape = open_.back();
    open_.pop_back();
    if (shape.spaceLength == 0) return {{}, {name, shape.localLength}, shape.spreadsheet};
    return {{name, shape.spaceLength},
            {name + shape.spaceLength + 1, shape.localLength},
            shape.spreadsheet};
}

template <typename Call>
void XmlParser::guarded(Call&& call) noexcept {
    if (failure_) return;
    heardAt_ = fed_;
    try {
        call();
    } catch (...) {
        failure_ = std::current_exception();
        XML_StopParser(parser_.get(), XML_FALSE);
    }
}

void XMLCALL XmlParser::onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* parser = static_cast<XmlParser*>(self);
    parser->guarded([&] { parser->handler_.startElement(parser->openElement(name), attributes); });
}

void XMLCALL XmlParser::onEnd(void* self, const XML_Char* name) {
    auto* parser = static_cast<XmlParser*>(self);
    parser->guarded([&] { parser->handler_.endElement(parser->closeElement(name)); });
}

void XMLCALL XmlParser::onCharacters(void* self, const XML_Char* text, int length) {
    auto* parser = static_cast<XmlParser*>(self);
    parser->guarded([&] {
        parser->handler_.characters(std::string_view(text, static_cast<std::size_t>(length)));
    });
}

void XMLCALL XmlParser::onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
    auto* parser = static_cast<XmlParser*>(self);
    parser->guarded([&]() -> void {
        // No workbook part ever needs one; refusing it rules out entity tricks altogether.
        throw WorkbookError(parser->partName_ + ": a DOCTYPE is not allowed in a workbook part");
    });
}

void XmlParser::checkSilence() const {
    if (fed_ - heardAt_ > maxSilence_)
        throw WorkbookError(partName_ + ": a token is longer than the limit of " +
                            std::to_string((maxSilence_ - kFeedPiece) / 2) + " bytes");
}

void XmlParser::parse(const char* data, std::size_t size, bool final) {
    while (true) {
        // Pieces of a bounded size, so that the silence is measured finely enough.
        const std::size_t piece = std::min(size, kFeedPiece);
        const bool last = final && piece == size;
        fed_ += piece;
        XML_Status status =
            XML_Parse(parser_.get(), data, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
        if (failure_) std::rethrow_exception(failure_);
        if (status != XML_STATUS_OK) {
            XML_Error code = XML_GetErrorCode(parser_.get());
            throw WorkbookError(partName_ + ": " + XML_ErrorString(code) + " at line " +
                                std::to_string(XML_GetCurrentLineNumber(parser_.get())));
        }
        checkSilence();
        data += piece;
        size -= piece;
        if (size == 0) return;
    }
}

void XmlParser::feed(std::string_view chunk) {
    parse(chunk.data(), chunk.size(), false);
}

void XmlParser::finish() {
    parse(nullptr, 0, true);
}

void parseXml(std::string partName, std::string_view xml, XmlHandler& handler,
              const ReadLimits& limits) {
    XmlParser parser(std::move(partName), handler, limits);
    parser.feed(xml);
    parser.finish();
}

}  // namespace xlsx::detail
