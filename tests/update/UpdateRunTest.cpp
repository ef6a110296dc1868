// The update run's cases on SQLite and PostgreSQL: each workbook against known mat00 contents,
// how each run ends and what mat00 holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tests/update/RunCases.h"
#include "update/PriceUpdate.h"

namespace {

using namespace run_cases;
using test_support::Backend;

std::vector<Material> sortedByKey(std::vector<Material> materials) {
    std::sort(materials.begin(), materials.end(),
              [](const Material& a, const Material& b) { return a.matnum < b.matnum; });
    return materials;
}

std::vector<Material> readMat00(db::Connection& connection) {
    db::Query query(connection);
    query.setSql("select matnum, salp, price1, name from mat00");
    query.open();
    std::vector<Material> materials;
    while (query.next()) {
        materials.push_back(
            {query.textField(0), query.doubleField(1), query.doubleField(2), query.textField(3)});
    }
    return sortedByKey(std::move(materials));
}

// How the run sends its rows: the most rows a batch holds, and whether a batch goes by parameter
// arrays or, as for a driver without them, one row a call.
struct Batching {
    std::string name;
    int batchRows;
    bool parameterArrays;
};

std::vector<Batching> batchings() {
    return {{"RowByRow", 1, true},
            {"Batches2", 2, true},
            {"Batches7", 7, true},
            {"Batches7NoArrays", 7, false},
            {"DefaultBatches", update::kBatchRows, true}};
}

class UpdateRun : public testing::TestWithParam<std::tuple<Backend, RunCase, Batching>> {};

// The outcome of every case is the one of writing row after row, however the rows are batched.
TEST_P(UpdateRun, EndsAsExpectedAndLeavesMat00AsExpected) {
    const auto& [backend, c, batching] = GetParam();
    test_support::TemporaryFolder folder;
    test_support::ScratchDatabase database(backend);
    db::Connection connection;
    connection.commandTimeout = std::chrono::seconds(c.lockedKey.empty() ? 50 : 1);
    connection.open(database.connectionText());
    createMat00(database, connection, c.before);
    const std::filesystem::path workbook = folder / "R14Izi.xlsx";
    if (c.notAWorkbook) {
        test_support::writeFile(workbook, *c.notAWorkbook);
    } else {
        test_support::writeWorkbook(workbook, c.sheet);
    }

    std::optional<test_support::HeldLock> lock;
    if (!c.lockedKey.empty()) {
        lock.emplace(database, "update mat00 set name = name where matnum = '" + c.lockedKey + "'");
    }
    db::Query query(connection);
    query.parameterArrays = batching.parameterArrays;
    sheet::PriceTable table(30, 1500);
    const sheet::TextConventions conventions = sheet::userTextConventions();
    const update::UpdateHooks hooks{.batchRows = batching.batchRows};
    std::vector<update::UpdateOutcome> outcomes;
    for (std::size_t run = 0; run < c.outcomes.size(); ++run) {
        outcomes.push_back(
            update::runPriceUpdate(table, query, workbook, conventions, hooks).outcome);
    }
    lock.reset();

    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(readMat00(connection), sortedByKey(c.after));
    EXPECT_LE(query.prepareCount(), 1u) << "the statement is prepared once, whatever the runs";
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateRun,
                         testing::Combine(testing::ValuesIn(test_support::allBackends()),
                                          testing::ValuesIn(runCases()),
                                          testing::ValuesIn(batchings())),
                         [](const auto& info) {
                             return test_support::BackendAndCaseName()(info) + "_" +
                                    std::get<2>(info.param).name;
                         });

}  // namespace
