#include "journal/Journal.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "journal/RowPacking.h"

namespace journal {
namespace {

// Write-ahead log with a full sync at each commit: a commit is on disk when it returns, and a
// process killed mid-write leaves the last commit intact. The busy wait comes first: it lets a
// second program (price-history beside a run) wait for the other's commit instead of failing,
// already while it sets the journal mode; the programs' own transactions last milliseconds.
// The log is cut back to a few megabytes after each checkpoint, so that the file's bound holds
// for the two files together.
constexpr const char* kSettings =
    "pragma busy_timeout = 2000; pragma journal_mode = wal; pragma synchronous = full; "
    "pragma journal_size_limit = 16777216;";

constexpr const char* kSchema = R"sql(
create table if not exists runs (
    id integer primary key autoincrement,
    started text not null default (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    ended text,
    connection text not null,
    workbook text not null,
    workbook_size integer,
    workbook_sha256 text not null,
    undoes integer,
    outcome text,
    stop_row integer,
    stop_material text,
    stop_cause text
);
create table if not exists run_rows (
    id integer primary key,
    run integer not null,
    sheet_row integer not null,
    matnum text not null,
    rows_before integer not null,
    mixed_before integer not null,
    price1_before real,
    salp_before real,
    price1_after real,
    salp_after real,
    written integer not null default 0,
    price1_before_decimal text,
    salp_before_decimal text,
    price1_after_decimal text,
    salp_after_decimal text
);
create index if not exists run_rows_by_run on run_rows (run, id);
create table if not exists run_batches (
    id integer primary key,
    run integer not null,
    row_count integer not null,
    written integer not null default 0,
    rows blob not null
);
create index if not exists run_batches_by_run on run_batches (run, id);
)sql";

// The rows of a run are kept a batch a row (run_batches); an earlier version kept them a row each
// (run_rows), and its runs are read from there.
constexpr const char* kWrittenRows =
    "(select count(*) from run_rows where run = runs.id and written = 1) + "
    "(select coalesce(sum(row_count), 0) from run_batches where run = runs.id and written = 1)";
constexpr const char* kWroteSomething =
    "(exists (select 1 from run_rows where run = runs.id and written = 1) or "
    "exists (select 1 from run_batches where run = runs.id and written = 1))";

std::string runColumns() {
    return "select id, datetime(started, 'localtime'), coalesce(datetime(ended, 'localtime'), ''), "
           "started, connection, workbook, workbook_size, workbook_sha256, undoes, "
           "coalesce(outcome, ''), coalesce(stop_row, 0), coalesce(stop_material, ''), "
           "coalesce(stop_cause, ''), " +
           std::string(kWrittenRows) + " from runs ";
}

std::string_view outcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Completed:
            return "completed";
        case RunOutcome::Stopped:
            return "stopped";
        case RunOutcome::Interrupted:
            return "interrupted";
        case RunOutcome::JournalFailed:
            return "journal failed";
        case RunOutcome::Unfinished:
            break;
    }
    return "";
}

RunOutcome outcomeOf(const std::string& name) {
    for (RunOutcome outcome : {RunOutcome::Completed, RunOutcome::Stopped, RunOutcome::Interrupted,
                               RunOutcome::JournalFailed}) {
        if (name == outcomeName(outcome)) return outcome;
    }
    return RunOutcome::Unfinished;
}

std::optional<std::int64_t> optionalInteger(const SqliteStatement& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return row.integer(column);
}

RunRecord runRecord(const SqliteStatement& row) {
    RunRecord run;
    run.id = row.integer(0);
    run.started = row.text(1);
    run.ended = row.text(2);
    run.startedUtc = row.text(3);
    run.source = {.connection = row.text(4),
                  .workbook = row.text(5),
                  .workbookSize = optionalInteger(row, 6),
                  .workbookSha256 = row.text(7),
                  .undoes = optionalInteger(row, 8)};
    run.end = {.outcome = outcomeOf(row.text(9)),
               .sheetRow = static_cast<int>(row.integer(10)),
               .materialNumber = row.text(11),
               .cause = row.text(12)};
    run.rowsWritten = static_cast<int>(row.integer(13));
    return run;
}

