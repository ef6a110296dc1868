// One statement run for many rows of values: a call per run of rows through parameter arrays
// where the driver takes them, a call per row where it does not.
#include <algorithm>
#include <optional>

#include "platform/db/QueryState.h"
#include "platform/db/Utf16.h"

namespace db {

using detail::check;
using detail::succeeded;

namespace {

// How a value goes to the driver; the rows of one array call agree on it parameter by parameter.
enum class Form : unsigned char { real, integer, narrowText, wideText, null };

// What the status array holds for a row the driver did not say anything about.
constexpr SQLUSMALLINT kNotTold = 0xFFFF;

Form formOf(Query::State& s, Prepared& p, std::size_t position, const Value& value) {
    if (std::holds_alternative<double>(value)) return Form::real;
    if (std::holds_alternative<std::int64_t>(value)) return Form::integer;
    if (std::holds_alternative<std::nullptr_t>(value)) return Form::null;
    return s.sendsNarrow(p, position, std::get<std::string_view>(value)) ? Form::narrowText
                                                                         : Form::wideText;
}

std::vector<Form> formsOf(Query::State& s, Prepared& p, std::span<const Value> row) {
    std::vector<Form> forms;
    for (std::size_t i = 0; i < row.size(); ++i) forms.push_back(formOf(s, p, i, row[i]));
    return forms;
}

// One parameter's values for an array call, laid out as SQLBindParameter takes them.
struct Column {
    Form form = Form::real;
    std::vector<double> reals;
    std::vector<SQLBIGINT> integers;
    std::string narrow;   // `width` bytes a row
    std::u16string wide;  // `width` units a row
    std::size_t width = 1;
    std::vector<SQLLEN> lengths;

    void add(const Value& value);
    void bind(SQLHSTMT statement, SQLUSMALLINT number);
};

void Column::add(const Value& value) {
    switch (form) {
        case Form::real:
            reals.push_back(std::get<double>(value));
            lengths.push_back(0);
            return;
        case Form::integer:
            integers.push_back(std::get<std::int64_t>(value));
            lengths.push_back(0);
            return;
        case Form::null:
            reals.push_back(0);
            lengths.push_back(SQL_NULL_DATA);
            return;
        case Form::narrowText: {
            const std::string_view text = std::get<std::string_view>(value);
            lengths.push_back(static_cast<SQLLEN>(text.size()));
            narrow.append(text).resize(lengths.size() * width);
            return;
        }
        case Form::wideText: {
            const std::size_t start = wide.size();
            detail::appendUtf16(std::get<std::string_view>(value), wide);
            lengths.push_back(static_cast<SQLLEN>((wide.size() - start) * sizeof(char16_t)));
            wide.resize(lengths.size() * width);
            return;
        }
    }
}

void Column::bind(SQLHSTMT statement, SQLUSMALLINT number) {
    struct Binding {
        SQLSMALLINT valueType, parameterType;
        SQLPOINTER address;
        SQLLEN elementBytes;
    };
    const SQLULEN size = std::max<std::size_t>(width, 1);
    const Binding b =
        form == Form::real || form == Form::null
            ? Binding{SQL_C_DOUBLE, SQL_DOUBLE, reals.data(), sizeof(double)}
        : form == Form::integer ? Binding{SQL_C_SBIGINT, SQL_BIGINT, integers.data(), 8}
        : form == Form::narrowText
            ? Binding{SQL_C_CHAR, SQL_VARCHAR, narrow.data(), static_cast<SQLLEN>(width)}
            : Binding{SQL_C_WCHAR, SQL_WVARCHAR, wide.data(),
                      static_cast<SQLLEN>(width * sizeof(char16_t))};
    check(SQLBindParameter(statement, number, SQL_PARAM_INPUT, b.valueType, b.parameterType, size,
                           0, b.address, b.elementBytes, lengths.data()),
          SQL_HANDLE_STMT, statement, "SQLBindParameter(array)");
}

// The longest text of each text parameter: the width of its rows in the array.
std::size_t widthOf(std::span<const Value> values, std::size_t width, std::size_t position) {
    std::size_t longest = 1;
    for (std::size_t at = position; at < values.size(); at += width) {
        if (const auto* text = std::get_if<std::string_view>(&values[at])) {
            // UTF-16 never takes more units than UTF-8 takes bytes.
            longest = std::max(longest, text->size());
        }
    }
    return longest;
}

std::vector<Column> columnsOf(std::span<const Value> rows, const std::vector<Form>& forms,
                              std::size_t firstRow) {
    const std::size_t width = forms.size();
    std::vector<Column> columns(width);
    for (std::size_t i = 0; i < width; ++i) {
        columns[i].form = forms[i];
        columns[i].width = widthOf(rows, width, i);
    }
    for (std::size_t at = 0; at < rows.size(); ++at) {
        try {
            columns[at % width].add(rows[at]);
        } catch (const DbError& error) {
            throw RowsError(error, firstRow + at / width);
        }
    }
    return columns;
}

bool isError(SQLUSMALLINT status) {
    return status == SQL_PARAM_ERROR || status == SQL_PARAM_DIAG_UNAVAILABLE;
}

// The row that failed, where the status array tells it: every row before it succeeded, and the
// row after it did not fail too (a driver that sends rows in chunks marks a whole chunk).
std::optional<std::size_t> failedRow(const std::vector<SQLUSMALLINT>& statuses) {
    const auto failed = std::find_if(statuses.begin(), statuses.end(), isError);
    if (failed == statuses.end()) return std::nullopt;
    const bool doneBefore = std::all_of(statuses.begin(), failed, [](SQLUSMALLINT status) {
        return status == SQL_PARAM_SUCCESS || status == SQL_PARAM_SUCCESS_WITH_INFO;
    });
    const bool aloneFailed =
        failed + 1 == statuses.end() || (!isError(failed[1]) && failed[1] != kNotTold);
    if (!doneBefore || !aloneFailed) return std::nullopt;
    return static_cast<std::size_t>(failed - statuses.begin());
}

void setStatementAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value) {
    check(SQLSetStmtAttr(statement, attribute, value, 0), SQL_HANDLE_STMT, statement,
          "SQLSetStmtAttr(parameter array)");
}

// Binds the columns and runs the statement once for all their rows; the error, if any row or
// the call failed.
std::optional<DbError> sendArray(Query::State& s, Prepared& p, std::vector<Column>& columns,
                                 std::vector<SQLUSMALLINT>& statuses) {
    const SQLHSTMT handle = p.statement.get();
    SQLULEN processed = 0;  // where the driver counts the rows it ran
    try {
        setStatementAttribute(handle, SQL_ATTR_PARAM_STATUS_PTR, statuses.data());
        setStatementAttribute(handle, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            columns[i].bind(handle, static_cast<SQLUSMALLINT>(i + 1));
        }
        SQLRETURN rc = SQL_ERROR;
        {
            const RunningStatement running(s.link->runningMutex, s.link->running, handle);
            rc = SQLExecute(handle);
        }
        if ((succeeded(rc) || rc == SQL_NO_DATA) &&
            std::none_of(statuses.begin(), statuses.end(), isError)) {
            return std::nullopt;
        }
        return s.link->failed(
            detail::diagnostics(SQL_HANDLE_STMT, handle,
                                "SQLExecute(\"" + p.text + "\", parameter array)"),
            p.appliedTimeout.value_or(std::chrono::seconds{0}));
    } catch (const DbError& error) {
        return error;
    }
}

// Back to single values before any other call, so that none reads the freed arrays.
void backToSingleValues(SQLHSTMT handle) {
    SQLFreeStmt(handle, SQL_CLOSE);
    SQLFreeStmt(handle, SQL_RESET_PARAMS);
    setStatementAttribute(handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1));
    setStatementAttribute(handle, SQL_ATTR_PARAM_STATUS_PTR, nullptr);
    setStatementAttribute(handle, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr);
}

