#include "check/CurrentPrices.h"

namespace price_check {

const std::string_view kCurrentPricesStatement = "select matnum, price1, salp from mat00";

namespace {

std::optional<double> storedPrice(const db::Query& query, std::size_t column) {
    if (query.isNullField(column)) return std::nullopt;
    return query.doubleField(column);
}

}  // namespace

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
    query.setSql(kCurrentPricesStatement);
    query.open();
    CurrentPrices prices(query.textComparison(0), access);
    while (query.next()) {
        prices.add(query.textField(0), {storedPrice(query, 1), storedPrice(query, 2)});
    }
    query.close();
    return prices;
}

CurrentPrices::CurrentPrices(db::TextComparison comparison, db::WriteAccess access)
    : comparison_(std::move(comparison)), access_(access) {}

// A stored number is one the column took, so its text is never refused.
void CurrentPrices::add(std::string_view matnum, const StoredPrices& prices) {
    db::TextComparison::Compared compared = comparison_(matnum);
    if (compared.refusal) compared.key = matnum;
    const auto [it, added] =
        materials_.try_emplace(std::move(compared.key), StoredMaterial{prices});
    if (added) return;
    ++it->second.rows;
    it->second.samePrices = it->second.samePrices && it->second.prices == prices;
}

Lookup CurrentPrices::find(std::string_view key) const {
    const auto material = [this](std::string_view stored) -> const StoredMaterial* {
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
