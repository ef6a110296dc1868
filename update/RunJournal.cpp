#include "update/RunJournal.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "update/PriceStatement.h"
#include "update/PriceUpdate.h"

namespace update {

namespace {

std::vector<std::string_view> keysOf(std::span<const MaterialRow> rows) {
    std::vector<std::string_view> keys;
    keys.reserve(rows.size());
    for (const MaterialRow& row : rows) keys.push_back(row.key);
    return keys;
}

// The prices the row's write sends: a number, 0 for an empty cell, NULL for a price restored as
// NULL.
journal::Prices sentPrices(const MaterialRow& row) {
    return {PriceStatement::writtenPrice(row.price1), PriceStatement::writtenPrice(row.salp)};
}

// Whether the number is the one its text to 15 significant digits stands for: a column that keeps
// 15 digits of it gives it back as it was sent.
bool keptToFifteenDigits(double number) {
    char text[32];
    const char* end =
        std::to_chars(text, text + sizeof text, number, std::chars_format::general, 15).ptr;
    double back = 0;
    std::from_chars(text, end, back);
    return back == number;
}

// Whether what mat00 holds after the rows' writes is the prices sent, wherever its columns keep
// numbers as sent: numbers of up to 15 significant digits, or the 0 of an empty cell.
bool keptAsSent(std::span<const MaterialRow> rows) {
    const auto kept = [](const PriceCell& price) {
        return price.kind == PriceCell::Kind::Empty ||
               (price.kind == PriceCell::Kind::Number && keptToFifteenDigits(price.number));
    };
    return std::ranges::all_of(
        rows, [&](const MaterialRow& row) { return kept(row.price1) && kept(row.salp); });
}

// A key that stands more than once in a batch is read once, before the batch: each later row of
// it finds what the row before it wrote.
void followRepeatedKeys(std::span<const MaterialRow> rows,
                        std::vector<journal::HeldPrices>& before) {
    std::map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto [it, first] = last.try_emplace(rows[i].key, i);
        if (first) continue;
        if (before[i].rows > 0)
            before[i] = {.rows = before[it->second].rows, .prices = sentPrices(rows[it->second])};
        it->second = i;
    }
}

journal::RunOutcome outcomeOf(UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::Completed:
            return journal::RunOutcome::Completed;
        case UpdateOutcome::Interrupted:
            return journal::RunOutcome::Interrupted;
        case UpdateOutcome::StoppedPartWay:
        case UpdateOutcome::LoadFailed:
            break;
    }
    return journal::RunOutcome::Stopped;
}

}  // namespace

RunJournal::RunJournal(journal::Journal& journal, db::Query query, const journal::RunSource& source)
    : journal_(journal), query_(std::move(query)), run_(journal.beginRun(source)) {}

void RunJournal::expectBefore(std::vector<journal::Prices> expected) {
    expected_ = std::move(expected);
}

void RunJournal::beforeWrite(std::span<const MaterialRow> rows) {
    const std::vector<std::string_view> keys = keysOf(rows);
    before_ = readHeldPrices(query_, keys, HeldRead::toWrite);
    // Asked once, in the first batch: among the statements that the caller watches and cancels,
    // and after the locking read, which takes the batch's locks first as in every batch.
    if (!keepsSentNumbers_) keepsSentNumbers_ = query_.keepsSentNumbers("mat00", "price1,salp");
    followRepeatedKeys(rows, before_);
    if (expected_) checkExpected(rows);
}

void RunJournal::checkExpected(std::span<const MaterialRow> rows) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const journal::HeldPrices& held = before_[i];
        const journal::Prices& expected = expected_->at(committed_ + i);
        if (held.rows == 0 || held.mixed || held.prices != expected) {
            throw std::runtime_error("material " + std::string(rows[i].key) +
                                     " was changed while the undo ran; nothing of its batch is "
                                     "written");
        }
    }
}

// What the batch's rows hold now is read back where the database may have stored other prices
// than those sent (a trigger, a column's scale or type) and for an undo; elsewhere it is what was
// sent.
void RunJournal::beforeCommit(std::span<const MaterialRow> rows) {
    const bool readBack = !*keepsSentNumbers_ || expected_ || !keptAsSent(rows);
    const std::vector<journal::HeldPrices> after =
        readBack ? readHeldPrices(query_, keysOf(rows)) : std::vector<journal::HeldPrices>();
    std::vector<journal::JournalRow> journaled;
    journaled.reserve(rows.size());
    std::map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < rows.size(); ++i) last[rows[i].key] = i;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // What the database holds after the batch is the last write of each key; the earlier
        // writes of a repeated key are journaled as they were sent.
        const bool final =
            readBack && last[rows[i].key] == i && after[i].rows > 0 && !after[i].mixed;
        journaled.push_back({.sheetRow = rows[i].sheetRow,
                             .matnum = std::string(rows[i].key),
                             .rowsBefore = before_[i].rows,
                             .mixedBefore = before_[i].mixed,
                             .before = before_[i].prices,
                             .after = final ? after[i].prices : sentPrices(rows[i])});
    }
    try {
        batch_ = journal_.recordRows(run_, journaled);
    } catch (const journal::JournalError&) {
        journalFailed_ = true;
        throw;
    }
}

void RunJournal::afterCommit(std::span<const MaterialRow> rows) noexcept {
    committed_ += rows.size();
    journal_.rowsCommitted(run_, batch_);
}

UpdateReport writeJournaled(std::span<const MaterialRow> rows, db::Query& query, UpdateHooks hooks,
                            journal::Journal& journal, const journal::RunSource& source,
                            std::optional<std::vector<journal::Prices>> expectedBefore) {
    std::optional<RunJournal> recorder;
    try {
        recorder.emplace(journal, query.sibling(), source);
    } catch (const std::exception& error) {
        return {.outcome = UpdateOutcome::StoppedPartWay, .cause = error.what()};
    }
    if (expectedBefore) recorder->expectBefore(std::move(*expectedBefore));
    hooks.batchSteps = &*recorder;
    const UpdateReport report = writeMaterialRows(rows, query, hooks);
    recorder->ended(report);
    return report;
}

void RunJournal::ended(const UpdateReport& report) noexcept {
    try {
        const bool journalStopped =
            journalFailed_ && report.outcome == UpdateOutcome::StoppedPartWay;
        journal_.endRun(run_, {.outcome = journalStopped ? journal::RunOutcome::JournalFailed
                                                         : outcomeOf(report.outcome),
                               .sheetRow = report.sheetRow,
                               .materialNumber = report.materialNumber,
                               .cause = report.cause});
    } catch (...) {  // the journal keeps the end and records it once it can be written again
    }
}

}  // namespace update
