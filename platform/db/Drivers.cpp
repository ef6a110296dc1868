#include "platform/db/Drivers.h"

#include <algorithm>
#include <array>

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

std::string withDriverSettings(Driver driver, std::string odbcText,
                               std::chrono::seconds commandTimeout) {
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
        case Driver::other:
            break;
    }
    check(SQLSetConnectAttr(connection, SQL_ATTR_ACCESS_MODE,
                            reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
          SQL_HANDLE_DBC, connection, "SQLSetConnectAttr(access mode)");
}

// SQLite's driver has no wide-character calls: the driver manager would hand it wide text
// converted to the locale's code page, which loses every non-ASCII letter in the C locale.
// Its narrow calls take UTF-8 as it is.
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
