// The journal file on its own: what it keeps of a run and its rows, how many runs, where it lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "journal/JournalFile.h"
#include "journal/Sqlite.h"
#include "tests/support/Files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/Environment.h"
#endif

namespace {

using journal::Journal;
using journal::JournalRow;
using journal::RunOutcome;

JournalRow row(int sheetRow, std::string matnum, journal::Prices before, journal::Prices after) {
    return {.sheetRow = sheetRow,
            .matnum = std::move(matnum),
            .rowsBefore = 1,
            .before = before,
            .after = after};
}

TEST(Journal, KeepsARunAndTheRowsItCommitted) {
    test_support::TemporaryFolder folder;
    const auto file = folder / "history.sqlite";
    std::int64_t id = 0;
    {
        Journal journal(file);
        id = journal.beginRun({.connection = "driver SQLite3, database /srv/p.sqlite",
                               .workbook = "https://prices.example/R14Izi.xlsx",
                               .workbookSize = 312,
                               .workbookSha256 = std::string(64, 'a')});
        const std::int64_t mark =
            journal.recordRows(id, {row(2, "M1", {1.5, 2}, {3, 4}), row(3, "M2", {}, {0, 0})});
        journal.rowsCommitted(id, mark);
        journal.recordRows(id, {row(4, "M3", {1, 1}, {2, 2})});  // its commit failed
        journal.rowsCommitted(id, journal.recordRows(id, {row(5, "M4", {1, 1}, {2, 2})}));
        journal.recordRows(id, {row(6, "M5", {1, 1}, {2, 2})});  // the last, failed too
        journal.endRun(id, {.outcome = RunOutcome::Stopped,
                            .sheetRow = 5,
                            .materialNumber = "M4",
                            .cause = "not a number: \"x\""});
    }
    Journal journal(file);  // as another program opens it later
    const auto run = journal.findRun(id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->source.workbook, "https://prices.example/R14Izi.xlsx");
    EXPECT_EQ(run->source.workbookSize, 312);
    EXPECT_EQ(run->end.outcome, RunOutcome::Stopped);
    EXPECT_EQ(run->end.sheetRow, 5);
    EXPECT_EQ(run->end.cause, "not a number: \"x\"");
    EXPECT_EQ(run->rowsWritten, 3);
    EXPECT_FALSE(run->ended.empty());
    const std::vector<JournalRow> rows = journal.rows(id);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].before, (journal::Prices{1.5, 2}));
    EXPECT_EQ(rows[1].before, journal::Prices{});  // NULL stays NULL
    EXPECT_EQ(rows[1].after, (journal::Prices{0, 0}));
    EXPECT_TRUE(rows[1].written);
    EXPECT_EQ(rows[2].matnum, "M3");
    EXPECT_FALSE(rows[2].written);  // not marked by the later commit
    EXPECT_TRUE(rows[3].written);
    EXPECT_FALSE(rows[4].written);  // recorded after the last commit, marked with the end
}

TEST(Journal, KeepsTheLastHundredRunsWithoutReusingTheirIds) {
    test_support::TemporaryFolder folder;
    Journal journal(folder / "history.sqlite");
    const int kept = journal::Retention{}.runsThatWrote;
    std::int64_t first = 0, last = 0;
    for (int i = 0; i < kept + 5; ++i) {
        last = journal.beginRun({.connection = "c", .workbook = "w"});
        if (i == 0) first = last;
        journal.rowsCommitted(
            last, journal.recordRows(last, {row(2, "M" + std::to_string(i), {1, 1}, {2, 2})}));
    }
    const std::int64_t next = journal.beginRun({.connection = "c", .workbook = "w"});
    const auto runs = journal.runs();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kept) + 1);  // and the one begun
    EXPECT_EQ(runs.front().id, next);                            // newest first
    EXPECT_EQ(runs[1].id, last);
    EXPECT_EQ(runs.back().id, first + 5);
    EXPECT_FALSE(journal.findRun(first + 4));
    EXPECT_TRUE(journal.rows(first + 4).empty());
    EXPECT_EQ(runs[1].end.outcome, RunOutcome::Unfinished);
}

// Runs that wrote nothing (a workbook that stops at its first row, pressed again and again) push
// out only their like; those that wrote prices are kept beside them.
TEST(Journal, KeepsTheRunsThatWroteApartFromThoseThatWroteNothing) {
    test_support::TemporaryFolder folder;
    Journal journal(folder / "history.sqlite", {.runsThatWrote = 2, .runsThatWroteNothing = 3});
    std::vector<std::int64_t> wrote;
    for (int i = 0; i < 3; ++i) {
        wrote.push_back(journal.beginRun({.connection = "c"}));
        journal.rowsCommitted(wrote.back(),
                              journal.recordRows(wrote.back(), {row(2, "M1", {1, 1}, {2, 2})}));
        // Recorded, but its commit was not seen: it wrote nothing known.
        journal.recordRows(journal.beginRun({.connection = "c"}), {row(2, "M1", {1, 1}, {2, 2})});
    }
    std::vector<std::int64_t> nothing;
    for (int i = 0; i < 5; ++i) nothing.push_back(journal.beginRun({.connection = "c"}));
    std::vector<std::int64_t> ids;
    for (const journal::RunRecord& run : journal.runs()) ids.push_back(run.id);
    EXPECT_EQ(ids,
              (std::vector<std::int64_t>{nothing[4], nothing[3], nothing[2], wrote[2], wrote[1]}));
}

