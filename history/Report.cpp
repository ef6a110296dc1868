#include "history/Report.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/CheckReport.h"
#include "cli/Csv.h"
#include "cli/Layout.h"
#include "cli/Texts.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/text/Display.h"

namespace price_history {
namespace {

using journal::JournalRow;
using journal::Prices;
using journal::RunOutcome;
using journal::RunRecord;
using Line = cli::Cells;

void writeCsvLines(std::ostream& out, const std::vector<Line>& lines) {
    for (const Line& line : lines) cli::writeCsvLine(out, line);
}

// A journal written before addresses were blanked may still hold their credentials.
std::string workbookAddress(const RunRecord& run) {
    return diagnostics::blankAddressCredentials(run.source.workbook);
}

std::string workbookText(const RunRecord& run, std::size_t digits) {
    if (run.source.undoes) return "undo of run " + std::to_string(*run.source.undoes);
    return workbookAddress(run) + " " + run.source.workbookSha256.substr(0, digits);
}

std::string changeText(const journal::Price& before, const journal::Price& after) {
    if (after.isNull()) return before.isNull() ? "0.0" : "";
    return cli::percentText(cli::percentChange(before.number(), *after.number()));
}

std::string stateText(const JournalRow& row) {
    if (!row.written) return "not known to be written";
    if (row.rowsBefore == 0) return "not in the database";
    if (row.rowsBefore == 1) return "written";
    return "written to " + std::to_string(row.rowsBefore) + " materials" +
           (row.mixedBefore ? " that held different prices" : "");
}

Line rowLine(const JournalRow& row) {
    const bool known = row.rowsBefore > 0;
    return {std::to_string(row.sheetRow),
            row.matnum,
            known ? cli::priceText(row.before.price1) : "",
            known ? cli::priceText(row.before.salp) : "",
            cli::priceText(row.after.price1),
            cli::priceText(row.after.salp),
            known ? changeText(row.before.price1, row.after.price1) : "",
            known ? changeText(row.before.salp, row.after.salp) : "",
            stateText(row)};
}

cli::RowStatus statusOf(const JournalRow& row) {
    using cli::RowStatus;
    if (row.rowsBefore == 0) return RowStatus::NotInDatabase;
    // A price written back as NULL (an undo's) is no number that a change could be taken of.
    if (row.after.price1.isNull() || row.after.salp.isNull()) return RowStatus::NotChecked;
    return !row.mixedBefore && row.before == row.after ? RowStatus::Unchanged : RowStatus::ToChange;
}

cli::CheckedRow checkedRow(const JournalRow& row) {
    cli::CheckedRow checked{.sheetRow = row.sheetRow,
                            .materialNumber = row.matnum,
                            .price1 = row.after.price1.number(),
                            .salp = row.after.salp.number(),
                            .status = statusOf(row)};
    if (row.rowsBefore > 0) {
        checked.current = journal::HeldPrices{
            .rows = row.rowsBefore, .mixed = row.mixedBefore, .prices = row.before};
    }
    return checked;
}

// The run's rows as price-check would have seen them against the database just before each
// write, and the row it stopped at.
cli::CheckReport checkReportOf(const RunRecord& run, const std::vector<JournalRow>& rows) {
    using cli::RowStatus;
    cli::CheckReport report;
    report.databaseChecked = true;
    for (const JournalRow& row : rows) cli::addRow(report, checkedRow(row));
    if (run.end.outcome == RunOutcome::Stopped) {
        cli::addRow(report, {.sheetRow = run.end.sheetRow,
                             .materialNumber = run.end.materialNumber,
                             .status = RowStatus::StopsHere,
                             .problem = run.end.cause});
    }
    return report;
}

// What the run did, in the past tense, for each way a run ends (every RunOutcome has its line):
// how `list` and the particulars name it, and the sentence of the summary. "{where}" is the sheet
// row and material it ended at, "{cause}" why.
struct OutcomeWords {
    RunOutcome outcome;
    std::string_view named;
    std::string_view told;
};

constexpr OutcomeWords kOutcomes[] = {
    {RunOutcome::Completed, "completed", "the run completed: it wrote every material row"},
    {RunOutcome::Stopped, "stopped at {where}: {cause}",
     "the run stopped at {where}: {cause}; it wrote the rows above it"},
    {RunOutcome::Interrupted, "interrupted before {where}",
     "the run was interrupted before {where}, as a stop was asked for; it wrote the rows above it"},
    {RunOutcome::JournalFailed, "stopped: the journal could not be written",
     "the run stopped before {where}, as the journal could not be written: {cause}; it wrote the "
     "rows above it"},
    {RunOutcome::Unfinished, "interrupted: no end recorded",
     "the run recorded no end: it was killed, or the computer stopped, while it ran (or it is "
     "running still); the rows above are as their state says"},
};

std::string replaced(std::string text, std::string_view name, const std::string& value) {
    if (const std::size_t at = text.find(name); at != std::string::npos)
        text.replace(at, name.size(), value);
    return text;
}

std::string outcomeWords(const RunRecord& run, std::string_view OutcomeWords::*words) {
    const auto it =
        std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                     [&run](const OutcomeWords& w) { return w.outcome == run.end.outcome; });
    assert(it != std::end(kOutcomes) && "an outcome without its words");
    const OutcomeWords& found = it != std::end(kOutcomes) ? *it : kOutcomes[0];
    const std::string where = "sheet row " + std::to_string(run.end.sheetRow) + " (material " +
                              run.end.materialNumber + ")";
    return replaced(replaced(std::string(found.*words), "{where}", where), "{cause}",
                    run.end.cause);
}

// The summary of what the run did: its rows as price-check counts them, how it ended, and the
// largest changes it made.
void writePastSummary(std::ostream& out, const RunRecord& run, const cli::CheckReport& report) {
    out << "rows journaled: " << report.rows.size() - (report.firstStop ? 1 : 0) << '\n'
        << "changed: " << report.toChange << '\n'
        << "unchanged: " << report.unchanged << '\n'
        << "not in the database: " << report.notInDatabase << '\n'
        << outcomeWords(run, &OutcomeWords::told) << '\n';
    cli::writeLargestChanges(out, report);
}

void writeParticulars(std::ostream& out, const RunRecord& run) {
    const auto line = [&out](std::string_view name, const std::string& value) {
        out << name << ": " << value << '\n';  // escaped as it is fitted
    };
    line("run", std::to_string(run.id));
    line("started", run.started);
    line("ended", run.ended.empty() ? "no end recorded" : run.ended);
    line("database", run.source.connection);
    if (run.source.undoes) {
        line("undoes", "run " + std::to_string(*run.source.undoes));
    } else {
        line("workbook", workbookAddress(run));
        if (run.source.workbookSize)
            line("workbook size", std::to_string(*run.source.workbookSize) + " bytes");
        line("workbook sha256", run.source.workbookSha256);
    }
    line("outcome", outcomeText(run));
    line("rows written", std::to_string(run.rowsWritten));
}

}  // namespace

