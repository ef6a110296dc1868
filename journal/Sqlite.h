// A thin owner of an SQLite database and its prepared statements, over the SQLite C library.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace journal {

// A failure of the journal's file: what was asked, the file and SQLite's own text.
class JournalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SqliteStatement;

// A file's name in UTF-8, for SQLite and for messages.
std::string utf8Name(const std::filesystem::path& file);

// One open SQLite database file; closed by the destructor.
class SqliteDatabase {
  public:
    // Opens `file` for reading and writing, creating it when missing. Throws JournalError.
    explicit SqliteDatabase(const std::filesystem::path& file);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;

    // Runs statements without parameters or results. Throws JournalError.
    void run(const char* statements);
    SqliteStatement prepare(std::string_view statement);
    std::int64_t lastInsertId() const noexcept;
    const std::filesystem::path& file() const noexcept { return file_; }

    // Throws JournalError for `code` unless it is SQLITE_OK, naming the file and `what` (a step in
    // words, or empty; never a statement's text).
    void check(int code, std::string_view what) const;

  private:
    friend class SqliteStatement;
    sqlite3* handle_ = nullptr;
    std::filesystem::path file_;
};

// One prepared statement with its parameters (from 1) and the columns of its current row (from 0).
class SqliteStatement {
  public:
    SqliteStatement(const SqliteDatabase& database, std::string_view statement);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;

    SqliteStatement& bind(int position, std::int64_t value);
    SqliteStatement& bind(int position, std::string_view utf8);
    SqliteStatement& bind(int position, const std::optional<double>& value);  // empty: NULL
    SqliteStatement& bindBytes(int position, std::string_view bytes);         // a blob

    // Moves to the next row: false when there is none. Throws JournalError.
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    void reset() noexcept;

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<double> real(int column) const;  // NULL: empty
    std::string text(int column) const;
    std::string_view bytes(int column) const;  // a blob's, valid until the next step

  private:
    const SqliteDatabase* database_;
    sqlite3_stmt* handle_ = nullptr;
};

}  // namespace journal
