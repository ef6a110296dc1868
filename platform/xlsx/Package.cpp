// Relationships and the workbook part: the road from the package to its first worksheet.
#include <unordered_set>

#include "platform/text/Ascii.h"
#include "platform/xlsx/CellValues.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

bool isTrue(const char* value) noexcept {
    std::string_view text(value == nullptr ? "" : value);
    return text == "1" || text == "true";
}

void checkRecords(std::size_t count, const ReadLimits& limits, const char* what) {
    if (count >= limits.maxRecords)
        throw WorkbookError(std::string("more ") + what + " than the limit");
}

class RelationshipsHandler : public XmlHandler {
  public:
    explicit RelationshipsHandler(const ReadLimits& limits) : limits_(limits) {}

    std::vector<Relationship> relationships;

    void startElement(const XmlName& name, const char** attributes) override {
        if (name.local != "Relationship" || !isPackageRelationshipsNamespace(name.space)) return;
        const char* id = findAttribute(attributes, "Id");
        const char* type = findAttribute(attributes, "Type");
        const char* target = findAttribute(attributes, "Target");
        const char* mode = findAttribute(attributes, "TargetMode");
        if (id == nullptr || type == nullptr || target == nullptr) return;
        checkRecords(relationships.size(), limits_, "relationships");
        // Which of two relationships of one id a reader follows is its own choice.
        if (!ids_.insert(id).second)
            throw WorkbookError(std::string("two relationships have the id \"") + id + "\"");
        relationships.push_back(
            {id, type, target, mode != nullptr && std::string_view(mode) == "External"});
    }
    void endElement(const XmlName&) override {}
    void characters(std::string_view) override {}

  private:
    const ReadLimits& limits_;
    std::unordered_set<std::string> ids_;
};

class WorkbookHandler : public XmlHandler {
  public:
    explicit WorkbookHandler(const ReadLimits& limits) : limits_(limits) {}

    WorkbookInfo info;

    void startElement(const XmlName& name, const char** attributes) override {
        if (!isSpreadsheetNamespace(name.space)) return;
        if (name.local == "workbookPr") {
            info.date1904 = isTrue(findAttribute(attributes, "date1904"));
        } else if (name.local == "calcPr") {
            info.recalculateOnOpen = isTrue(findAttribute(attributes, "fullCalcOnLoad"));
        } else if (name.local == "sheets") {
            inSheets_ = true;
        } else if (name.local == "sheet" && inSheets_) {
            const char* id = findRelationshipIdAttribute(attributes);
            const char* sheetName = findAttribute(attributes, "name");
            checkRecords(info.sheetRelationshipIds.size(), limits_, "sheets");
            info.sheetRelationshipIds.emplace_back(id == nullptr ? "" : id);
            info.sheetNames.emplace_back(sheetName == nullptr ? "" : sheetName);
        } else if (name.local == "definedName") {
            startDefinedName(attributes);
        }
    }
    void endElement(const XmlName& name) override {
        if (!isSpreadsheetNamespace(name.space)) return;
        if (name.local == "sheets") inSheets_ = false;
        if (name.local == "definedName") inDefinedName_ = false;
    }
    void characters(std::string_view text) override {
        if (!inDefinedName_) return;
        std::string& into = info.definedNames.back().text;
        if (into.size() + text.size() > limits_.maxTokenBytes)
            throw WorkbookError("a defined name is longer than the limit");
        into.append(text);
    }

  private:
    // <definedName name="Rate" localSheetId="0">Data!$E$1</definedName>; a name local to a
    // sheet that is not there is no name of any sheet.
    void startDefinedName(const char** attributes) {
        const char* name = findAttribute(attributes, "name");
        if (name == nullptr) return;
        checkRecords(info.definedNames.size(), limits_, "defined names");
        DefinedName defined{name, std::nullopt, {}};
        if (const char* local = findAttribute(attributes, "localSheetId")) {
            std::size_t index = 0;
            if (!parseIndex(local, index) || index >= limits_.maxRecords) return;
            defined.localSheet = static_cast<std::uint32_t>(index);
        }
        info.definedNames.push_back(std::move(defined));
        inDefinedName_ = true;
    }

    const ReadLimits& limits_;
    bool inSheets_ = false;
    bool inDefinedName_ = false;
};

std::string percentDecoded(std::string_view encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            int high = text::hexDigitValue(encoded[i + 1]);
            int low = text::hexDigitValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(encoded[i]);
    }
    return out;
}

// A part name is a path of printable characters: a control character (a NUL would cut the
// name short in any layer below) or a backslash names no part.
void checkPartName(std::string_view name) {
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\')
            throw WorkbookError("a relationship target holds a character no part name can");
    }
}

}  // namespace

std::vector<Relationship> parseRelationships(std::string_view xml, std::string partName,
                                             const ReadLimits& limits) {
    RelationshipsHandler handler(limits);
    parseXml(std::move(partName), xml, handler, limits);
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
    checkPartName(path);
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

WorkbookInfo parseWorkbook(std::string_view xml, const ReadLimits& limits) {
    WorkbookHandler handler(limits);
    parseXml("workbook", xml, handler, limits);
    return std::move(handler.info);
}

}  // namespace xlsx::detail
