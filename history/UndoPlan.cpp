#include "history/UndoPlan.h"

#include <map>

namespace price_history {
namespace {

bool holds(const journal::HeldPrices& held, const journal::Prices& prices) {
    return held.rows > 0 && !held.mixed && held.prices == prices;
}

}  // namespace

UndoPlan planUndo(std::span<const journal::JournalRow> rows,
                  std::span<const journal::HeldPrices> held) {
    UndoPlan plan;
    std::map<std::string, journal::HeldPrices, std::less<>>
        now;  // each key as the writes back leave it
    for (std::size_t i = 0; i < rows.size(); ++i) now.try_emplace(rows[i].matnum, held[i]);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        journal::HeldPrices& current = now.at(row->matnum);
        if (row->rowsBefore == 0) continue;  // the run changed nothing for it
        if (row->mixedBefore) {
            plan.left.push_back({&*row, current, "its materials held different prices before"});
        } else if (holds(current, row->after)) {
            plan.restores.push_back({&*row, row->after});
            current.prices = row->before;
        } else if (!row->written && holds(current, row->before)) {
            continue;  // the run was cut off before this write was committed
        } else {
            plan.left.push_back({&*row, current, "changed since the run"});
        }
    }
    return plan;
}

}  // namespace price_history