// Runs the rows as one array; false when the driver refuses parameter arrays.
bool executeArray(Query::State& s, Prepared& p, std::span<const Value> rows,
                  const std::vector<Form>& forms, std::size_t firstRow) {
    const SQLHSTMT handle = p.statement.get();
    const std::size_t count = rows.size() / forms.size();
    std::vector<Column> columns = columnsOf(rows, forms, firstRow);
    if (!succeeded(SQLSetStmtAttr(handle, SQL_ATTR_PARAMSET_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0))) {
        s.link->takesParameterArrays = false;
        return false;
    }
    std::vector<SQLUSMALLINT> statuses(count, kNotTold);
    s.forgetBindings(p);  // the rows' buffers take the place of the single values'
    const std::optional<DbError> error = sendArray(s, p, columns, statuses);
    backToSingleValues(handle);
    if (error) {
        const std::optional<std::size_t> row = failedRow(statuses);
        throw RowsError(*error, row ? std::optional(firstRow + *row) : std::nullopt);
    }
    return true;
}

// Runs the rows one execute each, as a driver without parameter arrays needs.
void executeEach(Query::State& s, Prepared& p, std::span<const Value> rows, std::size_t width,
                 std::size_t firstRow, std::chrono::seconds timeout) {
    for (std::size_t row = 0; row * width < rows.size(); ++row) {
        try {
            for (std::size_t i = 0; i < width; ++i) s.setValue(p, i, rows[row * width + i]);
            const SQLHSTMT handle = s.executeCurrent(timeout, true).statement.get();
            check(SQLFreeStmt(handle, SQL_CLOSE), SQL_HANDLE_STMT, handle, "SQLFreeStmt");
        } catch (const DbError& error) {
            throw RowsError(error, firstRow + row);
        }
    }
}

}  // namespace

void Query::executeRows(std::span<const Value> values) {
    State& s = *state_;
    s.closeResult();
    Prepared& p = s.statement();
    const std::size_t width = p.parameters.size();
    if (width == 0 || values.size() % width != 0) {
        throw DbError("07002", 0, "rows of values that do not fill \"" + p.text + "\"");
    }
    s.applyTimeouts(p, commandTimeout);
    const std::size_t rows = values.size() / width;
    for (std::size_t first = 0; first < rows;) {
        const std::vector<Form> forms = formsOf(s, p, values.subspan(first * width, width));
        std::size_t end = first + 1;
        while (end < rows && end - first < detail::kArrayRowsPerCall &&
               formsOf(s, p, values.subspan(end * width, width)) == forms) {
            ++end;
        }
        const std::span<const Value> run = values.subspan(first * width, (end - first) * width);
        const bool arrays = parameterArrays && s.link->takesParameterArrays && end - first > 1;
        if (!arrays || !executeArray(s, p, run, forms, first)) {
            executeEach(s, p, run, width, first, commandTimeout);
        }
        first = end;
    }
    for (Parameter& parameter : p.parameters) parameter.kind = Parameter::Kind::unset;
}

}  // namespace db
