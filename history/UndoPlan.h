// Which of a run's rows an undo writes back, and which it leaves: worked out from what mat00
// holds now, row by row from the run's last to its first, as the writes back will leave it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "update/HeldPrices.h"

namespace price_history {

// A row the undo writes back: its prices before the run, where mat00 holds `expected` just
// before this write (the run's prices, or what an earlier write back of the same key left).
struct Restore {
    const journal::JournalRow* row;
    journal::Prices expected;
};

// A row the undo leaves as it is, and why.
struct Left {
    const journal::JournalRow* row;
    journal::HeldPrices now;
    std::string why;
};

struct UndoPlan {
    std::vector<Restore> restores;  // in the order to write them
    std::vector<Left> left;
};

// `rows` are the run's rows in the order it wrote them, `held` what mat00 holds under each of
// their keys now (in the same order). A row whose key matched no material, or whose write was
// never committed and which holds its old prices, needs nothing and is in neither list.
UndoPlan planUndo(std::span<const journal::JournalRow> rows,
                  std::span<const journal::HeldPrices> held);

}  // namespace price_history
