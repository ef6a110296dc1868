// price-history list and show on a journal made here: what support staff read of the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "history/Program.h"
#include "journal/Journal.h"
#include "tests/support/Files.h"

namespace {

using journal::JournalRow;
using journal::RunOutcome;

struct Output {
    int status;
    std::string out;
    std::string err;
};

class PriceHistoryListShow : public testing::Test {
  protected:
    PriceHistoryListShow() {
        journal::Journal journal(file_);
        first_ = journal.beginRun({.connection = "driver SQLite3, database /srv/p.sqlite",
                                   .workbook = "https://prices.example/upload/R14Izi.xlsx",
                                   .workbookSize = 4096,
                                   .workbookSha256 = "0123456789abcdef" + std::string(48, '0')});
        journal.rowsCommitted(
            first_, journal.recordRows(first_, {written(2, "M1", {10, 20}, {11, 22}),
                                                written(3, "M2", {}, {5, 5}),
                                                {.sheetRow = 4, .matnum = "M9", .after = {1, 1}}}));
        journal.endRun(first_, {.outcome = RunOutcome::Stopped,
                                .sheetRow = 5,
                                .materialNumber = "M3",
                                .cause = "not a number: \"1,5\""});
        undo_ = journal.beginRun(
            {.connection = "driver SQLite3, database /srv/p.sqlite", .undoes = first_});
    }

    static JournalRow written(int sheetRow, std::string matnum, journal::Prices before,
                              journal::Prices after) {
        return {.sheetRow = sheetRow,
                .matnum = std::move(matnum),
                .rowsBefore = 1,
                .before = before,
                .after = after};
    }

    // With the fixture's journal, unless the arguments name one.
    Output run(std::vector<std::string> arguments) {
        if (std::find(arguments.begin(), arguments.end(), "--journal") == arguments.end()) {
            arguments.push_back("--journal");
            arguments.push_back(file_.string());
        }
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int status = price_history::runPriceHistory(views, "", out, err);
        return {status, out.str(), err.str()};
    }

