#include "update/HeldPrices.h"

#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "platform/text/Ascii.h"

namespace update {

using journal::HeldPrices;
using journal::Price;
using journal::Prices;

namespace {

constexpr std::string_view kColumns = "matnum, price1, salp";

// The row's prices (columns 1 and 2), or nothing when one is not a number.
std::optional<Prices> rowPrices(const db::Query& query) {
    try {
        return Prices{readPrice(query, 1), readPrice(query, 2)};
    } catch (const db::DbError&) {  // a text that is no number: kept, but not as a price
        return std::nullopt;
    }
}

void addRow(HeldPrices& held, const db::Query& query) {
    const std::optional<Prices> prices = rowPrices(query);
    addHeldRow(held, prices.value_or(Prices{}));
    held.mixed = held.mixed || !prices;
}

void setSelect(db::Query& query, HeldRead read, const std::string& condition) {
    if (read == HeldRead::toWrite) {
        query.setLockingSelect(kColumns, "mat00", condition);
    } else {
        query.setSql(heldPricesSelect(condition));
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
    setSelect(query, read, inList(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) query.setText(i, keys[i]);
    query.open();
    bool exact = true;
    while (query.next()) {
        const auto it = positions.find(query.textField(0));
        if (it == positions.end()) {
            exact = false;
            continue;
        }
        for (std::size_t position : it->second) addRow(held[position], query);
    }
    query.close();
    return exact;
}

void readOneByOne(db::Query& query, HeldRead read, std::span<const std::string_view> keys,
                  std::span<HeldPrices> held) {
    setSelect(query, read, "matnum= :a0");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        held[i] = {};
        query.setText(0, keys[i]);
        query.open();
        while (query.next()) addRow(held[i], query);
        query.close();
    }
}

}  // namespace

std::string heldPricesSelect(std::string_view condition) {
    std::string text = "select " + std::string(kColumns) + " from mat00";
    if (!condition.empty()) text += " where " + std::string(condition);
    return text;
}

Price readPrice(const db::Query& query, std::size_t column) {
    if (query.isNullField(column)) return {};
    if (query.isFloatingField(column)) return Price(query.doubleField(column));
    const std::string field = query.textField(column);
    try {
        return Price::decimal(std::string(text::trim(field, text::isBlank)));
    } catch (const std::invalid_argument&) {
        throw db::DbError("22018", 0, "the field \"" + field + "\" is not a number");
    }
}

void addHeldRow(HeldPrices& held, const Prices& prices) {
    if (held.rows++ == 0) held.prices = prices;
    held.mixed = held.mixed || held.prices != prices;
}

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
