// The material rows written in batches, each in a transaction of its own, with the outcome of
// writing them one by one: the rows above the first failing row written, it and the rest not.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/db/Database.h"
#include "update/MaterialRows.h"
#include "update/PriceStatement.h"

namespace update {

// A caller's steps inside each batch's transaction, given the rows that the transaction writes.
// After a batch failed, its rows are written again in smaller transactions (see
// PriceBatches::write), each with these steps again. An exception from a step rolls its
// transaction back; the run then stops at that transaction's first row.
class BatchSteps {
  public:
    virtual ~BatchSteps() = default;
    // Before the rows are written: the prices they replace can be read here.
    virtual void beforeWrite(std::span<const MaterialRow> rows) = 0;
    // After they are written, before the commit.
    virtual void beforeCommit(std::span<const MaterialRow> rows) = 0;
    // Once they are committed. It must not throw: the rows are written whatever it does.
    virtual void afterCommit(std::span<const MaterialRow>) noexcept {}
};

// Where writing a batch stopped: the index in the batch of the row the run stops at (the rows
// before it are written and committed, it and the rest are not) and why.
struct BatchStop {
    std::size_t row = 0;
    std::string cause;
    std::string sqlState;  // for a database error
    bool connectionLost = false;
};

class PriceBatches {
  public:
    // `committed` is called after each commit with the number of rows it made last. Once
    // `givenUp` (optional) is true, nothing more is committed and write ends at once.
    PriceBatches(db::Query& query, BatchSteps* steps, const std::atomic<bool>* givenUp,
                 std::function<void(std::size_t rows)> committed)
        : query_(query),
          statement_(query),
          steps_(steps),
          givenUp_(givenUp),
          committed_(std::move(committed)) {}

    // Writes `rows` (every price a number or empty) in one transaction. When a row fails, the
    // transaction is rolled back; where the driver's status array names the failing row, the
    // rows above it are written again in a transaction of their own, otherwise the rows are
    // written again one by one, each committed on its own, up to the first that fails (for a
    // lost connection, the first). Never throws a std::exception.
    std::optional<BatchStop> write(std::span<const MaterialRow> rows);

  private:
    void writeInTransaction(std::span<const MaterialRow> rows);
    std::optional<BatchStop> writeOneByOne(std::span<const MaterialRow> rows);

    db::Query& query_;
    PriceStatement statement_;
    BatchSteps* steps_;
    const std::atomic<bool>* givenUp_;
    std::function<void(std::size_t)> committed_;
};

}  // namespace update
