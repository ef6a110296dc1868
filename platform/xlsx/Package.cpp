// Relationships and the workbook part: the road from the package to its first worksheet.
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

bool isTrue(const char* value) noexcept {
    std::string_view text(value == nullptr ? "" : value);
    return text == "1" || text == "true";
}

class RelationshipsHandler : public XmlHandler {
  public:
    std::vector<Relationship> relationships;

    void startElement(XmlName name, const char** attributes) override {
        if (name.local != "Relationship" || !isPackageRelationshipsNamespace(name.space)) return;
        const char* id = findAttribute(attributes, "Id");
        const char* type = findAttribute(attributes, "Type");
        const char* target = findAttribute(attributes, "Target");
        const char* mode = findAttribute(attributes, "TargetMode");
        if (id == nullptr || type == nullptr || target == nullptr) return;
        relationships.push_back(
            {id, type, target, mode != nullptr && std::string_view(mode) == "External"});
    }
    void endElement(XmlName) override {}
    void characters(std::string_view) override {}
};

class WorkbookHandler : public XmlHandler {
  public:
    WorkbookInfo info;

    void startElement(XmlName name, const char** attributes) override {
        if (!isSpreadsheetNamespace(name.space)) return;
        if (name.local == "workbookPr") {
            info.date1904 = isTrue(findAttribute(attributes, "date1904"));
        } else if (name.local == "sheets") {
            inSheets_ = true;
        } else if (name.local == "sheet" && inSheets_) {
            const char* id = findRelationshipIdAttribute(attributes);
            info.sheetRelationshipIds.emplace_back(id == nullptr ? "" : id);
        }
    }
    void endElement(XmlName name) override {
        if (name.local == "sheets" && isSpreadsheetNamespace(name.space)) inSheets_ = false;
    }
    void characters(std::string_view) override {}

  private:
    bool inSheets_ = false;
};

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexDigit(text[i + 1]);
            int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

std::vector<Relationship> parseRelationships(std::string_view xml, std::string partName) {
    RelationshipsHandler handler;
    parseXml(std::move(partName), xml, handler);
    return std::move(handler.relationships);
}

std::string_view relationshipKind(std::string_view type) noexcept {
    auto cut = type.rfind('/');
    return cut == std::string_view::npos ? type : type.substr(cut + 1);
}

std::string resolveTarget(std::string_view source, std::string_view target) {
    std::string path;
    if (target.starts_with('/')) {
        target.remove_prefix(1);
    } else {
        auto cut = source.rfind('/');
        if (cut != std::string_view::npos) path.assign(source.substr(0, cut + 1));
    }
    path += percentDecoded(target);
    // Fold "." and ".." segments; a ".." above the root stays at the root.
    std::vector<std::string_view> segments;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto cut = rest.find('/');
        std::string_view segment = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string resolved;
    for (auto segment : segments) {
        if (!resolved.empty()) resolved += '/';
        resolved += segment;
    }
    return resolved;
}

std::string relationshipsPartOf(std::string_view part) {
    auto cut = part.rfind('/');
    std::string_view folder = cut == std::string_view::npos ? "" : part.substr(0, cut + 1);
    std::string_view file = cut == std::string_view::npos ? part : part.substr(cut + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

WorkbookInfo parseWorkbook(std::string_view xml) {
    WorkbookHandler handler;
    parseXml("workbook", xml, handler);
    return std::move(handler.info);
}

}  // namespace xlsx::detail
