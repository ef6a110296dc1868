#include "platform/db/Database.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/db/ConnectionText.h"
#include "platform/db/Odbc.h"
#include "platform/db/Utf16.h"

namespace db {

DbError::DbError(std::string sqlState, long nativeCode, const std::string& message)
    : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {}

bool DbError::connectionLost() const noexcept {
    // PostgreSQL's driver reports a backend that was ended (terminated, or the server restarted
    // or crashed) as 57P01 or 57P02 on the statement that finds out, and 08S01 after it.
    return sqlState_.starts_with("08") || sqlState_ == "57P01" || sqlState_ == "57P02";
}

namespace detail {

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call,
           bool noDataIsSuccess) {
    if (succeeded(rc) || (noDataIsSuccess && rc == SQL_NO_DATA)) return;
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
    if (rc == SQL_INVALID_HANDLE) message += " (invalid handle)";
    throw DbError(firstState, firstNative, message);
}

}  // namespace detail

namespace {

using detail::check;

SQLWCHAR* wide(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

bool isSqliteDriver(std::string_view driverFile) {
    return driverFile.find("sqlite") != std::string_view::npos;
}

bool isPostgresDriver(std::string_view driverFile) {
    return driverFile.find("psqlodbc") != std::string_view::npos;
}

void runOnConnection(SQLHDBC dbc, std::string_view statement) {
    detail::StatementHandle handle(SQL_HANDLE_DBC, dbc);
    std::string text(statement);
    check(SQLExecDirect(handle.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
          SQL_HANDLE_STMT, handle.get(), "SQLExecDirect(\"" + text + "\")", true);
}

// Neither SQLite's nor PostgreSQL's driver keeps the ODBC access mode (both read it back as
// read-write and write on); each has a statement that makes the session read-only. Other drivers
// get the access mode.
void enterReadOnly(SQLHDBC dbc, std::string_view driverFile) {
    if (isSqliteDriver(driverFile)) {
        runOnConnection(dbc, "PRAGMA query_only = 1");
    } else if (isPostgresDriver(driverFile)) {
        runOnConnection(dbc, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    } else {
        check(SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE,
                                reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
              SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr(access mode)");
    }
}

// Whether an ODBC connection string sets `keyword` (given in lower case).
bool hasAttribute(std::string_view text, std::string_view keyword) {
    return detail::findAttribute(detail::scanConnectionText(text), keyword) != nullptr;
}

}  // namespace

// The connection's handles, shared with its queries so that a query never holds a dangling one.
struct Connection::Link {
    detail::EnvironmentHandle environment;
    detail::ConnectionHandle connection;
    bool open = false;
    // Raised by every disconnect, which frees the statements that were made before it.
    std::uint64_t generation = 0;
    bool sqlite = false;  // the SQLite driver, whose lock wait is set when connecting
    // The statement executing now, for cancel() from another thread; the mutex keeps it from
    // being freed while it is cancelled.
    std::mutex runningMutex;
    SQLHSTMT running = SQL_NULL_HSTMT;

    void disconnect() noexcept {
        if (!connection) return;
        if (open) SQLDisconnect(connection.get());
        open = false;
        ++generation;
        connection.reset();
    }
    // Connects with the ODBC connection string; on any failure nothing is left connected.
    void connect(const std::string& odbcText, std::chrono::seconds loginTimeout, bool readOnly);
};

void Connection::Link::connect(const std::string& odbcText, std::chrono::seconds loginTimeout,
                               bool readOnly) {
    connection = detail::ConnectionHandle(SQL_HANDLE_ENV, environment.get());
    const SQLHDBC dbc = connection.get();
    try {
        check(SQLSetConnectAttr(
                  dbc, SQL_ATTR_LOGIN_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout.count())), 0),
              SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr(login time-out)");
        std::u16string text = detail::toUtf16(odbcText);
        check(SQLDriverConnectW(dbc, nullptr, wide(text), static_cast<SQLSMALLINT>(text.size()),
                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
        open = true;
        check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
              SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr(autocommit)");
        char driverFile[256] = {};
        SQLSMALLINT driverLength = 0;
        check(SQLGetInfo(dbc, SQL_DRIVER_NAME, driverFile, sizeof driverFile, &driverLength),
              SQL_HANDLE_DBC, dbc, "SQLGetInfo(driver name)");
        sqlite = isSqliteDriver(driverFile);
        if (readOnly) enterReadOnly(dbc, driverFile);
    } catch (...) {
        disconnect();
        throw;
    }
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
    link.connect(odbcText, loginTimeout, readOnly);
    if (!link.sqlite || hasAttribute(odbcText, "timeout")) return;
    // SQLite's driver waits on a locked database for its busy time-out, which it takes from the
    // connection string only; without one it waits 100 seconds whatever the statement's time-out.
    link.disconnect();
    const auto busyMilliseconds = std::chrono::milliseconds(commandTimeout).count();
    link.connect(odbcText + ";Timeout=" + std::to_string(std::max<long long>(busyMilliseconds, 1)),
                 loginTimeout, readOnly);
}

namespace {

// One parameter's value and what is bound for it; rebinding happens only when these differ.
struct Parameter {
    enum class Kind : unsigned char { unset, real, integer, text };
    Kind kind = Kind::unset;
    Kind boundKind = Kind::unset;
    double real = 0;
    SQLBIGINT integer = 0;
    std::u16string text;
    SQLLEN indicator = 0;
    const void* boundAddress = nullptr;
    SQLULEN boundCapacity = 0;
};

// A statement text prepared on the connection, with its parameters.
struct Prepared {
    std::string text;
    ParsedStatement parsed;
    std::u16string wideText;  // kept: a driver may read the text again when it executes
    detail::StatementHandle statement;
    std::uint64_t generation = 0;
    std::vector<Parameter> parameters;
    std::optional<std::chrono::seconds> appliedTimeout;
    std::uint64_t lastUse = 0;
};

// SQLite's driver has no wide-character calls: the driver manager would hand it wide text
// converted to the locale's code page, which loses every non-ASCII letter in the C locale.
// Its narrow calls take UTF-8 as it is.
SQLRETURN prepareText(Prepared& entry, bool narrowUtf8) {
    if (narrowUtf8) {
        return SQLPrepare(entry.statement.get(),
                          reinterpret_cast<SQLCHAR*>(entry.parsed.odbcText.data()), SQL_NTS);
    }
    entry.wideText = detail::toUtf16(entry.parsed.odbcText);
    return SQLPrepareW(entry.statement.get(), wide(entry.wideText), SQL_NTS);
}

struct Field {
    enum class Kind : unsigned char { null, integer, real, text };
    Kind kind = Kind::null;
    SQLBIGINT integer = 0;
    double real = 0;
    std::string text;
};

// Few texts are in use at once; beyond these the least recently used statement is freed.
constexpr std::size_t kPreparedLimit = 8;

}  // namespace

struct Query::State {
    std::shared_ptr<Connection::Link> link;
    std::vector<std::unique_ptr<Prepared>> prepared;
    Prepared* current = nullptr;
    std::uint64_t useClock = 0;
    std::size_t prepareCount = 0;
    bool resultOpen = false;
    bool onRow = false;
    std::vector<SQLSMALLINT> columnTypes;
    std::vector<Field> row;

    SQLHDBC dbc() const {
        if (!link || !link->open) throw DbError("08003", 0, "the connection is not open");
        return link->connection.get();
    }
    Prepared& statement() {
        if (current == nullptr || current->generation != link->generation) {
            throw DbError("HY010", 0, "the query has no statement text");
        }
        return *current;
    }

    void dropStale();
    Prepared& prepare(std::string_view text);
    void closeResult() noexcept;
    void applyTimeouts(Prepared& p, std::chrono::seconds timeout);
    void bindParameters(Prepared& p);
    Prepared& executeCurrent(std::chrono::seconds timeout, bool noDataIsSuccess);
    void fetchRow();
};

// Statements made before the connection was closed were freed with it.
void Query::State::dropStale() {
    std::erase_if(prepared, [&](const std::unique_ptr<Prepared>& p) {
        if (p->generation == link->generation) return false;
        p->statement.release();
        return true;
    });
    if (current != nullptr &&
        std::none_of(prepared.begin(), prepared.end(),
                     [&](const std::unique_ptr<Prepared>& p) { return p.get() == current; })) {
        current = nullptr;
        resultOpen = onRow = false;
    }
}

Prepared& Query::State::prepare(std::string_view text) {
    const SQLHDBC connection = dbc();
    auto entry = std::make_unique<Prepared>();
    entry->text = text;
    entry->parsed = parseNamedParameters(text);
    entry->generation = link->generation;
    entry->statement = detail::StatementHandle(SQL_HANDLE_DBC, connection);
    check(prepareText(*entry, link->sqlite), SQL_HANDLE_STMT, entry->statement.get(), "SQLPrepare");
    entry->parameters.resize(entry->parsed.parameterNames.size());
    ++prepareCount;
    if (prepared.size() >= kPreparedLimit) {
        const auto oldest =
            std::min_element(prepared.begin(), prepared.end(),
                             [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        prepared.erase(oldest);
    }
    prepared.push_back(std::move(entry));
    return *prepared.back();
}

void Query::State::closeResult() noexcept {
    if (resultOpen && current != nullptr && current->generation == link->generation) {
        SQLFreeStmt(current->statement.get(), SQL_CLOSE);
    }
    resultOpen = onRow = false;
    row.clear();
}

void Query::State::applyTimeouts(Prepared& p, std::chrono::seconds timeout) {
    const std::chrono::seconds bounded = std::max(timeout, std::chrono::seconds{0});
    if (p.appliedTimeout != bounded) {
        check(
            SQLSetStmtAttr(p.statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(bounded.count())), 0),
            SQL_HANDLE_STMT, p.statement.get(), "SQLSetStmtAttr(query time-out)");
        p.appliedTimeout = bounded;
    }
}

namespace {

// What SQLBindParameter is given for a parameter's current value.
struct Binding {
    SQLSMALLINT valueType = 0;
    SQLSMALLINT parameterType = 0;
    SQLPOINTER address = nullptr;
    SQLULEN capacity = 0;
    SQLLEN bufferLength = 0;
};

Binding bindingOf(Parameter& parameter) {
    switch (parameter.kind) {
        case Parameter::Kind::real:
            parameter.indicator = 0;
            return {SQL_C_DOUBLE, SQL_DOUBLE, &parameter.real};
        case Parameter::Kind::integer:
            parameter.indicator = 0;
            return {SQL_C_SBIGINT, SQL_BIGINT, &parameter.integer};
        case Parameter::Kind::text: {
            const SQLULEN capacity = std::max<SQLULEN>(parameter.text.capacity(), 1);
            parameter.indicator = static_cast<SQLLEN>(parameter.text.size() * sizeof(char16_t));
            return {SQL_C_WCHAR, SQL_WVARCHAR, parameter.text.data(), capacity,
                    static_cast<SQLLEN>(capacity * sizeof(char16_t))};
        }
        case Parameter::Kind::unset:
            break;
    }
    return {};
}

}  // namespace

void Query::State::bindParameters(Prepared& p) {
    for (std::size_t i = 0; i < p.parameters.size(); ++i) {
        Parameter& parameter = p.parameters[i];
        if (parameter.kind == Parameter::Kind::unset) {
            throw DbError("07002", 0, "parameter :" + p.parsed.parameterNames[i] + " has no value");
        }
        const Binding b = bindingOf(parameter);
        if (parameter.boundKind == parameter.kind && parameter.boundAddress == b.address &&
            parameter.boundCapacity == b.capacity) {
            continue;  // the bound buffer already holds the new value
        }
        check(SQLBindParameter(p.statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                               b.valueType, b.parameterType, b.capacity, 0, b.address,
                               b.bufferLength, &parameter.indicator),
              SQL_HANDLE_STMT, p.statement.get(), "SQLBindParameter");
        parameter.boundKind = parameter.kind;
        parameter.boundAddress = b.address;
        parameter.boundCapacity = b.capacity;
    }
}

namespace {

bool isIntegerType(SQLSMALLINT type) {
    return type == SQL_BIGINT || type == SQL_INTEGER || type == SQL_SMALLINT ||
           type == SQL_TINYINT || type == SQL_BIT;
}

bool isFloatingType(SQLSMALLINT type) {
    return type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_REAL;
}

Field readText(SQLHSTMT statement, SQLUSMALLINT column) {
    Field field;
    std::u16string text;
    SQLWCHAR chunk[1024];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement, column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) break;
        check(rc, SQL_HANDLE_STMT, statement, "SQLGetData");
        if (indicator == SQL_NULL_DATA) return field;
        const bool whole =
            indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) < sizeof chunk;
        const std::size_t units =
            whole ? static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) : std::size(chunk) - 1;
        text.append(reinterpret_cast<const char16_t*>(chunk), units);
        if (rc == SQL_SUCCESS || whole) break;
    }
    field.kind = Field::Kind::text;
    field.text = detail::toUtf8(text);
    return field;
}

Field readField(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type) {
    Field field;
    SQLLEN indicator = 0;
    if (isIntegerType(type)) {
        check(SQLGetData(statement, column, SQL_C_SBIGINT, &field.integer, 0, &indicator),
              SQL_HANDLE_STMT, statement, "SQLGetData");
        field.kind = indicator == SQL_NULL_DATA ? Field::Kind::null : Field::Kind::integer;
        return field;
    }
    if (isFloatingType(type)) {
        check(SQLGetData(statement, column, SQL_C_DOUBLE, &field.real, 0, &indicator),
              SQL_HANDLE_STMT, statement, "SQLGetData");
        field.kind = indicator == SQL_NULL_DATA ? Field::Kind::null : Field::Kind::real;
        return field;
    }
    return readText(statement, column);
}

}  // namespace

void Query::State::fetchRow() {
    row.clear();
    const SQLHSTMT handle = current->statement.get();
    for (std::size_t column = 0; column < columnTypes.size(); ++column) {
        row.push_back(
            readField(handle, static_cast<SQLUSMALLINT>(column + 1), columnTypes[column]));
    }
}

Query::Query(Connection& connection)
    : commandTimeout(connection.commandTimeout), state_(std::make_unique<State>()) {
    if (!connection.link_) throw DbError("08003", 0, "the connection was moved away");
    state_->link = connection.link_;
}

Query::~Query() {
    if (!state_) return;
    state_->closeResult();
    state_->dropStale();
}
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;

void Query::setSql(std::string_view statementText) {
    State& s = *state_;
    s.closeResult();
    s.dropStale();
    const auto found = std::find_if(s.prepared.begin(), s.prepared.end(),
                                    [&](const auto& p) { return p->text == statementText; });
    s.current = nullptr;
    Prepared& p = found != s.prepared.end() ? **found : s.prepare(statementText);
    for (Parameter& parameter : p.parameters) parameter.kind = Parameter::Kind::unset;
    p.lastUse = ++s.useClock;
    s.current = &p;
}

const std::vector<std::string>& Query::parameterNames() const {
    static const std::vector<std::string> none;
    const State& s = *state_;
    return s.current != nullptr ? s.current->parsed.parameterNames : none;
}

namespace {

Parameter& parameterAt(Prepared& p, std::size_t position) {
    if (position >= p.parameters.size()) {
        throw DbError(
            "07009", 0,
            "no parameter at position " + std::to_string(position) + " of \"" + p.text + "\"");
    }
    return p.parameters[position];
}

}  // namespace

void Query::setDouble(std::size_t position, double value) {
    Parameter& parameter = parameterAt(state_->statement(), position);
    parameter.real = value;
    parameter.kind = Parameter::Kind::real;
}

void Query::setInteger(std::size_t position, std::int64_t value) {
    Parameter& parameter = parameterAt(state_->statement(), position);
    parameter.integer = value;
    parameter.kind = Parameter::Kind::integer;
}

void Query::setText(std::size_t position, std::string_view utf8) {
    Parameter& parameter = parameterAt(state_->statement(), position);
    // The buffer is reused while the text fits, so the binding stays as it is.
    parameter.kind = Parameter::Kind::unset;
    parameter.text.clear();
    if (utf8.size() > parameter.text.capacity()) {
        parameter.text.reserve(
            std::max({utf8.size(), 2 * parameter.text.capacity(), std::size_t{32}}));
    }
    detail::appendUtf16(utf8, parameter.text);
    parameter.kind = Parameter::Kind::text;
}

namespace {

// Marks `statement` as the connection's running one (in `slot`) for as long as it exists.
class RunningStatement {
  public:
    RunningStatement(std::mutex& mutex, SQLHSTMT& slot, SQLHSTMT statement)
        : mutex_(mutex), slot_(slot) {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot_ = statement;
    }
    ~RunningStatement() {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot_ = SQL_NULL_HSTMT;
    }
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

  private:
    std::mutex& mutex_;
    SQLHSTMT& slot_;
};

}  // namespace

// Closes any open result, then runs the current statement with its time-out and parameters.
Prepared& Query::State::executeCurrent(std::chrono::seconds timeout, bool noDataIsSuccess) {
    closeResult();
    Prepared& p = statement();
    applyTimeouts(p, timeout);
    bindParameters(p);
    const SQLHSTMT handle = p.statement.get();
    SQLRETURN rc;
    {
        RunningStatement running(link->runningMutex, link->running, handle);
        rc = SQLExecute(handle);
    }
    check(rc, SQL_HANDLE_STMT, handle, "SQLExecute(\"" + p.text + "\")", noDataIsSuccess);
    return p;
}

void Query::execute() {
    // An update that matches no row reports SQL_NO_DATA; that is not a failure.
    const SQLHSTMT handle = state_->executeCurrent(commandTimeout, true).statement.get();
    check(SQLFreeStmt(handle, SQL_CLOSE), SQL_HANDLE_STMT, handle, "SQLFreeStmt");
}

void Query::open() {
    State& s = *state_;
    Prepared& p = s.executeCurrent(commandTimeout, false);
    const SQLHSTMT handle = p.statement.get();
    s.resultOpen = true;
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(handle, &columns), SQL_HANDLE_STMT, handle, "SQLNumResultCols");
    if (columns <= 0) {
        s.closeResult();
        throw DbError("24000", 0, "the statement returned no rows: \"" + p.text + "\"");
    }
    s.columnTypes.assign(static_cast<std::size_t>(columns), 0);
    for (SQLSMALLINT column = 1; column <= columns; ++column) {
        SQLLEN type = 0;
        check(SQLColAttribute(handle, static_cast<SQLUSMALLINT>(column), SQL_DESC_CONCISE_TYPE,
                              nullptr, 0, nullptr, &type),
              SQL_HANDLE_STMT, handle, "SQLColAttribute");
        s.columnTypes[static_cast<std::size_t>(column - 1)] = static_cast<SQLSMALLINT>(type);
    }
}

bool Query::next() {
    State& s = *state_;
    if (!s.resultOpen) throw DbError("24000", 0, "the query has no open result");
    const SQLHSTMT handle = s.statement().statement.get();
    const SQLRETURN rc = SQLFetch(handle);
    if (rc == SQL_NO_DATA) {
        s.onRow = false;
        s.row.clear();
        return false;
    }
    check(rc, SQL_HANDLE_STMT, handle, "SQLFetch");
    s.fetchRow();
    s.onRow = true;
    return true;
}

void Query::close() noexcept {
    state_->closeResult();
}

std::size_t Query::prepareCount() const noexcept {
    return state_->prepareCount;
}

namespace {

const Field& fieldAt(const std::vector<Field>& row, bool onRow, std::size_t column) {
    if (!onRow) throw DbError("24000", 0, "the query is not on a row");
    if (column >= row.size()) {
        throw DbError("07009", 0, "no column " + std::to_string(column) + " in the row");
    }
    return row[column];
}

[[noreturn]] void notANumber(const std::string& text) {
    throw DbError("22018", 0, "the field \"" + text + "\" is not a number");
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::size_t Query::fieldCount() const {
    return state_->resultOpen ? state_->columnTypes.size() : 0;
}

bool Query::isNullField(std::size_t column) const {
    return fieldAt(state_->row, state_->onRow, column).kind == Field::Kind::null;
}

std::int64_t Query::integerField(std::size_t column) const {
    const Field& field = fieldAt(state_->row, state_->onRow, column);
    switch (field.kind) {
        case Field::Kind::null:
            return 0;
        case Field::Kind::integer:
            return field.integer;
        case Field::Kind::real:
            if (std::nearbyint(field.real) != field.real || std::abs(field.real) > 9.2e18) {
                notANumber(textField(column));
            }
            return static_cast<std::int64_t>(field.real);
        case Field::Kind::text:
            break;
    }
    const std::string_view text = trimBlanks(field.text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
    const double real = doubleField(column);
    if (std::nearbyint(real) != real || std::abs(real) > 9.2e18) notANumber(field.text);
    return static_cast<std::int64_t>(real);
}

double Query::doubleField(std::size_t column) const {
    const Field& field = fieldAt(state_->row, state_->onRow, column);
    switch (field.kind) {
        case Field::Kind::null:
            return 0;
        case Field::Kind::integer:
            return static_cast<double>(field.integer);
        case Field::Kind::real:
            return field.real;
        case Field::Kind::text:
            break;
    }
    const std::string_view text = trimBlanks(field.text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) notANumber(field.text);
    return value;
}

std::string Query::textField(std::size_t column) const {
    const Field& field = fieldAt(state_->row, state_->onRow, column);
    char buffer[32];
    switch (field.kind) {
        case Field::Kind::null:
            return {};
        case Field::Kind::integer:
            return {buffer, std::to_chars(buffer, std::end(buffer), field.integer).ptr};
        case Field::Kind::real:
            return {buffer, std::to_chars(buffer, std::end(buffer), field.real).ptr};
        case Field::Kind::text:
            break;
    }
    return field.text;
}

}  // namespace db
