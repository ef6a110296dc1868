#include <algorithm>

#include "platform/db/QueryState.h"
#include "platform/db/Utf16.h"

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

}  // namespace db
