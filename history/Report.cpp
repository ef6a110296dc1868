#include "history/Report.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/CheckReport.h"
#include "cli/Texts.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/text/Csv.h"
#include "platform/text/Display.h"

namespace price_history {
namespace {

using journal::JournalRow;
using journal::Prices;
using journal::RunOutcome;
using journal::RunRecord;
using Line = std::vector<std::string>;

// The lines with their columns aligned, two blanks between them, the last column not padded.
void writeColumns(std::ostream& out, const std::vector<Line>& lines) {
    std::vector<std::size_t> widths;
    for (const Line& line : lines) {
        widths.resize(std::max(widths.size(), line.size()));
        for (std::size_t i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], text::displayWidth(line[i]));
    }
    for (const Line& line : lines) {
        std::string shown;
        for (std::size_t i = 0; i < line.size(); ++i) {
            shown += line[i];
            if (i + 1 < line.size()) shown.append(widths[i] - text::displayWidth(line[i]) + 2, ' ');
        }
        out << shown << '\n';
    }
}

void writeLines(std::ostream& out, std::vector<Line> lines, bool csv) {
    if (csv) {
        for (const Line& line : lines) text::writeCsvLine(out, line);
        return;
    }
    for (Line& line : lines) {
        for (std::string& cell : line) cell = text::escapeControls(cell);
    }
    writeColumns(out, lines);
}

// A journal written before addresses were blanked may still hold their credentials.
std::string workbookAddress(const RunRecord& run) {
    return diagnostics::blankAddressCredentials(run.source.workbook);
}

std::string workbookText(const RunRecord& run, std::size_t digits) {
    if (run.source.undoes) return "undo of run " + std::to_string(*run.source.undoes);
    return workbookAddress(run) + " " + run.source.workbookSha256.substr(0, digits);
}

std::string priceText(const std::optional<double>& price) {
    return price ? cli::priceText(*price) : "NULL";
}

std::string changeText(const std::optional<double>& before, const std::optional<double>& after) {
    if (!after) return before ? "" : "0.0";
    return cli::percentText(cli::percentChange(before, *after));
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
            known ? priceText(row.before.price1) : "",
            known ? priceText(row.before.salp) : "",
            priceText(row.after.price1),
            priceText(row.after.salp),
            known ? changeText(row.before.price1, row.after.price1) : "",
            known ? changeText(row.before.salp, row.after.salp) : "",
            stateText(row)};
}

cli::RowStatus statusOf(const JournalRow& row) {
    using cli::RowStatus;
    if (row.rowsBefore == 0) return RowStatus::NotInDatabase;
    // A price written back as NULL (an undo's) is no number that a change could be taken of.
    if (!row.after.price1 || !row.after.salp) return RowStatus::NotChecked;
    return !row.mixedBefore && row.before == row.after ? RowStatus::Unchanged : RowStatus::ToChange;
}

cli::CheckedRow checkedRow(const JournalRow& row) {
    cli::CheckedRow checked{.sheetRow = row.sheetRow,
                            .materialNumber = row.matnum,
                            .price1 = row.after.price1,
                            .salp = row.after.salp,
                            .status = statusOf(row)};
    if (row.rowsBefore > 0) {
        checked.current = cli::StoredMaterial{.prices = {row.before.price1, row.before.salp},
                                              .rows = static_cast<std::size_t>(row.rowsBefore),
                                              .samePrices = !row.mixedBefore};
    }
    return checked;
}

// The run's rows as price-check would have seen them against the database just before each
// write, and the row it stopped at.
cli::CheckReport checkReportOf(const RunRecord& run, const std::vector<JournalRow>& rows) {
    using cli::RowStatus;
    cli::CheckReport report;
    report.databaseChecked = true;
    for (const JournalRow& row : rows) {
        report.rows.push_back(checkedRow(row));
        const RowStatus status = report.rows.back().status;
        report.toChange += status == RowStatus::ToChange;
        report.unchanged += status == RowStatus::Unchanged;
        report.notInDatabase += status == RowStatus::NotInDatabase;
    }
    if (run.end.outcome == RunOutcome::Stopped) {
        report.firstStop = report.rows.size();
        report.stopping = 1;
        report.rows.push_back({.sheetRow = run.end.sheetRow,
                               .materialNumber = run.end.materialNumber,
                               .status = RowStatus::StopsHere,
                               .problem = run.end.cause});
    }
    return report;
}

void writeParticulars(std::ostream& out, const RunRecord& run) {
    const auto line = [&out](std::string_view name, const std::string& value) {
        out << name << ": " << text::escapeControls(value) << '\n';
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
    const auto where = [&run] {
        return "sheet row " + std::to_string(run.end.sheetRow) + " (material " +
               run.end.materialNumber + ")";
    };
    switch (run.end.outcome) {
        case RunOutcome::Completed:
            return "completed";
        case RunOutcome::Stopped:
            return "stopped at " + where() + ": " + run.end.cause;
        case RunOutcome::Interrupted:
            return "interrupted before " + where();
        case RunOutcome::Unfinished:
            break;
    }
    return "interrupted: no end recorded";
}

void writeRuns(std::ostream& out, const std::vector<RunRecord>& runs, bool csv) {
    std::vector<Line> lines{{"run", "started", "workbook", "outcome", "rows written"}};
    if (csv) lines[0] = {"run", "started", "workbook", "sha256", "outcome", "rows written"};
    for (const RunRecord& run : runs) {
        if (csv) {
            lines.push_back({std::to_string(run.id), run.startedUtc,
                             run.source.undoes ? workbookText(run, 0) : workbookAddress(run),
                             run.source.workbookSha256, outcomeText(run),
                             std::to_string(run.rowsWritten)});
        } else {
            lines.push_back({std::to_string(run.id), run.started, workbookText(run, 12),
                             outcomeText(run), std::to_string(run.rowsWritten)});
        }
    }
    writeLines(out, std::move(lines), csv);
}

void writeRun(std::ostream& out, const RunRecord& run, const std::vector<JournalRow>& rows,
              bool csv) {
    std::vector<Line> lines{{"sheet row", "material number", "price1 before", "salp before",
                             "price1 after", "salp after", "price1 change %", "salp change %",
                             "state"}};
    for (const JournalRow& row : rows) lines.push_back(rowLine(row));
    if (csv) return writeLines(out, std::move(lines), true);
    writeParticulars(out, run);
    out << '\n';
    writeLines(out, std::move(lines), false);
    out << '\n';
    cli::writeSummary(out, checkReportOf(run, rows));
}

}  // namespace price_history
