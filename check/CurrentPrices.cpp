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
    CurrentPrices prices;
    db::Query query(connection);
    query.setSql(kCurrentPricesStatement);
    query.open();
    while (query.next()) {
        prices.add(query.textField(0), {storedPrice(query, 1), storedPrice(query, 2)});
    }
    query.close();
    return prices;
}

void CurrentPrices::add(std::string matnum, const StoredPrices& prices) {
    const auto [it, added] = materials_.try_emplace(std::move(matnum), StoredMaterial{prices});
    if (added) return;
    ++it->second.rows;
    it->second.samePrices = it->second.samePrices && it->second.prices == prices;
}

const StoredMaterial* CurrentPrices::find(std::string_view key) const {
    const auto it = materials_.find(key);
    return it == materials_.end() ? nullptr : &it->second;
}

}  // namespace price_check