std::string outcomeText(const RunRecord& run) {
    if (run.end.outcome == RunOutcome::Unfinished && run.running) return "running";
    return outcomeWords(run, &OutcomeWords::named);
}

void writeRuns(std::ostream& out, const std::vector<RunRecord>& runs, bool csv,
               const cli::Output& output) {
    if (csv) {
        std::vector<Line> lines{
            {"run", "started", "workbook", "sha256", "outcome", "rows written"}};
        for (const RunRecord& run : runs) {
            lines.push_back({std::to_string(run.id), run.startedUtc,
                             run.source.undoes ? workbookText(run, 0) : workbookAddress(run),
                             run.source.workbookSha256, outcomeText(run),
                             std::to_string(run.rowsWritten)});
        }
        return writeCsvLines(out, lines);
    }
    static constexpr cli::Column kColumns[] = {{.header = "run"},
                                               {.header = "started"},
                                               {.header = "workbook"},
                                               {.header = "outcome"},
                                               {.header = "rows written"}};
    static constexpr cli::Narrowing kNarrowing[] = {{3, 24}, {2, 24}, {3, 12}, {2, 12}};
    std::vector<cli::Cells> lines;
    for (const RunRecord& run : runs) {
        lines.push_back({std::to_string(run.id), run.started, workbookText(run, 12),
                         outcomeText(run), std::to_string(run.rowsWritten)});
    }
    cli::writeColumns(out, kColumns, kNarrowing, lines, output.width());
}

