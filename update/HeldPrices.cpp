#include "update/HeldPrices.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace update {

namespace {

std::optional<double> price(const db::Query& query, std::size_t column, bool& readable) {
    if (query.isNullField(column)) return std::nullopt;
    try {
        return query.doubleField(column);
    } catch (const db::DbError&) {  // a text that is no number: kept, but not as a price
        readable = false;
        return std::nullopt;
    }
}

// Adds the current row's prices (columns `first` and `first + 1`) to `held`.
void addRow(HeldPrices& held, const db::Query& query, std::size_t first) {
    bool readable = true;
    const journal::Prices prices{price(query, first, readable), price(query, first + 1, readable)};
    if (held.rows++ == 0) held.prices = prices;
    held.mixed = held.mixed || !readable || held.prices != prices;
}

void setSelect(db::Query& query, HeldRead read, std::string_view columns,
               const std::string& condition) {
    if (read == HeldRead::toWrite) {
        query.setLockingSelect(columns, "mat00", condition);
    } else {
        query.setSql("select " + std::string(columns) + " from mat00 where " + condition);
    }
}

std::string inList(std::size_t keys) {
    std::string text = "matnum in (";
    for (std::size_t i = 0; i < keys; ++i) text += (i == 0 ? ":k" : ", :k") + std::to_string(i);
    return text + ")";
}

// One select for `keys`; false when a returned matnum is none of the keys byte for byte.
bool readExactly(db::Query& query, HeldRead read, std::span<const std::string_view> keys,
                 std::span<HeldPrices> held) {
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < keys.size(); ++i) positions[keys[i]].push_back(i);
    setSelect(query, read, "matnum, price1, salp", inList(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) query.setText(i, keys[i]);
    query.open();
    bool exact = true;
    while (query.next()) {
        const auto it = positions.find(query.textField(0));
        if (it == positions.end()) {
            exact = false;
            continue;
        }
        for (std::size_t position : it->second) addRow(held[position], query, 1);
    }
    query.close();
    return exact;
}

void readOneByOne(db::Query& query, HeldRead read, std::span<const std::string_view> keys,
                  std::span<HeldPrices> held) {
    setSelect(query, read, "price1, salp", "matnum= :a0");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        held[i] = {};
        query.setText(0, keys[i]);
        query.open();
        while (query.next()) addRow(held[i], query, 0);
        query.close();
    }
}

}  // namespace

std::vector<HeldPrices> readHeldPrices(db::Query& query, std::span<const std::string_view> keys,
                                       HeldRead read) {
    std::vector<HeldPrices> held(keys.size());
    for (std::size_t first = 0; first < keys.size(); first += kKeysPerSelect) {
        const std::size_t count = std::min(kKeysPerSelect, keys.size() - first);
        const auto part = keys.subspan(first, count);
        const auto heldPart = std::span(held).subspan(first, count);
        if (!readExactly(query, read, part, heldPart)) readOneByOne(query, read, part, heldPart);
    }
    return held;
}

}  // namespace update
