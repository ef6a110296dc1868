// A connection and a statement object over ODBC, with parameters named in the statement text.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Any failure of the database layer: the SQLSTATE, the driver's native code and its text.
class DbError : public std::runtime_error {
public:
    DbError(std::string sqlState, long nativeCode, const std::string& message);
    const std::string& sqlState() const noexcept { return sqlState_; }
    long nativeCode() const noexcept { return nativeCode_; }

private:
    std::string sqlState_;
    long nativeCode_;
};

// Translates a connection text to an ODBC connection string. A text that names `Driver=` is used
// as it is; an OLE DB text for SQL Server names the platform's SQL Server driver instead.
std::string toOdbcConnectionString(std::string_view connectionText);

// The `:name` markers of a statement in order of appearance (not inside quoted literals, not `::`),
// and the statement with each marker replaced by `?`.
struct ParsedStatement {
    std::string odbcText;
    std::vector<std::string> parameterNames;
};
ParsedStatement parseNamedParameters(std::string_view statementText);

class Connection {
public:
    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;

    // Opens with the connection text; never prompts. Throws DbError whatever the cause.
    void open(std::string_view connectionText);
    bool isOpen() const noexcept;

    std::chrono::seconds loginTimeout{15};
    std::chrono::seconds commandTimeout{50};  // applied to every statement of the connection

    struct Handles;
    Handles& handles() const;

private:
    std::unique_ptr<Handles> handles_;
};

// One statement object bound to a connection; its text can be replaced for every statement.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;

    // Replaces the statement text and derives the parameter list from its `:name` markers.
    // The same text again keeps the prepared statement.
    void setSql(std::string_view statementText);
    const std::vector<std::string>& parameterNames() const;

    // Parameter values by position; text is UTF-8 and is bound as Unicode.
    void setDouble(std::size_t position, double value);
    void setInteger(std::size_t position, std::int64_t value);
    void setText(std::size_t position, std::string_view utf8);

    void execute();  // a statement that returns no rows; throws DbError
    void open();     // a statement that returns rows; then next() and the field readers
    bool next();
    std::int64_t integerField(std::size_t column) const;
    std::string textField(std::size_t column) const;
    void close() noexcept;

    std::chrono::seconds commandTimeout{50};

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace db
