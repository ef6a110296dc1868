// The attributes of a connection text; internal to the database layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db::detail {

struct TextAttribute {
    std::string key;    // the name in ASCII lower case, for comparing
    std::string name;   // the name as written, trimmed
    std::string value;  // without its braces or quotes
};

// The `name=value` attributes of an ODBC connection string or an OLE DB connection text, split
// at the `;` between them. A value may be braced, `{...}` with `}}` for a `}` (ODBC), or quoted
// with ' or " with the quote doubled inside (OLE DB): a `;` within it does not end it. A plain
// value is trimmed; a part without `=` or without a name is left out.
std::vector<TextAttribute> scanConnectionText(std::string_view text);

// The value of the first attribute whose key is `key` (lower case), if any.
const TextAttribute* findAttribute(const std::vector<TextAttribute>& attributes,
                                   std::string_view key);

}  // namespace db::detail
