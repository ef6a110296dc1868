// The check's report: a table for people, CSV for a spreadsheet, and the summary.
#pragma once

#include <ostream>

#include "check/PriceCheck.h"

namespace price_check {

// One line per row, columns aligned: sheet row, material number, price1 and salp now and in the
// workbook, the change of each in percent and the status. Only rows that are not unchanged
// unless `all`.
void writeTable(std::ostream& out, const CheckReport& report, bool all);

// The same rows as CSV (RFC 4180, a header line first, numbers with a point); the status and the
// reason a run would stop in two columns of their own.
void writeCsv(std::ostream& out, const CheckReport& report, bool all);

// Rows read, to change, unchanged, not in the database, where a run would stop or that it would
// complete, and the largest price changes.
void writeSummary(std::ostream& out, const CheckReport& report);

}  // namespace price_check
