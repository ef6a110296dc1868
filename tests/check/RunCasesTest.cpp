// The update run's own cases, checked first: the check tells how each run ends and which
// materials it changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/Database.h"
#include "tests/check/CheckRun.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tests/update/RunCases.h"

namespace {

namespace fs = std::filesystem;
using check_test::csvFields;
using check_test::csvLines;
using check_test::Outcome;
using check_test::runCheck;
using test_support::Backend;

// The materials whose prices differ between the two lists.
std::set<std::string> changedMaterials(const std::vector<run_cases::Material>& before,
                                       const std::vector<run_cases::Material>& after) {
    std::set<std::string> changed;
    for (const run_cases::Material& m : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const auto& b) { return b.matnum == m.matnum; });
        if (old == before.end() || old->salp != m.salp || old->price1 != m.price1) {
            changed.insert(m.matnum);
        }
    }
    return changed;
}

// The materials the check says a run changes: the rows to change above the first that stops it.
std::set<std::string> foreseenChanges(const std::string& csv) {
    std::set<std::string> foreseen;
    if (csv.empty()) return foreseen;  // the workbook could not be loaded
    const std::vector<std::string> rows = csvLines(csv);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = csvFields(rows[i]);
        if (fields.at(8) == "the update stops here") break;
        if (fields.at(8) == "to change") foreseen.insert(fields.at(1));
    }
    return foreseen;
}

// The run's cases whose end lies in the workbook and mat00: a lock another session holds while
// the run writes is no such thing.
std::vector<run_cases::RunCase> foreseeableRunCases() {
    std::vector<run_cases::RunCase> cases = run_cases::runCases();
    std::erase_if(cases, [](const run_cases::RunCase& c) { return !c.lockedKey.empty(); });
    return cases;
}

class PriceCheckForesees : public testing::TestWithParam<std::tuple<Backend, run_cases::RunCase>> {
};

// The update run's own cases: the check tells how each run ends and which materials it changes.
TEST_P(PriceCheckForesees, HowTheRunEndsAndWhichMaterialsItChanges) {
    const auto& [backend, c] = GetParam();
    test_support::TemporaryFolder folder{"price-check-test"};
    test_support::ScratchDatabase database(backend);
    db::Connection connection;
    connection.open(database.connectionText());
    run_cases::createMat00(database, connection, c.before);
    const fs::path file = folder / "prices.xlsx";
    if (c.notAWorkbook) {
        test_support::writeFile(file, *c.notAWorkbook);
    } else {
        test_support::writeWorkbook(file, c.sheet);
    }

    const Outcome outcome =
        runCheck({"--connection", database.connectionText(), "--csv", "--all", file.string()});

    EXPECT_EQ(outcome.status, c.outcomes.front() == update::UpdateOutcome::Completed    ? 0
                              : c.outcomes.front() == update::UpdateOutcome::LoadFailed ? 3
                                                                                        : 1)
        << outcome.err;
    EXPECT_EQ(foreseenChanges(outcome.out), changedMaterials(c.before, c.after));
}

INSTANTIATE_TEST_SUITE_P(RunCases, PriceCheckForesees,
                         testing::Combine(testing::ValuesIn(test_support::allBackends()),
                                          testing::ValuesIn(foreseeableRunCases())),
                         test_support::BackendAndCaseName());

}  // namespace