// Drops runs with their rows, in the transaction in hand.
class RunDeletion {
  public:
    explicit RunDeletion(SqliteDatabase& database)
        : rows_(database.prepare("delete from run_rows where run = ?1")),
          batches_(database.prepare("delete from run_batches where run = ?1")),
          run_(database.prepare("delete from runs where id = ?1")) {}

    void drop(std::int64_t run) {
        rows_.bind(1, run).run();
        batches_.bind(1, run).run();
        run_.bind(1, run).run();
    }

  private:
    SqliteStatement rows_, batches_, run_;
};

// Runs `change` in one transaction of the journal, rolled back when it throws.
template <class Change>
void inTransaction(SqliteDatabase& database, Change&& change) {
    database.run("begin immediate");
    try {
        change();
        database.run("commit");
    } catch (...) {
        try {
            database.run("rollback");
        } catch (const JournalError&) {  // the first error is the one to report
        }
        throw;
    }
}

// Space that dropped runs leave is given back to the file system (auto_vacuum incremental),
// which must be chosen before the first table is made: an earlier journal is made anew once
// (vacuum), and one that another program holds just now stays as it is until the next time.
void giveSpaceBack(SqliteDatabase& database) {
    const auto integer = [&](const char* statement) {
        SqliteStatement query = database.prepare(statement);
        return query.step() ? query.integer(0) : 0;
    };
    if (integer("pragma auto_vacuum") == 2) return;
    database.run("pragma auto_vacuum = incremental");
    if (integer("select count(*) from sqlite_master") == 0) return;
    try {
        database.run("vacuum");
    } catch (const JournalError&) {
    }
}

// The ends of runs that this program could not record, by journal file, with the mark of the
// run's last committed rows.
struct PendingEnd {
    std::filesystem::path file;
    std::int64_t run;
    RunEnd end;
    std::optional<std::int64_t> mark;
};
std::mutex pendingMutex;
std::vector<PendingEnd> pendingEnds;

std::filesystem::path absoluteFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return error ? file : absolute.lexically_normal();
}

void recordMark(SqliteDatabase& database, std::int64_t run, std::int64_t batch) {
    database.prepare("update run_batches set written = 1 where run = ?1 and id = ?2")
        .bind(1, run)
        .bind(2, batch)
        .run();
}

void recordEnd(SqliteDatabase& database, std::int64_t run, const RunEnd& end,
               std::optional<std::int64_t> mark) {
    if (mark) recordMark(database, run, *mark);
    SqliteStatement update = database.prepare(
        "update runs set ended = strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), outcome = ?2, "
        "stop_row = ?3, stop_material = ?4, stop_cause = ?5 where id = ?1");
    update.bind(1, run).bind(2, outcomeName(end.outcome));
    if (end.outcome != RunOutcome::Completed) {
        update.bind(3, std::int64_t{end.sheetRow}).bind(4, end.materialNumber).bind(5, end.cause);
    }
    update.run();
}

// A journal of the version before decimals were kept exactly has the price columns of doubles
// alone: its rows keep their doubles, and the columns of decimals' texts are added beside them.
void addDecimalColumns(SqliteDatabase& database) {
    SqliteStatement has = database.prepare(
        "select count(*) from pragma_table_info('run_rows') where name = 'salp_after_decimal'");
    if (has.step() && has.integer(0) > 0) return;
    inTransaction(database, [&] {
        for (const char* column : {"price1_before", "salp_before", "price1_after", "salp_after"}) {
            database.run(
                ("alter table run_rows add column " + std::string(column) + "_decimal text")
                    .c_str());
        }
    });
}

Price readPrice(const SqliteStatement& row, int real, int decimal) {
    if (!row.isNull(decimal)) return Price::decimal(row.text(decimal));
    if (!row.isNull(real)) return Price(*row.real(real));
    return {};
}

}  // namespace

