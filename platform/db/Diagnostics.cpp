#include <algorithm>

#include "platform/db/Database.h"
#include "platform/db/Odbc.h"
#include "platform/db/Utf16.h"

namespace db {

DbError::DbError(std::string sqlState, long nativeCode, const std::string& message,
                 bool connectionLost, bool timedOut)
    : std::runtime_error(message),
      sqlState_(std::move(sqlState)),
      nativeCode_(nativeCode),
      connectionLost_(connectionLost),
      timedOut_(timedOut) {}

bool DbError::connectionLost() const noexcept {
    // PostgreSQL's driver reports a backend that was ended (terminated, or the server restarted
    // or crashed) as 57P01 or 57P02 on the statement that finds out, and 08S01 after it.
    return connectionLost_ || sqlState_.starts_with("08") || sqlState_ == "57P01" ||
           sqlState_ == "57P02";
}

namespace detail {

DbError diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) {
    std::string firstState = "HY000";
    long firstNative = 0;
    std::string message(call);
    message += " failed";
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE && record <= 8; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN got = SQLGetDiagRecW(handleType, handle, record, state, &native, text,
                                             std::size(text), &length);
        if (!succeeded(got)) break;
        const std::size_t units =
            std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), std::size(text) - 1);
        const std::string stateText = toUtf8({reinterpret_cast<const char16_t*>(state), 5});
        if (record == 1) {
            firstState = stateText;
            firstNative = native;
        }
        message +=
            "; [" + stateText + "] " + toUtf8({reinterpret_cast<const char16_t*>(text), units});
    }
    return DbError(firstState, firstNative, message);
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call,
           bool noDataIsSuccess) {
    if (succeeded(rc) || (noDataIsSuccess && rc == SQL_NO_DATA)) return;
    if (rc == SQL_INVALID_HANDLE) {
        throw DbError("HY000", 0, std::string(call) + " failed (invalid handle)");
    }
    throw diagnostics(handleType, handle, call);
}

}  // namespace detail

}  // namespace db