// On a terminal each price's columns stand together under short names, as in price-check's
// table, so that a row fits: kTerminalColumns[i] is the cell of rowLine() shown in column i.
void writeTerminalTable(std::ostream& out, const std::vector<cli::Cells>& rows,
                        const cli::Output& output) {
    static constexpr cli::Column kColumns[] = {{.header = "row", .number = true},
                                               {.header = "material"},
                                               {.header = "price1", .number = true},
                                               {.header = "after", .number = true},
                                               {.header = "%", .number = true},
                                               {.header = "salp", .number = true},
                                               {.header = "after", .number = true},
                                               {.header = "%", .number = true},
                                               {.header = "state"}};
    static constexpr std::size_t kTerminalColumns[] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    static constexpr cli::Narrowing kNarrowing[] = {{8, 12}, {1, 8}, {2, 6}, {3, 6},
                                                    {5, 6},  {6, 6}, {4, 5}, {7, 5}};
    std::vector<cli::Cells> shown;
    for (const cli::Cells& row : rows) {
        cli::Cells& cells = shown.emplace_back();
        for (const std::size_t column : kTerminalColumns) cells.push_back(row[column]);
    }
    cli::writeColumns(out, kColumns, kNarrowing, shown, output.width());
}

void writeRun(std::ostream& out, const RunRecord& run, const std::vector<JournalRow>& rows,
              bool csv, const std::optional<std::size_t>& limit, const cli::Output& output) {
    static constexpr cli::Column kColumns[] = {
        {.header = "sheet row"},       {.header = "material number"}, {.header = "price1 before"},
        {.header = "salp before"},     {.header = "price1 after"},    {.header = "salp after"},
        {.header = "price1 change %"}, {.header = "salp change %"},   {.header = "state"}};
    if (csv) {
        std::vector<Line> lines(1);
        for (const cli::Column& column : kColumns) lines[0].emplace_back(column.header);
        for (const JournalRow& row : rows) lines.push_back(rowLine(row));
        return writeCsvLines(out, lines);
    }
    const cli::CheckReport report = checkReportOf(run, rows);
    std::vector<std::size_t> order = cli::listingOrder(report, output);
    std::erase_if(order, [&rows](std::size_t i) { return i >= rows.size(); });  // the stop
    order.resize(std::min(order.size(), cli::rowsToList(limit, output)));
    std::vector<cli::Cells> lines;
    for (const std::size_t i : order) lines.push_back(rowLine(rows[i]));

    std::ostringstream particulars;
    writeParticulars(particulars, run);
    cli::writeFitted(out, particulars.str(), output.width());
    out << '\n';
    if (output.terminal) {
        writeTerminalTable(out, lines, output);
    } else {
        cli::writeColumns(out, kColumns, {}, lines, std::nullopt);
    }
    if (lines.size() < rows.size()) cli::writeMoreRows(out, rows.size() - lines.size(), output);
    out << '\n';
    std::ostringstream summary;
    writePastSummary(summary, run, report);
    cli::writeFitted(out, summary.str(), output.width());
}

}  // namespace price_history
