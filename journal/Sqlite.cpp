/*
 * Wraps SQLite's C handles in two owners, a database and its statements, and turns failing result
 * codes into JournalError through check(). A statement is prepared, bound, stepped and read by
 * column, then reset before it is bound again. It keeps a pointer to the SqliteDatabase it came
 * from, so that object must neither move nor go away while the statement is in use. The column
 * readers report no errors of their own.
 */
#include "journal/Sqlite.h"

#include <utility>

namespace journal {

// u8string() gives char8_t text, while SQLite and std::string take the same bytes as char.
std::string utf8Name(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file) : file_(file) {
    const int code = sqlite3_open_v2(utf8Name(file).c_str(), &handle_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        // SQLite gives a handle even when opening fails, except when memory ran out. Its message
        // must be copied before the handle is closed.
        const std::string message = handle_ != nullptr ? sqlite3_errmsg(handle_) : "out of memory";
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw JournalError("the journal " + utf8Name(file) + " cannot be opened: " + message);
    }
    // Codes now carry detail above their low byte, so a busy database, 5, may come as 261; check()
    // masks with 0xFF for this reason.
    sqlite3_extended_result_codes(handle_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    // With statements still alive, close_v2 puts the real closing off until the last is finalized.
    // A null handle, as a move leaves, does nothing.
    sqlite3_close_v2(handle_);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), file_(std::move(other.file_)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        file_ = std::move(other.file_);
    }
    return *this;
}

// The message names what failed in words, never by the statement's text: support staff read it.
void SqliteDatabase::check(int code, std::string_view what) const {
    // A row, or the end of the rows, is a normal outcome of a step.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
    // Read before any other SQLite call, since sqlite3_errmsg tells of the connection's latest
    // one.
    const std::string cause =
        std::string(sqlite3_errmsg(handle_)) + " (" + sqlite3_errstr(code) + ")";
    if ((code & 0xFF) == SQLITE_NOTADB)
        throw JournalError("the journal " + utf8Name(file_) + " is not a journal: " + cause);
    const std::string step = what.empty() ? "" : std::string(what) + ": ";
    throw JournalError("the journal " + utf8Name(file_) + ": " + step + cause);
}

void SqliteDatabase::run(const char* statements) {
    check(sqlite3_exec(handle_, statements, nullptr, nullptr, nullptr), {});
}

SqliteStatement SqliteDatabase::prepare(std::string_view statement) {
    return SqliteStatement(*this, statement);
}

// Belongs to the connection, not to a statement: read it before the next insert. It is 0 before
// the first.
std::int64_t SqliteDatabase::lastInsertId() const noexcept {
    return sqlite3_last_insert_rowid(handle_);
}

SqliteStatement::SqliteStatement(const SqliteDatabase& database, std::string_view statement)
    : database_(&database) {
    // The length is passed because a string_view need not end in a zero. Text after the first
    // statement is ignored. On failure SQLite leaves handle_ null, so nothing is left to finalize
    // when check() throws.
    database.check(sqlite3_prepare_v2(database.handle_, statement.data(),
                                      static_cast<int>(statement.size()), &handle_, nullptr),
                   {});
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(handle_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : database_(other.database_), handle_(std::exchange(other.handle_, nullptr)) {}

// SQLite refuses to bind while the statement is partway through its rows: reset() comes first.
SqliteStatement& SqliteStatement::bind(int position, std::int64_t value) {
    database_->check(sqlite3_bind_int64(handle_, position, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int position, std::string_view utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's may be gone by
    // the time of step().
    database_->check(sqlite3_bind_text64(handle_, position, utf8.data(), utf8.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8),
                     "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int position, const std::optional<double>& value) {
    database_->check(value ? sqlite3_bind_double(handle_, position, *value)
                           : sqlite3_bind_null(handle_, position),
                     "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindBytes(int position, std::string_view bytes) {
    database_->check(
        sqlite3_bind_blob64(handle_, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT),
        "bind");
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(handle_);
    database_->check(code, {});
    return code == SQLITE_ROW;
}

void SqliteStatement::run() {
    while (step()) {
    }
    // Not reached when a step throws: the values then stay bound until reset() is called.
    reset();
}

// sqlite3_reset alone keeps the bound values; clearing them makes a parameter left unbound NULL,
// not the last run's value. The result is ignored, as it repeats a failure that step() has
// reported.
void SqliteStatement::reset() noexcept {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(handle_, column);
}

std::optional<double> SqliteStatement::real(int column) const {
    // Asked first, because sqlite3_column_double gives 0 for NULL.
    if (isNull(column)) return std::nullopt;
    return sqlite3_column_double(handle_, column);
}

std::string SqliteStatement::text(int column) const {
    // Fetched before its length: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then counts the converted text.
    const auto* bytes = sqlite3_column_text(handle_, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

std::string_view SqliteStatement::bytes(int column) const {
    // An empty blob comes as a null pointer just as NULL does; isNull() tells them apart. The view
    // points into SQLite's memory and ends with reset() too.
    const void* bytes = sqlite3_column_blob(handle_, column);
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(bytes),
                                  static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)));
}

}  // namespace journal
