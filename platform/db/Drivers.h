// What differs between the ODBC drivers the layer knows: every special case of SQLite's,
// PostgreSQL's and SQL Server's drivers lives here. Internal to the database layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Odbc.h"

namespace db::detail {

enum class Driver { sqlite, postgresql, sqlserver, other };

// The most rows one parameter-array call sends; a longer run of rows takes several calls.
inline constexpr std::size_t kArrayRowsPerCall = 1000;

// The driver that a connection string names by `Driver=` or by the `DSN=` of a data source, as
// the driver manager's lists give it: known before connecting. `other` when it cannot tell.
Driver driverNamed(SQLHENV environment, std::string_view odbcText);
// The driver of an open connection, by the file the driver manager loaded for it.
Driver driverOf(SQLHDBC connection);

// The connection string with what the driver needs from the layer's settings, unless the text
// sets it itself: for SQLite, no new database file for a missing one, and a lock wait as long
// as the command time-out; for PostgreSQL, parameter arrays sent in one round trip.
std::string withDriverSettings(Driver driver, std::string odbcText,
                               std::chrono::seconds commandTimeout);

// Makes the open session read-only in the driver's own way; throws DbError.
void enterReadOnly(Driver driver, SQLHDBC connection);

// Whether statement texts go to the driver's narrow calls as UTF-8.
bool takesNarrowUtf8(Driver driver) noexcept;

// Whether `error`, from a statement of this driver, says that the database it was opened on is
// out of reach, beyond what DbError::connectionLost() reads from the SQLSTATE.
bool lostDatabase(Driver driver, const DbError& error) noexcept;

// Which file a database is: device and inode, where the platform has them.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at the `Database=` path of an SQLite connection string now; nothing
// for a server's database, for a file that is not there, or where the platform gives none.
std::optional<FileIdentity> databaseFileOf(Driver driver, std::string_view odbcText);

// How a column of the result, of ODBC type `type` and the driver's `typeName` for it, compares
// with a text bound to a parameter.
TextComparison textComparisonOf(Driver driver, SQLSMALLINT type, std::string_view typeName);

// A read of rows that the transaction goes on to write (Query::setLockingSelect): the select's
// text, and a statement that must run before it in the transaction (empty: none).
struct LockingSelect {
    std::string select;
    std::string takeLockFirst;
};
LockingSelect lockingSelectOf(Driver driver, std::string_view columns, std::string_view table,
                              std::string_view condition);

// A select of one row, one field: 1 when an update of the columns named in :a1 (comma-separated)
// of the table :a0 stores every number it is sent as that number to at least 15 significant
// digits, and reads it back so: no trigger or rule changes the row, and no column rounds the
// number to a scale or narrows it (on SQLite, columns of a floating-point or decimal type; on
// PostgreSQL, numeric without a scale and double precision). Empty where the driver has no way
// to tell.
std::string keepsSentNumbersSelect(Driver driver);

// Whether `error`, from a statement of this driver, says that it waited its whole time-out.
bool timedOut(Driver driver, const DbError& error) noexcept;

// Whether the session on `connection` may update `columns` of `table`; throws DbError.
WriteAccess writeAccessOf(Driver driver, Connection& connection, std::string_view table,
                          const std::vector<std::string>& columns);

}  // namespace db::detail
