// The check's report: a table for people, CSV for a spreadsheet, and the summary.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>

#include "check/PriceCheck.h"
#include "cli/Output.h"

namespace price_check {

// One line per row, columns aligned: sheet row, material number, price1 now, in the workbook and
// its change in percent, the same for salp, and the status. Only rows that are not unchanged
// unless `all`. On a terminal the rows that matter come first (the stop, then the largest
// changes), no line is wider than the terminal (columns narrowed, long texts cut, their last
// character an ellipsis) and, unless `limit` says otherwise, only what fits on three screens is
// listed; to a file or a pipe every row in sheet order, every text whole. `limit` 0: every row.
// A line after the rows says how many more there are.
void writeTable(std::ostream& out, const CheckReport& report, bool all,
                const std::optional<std::size_t>& limit, const cli::Output& output);

// The same rows as CSV (RFC 4180, a header line first, numbers with a point, lines ended by CRLF),
// every text whole; the status and the reason a run would stop in two columns of their own.
void writeCsv(std::ostream& out, const CheckReport& report, bool all);

}  // namespace price_check