Journal::Journal(const std::filesystem::path& file, Retention retention)
    : database_(file), retention_(retention) {
    database_.run("pragma busy_timeout = 2000");
    giveSpaceBack(database_);  // before the log's mode is set, which writes the file's first page
    database_.run(kSettings);
    database_.run(kSchema);
    addDecimalColumns(database_);
    const std::lock_guard<std::mutex> lock(pendingMutex);
    const std::filesystem::path absolute = absoluteFile(file);
    std::erase_if(pendingEnds, [&](const PendingEnd& pending) {
        if (pending.file != absolute) return false;
        try {
            inTransaction(database_,
                          [&] { recordEnd(database_, pending.run, pending.end, pending.mark); });
            return true;
        } catch (const JournalError&) {  // still not writable: the next Journal tries again
            return false;
        }
    });
}

Journal::~Journal() {
    for (const auto& [run, mark] : committedMarks_) {
        try {
            recordMark(database_, run, mark);
        } catch (const JournalError&) {  // the rows stay as not known to be written
        }
    }
}
Journal::Journal(Journal&&) noexcept = default;

// The newest runs that wrote prices, and apart from them the newest that wrote none, with room
// for the one beginning now among the latter.
std::size_t Journal::dropOldRuns() {
    const std::string marked =
        "with marked (id, wrote) as (select id, " + std::string(kWroteSomething) + " from runs), ";
    SqliteStatement select = database_.prepare(marked + R"sql(
kept (id) as (
    select id from (select id from marked where wrote order by id desc limit ?1)
    union all
    select id from (select id from marked where not wrote order by id desc limit ?2))
select id from runs where id not in kept)sql");
    select.bind(1, std::int64_t{retention_.runsThatWrote})
        .bind(2, std::int64_t{std::max(retention_.runsThatWroteNothing - 1, 0)});
    std::vector<std::int64_t> dropped;
    while (select.step()) dropped.push_back(select.integer(0));
    RunDeletion deletion(database_);
    for (const std::int64_t id : dropped) deletion.drop(id);
    return dropped.size();
}

// The oldest runs dropped while the pages in use hold more than the bound.
std::size_t Journal::keepWithinBytes() {
    const auto bytesInUse = [this] {
        SqliteStatement size = database_.prepare(
            "select (select page_count from pragma_page_count) - (select freelist_count from "
            "pragma_freelist_count), (select page_size from pragma_page_size)");
        size.step();
        return size.integer(0) * size.integer(1);
    };
    SqliteStatement oldest = database_.prepare("select min(id) from runs");
    RunDeletion deletion(database_);
    std::size_t dropped = 0;
    while (bytesInUse() > retention_.bytes) {
        if (!oldest.step() || oldest.isNull(0)) break;
        const std::int64_t id = oldest.integer(0);
        oldest.reset();
        deletion.drop(id);
        ++dropped;
    }
    return dropped;
}

