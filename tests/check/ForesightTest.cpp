// The check against a real run that follows it on the same database, as the same login: where
// the run stops, which rows it writes and what it changes are what the check said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"
#include "tests/check/CheckRun.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "update/PriceUpdate.h"

namespace {

namespace fs = std::filesystem;
using check_test::csvFields;
using check_test::csvLines;
using check_test::lines;
using check_test::Outcome;
using test_support::Backend;
using test_support::Row;

// What the session that checks and then runs may do.
enum class Access {
    full,
    readOnlyLogin,   // PostgreSQL: a login that may only select from mat00
    readOnlyFile,    // SQLite: a database file the user may not write
    readOnlyFolder,  // SQLite: a file the user may write, in a folder they may not
};

struct ForesightCase {
    std::string name;
    std::string matnumType;              // the type of mat00.matnum
    std::vector<std::string> materials;  // their matnum, each at the prices 1 and 1
    std::vector<Row> sheet;
    Access access = Access::full;
    int stopRow = 0;                // the sheet row at which a run stops; 0: it completes
    std::set<std::string> changed;  // the materials whose prices it changes
};

void PrintTo(const ForesightCase& c, std::ostream* out) {
    *out << c.name;
}

const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};

Row priced(const std::string& key, double price = 2) {
    return {key, price, price};
}

// The keys as the vendor writes them, against materials numbered by integers.
const std::vector<Row> kIntegerKeys = {kHeader, priced("00001"), priced("0003 "), priced("4.0"),
                                       priced("+5")};

std::vector<std::tuple<Backend, ForesightCase>> foresightCases() {
    const ForesightCase badPrice = {.name = "BadPriceMidSheet",
                                    .matnumType = "varchar(40)",
                                    .materials = {"M1", "M2", "M3", "M4"},
                                    .sheet = {kHeader,
                                              priced("M1"),
                                              priced("M2", 1),
                                              {std::string("M3"), std::string("abc"), 2.0},
                                              priced("M4"),
                                              priced("X9")},
                                    .stopRow = 4,
                                    .changed = {"M1"}};
    ForesightCase integerKeys = {.name = "IntegerKeys",
                                 .matnumType = "integer",
                                 .materials = {"1", "3", "4", "5"},
                                 .sheet = kIntegerKeys,
                                 .changed = {"1", "3", "4", "5"}};
    std::vector<std::tuple<Backend, ForesightCase>> cases = {
        {Backend::SQLite3, badPrice},
        {Backend::PostgreSQL, badPrice},
        {Backend::SQLite3, integerKeys},
        // The server reads "4.0" as an integer's text, and refuses it.
        {Backend::PostgreSQL,
         {.name = "IntegerKeys",
          .matnumType = "integer",
          .materials = {"1", "3", "4", "5"},
          .sheet = kIntegerKeys,
          .stopRow = 4,
          .changed = {"1", "3"}}},
        {Backend::PostgreSQL,
         {.name = "ReadOnlyLogin",
          .matnumType = "varchar(40)",
          .materials = {"M1"},
          .sheet = {kHeader, priced("X9"), priced("M1")},
          .access = Access::readOnlyLogin,
          .stopRow = 2}},
    };
#ifndef _WIN32
    cases.push_back({Backend::SQLite3,
                     {.name = "ReadOnlyFile",
                      .matnumType = "varchar(40)",
                      .materials = {"M1"},
                      .sheet = {kHeader, priced("X9"), priced("M1")},
                      .access = Access::readOnlyFile,
                      .stopRow = 2}});
    // Rows that change nothing need no journal, so the run goes on to the first that does.
    cases.push_back({Backend::SQLite3,
                     {.name = "ReadOnlyFolder",
                      .matnumType = "varchar(40)",
                      .materials = {"M1", "M2"},
                      .sheet = {kHeader, priced("M1", 1), priced("X9"), priced("M2"), priced("M1")},
                      .access = Access::readOnlyFolder,
                      .stopRow = 4}});
#endif
    return cases;
}

#ifndef _WIN32
bool restrictsFile(Access access) {
    return access == Access::readOnlyFile || access == Access::readOnlyFolder;
}

// Root may write any file: for the file's and the folder's permissions to mean what they mean
// to a pharmacy's user, a test run by root acts as the user nobody while this object lives.
class AsUnprivilegedUser {
  public:
    AsUnprivilegedUser() {
        if (::geteuid() != 0) return;
        active_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        EXPECT_TRUE(active_) << "cannot act as the user nobody";
    }
    ~AsUnprivilegedUser() {
        if (active_) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

  private:
    bool active_ = false;
};

// Takes write permission away as `access` says, from the user the test runs as or, when that is
// root, from nobody (who may still read the file and the workbook's folder).
void restrictSqlite(Access access, const fs::path& file, const fs::path& workbookFolder) {
    using fs::perms;
    const bool root = ::geteuid() == 0;
    const perms readable = perms::owner_all | perms::group_read | perms::group_exec |
                           perms::others_read | perms::others_exec;
    fs::permissions(workbookFolder, readable);
    fs::permissions(file.parent_path(), access == Access::readOnlyFolder && !root
                                            ? perms::owner_read | perms::owner_exec
                                            : readable);
    if (access == Access::readOnlyFile) {
        fs::permissions(file, root ? perms::owner_read | perms::owner_write | perms::others_read
                                   : perms::owner_read);
    } else if (root) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
}

// Gives the database's folder and file back to the test, which removes them.
void unrestrictSqlite(const fs::path& file) {
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}
#endif

std::string sqliteFile(const std::string& connectionText) {
    return connectionText.substr(connectionText.find("Database=") + 9);
}

// The database's text for the session of `access`; PostgreSQL's read-only login is made here.
std::string sessionText(test_support::ScratchDatabase& database, Access access,
                        const std::string& role) {
    if (access != Access::readOnlyLogin) return database.connectionText();
    database.run({"create role " + role + " login password 'reader-secret'",
                  "grant select on mat00 to " + role});
    return test_support::withAttribute(
        test_support::withAttribute(database.connectionText(), "Uid", role), "Pwd",
        "reader-secret");
}

// What the check said: the status of each sheet row and the summary's numbers.
struct Foresight {
    int status = 0;
    std::vector<std::pair<int, std::string>> rows;  // sheet row, status
    std::vector<std::string> summary;
};

Foresight foresee(const std::string& connectionText, const std::string& workbook) {
    const Outcome outcome =
        check_test::runCheck({"--connection", connectionText, "--csv", "--all", workbook});
    Foresight foresight{.status = outcome.status, .summary = lines(outcome.err, "\n")};
    const std::vector<std::string> csv = csvLines(outcome.out);
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const std::vector<std::string> fields = csvFields(csv[i]);
        foresight.rows.emplace_back(std::stoi(fields.at(0)), fields.at(8));
    }
    return foresight;
}

