// The journal file on its own: what it keeps of a run and its rows, how many runs, where it lives,
// and the digest that names a workbook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "history/Journal.h"
#include "history/JournalFile.h"
#include "history/Sha256.h"
#include "tests/support/Files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/Environment.h"
#endif

namespace {

using history::Journal;
using history::JournalRow;
using history::RunOutcome;

struct DigestCase {
    std::string name;
    std::string bytes;
    std::string sha256;
};

class Sha256Digest : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, IsTheStandardOne) {
    test_support::TemporaryFolder folder;
    test_support::writeFile(folder / "file", GetParam().bytes);
    const history::FileDigest digest = history::digestFile(folder / "file");
    EXPECT_EQ(digest.sha256, GetParam().sha256);
    EXPECT_EQ(digest.size, static_cast<std::int64_t>(GetParam().bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Digest,
    testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"FiftyFiveBytes", std::string(55, 'a'),
                   "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"ManyBlocks", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return info.param.name; });

JournalRow row(int sheetRow, std::string matnum, history::Prices before, history::Prices after) {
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
    EXPECT_EQ(rows[0].before, (history::Prices{1.5, 2}));
    EXPECT_EQ(rows[1].before, history::Prices{});  // NULL stays NULL
    EXPECT_EQ(rows[1].after, (history::Prices{0, 0}));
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
    EXPECT_EQ(history::userJournalFile(), folder / "data" / "price-updater" / "history.sqlite");
    struct stat status {};
    ASSERT_EQ(::stat((folder / "data" / "price-updater").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(JournalFile, IsRefusedInAFolderThatIsNotTheUsers) {
    test_support::TemporaryFolder folder;
    const ScopedVariable data("XDG_DATA_HOME", folder.path().string());
    test_support::writeFile(folder / "price-updater", "a file where the folder belongs");
    EXPECT_THROW(history::userJournalFile(), history::JournalError);
    if (::geteuid() != 0) return;  // only root can give a folder to another user
    std::filesystem::remove(folder / "price-updater");
    std::filesystem::create_directory(folder / "price-updater");
    ASSERT_EQ(::chown((folder / "price-updater").c_str(), 65534, 65534), 0);
    try {
        history::userJournalFile();
        ADD_FAILURE() << "another user's folder was taken";
    } catch (const history::JournalError& error) {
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
    } catch (const history::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "history.sqlite").string()),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