// The file stays within its bound on disk, the oldest runs dropped first and their space given
// back; the newest run is kept whatever its size.
TEST(Journal, StaysWithinItsBytesDroppingTheOldestRunsFirst) {
    test_support::TemporaryFolder folder;
    const auto file = folder / "history.sqlite";
    constexpr std::int64_t kBound = 1 << 20;
    Journal journal(file, {.bytes = kBound});
    std::vector<JournalRow> rows;
    for (int i = 0; i < 4000; ++i)
        rows.push_back(row(i + 2, "M" + std::to_string(i), {1, 1}, {2, 2}));
    std::int64_t last = 0;
    for (int i = 0; i < 12; ++i) {
        last = journal.beginRun({.connection = "c"});
        journal.rowsCommitted(last, journal.recordRows(last, rows));
    }
    journal.beginRun({.connection = "c"});
    const auto runs = journal.runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_LT(runs.size(), 13u);
    EXPECT_EQ(runs[1].id, last);
    EXPECT_EQ(journal.rows(last).size(), rows.size());
    EXPECT_FALSE(journal.findRun(1));
    EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(file)), kBound + (64 << 10));
}

// A run holds its lock from its start until its end is recorded, or its journal object goes (as
// with its program); another journal object of the same file sees it.
TEST(Journal, TellsARunStillGoingByItsLock) {
    test_support::TemporaryFolder folder;
    const auto file = folder / "history.sqlite";
    Journal other(file);
    std::int64_t ended = 0, abandoned = 0;
    {
        Journal journal(file);
        ended = journal.beginRun({.connection = "c"});
        abandoned = journal.beginRun({.connection = "c"});
        EXPECT_TRUE(other.isRunning(ended));
        EXPECT_TRUE(other.findRun(abandoned)->running);
        journal.endRun(ended, {.outcome = RunOutcome::Completed});
        EXPECT_FALSE(other.isRunning(ended));
        EXPECT_TRUE(other.isRunning(abandoned));
    }
    EXPECT_FALSE(other.isRunning(abandoned));
    EXPECT_FALSE(other.findRun(abandoned)->running);
}

// An end that cannot be written while another program holds the journal is recorded by the
// next journal object of the file that this program opens.
TEST(Journal, RecordsAnEndItCouldNotWriteOnceItCan) {
    test_support::TemporaryFolder folder;
    const auto file = folder / "history.sqlite";
    std::int64_t run = 0;
    {
        Journal journal(file);
        run = journal.beginRun({.connection = "c"});
        journal::SqliteDatabase holder(file);
        holder.run("pragma busy_timeout = 0; begin exclusive");
        EXPECT_THROW(journal.endRun(run, {.outcome = RunOutcome::JournalFailed, .cause = "full"}),
                     journal::JournalError);
    }
    Journal journal(file);
    const auto record = journal.findRun(run);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->end.outcome, RunOutcome::JournalFailed);
    EXPECT_EQ(record->end.cause, "full");
}

#ifndef _WIN32
using test_support::ScopedVariable;

