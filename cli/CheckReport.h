// What a run does or did with each material row against the prices mat00 held, as price-check
// foresees it and price-history reports it, and the summary both programs write of it.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Output.h"
#include "journal/Prices.h"
#include "platform/xlsx/Workbook.h"

namespace cli {

enum class RowStatus {
    ToChange,       // the update would store other prices than mat00 holds
    Unchanged,      // it would store what mat00 holds
    NotInDatabase,  // no material has the row's material number: the update changes nothing
    StopsHere,   // a run stops at this row, writing nothing more: a price that is not a number, a
                 // material number the database refuses, no permission to change mat00
    NotReached,  // below the row where a run stops: not written
    NotChecked,  // no database to compare with; a run would send this row
};

// The reason of a row at which a run stops because the session may not change mat00.
extern const std::string_view kNoPermission;

struct CheckedRow {
    int sheetRow = 0;                            // the worksheet's row number, from 1
    std::string materialNumber;                  // trimmed, as the update binds it
    std::optional<journal::HeldPrices> current;  // absent: not in the database, or no database
    // What the update would store: the number, 0 for an empty cell; absent when the text is not a
    // number.
    std::optional<double> price1;
    std::optional<double> salp;
    RowStatus status = RowStatus::NotChecked;
    // Why a run stops at this row: which price, its text and why it is not a number; the
    // database's refusal of the material number; kNoPermission. Kept on a row not reached too.
    std::string problem;
};

struct CheckReport {
    std::vector<CheckedRow> rows;  // every material row, in sheet order
    bool databaseChecked = false;
    // Of the rows a run writes, above the one where it stops:
    int toChange = 0;
    int unchanged = 0;
    int notInDatabase = 0;
    int notReached = 0;                    // the rows below the one where a run stops
    int stopping = 0;                      // rows with a price that is not a number
    std::optional<std::size_t> firstStop;  // index into rows: where a run would stop
    xlsx::FormulaSummary formulas;         // what the load made of the workbook's formulas
};

// The change from `before` to `after` in percent; absent when there is no value before, or it is
// 0 and the price changes.
std::optional<double> percentChange(const std::optional<double>& before, double after);

// Adds `row` at the end of `report`, counted by its status.
void addRow(CheckReport& report, CheckedRow row);

// Of a row to change: the larger of the two changes in percent, of the prices that had a value
// other than 0 before; absent when neither had. A price set where there was none says nothing
// about a column that moved, and a pharmacy may have many: those rows are counted, not ranked.
std::optional<double> changeSize(const CheckedRow& row);

// Of a row to change: whether it sets a price other than 0 where the material had none (NULL, 0).
bool setsAPrice(const CheckedRow& row);

// The indexes of `report`'s rows in the order that matters to a reader: the row where a run
// stops, then the rows to change, the largest change first (ties in sheet order), then the rest
// in sheet order.
std::vector<std::size_t> byImportance(const CheckReport& report);

// The indexes of `report`'s rows in the order a table lists them: byImportance() on a terminal,
// sheet order to a file or a pipe.
std::vector<std::size_t> listingOrder(const CheckReport& report, const Output& output);

// How many rows set a price where there was none, and the largest price changes.
void writeLargestChanges(std::ostream& out, const CheckReport& report);

// Rows read, to change, unchanged, not in the database, where a run would stop or that it would
// complete, and the largest price changes.
void writeSummary(std::ostream& out, const CheckReport& report);

}  // namespace cli
