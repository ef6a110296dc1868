// The statement that writes one material row's two prices into mat00.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/db/Database.h"
#include "update/MaterialRows.h"

namespace update {

// Owns the update statement's text on the caller's query. The statement is set, and so
// prepared, by the first write only: a sheet without material rows prepares nothing.
class PriceStatement {
  public:
    explicit PriceStatement(db::Query& query) noexcept : query_(query) {}

    // Writes each row's prices under its key (a key that matches no material changes nothing),
    // the rows in order, as many a call as the driver takes (db::Query::executeRows);
    // throws db::RowsError with the index in `rows` of the row that failed where it is known.
    // Every price must be a number or empty (std::invalid_argument otherwise, before any write).
    void write(std::span<const MaterialRow> rows);

    // The value write sends for one price cell: its number, 0 for an empty cell, the price an
    // undo restores; NULL for a price that is not a number (write does not write that row).
    static journal::Price writtenPrice(const PriceCell& price);

  private:
    void setStatement();

    db::Query& query_;
    bool set_ = false;
    std::vector<db::Value> values_;  // kept from batch to batch
};

}  // namespace update
