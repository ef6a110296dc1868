// The prices mat00 holds under a run's keys, read with the database's own key comparison.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "journal/Journal.h"
#include "platform/db/Database.h"

namespace update {

// What mat00 holds under one key.
struct HeldPrices {
    int rows = 0;            // how many rows have the key; 0: none
    bool mixed = false;      // they do not all hold `prices`, or one is not a number
    journal::Prices prices;  // of the first row; empty for NULL
    bool operator==(const HeldPrices&) const = default;
};

// How the prices are read: to look at them, or to write the rows next in the caller's
// transaction, which then holds them against other writers until it ends (a locking read), so
// that what was read is what the write replaces.
enum class HeldRead { toLook, toWrite };

// What mat00 holds under each of `keys`, in their order, on `query`'s connection (in the caller's
// transaction, if any). One select for up to kKeysPerSelect keys; where the database matches a
// key to a matnum of other text (a collation that ignores case, an integer column), the keys of
// that select are read one select each, with the comparison the update statement makes. Throws
// db::DbError.
std::vector<HeldPrices> readHeldPrices(db::Query& query, std::span<const std::string_view> keys,
                                       HeldRead read = HeldRead::toLook);

inline constexpr std::size_t kKeysPerSelect = 500;

}  // namespace update
