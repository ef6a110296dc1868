// The price-history program, apart from its entry: the journal of update runs listed, one run
// shown, and a run undone.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "cli/Output.h"

namespace price_history {

// Runs the command of `arguments` (those after the program's name) and returns its exit status
// (cli::ExitStatus: 0 done, 1 an undo that left rows or stopped part-way, 2 a usage error, 3 the
// journal or the database could not be read or written). Without a connection text from the
// command line or the environment an undo uses `builtInConnection`; without --journal the user's
// journal. Writes what it shows to `out`, every failure as one line to `err`; CSV to a file or pipe
// begins with UTF-8's byte-order mark, as price-check's does. Never throws.
int runPriceHistory(const std::vector<std::string_view>& arguments,
                    std::string_view builtInConnection, std::ostream& out, std::ostream& err,
                    const cli::Output& output = {});

}  // namespace price_history
