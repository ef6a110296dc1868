#include "update/PriceStatement.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace update {

namespace {

// Two blanks before "where": the text is the one the pharmacy database has always been sent.
constexpr std::string_view kStatement = "update mat00 set salp= :a0,price1= :a1  where matnum= :a2";

// The statement's parameters by position, in the order their markers appear.
enum Parameter : std::size_t {
    kSalpParameter = 0,    // :a0, the column salp
    kPrice1Parameter = 1,  // :a1, the column price1
    kMatnumParameter = 2,  // :a2, the key matnum, compared as text
};

db::Value boundPrice(const PriceCell& price) {
    switch (price.kind) {
        case PriceCell::Kind::Number:
            return price.number;
        case PriceCell::Kind::Empty:
            // An empty cell is a price the vendor left out, not a fault of the sheet: the column
            // is set to 0 rather than the run stopped. It goes as the integer 0, the value the
            // database has always been sent for it; a numeric column stores the same 0.
            return std::int64_t{0};
        case PriceCell::Kind::Null:
            return nullptr;
        case PriceCell::Kind::NotANumber:
            break;
    }
    throw std::invalid_argument("a price that is not a number is not written: " + price.why);
}

void bindPrice(db::Query& query, Parameter parameter, const PriceCell& price) {
    const db::Value value = boundPrice(price);
    if (const double* number = std::get_if<double>(&value)) {
        query.setDouble(parameter, *number);
    } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
        query.setInteger(parameter, *integer);
    } else {
        query.setNull(parameter);
    }
}

}  // namespace

std::optional<double> PriceStatement::writtenPrice(const PriceCell& price) {
    switch (price.kind) {
        case PriceCell::Kind::Number:
            return price.number;
        case PriceCell::Kind::Empty:
            return 0.0;  // bound as the integer 0 (see bindPrice), which a numeric column stores
        case PriceCell::Kind::Null:
        case PriceCell::Kind::NotANumber:
            break;
    }
    return std::nullopt;
}

void PriceStatement::setStatement() {
    if (!set_) {
        query_.setSql(kStatement);
        set_ = true;
    }
}

void PriceStatement::write(const MaterialRow& row) {
    setStatement();
    bindPrice(query_, kSalpParameter, row.salp);
    bindPrice(query_, kPrice1Parameter, row.price1);
    query_.setText(kMatnumParameter, row.key);
    query_.execute();
}

void PriceStatement::write(std::span<const MaterialRow> rows) {
    setStatement();
    values_.clear();
    for (const MaterialRow& row : rows) {
        // In the order of the parameters: kSalpParameter, kPrice1Parameter, kMatnumParameter.
        values_.insert(values_.end(), {boundPrice(row.salp), boundPrice(row.price1), row.key});
    }
    query_.executeRows(values_);
}

}  // namespace update
