#include "check/CurrentPrices.h"

#include "update/HeldPrices.h"

namespace price_check {

db::Connection openReadOnly(std::string_view connectionText) {
    db::Connection connection;
    connection.readOnly = true;
    connection.open(connectionText);
    return connection;
}

// One statement for the whole table: the workbook names most materials, and one pass over mat00
// costs less than looking each key up (bench/check measures both).
CurrentPrices CurrentPrices::fetch(db::Connection& connection) {
    const db::WriteAccess access = connection.writeAccess("mat00", {"salp", "price1"});
    db::Query query(connection);
    query.setSql(update::heldPricesSelect());
    query.open();
    CurrentPrices prices(query.textComparison(0), access);
    while (query.next()) {
        prices.add(query.textField(0), {update::readPrice(query, 1), update::readPrice(query, 2)});
    }
    query.close();
    return prices;
}

CurrentPrices::CurrentPrices(db::TextComparison comparison, db::WriteAccess access)
    : comparison_(std::move(comparison)), access_(access) {}

// A stored number is one the column took, so its text is never refused.
void CurrentPrices::add(std::string_view matnum, const journal::Prices& prices) {
    db::TextComparison::Compared compared = comparison_(matnum);
    if (compared.refusal) compared.key = matnum;
    update::addHeldRow(materials_[std::move(compared.key)], prices);
}

Lookup CurrentPrices::find(std::string_view key) const {
    const auto material = [this](std::string_view stored) -> const journal::HeldPrices* {
        const auto it = materials_.find(stored);
        return it == materials_.end() ? nullptr : &it->second;
    };
    // A text column, the usual case, compares the key as it stands: no copy of it is made.
    if (comparison_.rule == db::TextComparison::Rule::asText) return {.material = material(key)};
    db::TextComparison::Compared compared = comparison_(key);
    if (compared.refusal) return {.refusal = std::move(compared.refusal)};
    return {.material = material(compared.key)};
}

}  // namespace price_check
