// What a query holds between calls: its prepared statements, their parameters and the row it is
// on; internal to the database layer, shared by its statement, parameter and field parts.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Link.h"

namespace db {

// One parameter's value and what is bound for it; rebinding happens only when these differ.
struct Parameter {
    enum class Kind : unsigned char { unset, real, integer, text, narrowText, null };
    Kind kind = Kind::unset;
    Kind boundKind = Kind::unset;
    double real = 0;
    SQLBIGINT integer = 0;
    std::u16string text;  // text
    std::string narrow;   // narrowText: ASCII
    SQLLEN indicator = 0;
    const void* boundAddress = nullptr;
    SQLULEN boundCapacity = 0;
};

// A statement text prepared on the connection, with its parameters.
struct Prepared {
    std::string text;
    ParsedStatement parsed;
    std::u16string wideText;  // kept: a driver may read the text again when it executes
    detail::StatementHandle statement;
    std::uint64_t generation = 0;
    std::vector<Parameter> parameters;
    // Per parameter, once asked: whether the driver describes it as an 8-bit text column.
    std::vector<std::optional<bool>> narrowColumns;
    std::optional<std::chrono::seconds> appliedTimeout;
    // A locking select's statement to run before it (detail::LockingSelect); empty: none.
    std::string takeLockFirst;
    std::uint64_t lastUse = 0;
};

struct Field {
    enum class Kind : unsigned char { null, integer, real, text };
    Kind kind = Kind::null;
    SQLBIGINT integer = 0;
    double real = 0;
    std::string text;
};

struct Query::State {
    std::shared_ptr<Connection::Link> link;
    std::vector<std::unique_ptr<Prepared>> prepared;
    Prepared* current = nullptr;
    std::uint64_t useClock = 0;
    std::size_t prepareCount = 0;
    bool resultOpen = false;
    bool onRow = false;
    std::vector<SQLSMALLINT> columnTypes;
    std::vector<Field> row;

    SQLHDBC dbc() const {
        if (!link || !link->open) throw DbError("08003", 0, "the connection is not open");
        return link->connection.get();
    }
    Prepared& statement() {
        if (current == nullptr || current->generation != link->generation) {
            throw DbError("HY010", 0, "the query has no statement text");
        }
        return *current;
    }

    void dropStale();
    Prepared& prepare(std::string_view text);
    void closeResult() noexcept;
    void applyTimeouts(Prepared& p, std::chrono::seconds timeout);
    void bindParameters(Prepared& p);
    void forgetBindings(Prepared& p) noexcept;
    bool sendsNarrow(Prepared& p, std::size_t position, std::string_view utf8);
    void setValue(Prepared& p, std::size_t position, const Value& value);
    Prepared& executeCurrent(std::chrono::seconds timeout, bool noDataIsSuccess);
    void runLockFirst(const Prepared& p, std::chrono::seconds timeout);
    void fetchRow();
};

}  // namespace db