std::int64_t Journal::beginRun(const RunSource& source) {
    std::int64_t id = 0;
    std::size_t dropped = 0;
    inTransaction(database_, [&] {
        writeCommittedMarks();  // before the runs that wrote are told from the others
        dropped = dropOldRuns() + keepWithinBytes();
        SqliteStatement insert = database_.prepare(
            "insert into runs (connection, workbook, workbook_size, workbook_sha256, undoes) "
            "values (?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, source.connection).bind(2, source.workbook).bind(4, source.workbookSha256);
        if (source.workbookSize) insert.bind(3, *source.workbookSize);
        if (source.undoes) insert.bind(5, *source.undoes);
        insert.run();
        id = database_.lastInsertId();
        // Before the run can be seen: no other program finds it without its lock.
        runLocks_.emplace(id, RunLock(file(), id));
    });
    committedMarks_.clear();
    if (dropped > 0) {
        // The pages of the dropped runs go back to the file system: out of the file, and out of
        // the log once it is copied into the file (a checkpoint that waits for nobody).
        database_.run("pragma incremental_vacuum; pragma wal_checkpoint(passive)");
    }
    return id;
}

std::int64_t Journal::recordRows(std::int64_t run, const std::vector<JournalRow>& rows) {
    std::int64_t batch = 0;  // no rows: none to mark
    inTransaction(database_, [&] {
        writeCommittedMarks();
        if (rows.empty()) return;
        database_.prepare("insert into run_batches (run, row_count, rows) values (?1, ?2, ?3)")
            .bind(1, run)
            .bind(2, static_cast<std::int64_t>(rows.size()))
            .bindBytes(3, packRows(rows))
            .run();
        batch = database_.lastInsertId();
    });
    committedMarks_.clear();  // on disk with the rows
    return batch;
}

// In the transaction in hand: the rows committed since the journal's last change.
void Journal::writeCommittedMarks() {
    for (const auto& [run, mark] : committedMarks_) recordMark(database_, run, mark);
}

void Journal::rowsCommitted(std::int64_t run, std::int64_t batch) noexcept {
    if (batch > 0) committedMarks_.insert_or_assign(run, batch);
}

void Journal::endRun(std::int64_t run, const RunEnd& end) {
    const auto it = committedMarks_.find(run);
    const std::optional<std::int64_t> mark =
        it != committedMarks_.end() ? std::optional(it->second) : std::nullopt;
    committedMarks_.erase(run);
    try {
        inTransaction(database_, [&] {
            writeCommittedMarks();
            recordEnd(database_, run, end, mark);
        });
        committedMarks_.clear();
        runLocks_.erase(run);
    } catch (const JournalError&) {
        runLocks_.erase(run);
        const std::lock_guard<std::mutex> lock(pendingMutex);
        pendingEnds.push_back({absoluteFile(file()), run, end, mark});
        throw;
    }
}

bool Journal::isRunning(std::int64_t run) const noexcept {
    return RunLock::held(file(), run);
}

std::optional<RunRecord> Journal::undoneBy(std::int64_t run) {
    SqliteStatement undos = database_.prepare("select id from runs where undoes = ?1 and " +
                                              std::string(kWroteSomething) + " order by id desc");
    undos.bind(1, run);
    std::vector<std::int64_t> ids;
    while (undos.step()) ids.push_back(undos.integer(0));
    for (const std::int64_t id : ids) {
        if (!undoneBy(id)) return findRun(id);
    }
    return std::nullopt;
}

std::vector<RunRecord> Journal::runs() {
    std::vector<RunRecord> runs;
    SqliteStatement select = database_.prepare(runColumns() + "order by id desc");
    while (select.step()) {
        runs.push_back(runRecord(select));
        runs.back().running =
            runs.back().end.outcome == RunOutcome::Unfinished && isRunning(runs.back().id);
    }
    return runs;
}

std::optional<RunRecord> Journal::findRun(std::int64_t run) {
    SqliteStatement select = database_.prepare(runColumns() + "where id = ?1");
    select.bind(1, run);
    if (!select.step()) return std::nullopt;
    RunRecord record = runRecord(select);
    record.running = record.end.outcome == RunOutcome::Unfinished && isRunning(record.id);
    return record;
}

std::vector<JournalRow> Journal::rows(std::int64_t run) {
    std::vector<JournalRow> rows;
    SqliteStatement select = database_.prepare(
        "select sheet_row, matnum, rows_before, mixed_before, written, price1_before, "
        "price1_before_decimal, salp_before, salp_before_decimal, price1_after, "
        "price1_after_decimal, salp_after, salp_after_decimal from run_rows where run = ?1 "
        "order by id");
    select.bind(1, run);
    while (select.step()) {
        rows.push_back({.sheetRow = static_cast<int>(select.integer(0)),
                        .matnum = select.text(1),
                        .rowsBefore = static_cast<int>(select.integer(2)),
                        .mixedBefore = select.integer(3) != 0,
                        .before = {readPrice(select, 5, 6), readPrice(select, 7, 8)},
                        .after = {readPrice(select, 9, 10), readPrice(select, 11, 12)},
                        .written = select.integer(4) != 0});
    }
    SqliteStatement batches =
        database_.prepare("select rows, written from run_batches where run = ?1 order by id");
    batches.bind(1, run);
    while (batches.step())
        unpackRows(batches.bytes(0), batches.integer(1) != 0, utf8Name(file()), rows);
    return rows;
}

}  // namespace journal