    test_support::TemporaryFolder folder_;
    std::filesystem::path file_ = folder_ / "history.sqlite";
    std::int64_t first_ = 0;
    std::int64_t undo_ = 0;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TEST_F(PriceHistoryListShow, ListsTheRunsNewestFirst) {
    const Output listed = run({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> text = lines(listed.out);
    ASSERT_EQ(text.size(), 3u) << listed.out;
    EXPECT_TRUE(text[0].starts_with("run  started")) << text[0];
    EXPECT_TRUE(text[1].starts_with(std::to_string(undo_) + " ")) << text[1];
    EXPECT_NE(text[1].find("undo of run " + std::to_string(first_)), std::string::npos);
    EXPECT_NE(text[1].find("interrupted: no end recorded"), std::string::npos) << text[1];
    EXPECT_TRUE(text[2].starts_with(std::to_string(first_) + " ")) << text[2];
    EXPECT_NE(text[2].find("https://prices.example/upload/R14Izi.xlsx 0123456789ab "),
              std::string::npos)
        << text[2];
    EXPECT_NE(text[2].find("stopped at sheet row 5 (material M3): not a number: \"1,5\""),
              std::string::npos)
        << text[2];
    EXPECT_TRUE(text[2].ends_with("  3"))
        << text[2];  // as price-check counts the rows a run writes

    const Output csv = run({"list", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(
        csv.out.starts_with("\xEF\xBB\xBFrun,started,workbook,sha256,outcome,rows written\r\n"))
        << csv.out;
    EXPECT_NE(csv.out.find(",https://prices.example/upload/R14Izi.xlsx,0123456789abcdef0000"),
              std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find("\"stopped at sheet row 5 (material M3): not a number: \"\"1,5\"\"\""),
              std::string::npos)
        << csv.out;
}

TEST_F(PriceHistoryListShow, ShowsTheRowsBeforeAndAfterWithTheCheckSummary) {
    const Output shown = run({"show", std::to_string(first_)});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::string& out = shown.out;
    EXPECT_NE(out.find("workbook sha256: 0123456789abcdef"), std::string::npos) << out;
    EXPECT_NE(out.find("workbook size: 4096 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("rows written: 3\n"), std::string::npos) << out;
    const std::vector<std::string> text = lines(out);
    const auto line = [&text](std::string_view start) {
        for (const std::string& l : text)
            if (l.starts_with(start)) return l;
        return std::string();
    };
    EXPECT_EQ(line("2 "),
              "2          M1               10             20           11            "
              "22          +10.0            +10.0          written");
    EXPECT_NE(line("3 ").find("NULL"), std::string::npos);
    EXPECT_NE(line("4 ").find("not in the database"), std::string::npos);
    // The summary, counted as price-check counts a workbook's rows, in the past tense.
    EXPECT_NE(out.find("\nrows journaled: 3\nchanged: 2\nunchanged: 0\nnot in the database: 1\n"
                       "the run stopped at sheet row 5 (material M3): not a number: \"1,5\"; it "
                       "wrote the rows above it\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("largest price changes:\n  sheet row 2, M1"), std::string::npos) << out;

    const Output csv = run({"show", std::to_string(first_), "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(lines(csv.out)[1], "2,M1,10,20,11,22,+10.0,+10.0,written\r");

    const Output limited = run({"show", std::to_string(first_), "--limit", "1"});
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_NE(limited.out.find("+10.0          written\n2 more rows not listed (--limit 0 lists "
                               "every row)\n\nrows journaled: 3\n"),
              std::string::npos)
        << limited.out;
}

TEST_F(PriceHistoryListShow, ShowsWhatEachRunDidInThePastTense) {
    journal::Journal journal(file_);
    const auto ended = [&journal](journal::RunEnd end) {
        const std::int64_t run = journal.beginRun({.connection = "driver SQLite3"});
        journal.endRun(run, end);
        return run;
    };
    struct Case {
        std::int64_t run;
        std::string outcome;  // in the particulars and in list
        std::string told;     // the summary's sentence
    };
    const Case cases[] = {
        {.run = ended({.outcome = RunOutcome::Completed}),
         .outcome = "completed",
         .told = "the run completed: it wrote every material row"},
        {.run = first_,
         .outcome = "stopped at sheet row 5 (material M3): not a number: \"1,5\"",
         .told = "the run stopped at sheet row 5 (material M3): not a number: \"1,5\"; it wrote "
                 "the rows above it"},
        {.run = ended({.outcome = RunOutcome::Interrupted, .sheetRow = 3, .materialNumber = "M2"}),
         .outcome = "interrupted before sheet row 3 (material M2)",
         .told = "the run was interrupted before sheet row 3 (material M2), as a stop was asked "
                 "for; it wrote the rows above it"},
        {.run = undo_,
         .outcome = "interrupted: no end recorded",
         .told = "the run recorded no end: it was killed, or the computer stopped, while it ran "
                 "(or it is running still); the rows above are as their state says"},
    };
    const std::string listed = run({"list"}).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        const Output shown = run({"show", std::to_string(c.run)});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("\noutcome: " + c.outcome + "\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("\n" + c.told + "\n"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("would"), std::string::npos) << shown.out;
        EXPECT_NE(listed.find("  " + c.outcome + "  "), std::string::npos) << listed;
    }
}

// A journal written before addresses were blanked in it.
TEST_F(PriceHistoryListShow, PrintsNoCredentialsOfAWorkbooksAddress) {
    const std::int64_t id = journal::Journal(file_).beginRun(
        {.connection = "driver SQLite3", .workbook = "https://vora:s3cret@prices.example/x.xlsx"});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"}, {"list", "--csv"}, {"show", std::to_string(id)}}) {
        const Output output = run(arguments);
        EXPECT_EQ(output.out.find("s3cret"), std::string::npos) << output.out;
        EXPECT_NE(output.out.find("https://***@prices.example/x.xlsx"), std::string::npos)
            << output.out;
    }
}

TEST_F(PriceHistoryListShow, EachFailureNamesItsFileOnceWithAStatusOfItsOwn) {
    const std::string absent = (folder_ / "absent.sqlite").string();
    const std::string notAJournal = (folder_ / "notes.txt").string();
    test_support::writeFile(notAJournal, "these are no runs\n");
    const std::string folder = folder_.path().string();
    const std::string journal = file_.string();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the start of standard error
        std::string out = "";
    };
    for (const Case& c : std::vector<Case>{
             {{"show", "999"}, 3, "price-history: no run 999 in the journal " + journal + "\n"},
             {{"undo", "999"}, 3, "price-history: no run 999 in the journal " + journal + "\n"},
             {{"show"}, 2, "price-history: no run named\nusage: "},
             {{"show", "x1"}, 2, "price-history: not a run's number: \"x1\"\n"},
             {{"list", "3"}, 2, "price-history: one run too many: \"3\"\n"},
             {{"list", "--connection", "x"},
              2,
              "price-history: --connection goes with undo alone\n"},
             {{"undo", "1", "--csv"}, 2, "price-history: --csv goes with list and show alone\n"},
             {{"list", "--limit", "3"}, 2, "price-history: --limit goes with show alone\n"},
             {{"erase"}, 2, "price-history: unknown command \"erase\"\n"},
             {{}, 2, "price-history: no command given\nusage: "},
             {{"--version", "list"}, 0, "", "price-history "},
             {{"list", "--version"}, 0, "", "price-history "},
             {{"show", "1", "--help"}, 0, "", "usage: price-history list"},
             {{"list", "--journal", absent},
              3,
              "price-history: the journal " + absent + ": no such file\n"},
             {{"show", "1", "--journal", folder},
              3,
              "price-history: the journal " + folder + ": is a folder, not a file\n"},
             {{"list", "--journal", notAJournal},
              3,
              "price-history: the journal " + notAJournal + " is not a journal: "},
         }) {
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments[0]);
        const Output output = run(c.arguments);
        EXPECT_EQ(output.status, c.status) << output.err;
        EXPECT_TRUE(output.err.starts_with(c.err)) << output.err;
        EXPECT_TRUE(output.out.starts_with(c.out)) << output.out;
        if (c.out.empty()) EXPECT_EQ(output.out, "");
        for (const std::string& line : lines(output.out)) EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(output.err.find("pragma"), std::string::npos) << "no SQL: " << output.err;
        const std::string& file = c.arguments.size() > 2 ? c.arguments.back() : journal;
        if (c.status == 3)
            EXPECT_EQ(output.err.find(file, output.err.find(file) + 1), std::string::npos)
                << "named twice: " << output.err;
    }
    EXPECT_EQ(test_support::readFile(notAJournal), "these are no runs\n") << "left as it was";
}

}  // namespace
