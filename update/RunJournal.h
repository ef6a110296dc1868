// The journal of one run's writes, kept from inside each batch's transaction: the prices the batch
// replaces are read before its rows are written, and the journal's rows for them are on disk
// before it commits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "journal/Journal.h"
#include "platform/db/Database.h"
#include "update/HeldPrices.h"
#include "update/PriceBatches.h"

namespace update {

struct UpdateHooks;
struct UpdateReport;

class RunJournal final : public BatchSteps {
  public:
    // Begins a run from `source` in `journal`; the selects go through `query`, which must be on
    // the run's connection and not the one the update statement uses. Both must outlive this
    // object. Throws journal::JournalError.
    RunJournal(journal::Journal& journal, db::Query query, const journal::RunSource& source);

    // For an undo: the prices each row must find in mat00 just before it is written, in the
    // order the rows are written. A row that finds others stops the run before its batch commits.
    void expectBefore(std::vector<journal::Prices> expected);

    void beforeWrite(std::span<const MaterialRow> rows) override;
    void beforeCommit(std::span<const MaterialRow> rows) override;
    void afterCommit(std::span<const MaterialRow> rows) noexcept override;

    // Records how the run ended: stopped because the journal could not be written, where it
    // was so. Never throws: a journal that fails here keeps the end until it can be written
    // again (journal::Journal::endRun); until then the run reads as interrupted.
    void ended(const UpdateReport& report) noexcept;

    std::int64_t run() const noexcept { return run_; }

  private:
    void checkExpected(std::span<const MaterialRow> rows) const;

    journal::Journal& journal_;
    db::Query query_;
    std::int64_t run_;
    std::vector<journal::HeldPrices> before_;  // of the batch in hand, read by beforeWrite
    std::int64_t batch_ = 0;                   // the batch's rows in the journal, for afterCommit
    bool journalFailed_ = false;               // a write of the journal failed: the run stops on it
    std::optional<bool> keepsSentNumbers_;     // mat00 stores numbers as sent; asked once
    std::optional<std::vector<journal::Prices>> expected_;
    std::size_t committed_ = 0;  // the rows committed so far
};

// Writes `rows` as writeMaterialRows does, journaled in `journal` as a run from `source` (the
// journal's steps take the place of `hooks.batchSteps`); with `expectedBefore`, an undo's. A
// journal that cannot be written stops the run before its next write, and one that cannot begin
// the run stops it before the first. Never throws a std::exception.
UpdateReport writeJournaled(std::span<const MaterialRow> rows, db::Query& query, UpdateHooks hooks,
                            journal::Journal& journal, const journal::RunSource& source,
                            std::optional<std::vector<journal::Prices>> expectedBefore = {});

}  // namespace update
