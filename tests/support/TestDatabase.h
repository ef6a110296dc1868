// Databases for tests: every backend the database layer is tested on, each giving a fresh,
// isolated database per fixture (ctest runs tests in parallel processes).
//
//   SQLite3     a new file in a new temporary folder (driver `SQLite3`)
//   PostgreSQL  a new database on the server named by the environment variable
//               PRICE_UPDATER_TEST_PG (an ODBC connection string, driver `PostgreSQL Unicode`,
//               set by scripts/test); a fixture fails with a clear message when it is unset.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/db/Database.h"
#include "tests/support/Files.h"

namespace test_support {

enum class Backend { SQLite3, PostgreSQL };

// Every backend, for INSTANTIATE_TEST_SUITE_P(..., testing::ValuesIn(allBackends()), backendName).
std::vector<Backend> allBackends();
std::string backendName(Backend backend);
// Prints the backend's name where GoogleTest shows a test's parameter.
void PrintTo(Backend backend, std::ostream* out);
struct BackendName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return backendName(info.param);
    }
};
// Names a (backend, case) parameter by both, as "SQLite3_" followed by the case's name.
struct BackendAndCaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return backendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    }
};

// A connection text that fails to open, what is wrong with it and how the driver says so.
struct BadConnection {
    std::string what;  // "absent server", "absent database", "wrong password", ...
    std::string connectionText;
    std::string sqlState;
    std::string message;               // a part of the driver's text
    std::filesystem::path absentFile;  // a file the open must not make
};

// The text of `path` as the SQLite driver opens it, for a connection text's `Database=`.
std::string driverPath(const std::filesystem::path& path);

// The connection text `text` with the value of `key` set to `value` (appended when it is not
// there): the same database under another login, for example.
std::string withAttribute(std::string_view text, std::string_view key, std::string_view value);

// A fresh database that exists as long as this object; dropped again by its destructor.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(Backend backend);  // throws std::runtime_error if it cannot be made
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    Backend backend() const noexcept { return backend_; }
    // The ODBC connection text of this database, for db::Connection::open.
    const std::string& connectionText() const noexcept { return connectionText_; }
    // Connection texts of this backend that must fail to open.
    std::vector<BadConnection> badConnections() const;

    // Runs each statement (no `:name` parameters) on a connection of the fixture's own.
    void run(std::string_view statement);
    void run(std::initializer_list<std::string_view> statements);
    // The rows of a select, each column as text (NULL as "<NULL>", numbers as from textField).
    std::vector<std::vector<std::string>> rows(std::string_view select);

    // Cuts every other connection open on this database off it, as a restart of the server or
    // a restored file does: PostgreSQL ends their sessions; SQLite's file is replaced by a copy
    // of itself. The database and its rows stay; a connection opened afterwards reaches them.
    void cutOffOtherConnections();
    // SQLite3: puts a copy of the database file at its path as a restore from a backup does,
    // after moving the file away (`mv`) or removing it (`rm`). The fixture's own connection
    // reaches the new file.
    void restoreFile(bool removeFirst);
    // PostgreSQL: drops the database, ending every session on it.
    void drop();

  private:
    db::Connection& fixtureConnection();

    Backend backend_;
    std::string connectionText_;
    std::optional<TemporaryFolder> folder_;  // SQLite3: the database file's folder
    std::string databaseName_;               // PostgreSQL
    db::Connection connection_;
};

// A second connection that holds a transaction open with a lock taken by `lockingStatement`
// (for example an update of the row another statement will wait for); rolled back when it goes.
class HeldLock {
  public:
    HeldLock(const ScratchDatabase& database, std::string_view lockingStatement);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

}  // namespace test_support
