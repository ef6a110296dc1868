#include <charconv>
#include <cmath>

#include "platform/db/QueryState.h"
#include "platform/db/Utf16.h"
#include "platform/text/Ascii.h"

namespace db {

using detail::check;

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

}  // namespace

std::size_t Query::fieldCount() const {
    return state_->resultOpen ? state_->columnTypes.size() : 0;
}

bool Query::isNullField(std::size_t column) const {
    return fieldAt(state_->row, state_->onRow, column).kind == Field::Kind::null;
}

bool Query::isFloatingField(std::size_t column) const {
    return fieldAt(state_->row, state_->onRow, column).kind == Field::Kind::real;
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
    const std::string_view text = text::trim(field.text, text::isBlank);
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
    const std::string_view text = text::trim(field.text, text::isBlank);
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
