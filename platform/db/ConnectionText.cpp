#include "platform/db/ConnectionText.h"

#include <algorithm>

#include "platform/db/Database.h"
#include "platform/text/Ascii.h"

namespace db {
namespace detail {
namespace {

// A value enclosed from `pos` by `open`...`close`, the closing character doubled inside; `pos`
// ends after the closing one (or at the end of an unterminated value).
std::string enclosedValue(std::string_view text, std::size_t& pos, char close) {
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] == close) {
            if (pos + 1 >= text.size() || text[pos + 1] != close) {
                ++pos;
                break;
            }
            ++pos;
        }
        value += text[pos];
    }
    return value;
}

// The value from `pos`, which ends at its `;` or the end of the text; `pos` ends there.
std::string readValue(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::string value;
    if (pos < text.size() && (text[pos] == '{' || text[pos] == '\'' || text[pos] == '"')) {
        value = enclosedValue(text, pos, text[pos] == '{' ? '}' : text[pos]);
        pos = std::min(text.find(';', pos), text.size());
        return value;
    }
    const std::size_t end = std::min(text.find(';', pos), text.size());
    value = text::trim(text.substr(pos, end - pos), text::isAsciiSpace);
    pos = end;
    return value;
}

}  // namespace

std::vector<TextAttribute> scanConnectionText(std::string_view text) {
    std::vector<TextAttribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        const std::size_t semicolon = text.find(';', pos);
        if (equals == std::string_view::npos || semicolon < equals) {
            pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        const std::string_view name =
            text::trim(text.substr(pos, equals - pos), text::isAsciiSpace);
        pos = equals + 1;
        TextAttribute attribute{text::asciiLower(name), std::string(name), readValue(text, pos)};
        if (!attribute.key.empty()) attributes.push_back(std::move(attribute));
        ++pos;
    }
    return attributes;
}

const TextAttribute* findAttribute(const std::vector<TextAttribute>& attributes,
                                   std::string_view key) {
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [&](const TextAttribute& a) { return a.key == key; });
    return found == attributes.end() ? nullptr : &*found;
}

}  // namespace detail

namespace {

using detail::TextAttribute;

#ifdef _WIN32
constexpr std::string_view kSqlServerDriver = "SQL Server";
#else
constexpr std::string_view kSqlServerDriver = "FreeTDS";
#endif

bool isSqlServerProvider(std::string_view provider) {
    return text::startsWithNoCase(provider, "sqloledb") ||
           text::startsWithNoCase(provider, "sqlncli") ||
           text::startsWithNoCase(provider, "msoledbsql");
}

// An ODBC value, braced where it would otherwise end early or lose its blanks.
std::string odbcValue(std::string_view value) {
    const bool plain = !value.empty() && value.find_first_of(";{}") == std::string_view::npos &&
                       text::trim(value, text::isAsciiSpace).size() == value.size();
    if (plain) return std::string(value);
    std::string braced = "{";
    for (char c : value) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return braced + "}";
}

// "." and "(local)" name this machine in SQL Server's own clients; FreeTDS needs a host name.
std::string serverValue(std::string_view value) {
    if constexpr (kSqlServerDriver == "FreeTDS") {
        const std::size_t slash = value.find('\\');
        const std::string host =
            text::asciiLower(text::trim(value.substr(0, slash), text::isAsciiSpace));
        if (host == "." || host == "(local)") {
            return "localhost" + std::string(slash == std::string_view::npos ? std::string_view{}
                                                                             : value.substr(slash));
        }
    }
    return std::string(value);
}

struct OdbcAttribute {
    std::string keyword;
    std::string value;
};

// The ODBC keyword and value of one OLE DB attribute; an empty keyword drops it.
OdbcAttribute translate(const TextAttribute& attribute) {
    const std::string& key = attribute.key;
    const std::string& value = attribute.value;
    if (key == "provider" || key == "persist security info") return {};
    if (key == "data source" || key == "server" || key == "address" || key == "addr") {
        return {"Server", serverValue(value)};
    }
    if (key == "initial catalog" || key == "database") return {"Database", value};
    if (key == "user id" || key == "uid") return {"UID", value};
    if (key == "password" || key == "pwd") return {"PWD", value};
    if (key == "integrated security") {
        const std::string setting = text::asciiLower(value);
        const bool integrated = setting == "sspi" || setting == "true" || setting == "yes";
        return {"Trusted_Connection", integrated ? "Yes" : "No"};
    }
    return {attribute.name, value};
}

}  // namespace

std::string toOdbcConnectionString(std::string_view connectionText) {
    const std::vector<TextAttribute> attributes = detail::scanConnectionText(connectionText);
    if (detail::findAttribute(attributes, "driver") != nullptr) return std::string(connectionText);
    const TextAttribute* provider = detail::findAttribute(attributes, "provider");
    if (provider == nullptr || !isSqlServerProvider(provider->value)) {
        return std::string(connectionText);
    }
    std::string odbc = "Driver={" + std::string(kSqlServerDriver) + "}";
    for (const TextAttribute& attribute : attributes) {
        const OdbcAttribute translated = translate(attribute);
        if (translated.keyword.empty()) continue;
        odbc += ";" + translated.keyword + "=" + odbcValue(translated.value);
    }
    return odbc;
}

std::string connectionSummary(std::string_view connectionText) {
    const std::vector<TextAttribute> attributes =
        detail::scanConnectionText(toOdbcConnectionString(connectionText));
    std::string summary;
    // Only what names the place: never a user, a password or anything else the text holds.
    for (const auto& [key, label] : {std::pair{"driver", "driver"}, std::pair{"dsn", "data source"},
                                     std::pair{"server", "server"}, std::pair{"port", "port"},
                                     std::pair{"database", "database"}}) {
        if (const TextAttribute* attribute = detail::findAttribute(attributes, key)) {
            summary += (summary.empty() ? "" : ", ") + std::string(label) + " " + attribute->value;
        }
    }
    return summary.empty() ? "no driver or server named" : summary;
}

std::vector<std::string> connectionPasswords(std::string_view connectionText) {
    std::vector<std::string> passwords;
    for (const TextAttribute& attribute :
         detail::scanConnectionText(toOdbcConnectionString(connectionText))) {
        if (attribute.key != "pwd" && attribute.key != "password") continue;
        const std::string_view password = text::trim(attribute.value, text::isBlank);
        if (!password.empty()) passwords.emplace_back(password);
    }
    return passwords;
}

}  // namespace db
