// The prices mat00 holds now, fetched by one select.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cli/CheckReport.h"
#include "platform/db/Database.h"

namespace price_check {

// A material number looked up as the update's "where matnum= :a2" compares it.
struct Lookup {
    const journal::HeldPrices* material = nullptr;  // null: no material has the number
    std::optional<db::DbError> refusal;             // the database refuses the number itself
};

// Every material of mat00, looked up by its matnum as the database compares it with the text
// the update binds: byte for byte for a text column, by the database's conversion for a number.
class CurrentPrices {
  public:
    // Asks whether the session may update mat00's prices, then runs "select matnum, price1, salp
    // from mat00" once on `connection` and reads every row. Throws db::DbError, also for a price
    // that is not a number.
    static CurrentPrices fetch(db::Connection& connection);

    explicit CurrentPrices(db::TextComparison comparison = {},
                           db::WriteAccess access = db::WriteAccess::allowed);
    void add(std::string_view matnum, const journal::Prices& prices);
    Lookup find(std::string_view key) const;
    std::size_t size() const noexcept { return materials_.size(); }
    // Whether a run may write, as the database told before the prices were read.
    db::WriteAccess access() const noexcept { return access_; }

  private:
    db::TextComparison comparison_;
    db::WriteAccess access_;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, journal::HeldPrices, Hash, std::equal_to<>> materials_;
};

// A connection to `connectionText` in the driver's read-only mode: the one the check reads
// through. Throws db::DbError whatever the cause.
db::Connection openReadOnly(std::string_view connectionText);

}  // namespace price_check
