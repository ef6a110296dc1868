#include "platform/db/Drivers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/db/ConnectionText.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "platform/text/Ascii.h"

namespace db::detail {
namespace {

Driver driverOfFile(std::string_view file) {
    const std::string name = text::asciiLower(file);
    if (name.find("sqlite") != std::string::npos) return Driver::sqlite;
    if (name.find("psqlodbc") != std::string::npos) return Driver::postgresql;
    // FreeTDS, Windows' own "SQL Server" driver and Microsoft's ODBC drivers.
    for (const char* file : {"tdsodbc", "sqlsrv32", "msodbcsql", "sqlncli"}) {
        if (name.find(file) != std::string::npos) return Driver::sqlserver;
    }
    return Driver::other;
}

// The second field of the entry named `name` (ASCII case aside) in a list of the driver manager
// that `fetch` reads entry by entry (SQLDrivers or SQLDataSources), as the whole buffer that
// holds it, NULs and all; empty when none is named so.
template <class Fetch>
std::string listedEntry(SQLHENV environment, Fetch fetch, std::string_view name) {
    std::array<SQLCHAR, 256> first{};
    std::array<SQLCHAR, 2048> second{};
    SQLSMALLINT firstLength = 0;
    SQLSMALLINT secondLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         succeeded(fetch(environment, direction, first.data(), first.size(), &firstLength,
                         second.data(), second.size(), &secondLength));
         direction = SQL_FETCH_NEXT) {
        if (text::equalsNoCase(reinterpret_cast<const char*>(first.data()), name)) {
            return {reinterpret_cast<const char*>(second.data()), second.size()};
        }
    }
    return {};
}

// The `Driver=` file of the installed driver described as `description`, or empty.
std::string driverFileOf(SQLHENV environment, std::string_view description) {
    // Pairs "key=value", each ended by a NUL, the list by an empty one.
    const std::string attributes = listedEntry(environment, SQLDrivers, description);
    for (const char* pair = attributes.c_str(); *pair != '\0';
         pair += std::string_view(pair).size() + 1) {
        if (text::startsWithNoCase(pair, "driver=")) return pair + 7;
    }
    return {};
}

void runOnConnection(SQLHDBC connection, std::string_view statement) {
    StatementHandle handle(SQL_HANDLE_DBC, connection);
    std::string text(statement);
    check(SQLExecDirect(handle.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
          SQL_HANDLE_STMT, handle.get(), "SQLExecDirect(\"" + text + "\")", true);
}

}  // namespace

Driver driverNamed(SQLHENV environment, std::string_view odbcText) {
    const std::vector<TextAttribute> attributes = scanConnectionText(odbcText);
    std::string description;
    if (const TextAttribute* driver = findAttribute(attributes, "driver")) {
        description = driver->value;
    } else if (const TextAttribute* dsn = findAttribute(attributes, "dsn")) {
        description = listedEntry(environment, SQLDataSources, dsn->value).c_str();
    }
    if (description.empty()) return Driver::other;
    // A driver may be named by its file as well as by its description.
    const Driver byName = driverOfFile(description);
    return byName != Driver::other ? byName : driverOfFile(driverFileOf(environment, description));
}

Driver driverOf(SQLHDBC connection) {
    std::array<char, 256> file{};
    SQLSMALLINT length = 0;
    check(SQLGetInfo(connection, SQL_DRIVER_NAME, file.data(), file.size(), &length),
          SQL_HANDLE_DBC, connection, "SQLGetInfo(driver name)");
    return driverOfFile(file.data());
}

namespace {

// PostgreSQL's driver sends the rows of a parameter array one round trip each when it prepares
// statements on the server; with its own substitution (values quoted by the driver) it sends
// BatchSize rows in one message, and marks every row of a failed message as failed. Measured.
std::string withPostgresqlSettings(std::string odbcText) {
    const std::vector<TextAttribute> attributes = scanConnectionText(odbcText);
    if (findAttribute(attributes, "useserversideprepare") == nullptr) {
        odbcText += ";UseServerSidePrepare=0";
    }
    if (findAttribute(attributes, "batchsize") == nullptr) {
        odbcText += ";BatchSize=" + std::to_string(kArrayRowsPerCall);
    }
    return odbcText;
}

}  // namespace

std::string withDriverSettings(Driver driver, std::string odbcText,
                               std::chrono::seconds commandTimeout) {
    if (driver == Driver::postgresql) return withPostgresqlSettings(std::move(odbcText));
    if (driver != Driver::sqlite) return odbcText;
    const std::vector<TextAttribute> attributes = scanConnectionText(odbcText);
    // Without it the driver creates an empty database for a file that is missing: the
    // connection would succeed and every statement fail, leaving the empty file behind.
    if (findAttribute(attributes, "nocreat") == nullptr) odbcText += ";NoCreat=1";
    // The driver waits on a locked database for its busy time-out, which it takes from the
    // connection string only (100 s without one), and, measured, it waits that time twice
    // before a statement fails: half the command time-out makes the whole wait the time-out.
    if (findAttribute(attributes, "timeout") == nullptr) {
        const auto wait = std::chrono::milliseconds(commandTimeout).count() / 2;
        odbcText += ";Timeout=" + std::to_string(std::max<long long>(wait, 1));
    }
    return odbcText;
}

// Neither SQLite's nor PostgreSQL's driver keeps the ODBC access mode (both read it back as
// read-write and write on); each has a statement that makes the session read-only.
void enterReadOnly(Driver driver, SQLHDBC connection) {
    switch (driver) {
        case Driver::sqlite:
            return runOnConnection(connection, "PRAGMA query_only = 1");
        case Driver::postgresql:
            return runOnConnection(connection,
                                   "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        case Driver::sqlserver:
        case Driver::other:
            break;
    }
    check(SQLSetConnectAttr(connection, SQL_ATTR_ACCESS_MODE,
                            reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
          SQL_HANDLE_DBC, connection, "SQLSetConnectAttr(access mode)");
}

// SQLite's driver has no wide-character calls: the driver manager would hand it wide text
// converted to the locale's code page, which loses every non-ASCII letter in the C locale.
// Its narrow calls take UTF-8 as it is, the connection string too.
bool takesNarrowUtf8(Driver driver) noexcept {
    return driver == Driver::sqlite;
}

// PostgreSQL's driver reports a session that the server ended (terminated, restarted, crashed)
// as 57P01 on a direct statement, but on a prepared one as a general error (HY000) with its own
// text; SQLSTATE 08S01 follows. SQLite notices that its database file was removed or replaced
// under an open connection and then refuses every write as to a read-only database (its code
// 8): the file it opened is no longer at its path, and only opening the path again reaches the
// database there. Both measured.
bool lostDatabase(Driver driver, const DbError& error) noexcept {
    switch (driver) {
        case Driver::sqlite:
            return error.nativeCode() == 8;
        case Driver::postgresql:
            return std::string_view(error.what()).find("The connection has been lost") !=
                   std::string_view::npos;
        case Driver::sqlserver:
        case Driver::other:
            break;
    }
    return false;
}

// PostgreSQL and SQL Server lock the rows a select reads for the rest of the transaction when
// asked to; SQLite locks only the whole database, and a transaction of its ODBC driver takes the
// write lock only at its first write: another program could commit between the read and the
// write, which would then fail (or, read outside the write lock, the read would be stale). An
// update that matches no row takes the write lock at once and changes nothing.
LockingSelect lockingSelectOf(Driver driver, std::string_view columns, std::string_view table,
                              std::string_view condition) {
    const std::string from = "select " + std::string(columns) + " from " + std::string(table);
    const std::string where = " where " + std::string(condition);
    switch (driver) {
        case Driver::postgresql:
            return {.select = from + where + " for update"};
        case Driver::sqlserver:
            return {.select = from + " with (updlock, rowlock)" + where};
        case Driver::sqlite: {
            const std::string first(
                text::trim(columns.substr(0, columns.find(',')), text::isBlank));
            return {.select = from + where,
                    .takeLockFirst = "update " + std::string(table) + " set " + first + " = " +
                                     first + " where 0 = 1"};
        }
        case Driver::other:
            break;
    }
    return {.select = from + where};
}

std::string keepsSentNumbersSelect(Driver driver) {
    switch (driver) {
        case Driver::sqlite:
            // No trigger, and columns of a floating-point or decimal type: the driver reads a
            // column of another type as its type (an integer column's 5.125 as 5).
            return "select case when exists (select 1 from sqlite_master where type = 'trigger' "
                   "and tbl_name = :a0 collate nocase) or exists (select 1 from sqlite_temp_master "
                   "where type = 'trigger' and tbl_name = :a0 collate nocase) then 0 "
                   "when (select count(*) from pragma_table_info(:a0) where instr(',' || :a1 || "
                   "',', ',' || lower(name) || ',') > 0 and lower(type) not like '%int%' and "
                   "(lower(type) like '%real%' or lower(type) like '%floa%' or lower(type) like "
                   "'%doub%' or lower(type) like 'numeric%' or lower(type) like 'decimal%')) = "
                   "length(:a1) - length(replace(:a1, ',', '')) + 1 then 1 else 0 end";
        case Driver::postgresql:
            // A plain table without triggers, rules or child tables, whose columns are all of
            // the two types.
            return "select case when c.relkind = 'r' "
                   "and not exists (select 1 from pg_trigger t where t.tgrelid = c.oid and not "
                   "t.tgisinternal) "
                   "and not exists (select 1 from pg_rewrite r where r.ev_class = c.oid) "
                   "and not exists (select 1 from pg_inherits i where i.inhparent = c.oid) "
                   "and (select count(*) from pg_attribute a where a.attrelid = c.oid and "
                   "a.attnum > 0 and not a.attisdropped and a.attname = "
                   "any(string_to_array(cast(:a1 as text), ',')) and ((a.atttypid = "
                   "'numeric'::regtype and a.atttypmod = -1) or a.atttypid = 'float8'::regtype)) "
                   "= cardinality(string_to_array(cast(:a1 as text), ',')) "
                   "then 1 else 0 end from pg_class c where c.oid = to_regclass(cast(:a0 as text))";
        case Driver::sqlserver:
        case Driver::other:
            break;
    }
    return {};
}

// PostgreSQL's driver sets the server's statement_timeout for a statement with a time-out, which
// cancels it with 57014 (a cancel asked for says "user request" instead); SQLite's gives up a
// lock wait as "database is locked" (its code 5, SQLITE_BUSY); ODBC's own is HYT00.
bool timedOut(Driver driver, const DbError& error) noexcept {
    if (error.sqlState() == "HYT00" || error.sqlState() == "HYT01") return true;
    switch (driver) {
        case Driver::postgresql:
            return error.sqlState() == "57014" &&
                   std::string_view(error.what()).find("statement timeout") !=
                       std::string_view::npos;
        case Driver::sqlite:
            return error.nativeCode() == 5;
        case Driver::sqlserver:
        case Driver::other:
            break;
    }
    return false;
}

// On Windows the driver holds its file open without sharing its deletion: it cannot be moved
// or removed while connected, so only the other platforms need to look.
std::optional<FileIdentity> databaseFileOf(Driver driver, std::string_view odbcText) {
#ifdef _WIN32
    return std::nullopt;
#else
    if (driver != Driver::sqlite) return std::nullopt;
    const std::vector<TextAttribute> attributes = scanConnectionText(odbcText);
    const TextAttribute* path = findAttribute(attributes, "database");
    struct stat status {};
    if (path == nullptr || ::stat(path->value.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
#endif
}

}  // namespace db::detail

namespace db::detail {
namespace {

// SQLite's affinity of a column declared as `declared`, by its rules in their order: only a
// column of TEXT or BLOB affinity compares a text as it is.
bool hasNumericAffinity(std::string_view declared) {
    const std::string type = text::asciiLower(declared);
    const auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
    if (has("int")) return true;
    if (has("char") || has("clob") || has("text")) return false;
    return !(has("blob") || type.empty());
}

TextComparison postgresqlInteger(SQLSMALLINT type) {
    using Rule = TextComparison::Rule;
    switch (type) {
        case SQL_SMALLINT:
            return {Rule::postgresqlInteger, "smallint", INT16_MIN, INT16_MAX};
        case SQL_INTEGER:
            return {Rule::postgresqlInteger, "integer", INT32_MIN, INT32_MAX};
        case SQL_BIGINT:
            return {Rule::postgresqlInteger, "bigint", INT64_MIN, INT64_MAX};
        default:
            return {};
    }
}

// A query's one integer: 1 or 0 for a truth value.
bool askTruth(Connection& connection, const std::string& statement,
              const std::vector<std::string_view>& values) {
    Query query(connection);
    query.setSql(statement);
    for (std::size_t i = 0; i < values.size(); ++i) query.setText(i, values[i]);
    query.open();
    const bool truth = query.next() && query.integerField(0) == 1;
    query.close();
    return truth;
}

// The file of the main database, from SQLite's own list; empty for one in memory.
std::string sqliteFile(Connection& connection) {
    Query query(connection);
    query.setSql("PRAGMA database_list");
    query.open();
    std::string file;
    while (query.next()) {
        if (query.textField(1) == "main") file = query.textField(2);
    }
    query.close();
    return file;
}

bool writable(const std::filesystem::path& path, bool folder) {
#ifdef _WIN32
    // A folder's read-only attribute does not keep files from being made in it.
    return folder || _waccess(path.c_str(), 2) == 0;
#else
    return faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0;
#endif
}

// SQLite opens a file it may not write read-only, and refuses every update then; one whose
// folder it may not write it can change only with a journal beside it, which it cannot make,
// while an update that rewrites a row as it stands writes nothing (measured).
WriteAccess sqliteWriteAccess(Connection& connection) {
    const std::string file = sqliteFile(connection);
    if (file.empty()) return WriteAccess::allowed;
    const std::filesystem::path path(std::u8string(file.begin(), file.end()));
    if (!writable(path, false)) return WriteAccess::refused;
    return writable(path.parent_path(), true) ? WriteAccess::allowed : WriteAccess::unchangedOnly;
}

}  // namespace

// SQLite's driver describes a column by its declared type, from which SQLite takes the
// column's affinity; PostgreSQL's by the column's type.
TextComparison textComparisonOf(Driver driver, SQLSMALLINT type, std::string_view typeName) {
    switch (driver) {
        case Driver::sqlite:
            if (hasNumericAffinity(typeName)) return {TextComparison::Rule::sqliteNumeric};
            return {};
        case Driver::postgresql:
            return postgresqlInteger(type);
        case Driver::sqlserver:
        case Driver::other:
            break;
    }
    return {};
}

// PostgreSQL checks an update's privileges before it looks for rows, on the columns it sets.
WriteAccess writeAccessOf(Driver driver, Connection& connection, std::string_view table,
                          const std::vector<std::string>& columns) {
    switch (driver) {
        case Driver::sqlite:
            return sqliteWriteAccess(connection);
        case Driver::postgresql:
            for (const std::string& column : columns) {
                if (!askTruth(connection,
                              "select case when has_column_privilege(cast(:a0 as text), cast(:a1 "
                              "as text), 'UPDATE') then 1 "
                              "else 0 end",
                              {table, column}))
                    return WriteAccess::refused;
            }
            return WriteAccess::allowed;
        case Driver::sqlserver:
            return askTruth(connection,
                            "select case when HAS_PERMS_BY_NAME(cast(:a0 as nvarchar(256)), "
                            "'OBJECT', 'UPDATE') = 1 "
                            "then 1 else 0 end",
                            {table})
                       ? WriteAccess::allowed
                       : WriteAccess::refused;
        case Driver::other:
            break;
    }
    return WriteAccess::allowed;
}

}  // namespace db::detail
