// What price-history prints of the journal: the runs, and the rows of one run with the summary
// price-check gives of a workbook.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/Output.h"
#include "journal/Journal.h"

namespace price_history {

// One line per run, newest first: its id, when it started, the workbook's address and the first
// 12 hexadecimal digits of its SHA-256, how it ended and the rows it wrote; fitted to a terminal,
// whole to a file or a pipe. `csv`: RFC 4180 with a header line, the whole SHA-256 and the times
// in UTC.
void writeRuns(std::ostream& out, const std::vector<journal::RunRecord>& runs, bool csv,
               const cli::Output& output);

// The run's particulars, one line per row it journaled (the prices before and after, the change
// of each in percent, whether the write was committed), then the summary of what it did, in the
// past tense. On a terminal the rows that matter come first and lines fit its width; `limit` as
// price-check's. `csv`: every row alone.
void writeRun(std::ostream& out, const journal::RunRecord& run,
              const std::vector<journal::JournalRow>& rows, bool csv,
              const std::optional<std::size_t>& limit, const cli::Output& output);

// "completed", "stopped at sheet row N (material M): CAUSE", ...
std::string outcomeText(const journal::RunRecord& run);

}  // namespace price_history
