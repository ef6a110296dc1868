// The namespaces in scope while a part is parsed, from the declarations of the open elements.
// Each declaration's name is read once, where it is declared: an element's own name is matched
// by its prefix alone, however long the namespace's name is.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xlsx::detail {

// The namespaces of the workbook's own vocabularies, transitional or strict.
bool isSpreadsheetNamespace(std::string_view space) noexcept;
bool isRelationshipsNamespace(std::string_view space) noexcept;  // attributes such as r:id
bool isPackageRelationshipsNamespace(std::string_view space) noexcept;

struct QualifiedName {
    std::string_view prefix;  // empty: none
    std::string_view local;
};
// Inline, as it runs for every element.
inline QualifiedName splitQualifiedName(const char* name) noexcept {
    const char* colon = nullptr;
    const char* end = name;
    for (; *end != '\0'; ++end)
        if (*end == ':' && colon == nullptr) colon = end;
    if (colon == nullptr) return {{}, {name, static_cast<std::size_t>(end - name)}};
    return {{name, static_cast<std::size_t>(colon - name)},
            {colon + 1, static_cast<std::size_t>(end - colon - 1)}};
}

class NamespaceScope {
  public:
    struct Namespace {
        std::string name;
        bool spreadsheet;  // isSpreadsheetNamespace(name), worked out once
        bool relationships;
    };

    // Takes the declarations (xmlns, xmlns:p) among the attributes of an element that starts and
    // returns how many there were; throws WorkbookError for a prefix declared empty.
    std::size_t declare(const char** attributes) {
        // Most attributes are short and start otherwise: they are passed over without a call.
        for (const char** attribute = attributes; *attribute != nullptr; attribute += 2)
            if ((*attribute)[0] == 'x') return declareFrom(attribute);
        return 0;
    }
    // Ends the last `count` declarations, those of an element that ends.
    void undeclare(std::size_t count);
    // The namespace that `prefix` ("" for the default) names now, or nullptr.
    const Namespace* find(std::string_view prefix) const {
        return prefix.empty() ? default_ : findPrefixed(prefix);
    }

  private:
    struct Declaration {
        std::string prefix;
        Namespace space;
    };
    std::deque<Declaration> declarations_;  // innermost last; its elements never move
    std::unordered_map<std::string, std::vector<const Namespace*>> byPrefix_;
    const Namespace* default_ = nullptr;
    // The prefix looked up last: prefixed parts name most elements with one prefix.
    mutable std::string lastPrefix_;
    mutable const Namespace* last_ = nullptr;

    void remember();
    std::size_t declareFrom(const char** attributes);
    const Namespace* findPrefixed(std::string_view prefix) const;
};

}  // namespace xlsx::detail
