// What mat00 holds under material numbers, read with the database's own key comparison: the one
// select of matnum, price1 and salp that the run's journal, an undo and price-check make.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/Prices.h"
#include "platform/db/Database.h"

namespace update {

// How the prices are read: to look at them, or to write the rows next in the caller's
// transaction, which then holds them against other writers until it ends (a locking read), so
// that what was read is what the write replaces.
enum class HeldRead { toLook, toWrite };

// "select matnum, price1, salp from mat00", followed by " where CONDITION" for a condition.
std::string heldPricesSelect(std::string_view condition = {});

// The price in column `column` of the query's row, as the database gave it (see journal::Price).
// Throws db::DbError (22018) for a text that is not a number.
journal::Price readPrice(const db::Query& query, std::size_t column);

// Adds one mat00 row of the matnum, holding `prices`, to what mat00 holds under it.
void addHeldRow(journal::HeldPrices& held, const journal::Prices& prices);

// What mat00 holds under each of `keys`, in their order, on `query`'s connection (in the caller's
// transaction, if any). One select for up to kKeysPerSelect keys; where the database matches a
// key to a matnum of other text (a collation that ignores case, an integer column), the keys of
// that select are read one select each, with the comparison the update statement makes. A row
// whose price is not a number makes its key's prices mixed. Throws db::DbError.
std::vector<journal::HeldPrices> readHeldPrices(db::Query& query,
                                                std::span<const std::string_view> keys,
                                                HeldRead read = HeldRead::toLook);

// A batch's keys in one select: each select costs a round trip and a plan of its own, and 1,000
// markers stay well under the most a driver takes in one statement (SQL Server's 2,100).
inline constexpr std::size_t kKeysPerSelect = 1000;

}  // namespace update
