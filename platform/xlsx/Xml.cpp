// Debian's expat is built with DTD support, which carries the amplification guard; the header
// declares the guard's setters only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include "platform/xlsx/Xml.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/Ascii.h"
#include "platform/xlsx/SingleByteEncodings.h"
#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {
namespace {

constexpr std::size_t kFeedPiece = 64 * 1024;

// Expat asks for any encoding it lacks; a single-byte one is a table of 256 characters.
int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    const SingleByteEncoding* encoding = findSingleByteEncoding(name);
    if (encoding == nullptr) return XML_STATUS_ERROR;
    for (int byte = 0; byte < 128; ++byte) {
        info->map[byte] = byte;
        const std::uint16_t character = encoding->upper[byte];
        info->map[128 + byte] = character == 0xFFFF ? -1 : character;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace

const SingleByteEncoding* findSingleByteEncoding(std::string_view name) noexcept {
    std::string key;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ') key += text::asciiLower(c);
    for (std::string_view prefix : {"windows", "ibm"})
        if (key.starts_with(prefix)) key.replace(0, prefix.size(), "cp");
    for (const SingleByteEncoding& encoding : kSingleByteEncodings)
        if (key == encoding.name) return &encoding;
    return nullptr;
}

const char* findAttribute(const char** attributes, std::string_view local) noexcept {
    for (; *attributes != nullptr; attributes += 2) {
        // Unqualified attributes carry no namespace, so their name is the local name itself.
        if (local == attributes[0]) return attributes[1];
    }
    return nullptr;
}

const char* XmlHandler::findRelationshipIdAttribute(const char** attributes) const {
    for (; *attributes != nullptr; attributes += 2) {
        const QualifiedName name = splitQualifiedName(attributes[0]);
        if (name.local != "id" || name.prefix.empty() || scope_ == nullptr) continue;
        const NamespaceScope::Namespace* space = scope_->find(name.prefix);
        if (space != nullptr && space->relationships) return attributes[1];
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
      parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) throw WorkbookError(partName_ + ": cannot create an XML parser");
    handler_.scope_ = &scope_;
    XML_Parser parser = parser_.get();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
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

// Namespaces are resolved here rather than by expat, which would hand each element its
// namespace's whole name to compare.
XmlName XmlParser::openElement(const char* name, const char** attributes) {
    // Expat keeps every open element's name: a file of nothing but starts would fill memory.
    if (open_.size() >= maxDepth_)
        throw WorkbookError(partName_ + ": elements nest deeper than " + std::to_string(maxDepth_));
    const std::size_t declarations = scope_.declare(attributes);
    open_.push_back({nullptr, 0, 0, static_cast<std::uint32_t>(declarations)});
    const QualifiedName qualified = splitQualifiedName(name);
    const NamespaceScope::Namespace* space = scope_.find(qualified.prefix);
    if (space == nullptr && !qualified.prefix.empty())
        throw WorkbookError(partName_ + ": the prefix \"" + std::string(qualified.prefix) +
                            "\" is not declared");
    OpenElement& element = open_.back();
    element.space = space;
    element.localOffset = static_cast<std::uint32_t>(qualified.local.data() - name);
    element.localLength = static_cast<std::uint32_t>(qualified.local.size());
    if (space == nullptr) return {{}, qualified.local, true};
    return {space->name, qualified.local, space->spreadsheet};
}

XmlName XmlParser::closeElement(const char* name) {
    const OpenElement& element = open_.back();  // expat reports no end without its start
    const std::string_view local(name + element.localOffset, element.localLength);
    if (element.space == nullptr) return {{}, local, true};
    return {element.space->name, local, element.space->spreadsheet};
}

// After the end's handler: the name it was given may lie in the namespaces that end here.
void XmlParser::endScope() {
    scope_.undeclare(open_.back().declarations);
    open_.pop_back();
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
    parser->guarded(
        [&] { parser->handler_.startElement(parser->openElement(name, attributes), attributes); });
}

void XMLCALL XmlParser::onEnd(void* self, const XML_Char* name) {
    auto* parser = static_cast<XmlParser*>(self);
    parser->guarded([&] {
        parser->handler_.endElement(parser->closeElement(name));
        parser->endScope();
    });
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
