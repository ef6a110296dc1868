#include <algorithm>

#include "platform/db/QueryState.h"
#include "platform/db/Utf16.h"

namespace db {

using detail::check;

namespace {

// Few texts are in use at once; beyond these the least recently used statement is freed.
constexpr std::size_t kPreparedLimit = 8;

// SQLite's driver has no wide-character calls: the driver manager would hand it wide text
// converted to the locale's code page, which loses every non-ASCII letter in the C locale.
// Its narrow calls take UTF-8 as it is.
SQLRETURN prepareText(Prepared& entry, bool narrowUtf8) {
    if (narrowUtf8) {
        return SQLPrepare(entry.statement.get(),
                          reinterpret_cast<SQLCHAR*>(entry.parsed.odbcText.data()), SQL_NTS);
    }
    entry.wideText = detail::toUtf16(entry.parsed.odbcText);
    return SQLPrepareW(entry.statement.get(), reinterpret_cast<SQLWCHAR*>(entry.wideText.data()),
                       SQL_NTS);
}

}  // namespace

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
    check(prepareText(*entry, detail::takesNarrowUtf8(link->driver)), SQL_HANDLE_STMT,
          entry->statement.get(), "SQLPrepare");
    entry->parameters.resize(entry->parsed.parameterNames.size());
    entry->narrowColumns.resize(entry->parameters.size());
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
    const std::chrono::seconds bounded = link->timeoutFor(timeout);
    if (p.appliedTimeout != bounded) {
        check(
            SQLSetStmtAttr(p.statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(bounded.count())), 0),
            SQL_HANDLE_STMT, p.statement.get(), "SQLSetStmtAttr(query time-out)");
        p.appliedTimeout = bounded;
    }
}

Query::Query(Connection& connection)
    : commandTimeout(connection.commandTimeout), state_(std::make_unique<State>()) {
    if (!connection.link_) throw DbError("08003", 0, "the connection was moved away");
    state_->link = connection.link_;
}

Query Query::sibling() const {
    Query query;
    query.state_ = std::make_unique<State>();
    query.state_->link = state_->link;
    query.commandTimeout = commandTimeout;
    return query;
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

void Query::setLockingSelect(std::string_view columns, std::string_view table,
                             std::string_view condition) {
    State& s = *state_;
    s.dbc();  // the driver is known once the connection is open
    const detail::LockingSelect locking =
        detail::lockingSelectOf(s.link->driver, columns, table, condition);
    setSql(locking.select);
    s.current->takeLockFirst = locking.takeLockFirst;
}

bool Query::keepsSentNumbers(std::string_view table, std::string_view columns) {
    state_->dbc();  // the driver is known once the connection is open
    const std::string select = detail::keepsSentNumbersSelect(state_->link->driver);
    if (select.empty()) return false;
    setSql(select);
    const std::vector<std::string>& names = parameterNames();
    for (std::size_t i = 0; i < names.size(); ++i) setText(i, names[i] == "a0" ? table : columns);
    open();
    const bool keeps = next() && integerField(0) == 1;
    close();
    return keeps;
}

const std::vector<std::string>& Query::parameterNames() const {
    static const std::vector<std::string> none;
    const State& s = *state_;
    return s.current != nullptr ? s.current->parsed.parameterNames : none;
}

// Closes any open result, then runs the current statement with its time-out and parameters.
Prepared& Query::State::executeCurrent(std::chrono::seconds timeout, bool noDataIsSuccess) {
    closeResult();
    Prepared& p = statement();
    applyTimeouts(p, timeout);
    bindParameters(p);
    const SQLHSTMT handle = p.statement.get();
    SQLRETURN rc;
    {
        const RunningStatement running(link->runningMutex, link->running, handle);
        rc = SQLExecute(handle);
    }
    try {
        check(rc, SQL_HANDLE_STMT, handle, "SQLExecute(\"" + p.text + "\")", noDataIsSuccess);
    } catch (const DbError& error) {
        throw link->failed(error, *p.appliedTimeout);
    }
    return p;
}

// On a statement handle of its own, so that the select's prepared statement stays as it is.
void Query::State::runLockFirst(const Prepared& p, std::chrono::seconds timeout) {
    const detail::StatementHandle statement(SQL_HANDLE_DBC, dbc());
    const SQLHSTMT handle = statement.get();
    const std::chrono::seconds applied = link->timeoutFor(timeout);
    check(SQLSetStmtAttr(handle, SQL_ATTR_QUERY_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(applied.count())), 0),
          SQL_HANDLE_STMT, handle, "SQLSetStmtAttr(query time-out)");
    std::string text = p.takeLockFirst;
    SQLRETURN rc;
    {
        const RunningStatement running(link->runningMutex, link->running, handle);
        rc = SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    }
    try {
        check(rc, SQL_HANDLE_STMT, handle, "SQLExecDirect(\"" + text + "\")", true);
    } catch (const DbError& error) {
        throw link->failed(error, applied);
    }
}

void Query::execute() {
    // An update that matches no row reports SQL_NO_DATA; that is not a failure.
    const SQLHSTMT handle = state_->executeCurrent(commandTimeout, true).statement.get();
    check(SQLFreeStmt(handle, SQL_CLOSE), SQL_HANDLE_STMT, handle, "SQLFreeStmt");
}

void Query::open() {
    State& s = *state_;
    s.closeResult();
    if (const Prepared& lock = s.statement(); !lock.takeLockFirst.empty()) {
        s.runLockFirst(lock, commandTimeout);
    }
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

}  // namespace db
