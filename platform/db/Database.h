// A connection and a statement object over ODBC, with parameters named in the statement text.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

// Any failure of the database layer: the SQLSTATE, the driver's native code and its text.
class DbError : public std::runtime_error {
  public:
    // `connectionLost` for what a driver reports in its own way (see connectionLost()).
    DbError(std::string sqlState, long nativeCode, const std::string& message,
            bool connectionLost = false, bool timedOut = false);
    const std::string& sqlState() const noexcept { return sqlState_; }
    long nativeCode() const noexcept { return nativeCode_; }
    // Whether the error says that the link to the database is gone, so that the connection must
    // be opened again before it can be used: SQLSTATE class 08 (connection exception), and what
    // a driver reports instead: PostgreSQL's for a session the server ended, SQLite's refusal
    // to write once its database file was removed or replaced.
    bool connectionLost() const noexcept;
    // Whether the statement waited its whole time-out (on a lock, say), as its driver says so.
    bool timedOut() const noexcept { return timedOut_; }

  private:
    std::string sqlState_;
    long nativeCode_;
    bool connectionLost_;
    bool timedOut_;
};

// Translates a connection text to an ODBC connection string. A text that names `Driver=` is used
// as it is; an OLE DB text for SQL Server names the platform's SQL Server driver instead.
std::string toOdbcConnectionString(std::string_view connectionText);

// What a connection text names, for diagnostic lines: "driver X, server Y, port P, database D"
// with the parts it has. Never a user name, a password or the rest of the text.
std::string connectionSummary(std::string_view connectionText);

// The passwords a connection text holds (its `PWD` or `Password` values, blanks around them
// dropped, empty ones left out), so that a diagnostic can blank them out of a driver's text.
std::vector<std::string> connectionPasswords(std::string_view connectionText);

// The `:name` markers of a statement in order of appearance (not inside quoted literals, not `::`),
// and the statement with each marker replaced by `?`.
struct ParsedStatement {
    std::string odbcText;
    std::vector<std::string> parameterNames;
};
ParsedStatement parseNamedParameters(std::string_view statementText);

// One row's value of a parameter for Query::executeRows; text is UTF-8, nullptr is NULL.
using Value = std::variant<double, std::int64_t, std::string_view, std::nullptr_t>;

// What the session may change in a table, as the database tells before any statement runs.
enum class WriteAccess {
    allowed,        // updates may change rows (also: the driver has no way to tell)
    refused,        // every update of the table fails, even one that matches no row
    unchangedOnly,  // an update fails once it would change a row: SQLite's file may be written
                    // but not its folder, where the journal of a change must be made
};

// How the database compares a column with a text bound to a parameter, as in "where matnum= :a2".
// A column of a text type compares the text as it is; one of a number type converts the text
// first, by the database's own rules, and may refuse it, which fails the statement.
struct TextComparison {
    enum class Rule {
        asText,
        postgresqlInteger,  // the server's input of smallint, integer or bigint
        sqliteNumeric,      // SQLite's numeric affinity: a number's text is the number
    };
    Rule rule = Rule::asText;
    std::string typeName;  // postgresqlInteger: "smallint", "integer" or "bigint"
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;

    // What the database compares for `text`: texts whose keys are equal find the same rows.
    // `refusal` is the error the statement then fails with, when the database refuses the text.
    struct Compared {
        std::string key;
        std::optional<DbError> refusal;
    };
    Compared operator()(std::string_view text) const;
};

// The failure of Query::executeRows: the database's error for the first row that failed, and
// that row's index where it is known (always when the rows ran one by one).
class RowsError : public DbError {
  public:
    RowsError(const DbError& error, std::optional<std::size_t> row) : DbError(error), row(row) {}
    std::optional<std::size_t> row;
};

class Query;
class Transaction;
class StatementBudget;

// One connection to a database. Autocommit is on: every statement commits on its own, except
// while a Transaction lives.
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;

    // Opens with the connection text (translated by toOdbcConnectionString) and the login
    // time-out; never prompts. Closes first if already open. Throws DbError whatever the cause,
    // also for an SQLite database file that does not exist (none is created), unless the text
    // gives the driver's `NoCreat` itself.
    void open(std::string_view connectionText);
    bool isOpen() const noexcept;
    // Whether the database file this connection was opened on is no longer the file at its path
    // (an SQLite file moved, or removed and made again, as a restore from a backup does): writes
    // would go into the old file. False for a server's database.
    bool databaseReplaced() const noexcept;
    // Disconnects; the statements of every Query on this connection are gone with it.
    void close() noexcept;
    // Asks the driver to cancel the statement of this connection that is running now, if any;
    // it then fails with DbError (HY008 on most drivers). The one call meant for another thread
    // while a statement runs on this one. Does nothing when none runs.
    void cancel() noexcept;

    std::chrono::seconds loginTimeout{15};
    // The command time-out a Query made on this connection starts with. With SQLite's driver,
    // which takes its lock wait from the connection string only, open() makes the lock wait as
    // long, unless the connection text gives a `Timeout` of its own.
    std::chrono::seconds commandTimeout{50};
    // Set before open(): the session may read but not write, in the driver's read-only mode.
    bool readOnly = false;

    // Whether this session may update `columns` of `table`, asked of the database in the
    // driver's way (PostgreSQL's privileges, SQLite's file and folder, SQL Server's permissions).
    // Throws DbError.
    WriteAccess writeAccess(std::string_view table, const std::vector<std::string>& columns);

    // The time-out each statement on this connection had that failed on it (a lock wait that
    // outlasted it, too), oldest first: what the driver reported, for counting the waits.
    std::vector<std::chrono::seconds> timeOuts() const;

  private:
    struct Link;
    friend class Query;
    friend class Transaction;
    friend class StatementBudget;
    std::shared_ptr<Link> link_;
};

