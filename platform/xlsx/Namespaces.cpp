#include "platform/xlsx/Namespaces.h"

#include <cstring>

#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {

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

// From the first attribute that may be a declaration on.
std::size_t NamespaceScope::declareFrom(const char** attributes) {
    std::size_t count = 0;
    for (; *attributes != nullptr; attributes += 2) {
        if (std::strncmp(attributes[0], "xmlns", 5) != 0) continue;
        const std::string_view name = attributes[0];
        if (name.size() > 5 && name[5] != ':') continue;
        const std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view{};
        const std::string_view space = attributes[1];
        if (!prefix.empty() && space.empty())
            throw WorkbookError("the prefix \"" + std::string(prefix) + "\" is declared empty");
        Declaration& declaration = declarations_.emplace_back(Declaration{
            std::string(prefix),
            {std::string(space), isSpreadsheetNamespace(space), isRelationshipsNamespace(space)}});
        byPrefix_[declaration.prefix].push_back(&declaration.space);
        ++count;
    }
    if (count > 0) remember();
    return count;
}

// The default namespace, which names nearly every element of a part, is kept at hand.
void NamespaceScope::remember() {
    auto found = byPrefix_.find(std::string());
    default_ = found == byPrefix_.end() ? nullptr : found->second.back();
    lastPrefix_.clear();
}

void NamespaceScope::undeclare(std::size_t count) {
    if (count == 0) return;
    for (; count > 0 && !declarations_.empty(); --count) {
        auto found = byPrefix_.find(declarations_.back().prefix);
        found->second.pop_back();
        if (found->second.empty()) byPrefix_.erase(found);
        declarations_.pop_back();
    }
    remember();
}

const NamespaceScope::Namespace* NamespaceScope::findPrefixed(std::string_view prefix) const {
    if (!lastPrefix_.empty() && prefix == lastPrefix_) return last_;
    auto found = byPrefix_.find(std::string(prefix));
    lastPrefix_.assign(prefix);
    last_ = found == byPrefix_.end() ? nullptr : found->second.back();
    return last_;
}

}  // namespace xlsx::detail