std::set<std::string> changedMaterials(const std::vector<std::vector<std::string>>& before,
                                       const std::vector<std::vector<std::string>>& after) {
    std::set<std::string> changed;
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (after[i] != before[i]) changed.insert(after[i][0]);
    }
    return changed;
}

bool says(const Foresight& foresight, const std::string& line) {
    return std::find(foresight.summary.begin(), foresight.summary.end(), line) !=
           foresight.summary.end();
}

class CheckAgainstRun : public testing::TestWithParam<std::tuple<Backend, ForesightCase>> {};

TEST_P(CheckAgainstRun, StatusesAndSummaryAreWhatTheRunThenDoes) {
    const auto& [backend, c] = GetParam();
    test_support::TemporaryFolder folder{"price-check-test"};
    test_support::ScratchDatabase database(backend);
    database.run("create table mat00 (matnum " + c.matnumType +
                 ", name varchar(60), salp numeric, price1 numeric)");
    for (const std::string& matnum : c.materials) {
        database.run("insert into mat00 values ('" + matnum + "', 'x', 1, 1)");
    }
    const std::string workbook = (folder / "prices.xlsx").string();
    test_support::writeWorkbook(workbook, c.sheet);
    static int roles = 0;
    const std::string role = "reader_" + std::to_string(::getpid()) + "_" + std::to_string(++roles);
    const std::string text = sessionText(database, c.access, role);
    const std::string select = "select matnum, price1, salp from mat00 order by matnum";
    const auto before = database.rows(select);

    Foresight foresight;
    update::UpdateReport report;
    {
#ifndef _WIN32
        std::optional<AsUnprivilegedUser> user;
        if (restrictsFile(c.access)) {
            restrictSqlite(c.access, sqliteFile(text), folder.path());
            user.emplace();
        }
#endif
        foresight = foresee(text, workbook);
        db::Connection connection;
        connection.open(text);
        db::Query query(connection);
        sheet::PriceTable table;
        report = update::runPriceUpdate(table, query, workbook, sheet::userTextConventions());
    }
#ifndef _WIN32
    if (restrictsFile(c.access)) unrestrictSqlite(sqliteFile(text));
#endif
    const std::set<std::string> changed = changedMaterials(before, database.rows(select));
    if (c.access == Access::readOnlyLogin) {
        database.run({"drop owned by " + role, "drop role " + role});
    }

    // The run, as the case says it goes.
    EXPECT_EQ(report.outcome, c.stopRow == 0 ? update::UpdateOutcome::Completed
                                             : update::UpdateOutcome::StoppedPartWay)
        << report.cause;
    EXPECT_EQ(report.sheetRow, c.stopRow) << report.cause;
    EXPECT_EQ(changed, c.changed);

    // The check, as the run went: every row above the stop written, the stop, the rest not reached.
    EXPECT_EQ(foresight.status, report.outcome == update::UpdateOutcome::Completed ? 0 : 1);
    int written = 0, notReached = 0, toChange = 0;
    for (const auto& [sheetRow, status] : foresight.rows) {
        SCOPED_TRACE("sheet row " + std::to_string(sheetRow));
        if (report.sheetRow == 0 || sheetRow < report.sheetRow) {
            EXPECT_TRUE(status == "to change" || status == "unchanged" ||
                        status == "not in the database")
                << status;
            ++written;
            toChange += status == "to change";
        } else if (sheetRow == report.sheetRow) {
            EXPECT_EQ(status, "the update stops here");
        } else {
            EXPECT_EQ(status, "not reached");
            ++notReached;
        }
    }
    EXPECT_EQ(toChange, static_cast<int>(changed.size()));
    EXPECT_TRUE(says(foresight, "to change: " + std::to_string(changed.size())));
    if (report.sheetRow != 0) {
        EXPECT_TRUE(says(foresight, "rows written before it stops: " + std::to_string(written) +
                                        " (the counts above are of these alone)"));
        EXPECT_EQ(says(foresight, "not reached: " + std::to_string(notReached)), notReached > 0);
    }
    if (c.access == Access::readOnlyLogin || c.access == Access::readOnlyFile) {
        EXPECT_EQ(foresight.summary.at(4),
                  "the update stops at the first row: no permission to change mat00");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckAgainstRun, testing::ValuesIn(foresightCases()),
                         test_support::BackendAndCaseName());

}  // namespace
