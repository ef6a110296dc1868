// The XML layer of the workbook reader: expat with namespaces, guarded against hostile parts.
#pragma once

#include <expat.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/Limits.h"
#include "platform/xlsx/Namespaces.h"

namespace xlsx::detail {

// An element's name: its namespace's name (empty for none) and its local name.
struct XmlName {
    std::string_view space;
    std::string_view local;
    bool spreadsheet = false;  // isSpreadsheetNamespace(space), worked out once per namespace
};

// The value of the unqualified attribute of this name, or nullptr.
const char* findAttribute(const char** attributes, std::string_view local) noexcept;

// The attributes come as the part spells them: "r", "r:id", "xmlns:x".
class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void startElement(const XmlName& name, const char** attributes) = 0;
    virtual void endElement(const XmlName& name) = 0;
    virtual void characters(std::string_view text) = 0;

  protected:
    // The value of the relationship id attribute (r:id under any prefix) among the attributes of
    // the element that starts, or nullptr.
    const char* findRelationshipIdAttribute(const char** attributes) const;

  private:
    friend class XmlParser;
    const NamespaceScope* scope_ = nullptr;  // the parser's, while it parses
};

// Feeds a part to a handler. Refuses a DOCTYPE, elements nested deeper than the budget's depth
// and a token longer than its token length; any XML error or an exception from the handler
// becomes a WorkbookError naming the part.
class XmlParser {
  public:
    XmlParser(std::string partName, XmlHandler& handler, const ReadLimits& limits = {});
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    void feed(std::string_view chunk);
    void finish();

  private:
    struct ParserFree {
        void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
    };
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onEnd(void* self, const XML_Char* name);
    static void XMLCALL onCharacters(void* self, const XML_Char* text, int length);
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int);
    template <typename Call>
    void guarded(Call&& call) noexcept;
    void parse(const char* data, std::size_t size, bool final);
    void checkSilence() const;
    XmlName openElement(const char* name, const char** attributes);
    XmlName closeElement(const char* name);
    void endScope();

    std::string partName_;
    XmlHandler& handler_;
    std::size_t maxDepth_;
    std::uint64_t maxSilence_;
    std::uint64_t fed_ = 0;      // bytes handed to expat, up to the end of the current piece
    std::uint64_t heardAt_ = 0;  // fed_ when expat last reported anything
    std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
    std::exception_ptr failure_;
    NamespaceScope scope_;
    // What each open element's start found: an end carries the name of its start, so its parts
    // are known without a second look.
    struct OpenElement {
        const NamespaceScope::Namespace* space;  // nullptr: none
        std::uint32_t localOffset;
        std::uint32_t localLength;
        std::uint32_t declarations;  // of namespaces, ended with the element
    };
    std::vector<OpenElement> open_;
};

// Parses a whole part held in memory.
void parseXml(std::string partName, std::string_view xml, XmlHandler& handler,
              const ReadLimits& limits = {});

}  // namespace xlsx::detail
