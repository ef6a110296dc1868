#include <algorithm>

#include "platform/db/QueryState.h"
#include "platform/db/Utf16.h"

namespace db {

using detail::check;

namespace {

// The driver manager converts a wide connection string for a driver without wide calls into a
// buffer of as many bytes as the text has characters, and so loses every character that takes
// more than one byte (unixODBC): an SQLite path with Arabic in it reached the driver garbled.
SQLRETURN driverConnect(SQLHDBC dbc, detail::Driver named, const std::string& odbcText) {
    if (detail::takesNarrowUtf8(named)) {
        std::string text = odbcText;
        return SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
    }
    std::u16string text = detail::toUtf16(odbcText);
    return SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                             static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT);
}

}  // namespace

void Connection::Link::connect(detail::Driver named, const std::string& odbcText,
                               std::chrono::seconds loginTimeout, bool readOnly) {
    connection = detail::ConnectionHandle(SQL_HANDLE_ENV, environment.get());
    const SQLHDBC dbc = connection.get();
    try {
        check(SQLSetConnectAttr(
                  dbc, SQL_ATTR_LOGIN_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout.count())), 0),
              SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr(login time-out)");
        check(driverConnect(dbc, named, odbcText), SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
        open = true;
        setAutocommit(true);
        driver = detail::driverOf(dbc);
        if (readOnly) detail::enterReadOnly(driver, dbc);
    } catch (...) {
        disconnect();
        throw;
    }
}

void Connection::Link::disconnect() noexcept {
    if (!connection) return;
    if (open) SQLDisconnect(connection.get());
    open = false;
    ++generation;
    connection.reset();
}

void Connection::Link::setAutocommit(bool on) {
    const SQLHDBC dbc = connection.get();
    const SQLULEN mode = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0),
          SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr(autocommit)");
}

DbError Connection::Link::classified(const DbError& error) const {
    if (error.connectionLost() || !detail::lostDatabase(driver, error)) return error;
    return DbError(error.sqlState(), error.nativeCode(), error.what(), true);
}

DbError Connection::Link::failed(const DbError& error, std::chrono::seconds timeout) {
    const DbError known = classified(error);
    if (!detail::timedOut(driver, known)) return known;
    timeOuts.push_back(timeout);
    return DbError(known.sqlState(), known.nativeCode(), known.what(), known.connectionLost(),
                   true);
}

std::chrono::seconds Connection::Link::timeoutFor(std::chrono::seconds timeout) const {
    using std::chrono::seconds;
    timeout = std::max(timeout, seconds{0});
    if (!deadline) return timeout;
    const auto left = std::chrono::ceil<seconds>(*deadline - std::chrono::steady_clock::now());
    const seconds bounded = std::max(left, seconds{1});
    return timeout == seconds{0} ? bounded : std::min(timeout, bounded);
}

StatementBudget::StatementBudget(Query& query, std::chrono::seconds budget)
    : link_(query.state_->link) {
    if (link_->deadline) return;
    link_->deadline = std::chrono::steady_clock::now() + budget;
    owns_ = true;
}

StatementBudget::~StatementBudget() {
    if (owns_) link_->deadline.reset();
}

RunningStatement::RunningStatement(std::mutex& mutex, SQLHSTMT& slot, SQLHSTMT statement)
    : mutex_(mutex), slot_(slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    slot_ = statement;
}

RunningStatement::~RunningStatement() {
    const std::lock_guard<std::mutex> lock(mutex_);
    slot_ = SQL_NULL_HSTMT;
}

Connection::Connection() : link_(std::make_shared<Link>()) {}
Connection::~Connection() {
    close();
}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        link_ = std::move(other.link_);
    }
    return *this;
}

bool Connection::isOpen() const noexcept {
    return link_ && link_->open;
}

void Connection::close() noexcept {
    if (link_) link_->disconnect();
}

void Connection::cancel() noexcept {
    const std::shared_ptr<Link> link = link_;
    if (!link) return;
    const std::lock_guard<std::mutex> lock(link->runningMutex);
    if (link->running != SQL_NULL_HSTMT) SQLCancel(link->running);
}

void Connection::open(std::string_view connectionText) {
    close();
    if (!link_) link_ = std::make_shared<Link>();
    Link& link = *link_;
    if (!link.environment) {
        detail::EnvironmentHandle environment(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        check(SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, environment.get(), "SQLSetEnvAttr");
        link.environment = std::move(environment);
    }
    const std::string odbcText = toOdbcConnectionString(connectionText);
    const detail::Driver driver = detail::driverNamed(link.environment.get(), odbcText);
    link.connect(driver, detail::withDriverSettings(driver, odbcText, commandTimeout), loginTimeout,
                 readOnly);
    link.odbcText = odbcText;
    link.databaseFile = detail::databaseFileOf(link.driver, odbcText);
}

bool Connection::databaseReplaced() const noexcept {
    if (!isOpen() || !link_->databaseFile) return false;
    try {
        return detail::databaseFileOf(link_->driver, link_->odbcText) != link_->databaseFile;
    } catch (...) {  // out of memory while reading the path: take it as the same file
        return false;
    }
}

std::vector<std::chrono::seconds> Connection::timeOuts() const {
    return link_ ? link_->timeOuts : std::vector<std::chrono::seconds>{};
}

WriteAccess Connection::writeAccess(std::string_view table,
                                    const std::vector<std::string>& columns) {
    if (!isOpen()) throw DbError("08003", 0, "the connection is not open");
    return detail::writeAccessOf(link_->driver, *this, table, columns);
}

Transaction::Transaction(std::shared_ptr<Connection::Link> link) : link_(std::move(link)) {
    if (!link_ || !link_->open) throw DbError("08003", 0, "the connection is not open");
    link_->setAutocommit(false);
}

Transaction::Transaction(Connection& connection) : Transaction(connection.link_) {}

Transaction::Transaction(Query& query) : Transaction(query.state_->link) {}

Transaction::~Transaction() {
    if (!open_) return;
    if (link_->open) SQLEndTran(SQL_HANDLE_DBC, link_->connection.get(), SQL_ROLLBACK);
    endTransaction();
}

void Transaction::commit() {
    if (!open_) throw DbError("25000", 0, "the transaction has ended");
    if (!link_->open) throw DbError("08003", 0, "the connection is not open");
    const SQLHDBC dbc = link_->connection.get();
    try {
        check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc,
              "SQLEndTran(commit)");
    } catch (const DbError& error) {
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        endTransaction();
        throw link_->classified(error);
    }
    endTransaction();
}

// Autocommit on again. Where the driver refuses, the connection is closed: later statements
// would otherwise gather in a transaction that nobody commits.
void Transaction::endTransaction() noexcept {
    open_ = false;
    if (!link_->open) return;
    try {
        link_->setAutocommit(true);
    } catch (const DbError&) {
        link_->disconnect();
    }
}

}  // namespace db
