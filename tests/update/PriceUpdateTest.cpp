// The update run called directly on SQLite and PostgreSQL: what its report says and what it
// leaves in mat00, for the ends a run can come to.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tests/update/RunFixture.h"
#include "update/PriceUpdate.h"

namespace {

using test_support::Backend;
using test_support::Row;

const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};

class PriceUpdateRun : public RunFixture {
  protected:
    PriceUpdateRun()
        : RunFixture({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
                      "insert into mat00 values ('M1', 1, 1)",
                      "insert into mat00 values ('M2', 2, 2)",
                      "insert into mat00 values ('M3', 3, 3)"}) {}

    update::UpdateReport run(const std::vector<Row>& sheet, const update::UpdateHooks& hooks = {}) {
        test_support::writeWorkbook(workbook_, sheet);
        return update::runPriceUpdate(table_, query_, workbook_, conventions_, hooks);
    }
};

TEST_P(PriceUpdateRun, ReportsTheRowKeyAndCauseOfABadPrice) {
    const update::UpdateReport report = run({kHeader,
                                             {std::string("M1"), 10.0, 11.0},
                                             {std::string(" M2 "), 20.0, std::string("1 5")},
                                             {std::string("M3"), 30.0, 31.0}});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.sheetRow, 3);
    EXPECT_EQ(report.materialNumber, "M2");
    EXPECT_EQ(report.cause, "not a number: \"1 5\"");
    EXPECT_EQ(report.sqlState, "");
    EXPECT_FALSE(report.connectionLost);
    EXPECT_EQ(mat00(), (Rows{{"M1", "11", "10"}, {"M2", "2", "2"}, {"M3", "3", "3"}}));
}

TEST_P(PriceUpdateRun, ReportsTheDatabasesStateAndText) {
    database_.run("drop table mat00");
    const update::UpdateReport report = run({kHeader, {std::string("M1"), 10.0, 11.0}});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.sheetRow, 2);
    EXPECT_EQ(report.materialNumber, "M1");
    EXPECT_EQ(report.sqlState, GetParam() == Backend::SQLite3 ? "HY000" : "42P01");
    EXPECT_NE(report.cause.find("mat00"), std::string::npos) << report.cause;
    EXPECT_FALSE(report.connectionLost);
}

TEST_P(PriceUpdateRun, SaysWhenTheConnectionIsLost) {
    database_.cutOffOtherConnections();
    const update::UpdateReport report = run({kHeader, {std::string("M1"), 10.0, 11.0}});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.sheetRow, 2);
    EXPECT_TRUE(report.connectionLost) << report.cause;
    connection_.open(database_.connectionText());
    EXPECT_EQ(run({kHeader, {std::string("M1"), 10.0, 11.0}}).outcome,
              update::UpdateOutcome::Completed)
        << "the same query runs again once the connection is opened again";
    EXPECT_EQ(mat00(), (Rows{{"M1", "11", "10"}, {"M2", "2", "2"}, {"M3", "3", "3"}}));
}

TEST_P(PriceUpdateRun, ReportsTheReadersErrorWhenTheWorkbookCannotBeRead) {
    test_support::writeFile(workbook_, "not a workbook");
    const update::UpdateReport report =
        update::runPriceUpdate(table_, query_, workbook_, conventions_);
    EXPECT_EQ(report.outcome, update::UpdateOutcome::LoadFailed);
    EXPECT_EQ(report.sheetRow, 0);
    EXPECT_NE(report.cause.find("zip"), std::string::npos) << report.cause;
    EXPECT_EQ(query_.prepareCount(), 0u);
}

TEST_P(PriceUpdateRun, AHeaderOnlySheetPreparesNothing) {
    const update::UpdateReport report = run({kHeader, {std::string("  "), 5.0, 5.0}});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::Completed);
    EXPECT_EQ(query_.prepareCount(), 0u);
}

// Progress moves per batch, and a stop takes effect after the batch being sent.
TEST_P(PriceUpdateRun, FollowsProgressAndStopsWhenAsked) {
    std::atomic<bool> stop{false};
    std::vector<std::pair<int, int>> progress;
    const update::UpdateHooks hooks{.progress =
                                        [&](int done, int toWrite) {
                                            progress.emplace_back(done, toWrite);
                                            if (done == 2) stop = true;
                                        },
                                    .stopRequested = &stop,
                                    .batchRows = 2};
    const update::UpdateReport report = run({kHeader,
                                             {std::string("M1"), 10.0, 11.0},
                                             {},
                                             {std::string("M2"), 20.0, 21.0},
                                             {std::string("M3"), 30.0, 31.0}},
                                            hooks);
    EXPECT_EQ(report.outcome, update::UpdateOutcome::Interrupted);
    EXPECT_EQ(report.sheetRow, 5);
    EXPECT_EQ(report.materialNumber, "M3");
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {2, 3}}));
    EXPECT_EQ(mat00(), (Rows{{"M1", "11", "10"}, {"M2", "21", "20"}, {"M3", "3", "3"}}));
    EXPECT_EQ(query_.prepareCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PriceUpdateRun, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
