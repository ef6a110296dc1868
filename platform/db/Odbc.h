// Owning ODBC handles and the checking of every ODBC call; internal to the database layer.
#pragma once

#ifdef _WIN32
#include <windows.h>  // the ODBC headers of Windows build on its types
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqltypes.h>

#include <string_view>

#include "platform/db/Database.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "wide ODBC text is taken as UTF-16");

namespace db::detail {

// The error that the diagnostic records of `handle` describe; `call` names the ODBC function.
DbError diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call);

// Throws DbError with the diagnostic records of `handle` unless `rc` is a success. `call` names
// the ODBC function for the message. SQL_NO_DATA counts as success where `noDataIsSuccess`.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call,
           bool noDataIsSuccess = false);

inline bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// One ODBC handle of the kind `Type`: copying deleted, moving empties the source.
template <SQLSMALLINT Type>
class Handle {
  public:
    Handle() = default;
    Handle(SQLSMALLINT parentType, SQLHANDLE parent) {
        check(SQLAllocHandle(Type, parent, &handle_), parentType, parent, "SQLAllocHandle");
    }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }

    SQLHANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }
    SQLHANDLE release() noexcept {
        SQLHANDLE handle = handle_;
        handle_ = SQL_NULL_HANDLE;
        return handle;
    }
    // Frees the handle; a failure to free is of no use to anyone at that point.
    void reset() noexcept {
        if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(Type, release());
    }

  private:
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using EnvironmentHandle = Handle<SQL_HANDLE_ENV>;
using ConnectionHandle = Handle<SQL_HANDLE_DBC>;
using StatementHandle = Handle<SQL_HANDLE_STMT>;

}  // namespace db::detail
