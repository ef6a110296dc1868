#include "history/Undo.h"

#include <string>
#include <vector>

#include "cli/Shell.h"
#include "cli/Texts.h"
#include "history/UndoPlan.h"
#include "platform/db/Database.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/text/Display.h"
#include "update/HeldPrices.h"
#include "update/PriceUpdate.h"
#include "update/RunJournal.h"

namespace price_history {
namespace {

constexpr std::string_view kProgram = "price-history";

update::PriceCell restoredPrice(const journal::Price& price) {
    return {.kind = update::PriceCell::Kind::Restored, .restored = &price};
}

std::vector<update::MaterialRow> restoredRows(const UndoPlan& plan) {
    std::vector<update::MaterialRow> rows;
    rows.reserve(plan.restores.size());
    for (const Restore& restore : plan.restores) {
        rows.push_back({.sheetRow = restore.row->sheetRow,
                        .key = restore.row->matnum,
                        .price1 = restoredPrice(restore.row->before.price1),
                        .salp = restoredPrice(restore.row->before.salp)});
    }
    return rows;
}

std::vector<journal::Prices> expectedBefore(const UndoPlan& plan) {
    std::vector<journal::Prices> expected;
    for (const Restore& restore : plan.restores) expected.push_back(restore.expected);
    return expected;
}

std::string pricesText(const journal::Prices& prices) {
    return "price1 " + cli::priceText(prices.price1) + ", salp " + cli::priceText(prices.salp);
}

void writeLeft(std::ostream& out, const Left& left) {
    out << "left: sheet row " << left.row->sheetRow << ", material "
        << text::escapeControls(left.row->matnum) << ": " << left.why << "; it holds ";
    if (left.now.rows == 0) {
        out << "no material";
    } else {
        out << pricesText(left.now.prices) << (left.now.mixed ? " and others" : "");
    }
    out << ", the run wrote " << pricesText(left.row->after) << '\n';
}

// What mat00 holds now under each of the run's keys, or nothing after a failure line.
std::optional<std::vector<journal::HeldPrices>> heldNow(
    db::Connection& connection, std::string_view connectionText,
    const std::vector<journal::JournalRow>& rows, std::ostream& err) {
    std::vector<std::string_view> keys;
    for (const journal::JournalRow& row : rows) keys.push_back(row.matnum);
    std::string_view stage = "connect";
    try {
        connection.open(connectionText);
        stage = "select";
        db::Query query(connection);
        return update::readHeldPrices(query, keys);
    } catch (const db::DbError& error) {
        const std::string cause = diagnostics::databaseCause(connectionText, error);
        diagnostics::writeLine(err,
                               diagnostics::failureLine(kProgram, stage, cause, connectionText));
        return std::nullopt;
    }
}

// Where and why the undo stopped, as the update's failure line gives it.
std::string rowStop(const update::UpdateReport& report) {
    return update::stopDetail(report.sheetRow, report.materialNumber, report.sqlState,
                              report.cause);
}

// The rows left, then how many rows went back, as the undo's own run in the journal counts them.
void tellUndo(journal::Journal& journal, std::int64_t run, std::size_t restores,
              const UndoPlan& plan, const update::UpdateReport& report, std::ostream& out) {
    for (const Left& left : plan.left) writeLeft(out, left);
    const std::vector<journal::RunRecord> runs = journal.runs();
    const journal::RunRecord* undo =
        !runs.empty() && runs.front().source.undoes == run ? &runs.front() : nullptr;
    out << "run " << run
        << (report.outcome == update::UpdateOutcome::Completed ? " undone" : " partly undone");
    if (undo != nullptr) out << " as run " << undo->id;
    out << ": " << (undo != nullptr ? undo->rowsWritten : 0) << " of " << restores
        << " rows written back, " << plan.left.size() << " left\n";
}

}  // namespace

int undoRun(journal::Journal& journal, std::int64_t run, std::string_view connectionText,
            bool again, std::ostream& out, std::ostream& err) {
    if (journal.isRunning(run)) {
        err << kProgram << ": run " << run << " is still going (its program holds the run's lock "
            << "in the journal); undo it once it has ended\n";
        return cli::kCouldNotDo;
    }
    if (const std::optional<journal::RunRecord> undo =
            again ? std::nullopt : journal.undoneBy(run)) {
        err << kProgram << ": run " << run << " was undone by run " << undo->id
            << "; nothing is written back (--again undoes it once more)\n";
        return cli::kCouldNotDo;
    }
    const std::vector<journal::JournalRow> journaled = journal.rows(run);
    db::Connection connection;
    const std::optional<std::vector<journal::HeldPrices>> held =
        heldNow(connection, connectionText, journaled, err);
    if (!held) return cli::kCouldNotDo;
    const UndoPlan plan = planUndo(journaled, *held);
    const std::vector<update::MaterialRow> rows = restoredRows(plan);
    db::Query query(connection);
    const journal::RunSource source{.connection = db::connectionSummary(connectionText),
                                    .undoes = run};
    const update::UpdateReport report =
        update::writeJournaled(rows, query, {}, journal, source, expectedBefore(plan));
    tellUndo(journal, run, rows.size(), plan, report, out);
    if (report.outcome == update::UpdateOutcome::Completed)
        return plan.left.empty() ? cli::kDone : cli::kPartWay;
    diagnostics::writeLine(
        err, diagnostics::failureLine(kProgram, "update", rowStop(report), connectionText));
    return cli::kPartWay;
}

}  // namespace price_history