// While it lives, the statements of the connection's queries form one transaction (autocommit
// off). commit() makes them last; otherwise the destructor rolls them back. Either way autocommit
// is on again afterwards. Throws DbError when the connection is not open.
class Transaction {
  public:
    explicit Transaction(Connection& connection);
    explicit Transaction(Query& query);  // on the query's connection
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DbError when the database refuses the commit; the transaction is then rolled back.
    void commit();

  private:
    explicit Transaction(std::shared_ptr<Connection::Link> link);
    void endTransaction() noexcept;
    std::shared_ptr<Connection::Link> link_;
    bool open_ = true;
};

// While it lives, the statements on the query's connection wait at most until `budget` from now
// has passed, each at least a second (a time-out of 0 would wait for ever), and never longer than
// their own time-out: a statement run again after one that timed out waits only what is left.
// Budgets do not nest: an inner one leaves the outer one's deadline in place.
class StatementBudget {
  public:
    StatementBudget(Query& query, std::chrono::seconds budget);
    ~StatementBudget();
    StatementBudget(const StatementBudget&) = delete;
    StatementBudget& operator=(const StatementBudget&) = delete;

  private:
    std::shared_ptr<Connection::Link> link_;
    bool owns_ = false;
};

// One statement object bound to a connection; its text can be replaced for every statement.
// Prepared statements are kept per text, so going back to an earlier text prepares nothing.
// A query survives its connection's closing and reopening; it then prepares its texts anew.
class Query {
  public:
    explicit Query(Connection& connection);
    // Another query on this query's connection, with the connection's command time-out: for a
    // statement beside this one's in the same transaction.
    Query sibling() const;
    ~Query();
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;

    // Replaces the statement text and derives the parameter list from its `:name` markers; every
    // parameter is then without a value. Closes an open result. The same text again keeps the
    // prepared statement. Throws DbError when the text cannot be prepared (many drivers only
    // find out when the statement runs).
    void setSql(std::string_view statementText);
    // Sets "select COLUMNS from TABLE where CONDITION" as a read of rows that the caller's
    // Transaction goes on to write: from open() until the transaction ends, no other writer can
    // change them (another one waits). In the driver's way: "for update" on PostgreSQL, update
    // locks on SQL Server, the database's write lock taken first on SQLite, which has no lock
    // of rows. `columns` is a list of column names, the first one a column of `table`.
    void setLockingSelect(std::string_view columns, std::string_view table,
                          std::string_view condition);
    // Whether an update of `columns` (comma-separated names) of `table` stores every number it is
    // sent as that number, to at least 15 significant digits, as the database's catalogue tells:
    // no trigger or rule changes the row, and no column rounds or narrows a number. False where
    // the driver has no way to tell. Runs a select on this query; throws DbError.
    bool keepsSentNumbers(std::string_view table, std::string_view columns);
    const std::vector<std::string>& parameterNames() const;

    // Parameter values by position (DbError 07009 past the last); text is UTF-8, bound as Unicode.
    void setDouble(std::size_t position, double value);
    void setInteger(std::size_t position, std::int64_t value);
    void setText(std::size_t position, std::string_view utf8);
    void setNull(std::size_t position);

    // Runs a statement that returns no rows, with the command time-out; throws DbError, also for
    // a parameter without a value and for a time-out or a lock wait that outlasts it.
    void execute();
    // Runs the current statement once for each row of `values` (a value per parameter, row after
    // row), in order. Where the driver takes parameter arrays, a run of rows whose values are of
    // the same kinds goes in one call; otherwise, or with parameterArrays off, one call a row.
    // Throws RowsError at the first row that fails: the rows before it ran, later ones may have
    // (run it inside a Transaction and roll back). The values set one by one are then unset.
    void executeRows(std::span<const Value> values);
    // Off: executeRows sends one row per call, as for a driver without parameter arrays.
    bool parameterArrays = true;

    // Whether the text set at `position` goes as 8-bit text (else as wide text). It does only
    // where the driver describes the parameter as an 8-bit text column and the text is ASCII,
    // which every code page holds exactly: a wide parameter compared with a varchar column makes
    // SQL Server convert the column and scan it. Rows of executeRows are sent the same way.
    bool sendsNarrowText(std::size_t position) const;

    // Runs a statement that returns rows; then next() moves to each row and the field readers
    // read its columns (from 0). A NULL reads as 0 or empty text; a number from text that is not
    // one, a column past the last or a read off a row throws DbError.
    void open();
    bool next();
    std::size_t fieldCount() const;
    bool isNullField(std::size_t column) const;
    // Whether the field holds a floating-point number as the driver gave it (a double, real or
    // float column): its textField is then the double's shortest text, not the database's own.
    bool isFloatingField(std::size_t column) const;
    std::int64_t integerField(std::size_t column) const;
    double doubleField(std::size_t column) const;
    std::string textField(std::size_t column) const;
    void close() noexcept;

    // How many times a statement text was prepared by this query.
    std::size_t prepareCount() const noexcept;

    // How the database compares column `column` of the open result with a text bound to a
    // parameter, from the column's type as the result describes it. Throws DbError.
    TextComparison textComparison(std::size_t column) const;

    std::chrono::seconds commandTimeout;  // starts as the connection's

    struct State;  // the layer's own (QueryState.h)

  private:
    Query() = default;
    friend class Transaction;
    friend class StatementBudget;
    std::unique_ptr<State> state_;
};

}  // namespace db
