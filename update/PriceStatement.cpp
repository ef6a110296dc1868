#include "update/PriceStatement.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace update {

namespace {

// Two blanks before "where": the text is the one the pharmacy database has always been sent.
constexpr std::string_view kStatement = "update mat00 set salp= :a0,price1= :a1  where matnum= :a2";

db::Value boundPrice(const PriceCell& price) {
    switch (price.kind) {
        case PriceCell::Kind::Number:
            return price.number;
        case PriceCell::Kind::Empty:
            // An empty cell is a price the vendor left out, not a fault of the sheet: the column
            // is set to 0 rather than the run stopped. It goes as the integer 0, the value the
            // database has always been sent for it; a numeric column stores the same 0.
            return std::int64_t{0};
        case PriceCell::Kind::Restored:
            // A decimal goes as the database's text of it, which the column stores as it was;
            // a double as the double.
            if (price.restored->isNull()) return nullptr;
            if (price.restored->isDecimal()) return std::string_view(price.restored->decimalText());
            return *price.restored->number();
        case PriceCell::Kind::NotANumber:
            break;
    }
    throw std::invalid_argument("a price that is not a number is not written: " + price.why);
}

// The statement's values for one row, in the order of its markers: :a0 the column salp, :a1 the
// column price1, :a2 the key matnum (compared as text).
void appendValues(std::vector<db::Value>& values, const MaterialRow& row) {
    values.insert(values.end(), {boundPrice(row.salp), boundPrice(row.price1), row.key});
}

}  // namespace

journal::Price PriceStatement::writtenPrice(const PriceCell& price) {
    switch (price.kind) {
        case PriceCell::Kind::Number:
            return journal::Price(price.number);
        case PriceCell::Kind::Empty:
            return journal::Price::decimal("0");  // bound as the integer 0 (see boundPrice)
        case PriceCell::Kind::Restored:
            return *price.restored;
        case PriceCell::Kind::NotANumber:
            break;
    }
    return {};
}

void PriceStatement::setStatement() {
    if (!set_) {
        query_.setSql(kStatement);
        set_ = true;
    }
}

void PriceStatement::write(std::span<const MaterialRow> rows) {
    setStatement();
    values_.clear();
    for (const MaterialRow& row : rows) appendValues(values_, row);
    query_.executeRows(values_);
}

}  // namespace update
