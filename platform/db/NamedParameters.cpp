#include <string>
#include <string_view>

#include "platform/db/Database.h"

namespace db {
namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the quoted literal or identifier that starts at `pos`; a doubled quote stays inside.
// An unterminated literal runs to the end of the text.
std::size_t quotedEnd(std::string_view text, std::size_t pos) {
    const char quote = text[pos];
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != quote) continue;
        if (pos + 1 < text.size() && text[pos + 1] == quote) {
            ++pos;
        } else {
            return pos + 1;
        }
    }
    return text.size();
}

}  // namespace

ParsedStatement parseNamedParameters(std::string_view statementText) {
    ParsedStatement parsed;
    parsed.odbcText.reserve(statementText.size());
    std::size_t pos = 0;
    while (pos < statementText.size()) {
        const char c = statementText[pos];
        if (c == '\'' || c == '"') {
            const std::size_t end = quotedEnd(statementText, pos);
            parsed.odbcText.append(statementText.substr(pos, end - pos));
            pos = end;
        } else if (c == ':' && pos + 1 < statementText.size() && statementText[pos + 1] == ':') {
            // A cast such as `x::int`: every colon of the run and the type name stay as written.
            const std::size_t end = statementText.find_first_not_of(':', pos);
            parsed.odbcText.append(statementText.substr(pos, end - pos));
            pos = end;
        } else if (c == ':' && pos + 1 < statementText.size() &&
                   isNameCharacter(statementText[pos + 1])) {
            std::size_t end = pos + 1;
            while (end < statementText.size() && isNameCharacter(statementText[end])) ++end;
            parsed.parameterNames.emplace_back(statementText.substr(pos + 1, end - pos - 1));
            parsed.odbcText += '?';
            pos = end;
        } else {
            parsed.odbcText += c;
            ++pos;
        }
    }
    return parsed;
}

}  // namespace db
