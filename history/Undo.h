// price-history undo: the prices a run replaced, written back where its prices still stand.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "journal/Journal.h"

namespace price_history {

// Writes back the prices run `run` of `journal` (one it holds) replaced, on the database of
// `connectionText`, as an update run writes (the same statement, in batches, stopping at the first
// row that fails), journaled as a run of its own. Lists on `out` the rows it leaves and what it
// did; failures go to `err` as failure lines. A run still going is refused, and so is one that
// an undo undid, unless `again`; either says so on `err`. Returns the exit status
// (cli::ExitStatus). Throws JournalError.
int undoRun(journal::Journal& journal, std::int64_t run, std::string_view connectionText,
            bool again, std::ostream& out, std::ostream& err);

}  // namespace price_history
