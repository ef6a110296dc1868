#include <algorithm>

#include "platform/db/QueryState.h"
#include "platform/db/Utf16.h"
#include "platform/text/Ascii.h"

namespace db {

using detail::check;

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
        case Parameter::Kind::narrowText: {
            const SQLULEN capacity = std::max<SQLULEN>(parameter.narrow.capacity(), 1);
            parameter.indicator = static_cast<SQLLEN>(parameter.narrow.size());
            return {SQL_C_CHAR, SQL_VARCHAR, parameter.narrow.data(), capacity,
                    static_cast<SQLLEN>(capacity)};
        }
        case Parameter::Kind::null:
            parameter.indicator = SQL_NULL_DATA;
            return {SQL_C_DOUBLE, SQL_DOUBLE, &parameter.real};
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

void Query::State::forgetBindings(Prepared& p) noexcept {
    for (Parameter& parameter : p.parameters) {
        parameter.kind = parameter.boundKind = Parameter::Kind::unset;
        parameter.boundAddress = nullptr;
    }
}

// ASCII only, as every code page holds it alike; a driver that cannot describe its parameters
// is sent wide text.
bool Query::State::sendsNarrow(Prepared& p, std::size_t position, std::string_view utf8) {
    if (!text::isAscii(utf8)) return false;
    std::optional<bool>& narrow = p.narrowColumns.at(position);
    if (!narrow) {
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        const SQLRETURN rc =
            SQLDescribeParam(p.statement.get(), static_cast<SQLUSMALLINT>(position + 1), &type,
                             &size, &digits, &nullable);
        narrow = detail::succeeded(rc) &&
                 (type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR);
    }
    return *narrow;
}

namespace {

// Keeps the buffer while the text fits, so that the binding can stay as it is.
template <class Text>
void reserveFor(Text& buffer, std::size_t size) {
    buffer.clear();
    if (size > buffer.capacity()) {
        buffer.reserve(std::max({size, 2 * buffer.capacity(), std::size_t{32}}));
    }
}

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
    state_->setValue(state_->statement(), position, value);
}

void Query::setInteger(std::size_t position, std::int64_t value) {
    state_->setValue(state_->statement(), position, value);
}

void Query::setText(std::size_t position, std::string_view utf8) {
    state_->setValue(state_->statement(), position, utf8);
}

void Query::setNull(std::size_t position) {
    state_->setValue(state_->statement(), position, nullptr);
}

bool Query::sendsNarrowText(std::size_t position) const {
    const Prepared* p = state_->current;
    return p != nullptr && position < p->parameters.size() &&
           p->parameters[position].kind == Parameter::Kind::narrowText;
}

void Query::State::setValue(Prepared& p, std::size_t position, const Value& value) {
    Parameter& parameter = parameterAt(p, position);
    parameter.kind = Parameter::Kind::unset;
    if (const double* real = std::get_if<double>(&value)) {
        parameter.real = *real;
        parameter.kind = Parameter::Kind::real;
    } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
        parameter.integer = *integer;
        parameter.kind = Parameter::Kind::integer;
    } else if (std::holds_alternative<std::nullptr_t>(value)) {
        parameter.kind = Parameter::Kind::null;
    } else {
        const std::string_view utf8 = std::get<std::string_view>(value);
        if (sendsNarrow(p, position, utf8)) {
            reserveFor(parameter.narrow, utf8.size());
            parameter.narrow = utf8;
            parameter.kind = Parameter::Kind::narrowText;
        } else {
            reserveFor(parameter.text, utf8.size());
            detail::appendUtf16(utf8, parameter.text);
            parameter.kind = Parameter::Kind::text;
        }
    }
}

}  // namespace db
