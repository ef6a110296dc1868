// The handles of a connection, shared by the connection and its queries so that a query never
// holds a dangling one; internal to the database layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Drivers.h"
#include "platform/db/Odbc.h"

namespace db {

struct Connection::Link {
    detail::EnvironmentHandle environment;
    detail::ConnectionHandle connection;
    bool open = false;
    // Raised by every disconnect, which frees the statements that were made before it.
    std::uint64_t generation = 0;
    detail::Driver driver = detail::Driver::other;
    // For a database that is a file: its connection string and the file it was opened on.
    std::string odbcText;
    std::optional<detail::FileIdentity> databaseFile;
    // The statement executing now, for cancel() from another thread; the mutex keeps it from
    // being freed while it is cancelled.
    std::mutex runningMutex;
    SQLHSTMT running = SQL_NULL_HSTMT;
    // False once the driver refused parameter arrays: rows then go one by one.
    bool takesParameterArrays = true;
    // Set by a StatementBudget: no statement waits past it.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The time-out of each statement that failed on it (Connection::timeOuts).
    std::vector<std::chrono::seconds> timeOuts;

    // Connects with the ODBC connection string of the driver named in it (detail::driverNamed);
    // on any failure nothing is left connected.
    void connect(detail::Driver named, const std::string& odbcText,
                 std::chrono::seconds loginTimeout, bool readOnly);
    void disconnect() noexcept;
    // Autocommit on or off; throws DbError.
    void setAutocommit(bool on);
    // `error` of a statement on this link, marked as a lost connection where the driver says so
    // in its own way (detail::lostDatabase).
    DbError classified(const DbError& error) const;
    // `error` of a statement that ran with `timeout`, classified, its time-out counted.
    DbError failed(const DbError& error, std::chrono::seconds timeout);
    // The time-out a statement of its own `timeout` runs with under the deadline, if any.
    std::chrono::seconds timeoutFor(std::chrono::seconds timeout) const;
};

// Marks a statement as its connection's running one (`slot`, guarded by `mutex`) for as long as
// this object exists.
class RunningStatement {
  public:
    RunningStatement(std::mutex& mutex, SQLHSTMT& slot, SQLHSTMT statement);
    ~RunningStatement();
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

  private:
    std::mutex& mutex_;
    SQLHSTMT& slot_;
};

}  // namespace db
