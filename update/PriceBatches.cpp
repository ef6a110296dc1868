#include "update/PriceBatches.h"

#include <exception>
#include <stdexcept>

namespace update {

namespace {

// The caller gave the run up: the transaction in hand is rolled back, nothing is tried again.
class GivenUp : public std::runtime_error {
  public:
    GivenUp() : std::runtime_error("the run was given up; the batch in hand is rolled back") {}
};

BatchStop stopAt(std::size_t row, const std::exception& error) {
    BatchStop stop{.row = row, .cause = error.what()};
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&error)) {
        stop.sqlState = dbError->sqlState();
        stop.connectionLost = dbError->connectionLost();
    }
    return stop;
}

}  // namespace

void PriceBatches::writeInTransaction(std::span<const MaterialRow> rows) {
    db::Transaction transaction(query_);
    if (steps_ != nullptr) steps_->beforeWrite(rows);
    statement_.write(rows);
    if (steps_ != nullptr) steps_->beforeCommit(rows);
    if (givenUp_ != nullptr && givenUp_->load()) throw GivenUp();
    transaction.commit();
    if (committed_) committed_(rows.size());
    if (steps_ != nullptr) steps_->afterCommit(rows);
}

// Each row in a transaction of its own, as a run without batches writes them: the rows above a
// row that fails stay written even when that row then waits (on a lock, say) until the run is
// given up.
std::optional<BatchStop> PriceBatches::writeOneByOne(std::span<const MaterialRow> rows) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        try {
            writeInTransaction(rows.subspan(row, 1));
        } catch (const std::exception& error) {
            return stopAt(row, error);  // given up too
        }
    }
    return std::nullopt;
}

std::optional<BatchStop> PriceBatches::write(std::span<const MaterialRow> rows) {
    // One wait per statement: a batch that waited its whole time-out on a locked row does not
    // wait it again when its rows are written again, which have what is left of it (at least a
    // second, so that a lock released meanwhile still lets them through). The outermost call's
    // budget holds for the calls it makes.
    const db::StatementBudget budget(query_, query_.commandTimeout);
    try {
        writeInTransaction(rows);
        return std::nullopt;
    } catch (const db::RowsError& error) {
        // Also for a lost connection: its first row fails again, as row by row it would. So
        // does what SQLite reports alike for a file it may not write beside (its journal),
        // which rows that change nothing do not need.
        if (!error.row) return writeOneByOne(rows);
        if (*error.row == 0) return stopAt(0, error);
        if (std::optional<BatchStop> earlier = write(rows.first(*error.row))) return earlier;
        return stopAt(*error.row, error);
    } catch (const db::DbError& error) {
        // A step's read (which waits for a row another session holds, until its time-out or a
        // cancel) or the commit: which row it was, only the rows one by one can tell, and the
        // rows above it are to be written. A lost connection fails its first row again.
        if (!error.connectionLost() && rows.size() > 1) return writeOneByOne(rows);
        return stopAt(0, error);
    } catch (const std::exception& error) {
        return stopAt(0, error);  // a step, the commit or the transaction itself
    }
}

}  // namespace update
