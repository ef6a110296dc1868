// The journal file on its own: what it keeps of a run and its rows, how many runs, where it lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "journal/Journal.h"
#include "journal/JournalFile.h"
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
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].before, (journal::Prices{1.5, 2}));
    EXPECT_EQ(rows[1].before, journal::Prices{});  // NULL stays NULL
    EXPECT_EQ(rows[1].after, (journal::Prices{0, 0}));
    EXPECT_TRUE(rows[1].written);
    EXPECT_EQ(rows[2].matnum, "M3");
    EXPECT_FALSE(rows[2].written);  // not marked by the later commit
    EXPECT_TRUE(rows[3].written);
}

TEST(Journal, KeepsTheLastHundredRunsWithoutReusingTheirIds) {
    test_support::TemporaryFolder folder;
    Journal journal(folder / "history.sqlite");
    std::int64_t first = 0, last = 0;
    for (int i = 0; i < Journal::kRunsKept + 5; ++i) {
        last = journal.beginRun({.connection = "c", .workbook = "w"});
        if (i == 0) first = last;
        journal.rowsCommitted(
            last, journal.recordRows(last, {row(2, "M" + std::to_string(i), {1, 1}, {2, 2})}));
    }
    const auto runs = journal.runs();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(Journal::kRunsKept));
    EXPECT_EQ(runs.front().id, last);  // newest first
    EXPECT_EQ(runs.back().id, first + 5);
    EXPECT_FALSE(journal.findRun(first + 4));
    EXPECT_TRUE(journal.rows(first + 4).empty());
    EXPECT_EQ(runs.front().end.outcome, RunOutcome::Unfinished);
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
