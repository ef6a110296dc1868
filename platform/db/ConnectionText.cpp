#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"

namespace db {
namespace {

#ifdef _WIN32
constexpr std::string_view kSqlServerDriver = "SQL Server";
#else
constexpr std::string_view kSqlServerDriver = "FreeTDS";
#endif

struct Attribute {
    std::string key;  // lower case
    std::string value;
    std::string name;  // as written
};

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A value of an OLE DB text from `pos` to its `;`: quoted with ' or " (a doubled quote stands for
// one), or plain and trimmed.
std::string readOleDbValue(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos++];
        std::string value;
        while (pos < text.size()) {
            if (text[pos] == quote && (pos + 1 >= text.size() || text[pos + 1] != quote)) break;
            if (text[pos] == quote) ++pos;
            value += text[pos++];
        }
        pos = std::min(text.find(';', pos), text.size());
        return value;
    }
    const std::size_t end = std::min(text.find(';', pos), text.size());
    std::string value(trim(text.substr(pos, end - pos)));
    pos = end;
    return value;
}

std::vector<Attribute> parseOleDb(std::string_view text) {
    std::vector<Attribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        const std::size_t semicolon = text.find(';', pos);
        if (equals == std::string_view::npos || semicolon < equals) {
            pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        const std::string_view name = trim(text.substr(pos, equals - pos));
        Attribute attribute{lower(name), {}, std::string(name)};
        pos = equals + 1;
        attribute.value = readOleDbValue(text, pos);
        if (!attribute.key.empty()) attributes.push_back(std::move(attribute));
        ++pos;
    }
    return attributes;
}

// Whether an ODBC connection string has a `Driver` keyword (braced values may hold `;`).
bool namesDriver(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) return false;
        if (lower(trim(text.substr(pos, equals - pos))) == "driver") return true;
        pos = equals + 1;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos < text.size() && text[pos] == '{') {
            for (++pos; pos < text.size(); ++pos) {
                if (text[pos] == '}' && (pos + 1 >= text.size() || text[pos + 1] != '}')) break;
                if (text[pos] == '}') ++pos;
            }
        }
        pos = text.find(';', pos);
        if (pos == std::string_view::npos) return false;
        ++pos;
    }
    return false;
}

bool isSqlServerProvider(std::string_view provider) {
    const std::string name = lower(provider);
    return name.starts_with("sqloledb") || name.starts_with("sqlncli") ||
           name.starts_with("msoledbsql");
}

// An ODBC value, braced where it would otherwise end early or lose its blanks.
std::string odbcValue(std::string_view value) {
    const bool plain = !value.empty() && value.find_first_of(";{}") == std::string_view::npos &&
                       trim(value).size() == value.size();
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
        const std::string host = lower(trim(value.substr(0, slash)));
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
OdbcAttribute translate(const Attribute& attribute) {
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
        const std::string setting = lower(value);
        const bool integrated = setting == "sspi" || setting == "true" || setting == "yes";
        return {"Trusted_Connection", integrated ? "Yes" : "No"};
    }
    return {attribute.name, value};
}

}  // namespace

std::string toOdbcConnectionString(std::string_view connectionText) {
    if (namesDriver(connectionText)) return std::string(connectionText);
    const std::vector<Attribute> attributes = parseOleDb(connectionText);
    const auto provider = std::find_if(attributes.begin(), attributes.end(),
                                       [](const Attribute& a) { return a.key == "provider"; });
    if (provider == attributes.end() || !isSqlServerProvider(provider->value)) {
        return std::string(connectionText);
    }
    std::string odbc = "Driver={" + std::string(kSqlServerDriver) + "}";
    for (const Attribute& attribute : attributes) {
        const OdbcAttribute translated = translate(attribute);
        if (translated.keyword.empty()) continue;
        odbc += ";" + translated.keyword + "=" + odbcValue(translated.value);
    }
    return odbc;
}

}  // namespace db