TEST(JournalFile, LivesInAPrivateFolderOfTheUsersData) {
    test_support::TemporaryFolder folder;
    const ScopedVariable data("XDG_DATA_HOME", (folder / "data").string());
    EXPECT_EQ(journal::userJournalFile(), folder / "data" / "price-updater" / "history.sqlite");
    struct stat status {};
    ASSERT_EQ(::stat((folder / "data" / "price-updater").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(JournalFile, IsRefusedInAFolderThatIsNotTheUsers) {
    test_support::TemporaryFolder folder;
    const ScopedVariable data("XDG_DATA_HOME", folder.path().string());
    test_support::writeFile(folder / "price-updater", "a file where the folder belongs");
    EXPECT_THROW(journal::userJournalFile(), journal::JournalError);
    if (::geteuid() != 0) return;  // only root can give a folder to another user
    std::filesystem::remove(folder / "price-updater");
    std::filesystem::create_directory(folder / "price-updater");
    ASSERT_EQ(::chown((folder / "price-updater").c_str(), 65534, 65534), 0);
    try {
        journal::userJournalFile();
        ADD_FAILURE() << "another user's folder was taken";
    } catch (const journal::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("price-updater"), std::string::npos);
    }
}
#endif

// A batch's rows are kept as one value: every byte of a key comes back, mixed and row counts too.
TEST(Journal, KeepsABatchsRowsByteForByte) {
    test_support::TemporaryFolder folder;
    Journal journal(folder / "history.sqlite");
    const std::int64_t id = journal.beginRun({.connection = "c"});
    std::vector<JournalRow> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(row(i + 2, "M" + std::to_string(i), {1, 1}, {}));
    rows[1].matnum = std::string("M\0\x1e'\xff\xd8\xa7", 7);
    rows[2].rowsBefore = 0;
    rows[3].rowsBefore = 3;
    rows[3].mixedBefore = true;
    journal.rowsCommitted(id, journal.recordRows(id, rows));
    journal.recordRows(id, {row(1002, "", {-0.0, 1e300}, {})});
    journal.endRun(id, {.outcome = RunOutcome::Completed});
    const std::vector<JournalRow> kept = journal.rows(id);
    ASSERT_EQ(kept.size(), 1001u);
    EXPECT_EQ(kept[1].matnum, rows[1].matnum);
    EXPECT_EQ(kept[999].matnum, "M999");
    EXPECT_EQ(kept[2].rowsBefore, 0);
    EXPECT_EQ(kept[3].rowsBefore, 3);
    EXPECT_TRUE(kept[3].mixedBefore);
    EXPECT_FALSE(kept[4].mixedBefore);
    EXPECT_EQ(kept[999].sheetRow, 1001);
    EXPECT_TRUE(kept[999].written);
    EXPECT_FALSE(kept[1000].written);
    EXPECT_EQ(kept[1000].before, (journal::Prices{-0.0, 1e300}));
    EXPECT_EQ(journal.findRun(id)->rowsWritten, 1000);
}

// A batch whose bytes were damaged on disk is refused with the file's name, never read as rows.
TEST(Journal, RefusesADamagedBatchNamingTheFile) {
    const char* damages[] = {
        "update run_batches set rows = substr(rows, 1, length(rows) - 3)",  // cut short
        "update run_batches set rows = x'02' || substr(rows, 2)",           // a later layout
        "update run_batches set rows = rows || x'00'",                      // a row begun
        "update run_batches set rows = x'01ffffffff'",                      // a count too large
        "update run_batches set rows = x'0102000000010000004d0100000000020100000078000000'",
    };
    for (const char* damage : damages) {
        test_support::TemporaryFolder folder;
        const auto file = folder / "history.sqlite";
        std::int64_t id = 0;
        {
            Journal journal(file);
            id = journal.beginRun({.connection = "c"});
            journal.recordRows(id, {row(2, "M1", {journal::Price::decimal("1.5"), 2}, {})});
        }
        journal::SqliteDatabase(file).run(damage);
        try {
            Journal(file).rows(id);
            ADD_FAILURE() << damage << ": read as rows";
        } catch (const journal::JournalError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string() + " is damaged"),
                      std::string::npos)
                << damage << ": " << error.what();
        }
    }
}

TEST(Journal, ThatCannotBeOpenedSaysWhichFile) {
    test_support::TemporaryFolder folder;
    std::filesystem::create_directory(folder / "history.sqlite");  // a folder in its place
    try {
        Journal journal(folder / "history.sqlite");
        ADD_FAILURE() << "a folder was opened as the journal";
    } catch (const journal::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "history.sqlite").string()),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace

namespace {

using journal::Price;

TEST(JournalPrice, ComparesDecimalsDigitForDigitAndDoublesAsDoubles) {
    struct Case {
        Price a;
        Price b;
        bool equal;
    };
    const Case cases[] = {
        {.a = Price::decimal("10.0"), .b = Price::decimal("10.00"), .equal = true},
        {.a = Price::decimal("10"), .b = Price::decimal("010.0"), .equal = true},
        {.a = Price::decimal("-0.50"), .b = Price::decimal("-.5"), .equal = true},
        {.a = Price::decimal("0.0"), .b = Price::decimal("-0"), .equal = true},
        {.a = Price::decimal("1234567890.1234567891"),
         .b = Price::decimal("1234567890.1234567892"),
         .equal = false},
        {.a = Price::decimal("1.5"), .b = Price::decimal("15"), .equal = false},
        {.a = Price::decimal("0.1"), .b = 0.1, .equal = true},
        {.a = Price::decimal("1e2"), .b = Price::decimal("100"), .equal = true},
        {.a = 0.5, .b = 0.25, .equal = false},
        {.a = Price(), .b = Price::decimal("0"), .equal = false},
        {.a = Price(), .b = Price(), .equal = true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.decimalText() << " vs " << c.b.decimalText();
    }
    EXPECT_THROW(Price::decimal("12,5"), std::invalid_argument);
}

TEST(JournalPrice, KeepsADecimalsTextAndADouble) {
    test_support::TemporaryFolder folder;
    Journal journal(folder / "history.sqlite");
    const std::int64_t id = journal.beginRun({.connection = "c"});
    const journal::Prices decimals{Price::decimal("10.0"), Price::decimal("1234567890.1234567891")};
    const journal::Prices doubles{0.30000000000000004, Price()};
    journal.recordRows(id, {row(2, "M1", decimals, doubles)});
    const std::vector<JournalRow> rows = journal.rows(id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].before.price1.decimalText(), "10.0");
    EXPECT_EQ(rows[0].before.salp.decimalText(), "1234567890.1234567891");
    EXPECT_FALSE(rows[0].after.price1.isDecimal());
    EXPECT_EQ(rows[0].after.price1.number(), 0.30000000000000004);
    EXPECT_TRUE(rows[0].after.salp.isNull());
}

}  // namespace
