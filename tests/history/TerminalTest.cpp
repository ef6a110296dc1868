// price-history as a process: on a terminal every line fits its width, through a pipe every text
// is whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/Journal.h"
#include "platform/text/Display.h"
#include "tests/support/Files.h"
#include "tests/support/Terminal.h"

namespace {

using journal::RunOutcome;

TEST(PriceHistoryProgram, FitsTheTerminalAndGivesEveryTextWholeThroughAPipe) {
    test_support::TemporaryFolder folder;
    const std::string file = (folder / "history.sqlite").string();
    const std::string address =
        "https://prices.example/upload/a-long-folder-of-the-vendor/R14Izi-14-2-2021.xlsx";
    const std::string cause =
        "SQLSTATE 40001: the database chose this session to end a deadlock, try again";
    const std::string arabic = "دَوَاءٌ-1";
    std::string run;
    {
        journal::Journal journal(file);
        const std::int64_t id = journal.beginRun({.connection = "driver SQLite3, database /srv/p",
                                                  .workbook = address,
                                                  .workbookSha256 = std::string(64, 'a')});
        std::vector<journal::JournalRow> rows;
        for (const std::string& key :
             {"MATERIAL-" + std::string(40, '7'), arabic, std::string("M3")})
            rows.push_back({.sheetRow = static_cast<int>(rows.size()) + 2,
                            .matnum = key,
                            .rowsBefore = 1,
                            .before = {10, 20},
                            .after = {11, 22}});
        journal.rowsCommitted(id, journal.recordRows(id, rows));
        journal.endRun(id, {.outcome = RunOutcome::Stopped,
                            .sheetRow = 5,
                            .materialNumber = "M4",
                            .cause = cause});
        run = std::to_string(id);
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list", "--journal", file}, {"show", run, "--journal", file}}) {
        SCOPED_TRACE(arguments[0]);
        for (const unsigned short columns : {80, 60}) {
            SCOPED_TRACE(std::to_string(columns) + " columns");
            const std::vector<std::string> shown =
                test_support::onTerminal(PRICE_HISTORY_PATH, columns, arguments);
            ASSERT_GE(shown.size(), 2u);
            for (const std::string& line : shown)
                EXPECT_LE(text::displayWidth(line), columns) << line;
        }
        const test_support::ProgramRun piped =
            test_support::runProgram(PRICE_HISTORY_PATH, arguments);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(piped.out.find(address), std::string::npos) << piped.out;
        EXPECT_NE(piped.out.find(cause), std::string::npos) << piped.out;
        EXPECT_EQ(piped.out.find("\u2026"), std::string::npos) << piped.out;
    }
    // The Arabic key's row keeps the columns after it in line with the header's.
    const std::vector<std::string> shown =
        test_support::onTerminal(PRICE_HISTORY_PATH, 80, {"show", run, "--journal", file});
    std::size_t header = 0, row = 0;
    for (const std::string& line : shown) {
        if (line.starts_with("row "))
            header = text::displayWidth(line.substr(0, line.find("state")));
        if (line.find(arabic) != std::string::npos && line.ends_with("written"))
            row = text::displayWidth(line.substr(0, line.find("written")));
    }
    EXPECT_GT(header, 0u);
    EXPECT_EQ(row, header);
}

}  // namespace
