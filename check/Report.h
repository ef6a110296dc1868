// The check's report: a table for people, CSV for a spreadsheet, and the summary.
#pragma once

#include <cstddef>
#include <ostream>

#include "check/PriceCheck.h"

namespace price_check {

// One line per row, columns aligned: sheet row, material number, price1 now, in the workbook and
// its change in percent, the same for salp, and the status. Only rows that are not unchanged
// unless `all`. No line is wider than `columns` characters: the columns are narrowed and long
// texts cut, their last character an ellipsis.
void writeTable(std::ostream& out, const CheckReport& report, bool all, std::size_t columns);

// The same rows as CSV (RFC 4180, a header line first, numbers with a point, lines ended by CRLF),
// every text whole; the status and the reason a run would stop in two columns of their own.
void writeCsv(std::ostream& out, const CheckReport& report, bool all);

}  // namespace price_check
