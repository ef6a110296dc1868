// The price-check program, apart from its entry: what the update run would do with a workbook,
// against the database as it is, without writing anything.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "cli/Output.h"

namespace price_check {

// Runs the check for `arguments` (those after the program's name) and returns its exit status
// (cli::ExitStatus: 0 a run would complete, 1 it would stop part-way, 2 a usage error, 3 the
// workbook or the database could not be read). Without a connection text from the command line
// or the environment it uses `builtInConnection`. Writes the rows and the summary to `out` (with
// --csv the summary goes to `err`), every failure as one line to `err`. CSV to a file or pipe
// begins with UTF-8's byte-order mark, by which spreadsheet programs know the encoding. Never
// throws.
int runPriceCheck(const std::vector<std::string_view>& arguments,
                  std::string_view builtInConnection, std::ostream& out, std::ostream& err,
                  const cli::Output& output = {});

}  // namespace price_check
