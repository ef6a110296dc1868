// The price-history program, apart from its entry: the journal of update runs listed, one run
// shown, and a run undone.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

namespace price_history {

enum ExitStatus : int {
    kDone = 0,
    kRowsLeft = 1,  // undo: it stopped part-way, or left rows that changed since the run
    kUsageOrDatabaseError = 2,
};

// Runs the command of `arguments` (those after the program's name). Without --connection an undo
// uses `builtInConnection`; without --journal the user's journal. Writes what it shows to `out`,
// every failure as one line to `err`. Never throws.
int runPriceHistory(const std::vector<std::string_view>& arguments,
                    std::string_view builtInConnection, std::ostream& out, std::ostream& err);

}  // namespace price_history
