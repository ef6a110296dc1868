// The journal of update runs: for each run, where its prices came from and how it ended, and for
// each material row it wrote, the prices before and after. Kept in an SQLite file of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal/Prices.h"
#include "journal/RunLock.h"
#include "journal/Sqlite.h"

namespace journal {

// What a run wrote for one material row.
struct JournalRow {
    int sheetRow = 0;    // the worksheet's row number, from 1
    std::string matnum;  // the key as the run bound it
    // The mat00 rows that held this matnum just before the write: 0 when none (the write changed
    // nothing); `before` is the first one's prices, and `mixedBefore` says the others differ.
    int rowsBefore = 0;
    bool mixedBefore = false;
    Prices before;
    Prices after;          // as written
    bool written = false;  // the write was committed (false while it is not known to be)
};

enum class RunOutcome {
    Unfinished,     // no end was recorded: still running, or ended without its end (killed)
    Completed,      // every material row was written
    Stopped,        // a row stopped the run: the rows before it are written
    Interrupted,    // a stop was asked for: the rows before the next are written
    JournalFailed,  // the journal could not be written: the rows before the next are written
};

// Where a run's prices come from, recorded when it begins.
struct RunSource {
    std::string connection;  // the database, as a diagnostic names it (never a password)
    std::string workbook;    // the workbook's address; for an undo, empty
    std::optional<std::int64_t> workbookSize;
    std::string workbookSha256;          // in lower-case hexadecimal
    std::optional<std::int64_t> undoes;  // an undo: the run whose prices it writes back
};

struct RunEnd {
    RunOutcome outcome = RunOutcome::Unfinished;
    int sheetRow = 0;            // Stopped, Interrupted: the row the run did not write
    std::string materialNumber;  // and its key
    std::string cause;
};

struct RunRecord {
    std::int64_t id = 0;
    std::string started;     // local time, "YYYY-MM-DD HH:MM:SS"
    std::string ended;       // empty while unfinished
    std::string startedUtc;  // ISO 8601 in UTC, "YYYY-MM-DDTHH:MM:SSZ"
    RunSource source;
    RunEnd end;
    int rowsWritten = 0;
    bool running = false;  // unfinished, and its program holds its lock: still going
};

// How much of the past a journal keeps: the newest runs that wrote prices and, apart from them,
// the newest that wrote none (pressing the button again on a workbook that stops at its first
// row makes many), and at most about so many bytes on disk, the oldest runs dropped first.
struct Retention {
    int runsThatWrote = 100;
    int runsThatWroteNothing = 100;
    std::int64_t bytes = std::int64_t{256} << 20;
};

// One journal file, opened for reading and writing. Every change is on disk when the call that
// makes it returns, and survives the process being killed (the file is in write-ahead-log mode
// with a full sync at each commit), but for the mark of committed rows, which goes with the
// run's next change (its next rows or its end: one sync a batch). Every failure throws
// JournalError naming the file.
class Journal {
  public:
    // Opens `file`, making it (but not its folder) when missing. A run's end that this program
    // could not record in it before is recorded now.
    explicit Journal(const std::filesystem::path& file, Retention retention = {});
    ~Journal();
    Journal(Journal&&) noexcept;
    Journal& operator=(Journal&&) = delete;

    // Records the start of a run and returns its id (never one an earlier run had); the run's
    // lock (RunLock) is held from then until its end is recorded or this object goes. Drops the
    // oldest runs first, so that with this one the journal keeps what the retention says.
    std::int64_t beginRun(const RunSource& source);
    // Adds the next rows of a run, not known to be written: call before their write commits.
    // Returns the batch they make, for rowsCommitted (0 for no rows).
    std::int64_t recordRows(std::int64_t run, const std::vector<JournalRow>& rows);
    // The rows of `batch` were committed: recorded with the run's next rows or its end. Rows never
    // marked stay as not known to be written: a commit whose answer was lost with the connection
    // may have taken effect, and so may the last one before the program was killed (an undo finds
    // them by their prices).
    void rowsCommitted(std::int64_t run, std::int64_t batch) noexcept;
    // Records how the run ended (and its last mark) and lets its lock go. When the journal cannot
    // be written, both are kept, and every Journal of this file that this program opens later
    // records them.
    void endRun(std::int64_t run, const RunEnd& end);

    // Whether the run is still going: a program holds its lock (this one too).
    bool isRunning(std::int64_t run) const noexcept;
    // The undo that undid `run` and was not undone itself, newest first: one that wrote prices
    // back. Nothing when none did.
    std::optional<RunRecord> undoneBy(std::int64_t run);

    std::vector<RunRecord> runs();  // newest first
    std::optional<RunRecord> findRun(std::int64_t run);
    std::vector<JournalRow> rows(std::int64_t run);  // in the order they were written

    const std::filesystem::path& file() const noexcept { return database_.file(); }

  private:
    std::size_t dropOldRuns();
    std::size_t keepWithinBytes();

    void writeCommittedMarks();

    SqliteDatabase database_;
    Retention retention_;
    std::map<std::int64_t, RunLock> runLocks_;
    std::map<std::int64_t, std::int64_t> committedMarks_;  // batch by run: not on disk yet
};

}  // namespace journal
