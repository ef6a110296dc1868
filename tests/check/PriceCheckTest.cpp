/*
 * Runs price-check on workbooks written for each test and compares its output and exit status with
 * the expected text. The tests that need a database get a fresh mat00 filled from stock() through
 * Mat00Test, once per backend. A snapshot of the table from before and after a check shows that
 * nothing was written, and one test follows the check with a real update on the same table to
 * compare the verdict with the effect. The remaining tests pass an empty connection text, so the
 * result depends on the workbook alone: where a run stops, and what its formulas compute.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "check/CurrentPrices.h"
#include "check/Program.h"
#include "platform/db/Database.h"
#include "platform/locale/UserLocale.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"
#include "tests/check/CheckRun.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tests/xlsx/Fixtures.h"
#include "update/PriceUpdate.h"

namespace {

namespace fs = std::filesystem;
using check_test::lines;
using check_test::Outcome;
using check_test::runCheck;
using test_support::Backend;
using test_support::Row;

// price1 comes before salp here, as in the workbooks, while mat00 is created with salp first.
// Statements that fill the table must name their columns or swap the two.
struct Material {
    std::string matnum;
    double price1;
    double salp;
};

// Text prices in the cases are built with the user's own separator, so "3,000" + sep() + "5" is
// refused for its grouping comma and not for a foreign decimal sign.
std::string sep() {
    return locale_info::userLocale().decimalSeparator;
}

const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};
const std::string kUnicodeKey = "\xD8\xAF-5";  // an Arabic letter, a hyphen and a digit

// M5's prices are NULL.
std::vector<Material> stock() {
    // M5's zeros do not stay: createMat00() sets both prices to NULL after the insert. M4 keeps
    // real zeros, so the two kinds of missing price can be told apart.
    return {{"M1", 1, 1}, {"M2", 2, 2}, {"M3", 3, 3},
            {"M4", 0, 0}, {"M5", 0, 0}, {kUnicodeKey, 5, 5}};
}

// A workbook against stock(), run with --csv --all: the CSV lines after the header, the summary
// (on standard error) and the exit status.
struct CheckCase {
    std::string name;
    // The first row is the header, so materials start at sheet row 2. A row with a blank key is
    // skipped but keeps its number: in EveryStatus the output goes from row 3 to row 5. A price
    // whose cell is absent counts as 0, as for M4 and M5 there.
    std::vector<Row> sheet;
    // A change in percent is left empty when the present price is NULL, when it is 0 and the new
    // one is not, or when the material is not in the database. M4 going from 0 to 5 shows no
    // percentage, while 0 to 0 shows 0.0.
    std::vector<std::string> csv;
    // When a run would stop, the counts and the largest changes cover the rows above the stop. In
    // EveryStatus rows 2, 3 and 5 are the 3 written, row 6 stops the run, and rows 7, 8 and 9 are
    // not reached, so the +900.0 of row 9 is in the CSV but not among the largest changes.
    std::string summary;
    // 0 when a run would complete, even if it would change prices or meet unknown materials; 1
    // when it would stop part way.
    int status = 0;
};

// Percentages are taken from the present price: M1 going from 1 to 12.5 is 11.5 / 1, shown as
// +1150.0, and M3 going from 3 to 3.3 is +10.0. Completes writes a key with blanks, a tab and a
// newline around it, which must be trimmed to match M2. SalpFailsFirst has two bad prices in one
// row and expects salp's reason, although price1 stands first in the sheet.
std::vector<CheckCase> checkCases() {
    return {
        {.name = "EveryStatus",
         .sheet = {kHeader,
                   {std::string("M1"), 12.5, 15.25},
                   {std::string("M2"), 2.0, std::string("2")},
                   {std::string("   "), 9.0, 9.0},
                   {std::string("X9"), 1.0, 1.0},
                   {std::string("M3"), std::string("3,000" + sep() + "5"), 3.0},
                   {std::string("M4")},
                   {std::string("M5")},
                   {kUnicodeKey, 50.0, 4.0}},
         .csv = {"2,M1,1,1,12.5,15.25,+1150.0,+1425.0,to change,",
                 "3,M2,2,2,2,2,0.0,0.0,unchanged,", "5,X9,,,1,1,,,not in the database,",
                 "6,M3,3,3,,3,,0.0,the update stops here,\"price1: not a number: \"\"3,000" +
                     sep() + "5\"\"\"",
                 "7,M4,0,0,0,0,0.0,0.0,not reached,", "8,M5,NULL,NULL,0,0,,,not reached,",
                 "9," + kUnicodeKey + ",5,5,50,4,+900.0,-20.0,not reached,"},
         .summary = "rows read: 7\nto change: 1\nunchanged: 1\nnot in the database: 1\n"
                    "a run would stop at sheet row 6 (material M3): price1: not a number: "
                    "\"3,000" +
                    sep() +
                    "5\"\n"
                    "rows written before it stops: 3 (the counts above are of these alone)\n"
                    "not reached: 3\n"
                    "largest price changes:\n"
                    "  sheet row 2, M1: price1 1 -> 12.5 (+1150.0%), salp 1 -> 15.25 (+1425.0%)\n",
         .status = 1},
        {.name = "Completes",
         .sheet = {kHeader, {std::string(" \tM2\n"), 2.0, 2.0}, {std::string("M3"), 3.0, 3.3}},
         .csv = {"2,M2,2,2,2,2,0.0,0.0,unchanged,", "3,M3,3,3,3,3.3,0.0,+10.0,to change,"},
         .summary = "rows read: 2\nto change: 1\nunchanged: 1\nnot in the database: 0\n"
                    "a run would complete\nlargest price changes:\n"
                    "  sheet row 3, M3: price1 3 -> 3 (0.0%), salp 3 -> 3.3 (+10.0%)\n",
         .status = 0},
        {.name = "PricesSetWhereThereWereNone",
         .sheet = {kHeader,
                   {std::string("M4"), 5.0},
                   {std::string("M5"), 1.0, 2.0},
                   {std::string("M1"), 2.0, 1.0}},
         .csv = {"2,M4,0,0,5,0,,0.0,to change,", "3,M5,NULL,NULL,1,2,,,to change,",
                 "4,M1,1,1,2,1,+100.0,0.0,to change,"},
         .summary = "rows read: 3\nto change: 3\nunchanged: 0\nnot in the database: 0\n"
                    "a run would complete\n"
                    "rows that set a price where there was none (NULL or 0): 2\n"
                    "largest price changes:\n"
                    "  sheet row 4, M1: price1 1 -> 2 (+100.0%), salp 1 -> 1 (0.0%)\n",
         .status = 0},
        {.name = "HeaderOnly",
         .sheet = {kHeader},
         .csv = {},
         .summary = "rows read: 0\nto change: 0\nunchanged: 0\nnot in the database: 0\n"
                    "a run would complete\n",
         .status = 0},
        {.name = "SalpFailsFirst",
         .sheet = {kHeader, {std::string("M1"), std::string("x"), std::string("y")}},
         .csv = {"2,M1,1,1,,,,,the update stops here,\"salp: not a number: \"\"y\"\"\""},
         .summary = "rows read: 1\nto change: 0\nunchanged: 0\nnot in the database: 0\n"
                    "a run would stop at sheet row 2 (material M1): salp: not a number: \"y\"\n"
                    "rows written before it stops: 0 (the counts above are of these alone)\n",
         .status = 1},
    };
}

// The primary key keeps a material number from occurring twice; a test that needs duplicates has
// to create the table again without it.
void createMat00(test_support::ScratchDatabase& database, const std::vector<Material>& materials) {
    database.run(
        "create table mat00 (matnum varchar(40) primary key, name varchar(60), salp numeric, "
        "price1 numeric)");
    db::Connection connection;
    connection.open(database.connectionText());
    db::Query query(connection);
    // The parameters are numbered from 0 as in their names, so :a0 is set through index 0. The
    // columns are named because this order is not the table's.
    query.setSql("insert into mat00 (matnum, name, price1, salp) values (:a0, 'x', :a1, :a2)");
    for (const Material& m : materials) {
        query.setText(0, m.matnum);
        query.setDouble(1, m.price1);
        query.setDouble(2, m.salp);
        query.execute();
    }
    // Must follow the inserts, which gave M5 the zeros from stock(). A material list without M5 is
    // left as it is.
    database.run("update mat00 set price1 = null, salp = null where matnum = 'M5'");
}

// What proves that nothing was written: the file's bytes, or each row's version and place.
std::string mat00State(test_support::ScratchDatabase& database) {
    if (database.backend() == Backend::SQLite3) {
        const std::string& text = database.connectionText();
        // The path is taken from after "Database=", which is 9 characters, to the end of the text,
        // so this attribute has to be the last one.
        return test_support::readFile(text.substr(text.find("Database=") + 9));
    }
    std::string state;
    // In PostgreSQL an UPDATE stores a new version of the row even when the values stay the same.
    // xmin, the transaction that wrote the version, and ctid, its place in the table, therefore
    // reveal a write that the prices alone would hide. The fixed order makes two snapshots
    // comparable.
    for (const auto& row :
         database.rows("select xmin::text, ctid::text, matnum, price1::text, salp::text from mat00 "
                       "order by matnum")) {
        for (const std::string& field : row) state += field + "|";
        state += "\n";
    }
    return state;
}

// The two overloads let Mat00Test serve tests whose parameter is a backend alone and tests whose
// parameter pairs a backend with a case.
Backend backendOf(Backend backend) {
    return backend;
}
Backend backendOf(const std::tuple<Backend, CheckCase>& param) {
    return std::get<0>(param);
}

// mat00 holding stock() on the parameter's backend, and a folder for the workbook.
template <class Param>
class Mat00Test : public testing::TestWithParam<Param> {
  protected:
    void SetUp() override { createMat00(database_, stock()); }

    // Writes to the same file name each time, so a second call within a test replaces the first
    // workbook.
    std::string workbook(const std::vector<Row>& sheet) {
        const fs::path file = folder_ / "prices.xlsx";
        test_support::writeWorkbook(file, sheet);
        return file.string();
    }

    test_support::TemporaryFolder folder_{"price-check-test"};
    // GetParam() comes from a base class that depends on Param, so it is found only through
    // `this->`.
    test_support::ScratchDatabase database_{backendOf(this->GetParam())};
};

class PriceCheck : public Mat00Test<std::tuple<Backend, CheckCase>> {};

TEST_P(PriceCheck, ReportsEveryRowAndLeavesMat00AsItWas) {
    const CheckCase& c = std::get<1>(GetParam());
    const std::string file = workbook(c.sheet);
    // Taken after SetUp() has filled the table, so the comparison at the end covers the check
    // alone.
    const std::string before = mat00State(database_);

    const Outcome outcome =
        runCheck({"--csv", "--all", "--connection", database_.connectionText(), file});

    // The header is expected in each case, also in HeaderOnly, where no line follows it.
    std::vector<std::string> expected{
        "sheet row,material number,price1 now,salp now,price1 new,salp new,price1 change %,"
        "salp change %,status,reason"};
    for (const std::string& line : c.csv) expected.push_back(line);
    EXPECT_EQ(check_test::csvLines(outcome.out), expected);
    EXPECT_EQ(outcome.err, c.summary);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(mat00State(database_), before);
}

// Pairs each backend with each case, so the databases must give the same text to the last
// character, NULLs and number formats included.
INSTANTIATE_TEST_SUITE_P(Cases, PriceCheck,
                         testing::Combine(testing::ValuesIn(test_support::allBackends()),
                                          testing::ValuesIn(checkCases())),
                         test_support::BackendAndCaseName());

class PriceCheckOn : public Mat00Test<Backend> {};

// A table for people: aligned columns (numbers to the right), each price's current value, new
// value and change together, unchanged rows left out, the summary below.
TEST_P(PriceCheckOn, WritesATableOfTheRowsThatAreNotUnchanged) {
    // M1 already holds its prices, so sheet row 2 is missing from the table but still counted as
    // read and unchanged. M2 going from 2 to 2.2 is the +10.0. NEW-1 has no present prices, so
    // those cells and its percentages stay blank.
    const std::string file = workbook({kHeader,
                                       {std::string("M1"), 1.0, 1.0},
                                       {std::string("M2"), 2.2, 2.0},
                                       {std::string("NEW-1"), 7.0, 8.0}});
    const Outcome outcome = runCheck({"--connection", database_.connectionText(), file});
    EXPECT_EQ(outcome.out,
              "row  material  price1  new      %  salp  new    %  status\n"
              "  3  M2             2  2.2  +10.0     2    2  0.0  to change\n"
              "  4  NEW-1               7                 8       not in the database\n"
              "\n"
              "rows read: 3\nto change: 1\nunchanged: 1\nnot in the database: 1\n"
              "a run would complete\nlargest price changes:\n"
              "  sheet row 3, M2: price1 2 -> 2.2 (+10.0%), salp 2 -> 2 (0.0%)\n");
    // Without --csv the summary follows the table on standard output. With --csv it goes to
    // standard error, which leaves nothing but CSV on standard output.
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

TEST_P(PriceCheckOn, DatabaseErrorsEndWithStatusThreeAndNoSecret) {
    const std::string file = workbook({kHeader, {std::string("M1"), 1.0, 1.0}});
    for (const test_support::BadConnection& bad : database_.badConnections()) {
        SCOPED_TRACE(bad.what);
        const Outcome outcome = runCheck({"--connection", bad.connectionText, file});
        EXPECT_EQ(outcome.status, 3);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("price-check: connect: ")) << outcome.err;
        // The first newline is also the last character, so the message is exactly one line.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_EQ(outcome.err.find("secret"), std::string::npos) << outcome.err;
    }
    if (GetParam() == Backend::PostgreSQL) {
        // A database named like the password: the server's message names it.
        const std::string text = database_.connectionText();
        const std::string password = db::connectionPasswords(text).at(0);
        const std::size_t at = text.find("Database=") + 9;
        // Puts the password in place of the database name, up to the next semicolon or the end of
        // the text: "Database=a;Pwd=p" becomes "Database=p;Pwd=p". std::min covers a name that
        // stands last, where find() gives npos.
        const std::string named =
            text.substr(0, at) + password + text.substr(std::min(text.find(';', at), text.size()));
        const Outcome outcome = runCheck({"--connection", named, file});
        EXPECT_EQ(outcome.status, 3);
        // The server repeats the name it was asked for, so the password would appear here if it
        // were masked only in the connection text.
        EXPECT_NE(outcome.err.find("database \"***\" does not exist"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find(password), std::string::npos) << outcome.err;
    }
    // The connection now succeeds and the reading fails, which must be reported as a select error
    // with its SQLSTATE. This comes last because the steps above need no change to the table.
    database_.run("drop table mat00");
    const Outcome noTable = runCheck({"--connection", database_.connectionText(), file});
    EXPECT_EQ(noTable.status, 3);
    EXPECT_TRUE(noTable.err.starts_with("price-check: select: ")) << noTable.err;
    EXPECT_NE(noTable.err.find(": SQLSTATE "), std::string::npos) << noTable.err;
}

// The update changes every material with the key: the row is unchanged only when all of them
// already hold the workbook's prices.
TEST_P(PriceCheckOn, AKeyOfSeveralMaterialsIsUnchangedOnlyWhenEachHoldsThePrices) {
    // Created again without the primary key, so that a number can occur twice. The values are in
    // the order matnum, salp, price1: D2's two materials differ in salp, 1 and 2, and agree in
    // price1.
    database_.run({"drop table mat00",
                   "create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
                   "insert into mat00 values ('D1', 1, 1), ('D1', 1, 1), ('D2', 1, 1), "
                   "('D2', 2, 1)"});
    const std::string file =
        workbook({kHeader, {std::string("D1"), 1.0, 1.0}, {std::string("D2"), 1.0, 1.0}});
    const Outcome outcome =
        runCheck({"--connection", database_.connectionText(), "--csv", "--all", file});
    // Which of D2's materials comes first, and so is shown, is the database's choice.
    const std::vector<std::string> csv = check_test::csvLines(outcome.out);
    // Stops the test here if a line is missing, because the lines below index into the vector.
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[1], "2,D1,1,1,1,1,0.0,0.0,unchanged,");
    // price1 is 1 in both of D2's materials, so this much holds whichever of them is shown. The
    // salp after it may be 1 or 2 and is not compared.
    EXPECT_TRUE(csv[2].starts_with("3,D2,1,")) << csv[2];
    EXPECT_TRUE(csv[2].ends_with(",to change,")) << csv[2];
    EXPECT_EQ(outcome.status, 0);
}

// The check's verdict is what a run then does: the rows to change are the materials whose prices
// the run changes, keys matched as the database matches them (letter case and trailing blanks
// count on both backends).
TEST_P(PriceCheckOn, RowsToChangeAreTheMaterialsARunChanges) {
    database_.run(
        "insert into mat00 (matnum, name, salp, price1) values ('m1', 'x', 1, 1), "
        "('M6 ', 'x', 6, 6)");
    // M1 and M3 get new prices, and M5 goes from NULL to 0 because its price cells are absent. The
    // other rows change nothing, and M6 finds no material because the stored number ends in a
    // blank. If letter case were ignored, the row for m1 would set M1 back to 1 and M1 would be
    // missing from the changed materials.
    const std::string file = workbook({kHeader,
                                       {std::string("M1"), 9.0, 9.0},
                                       {std::string("m1"), 1.0, 1.0},
                                       {std::string("M2"), 2.0, 2.0},
                                       {std::string("M3"), 3.0, 3.5},
                                       {std::string("M5")},
                                       {std::string("M6"), 6.0, 6.0},
                                       {kUnicodeKey, 5.0, 5.0}});
    const Outcome outcome =
        runCheck({"--connection", database_.connectionText(), "--csv", "--all", file});
    std::set<std::string> toChange;
    for (const std::string& line : check_test::csvLines(outcome.out)) {
        // The key lies between the first and second comma. Cutting it out this way relies on the
        // keys here holding no comma or quote.
        const std::size_t key = line.find(',') + 1;
        if (line.ends_with(",to change,"))
            toChange.insert(line.substr(key, line.find(',', key) - key));
    }
    // Read after the check and before the run, so the differences found below are the run's alone.
    const auto before = database_.rows("select matnum, price1, salp from mat00 order by matnum");

    db::Connection connection;
    connection.open(database_.connectionText());
    db::Query query(connection);
    sheet::PriceTable table;
    // The loop below would mean nothing after a run that stopped part way, so anything but
    // completion ends the test.
    ASSERT_EQ(update::runPriceUpdate(table, query, file, sheet::userTextConventions()).outcome,
              update::UpdateOutcome::Completed);

    const auto after = database_.rows("select matnum, price1, salp from mat00 order by matnum");
    // Rows are compared by position. That works because the update changes prices only and both
    // queries sort by matnum, and equal sizes keep the index within both lists.
    ASSERT_EQ(after.size(), before.size());
    std::set<std::string> changed;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) changed.insert(after[i][0]);
    }
    // Both sets are tied to a written-out list, so the check and the run cannot pass by being
    // wrong in the same way.
    EXPECT_EQ(toChange, (std::set<std::string>{"M1", "M3", "M5"}));
    EXPECT_EQ(changed, toChange);
}

// The check reads through a connection that refuses to write: no UPDATE can reach mat00.
TEST_P(PriceCheckOn, ReadsThroughAConnectionThatRefusesAnUpdate) {
    const std::string before = mat00State(database_);
    db::Connection connection = price_check::openReadOnly(database_.connectionText());
    // Reading all six materials first shows that the connection works, so the failure below is a
    // refusal to write and not a broken connection.
    EXPECT_EQ(price_check::CurrentPrices::fetch(connection).size(), stock().size());
    db::Query query(connection);
    query.setSql("update mat00 set salp= :a0,price1= :a1  where matnum= :a2");
    // 9 differs from M1's present prices, so an update that got through would show in the state.
    query.setDouble(0, 9);
    query.setDouble(1, 9);
    query.setText(2, "M1");
    EXPECT_THROW(query.execute(), db::DbError);
    // Closed before the state is read again, which on SQLite means reading the database file
    // itself.
    connection.close();
    EXPECT_EQ(mat00State(database_), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, PriceCheckOn, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

// Without a database the check still says where a run would stop, and why.
TEST(PriceCheckWithoutDatabase, FindsTheRowARunWouldStopAt) {
    test_support::TemporaryFolder folder{"price-check-test"};
    const fs::path file = folder / "prices.xlsx";
    test_support::writeWorkbook(file, {kHeader,
                                       {std::string("M1"), 1.0, 1.0},
                                       {std::string("M2"), std::string("1 000"), 2.0},
                                       {std::string("M3"), 3.0, std::string("\t3")}});
    const Outcome outcome = runCheck({"--connection", "", "--csv", file.string()});
    // With nothing to compare, the present prices and the changes stay empty and a good row is "to
    // write" instead of "to change". Row 4 lies after the stop but still gives its own reason, so
    // all bad prices can be found in one check.
    EXPECT_EQ(check_test::csvLines(outcome.out),
              (std::vector<std::string>{
                  "sheet row,material number,price1 now,salp now,price1 new,salp new,price1 "
                  "change %,salp change %,status,reason",
                  "2,M1,,,1,1,,,to write,",
                  "3,M2,,,,2,,,the update stops here,\"price1: not a number: \"\"1 000\"\"\"",
                  "4,M3,,,3,,,,not reached,\"salp: not a number: \"\"\t3\"\"\""}));
    // Two prices are not numbers, in rows 3 and 4, although a run would stop at the first of them
    // and write row 2 alone.
    EXPECT_EQ(outcome.err,
              "rows read: 3\nnot compared with a database\n"
              "a run would stop at sheet row 3 (material M2): price1: not a number: \"1 000\"\n"
              "rows written before it stops: 1\n"
              "not reached: 1\n"
              "rows with a price that is not a number: 2\n");
    EXPECT_EQ(outcome.status, 1);
    // Wide enough for the whole reason.
    const Outcome table = runCheck({"--connection", "", file.string()}, {.columns = 200});
    // The table shows the tab as \x09, and the 3 after it is the cell's own digit. The CSV above
    // keeps the tab as it is.
    EXPECT_NE(table.out.find("salp: not a number: \"\\x093\""), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find('\t'), std::string::npos) << "a control character reached the table";
}

// A price from a formula is the value it computes, and the summary says how many results the
// workbook did not keep current; one that cannot be computed keeps the saved result where the
// workbook allows it, and otherwise stops the load at its cell.
TEST(PriceCheckWithoutDatabase, FormulaPricesAreComputedAndCounted) {
    // Ends inside the formula of B2 on purpose: each case's `cell` supplies the formula, closes
    // it, and may add a saved result in <v> before closing the cell and the row.
    const std::string rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>matnum</t></is></c></row>
        <row r="2"><c r="A2" t="inlineStr"><is><t>M1</t></is></c><c r="B2"><f>)";
    const std::string kept =
        "1 formula result not recalculated (the first in cell B2: the "
        "function XYZ is not calculated here)";
    struct Case {
        const char* name;
        std::string cell;
        // fullCalcOnLoad asks for a full recalculation on opening, so a saved result may not stand
        // in for one that cannot be computed. That is why XYZ(1) with a saved 7 gives 7 without it
        // and fails the load with it.
        std::string calculation;
        std::string err;  // after "price-check: load: FILE: ", or the summary's second line
        // 10*1.1, the result in the cases that can be computed.
        std::string price1 = "11";
    } cases[] = {
        {.name = "no saved result",
         .cell = "10*1.1</f></c></row>",
         .err = "1 formula result recalculated (the first in cell B2)"},
        {.name = "a saved 0 in a workbook recalculated when opened",
         .cell = "10*1.1</f><v>0</v></c></row>",
         .calculation = R"(<calcPr fullCalcOnLoad="1"/>)",
         .err = "1 formula result recalculated (the first in cell B2)"},
        {.name = "a saved result that holds",
         .cell = "10*1.1</f><v>11</v></c></row>",
         .err = "not compared with a database"},
        {.name = "a saved result that cannot be computed",
         .cell = "XYZ(1)</f><v>7</v></c></row>",
         .err = kept,
         .price1 = "7"},
        {.name = "no saved result that can stand",
         .cell = "XYZ(1)</f><v>7</v></c></row>",
         .calculation = R"(<calcPr fullCalcOnLoad="1"/>)",
         .err = "cell B2: the function XYZ is not calculated here\n"},
    };
    for (const auto& c : cases) {
        test_support::TemporaryFolder folder{"price-check-test"};
        const fs::path file = folder / "prices.xlsx";
        xlsx::testing::writeZip(file,
                                xlsx::testing::onePackage(rows + c.cell, {}, {}, c.calculation));
        const Outcome outcome = runCheck({"--connection", "", "--csv", file.string()});
        // An expected text that starts with "cell " marks a load that fails; the others describe a
        // summary line.
        if (c.err.starts_with("cell ")) {
            EXPECT_EQ(outcome.status, 3) << c.name;
            EXPECT_EQ(outcome.err, "price-check: load: " + file.string() + ": " + c.err) << c.name;
        } else {
            EXPECT_EQ(outcome.status, 0) << c.name << outcome.err;
            // The first line counts the rows read. A note on formulas takes the second line, and
            // without one "not compared with a database" moves up to it.
            EXPECT_EQ(lines(outcome.err, "\n").at(1), c.err) << c.name;
            // The sheet has no C2, so salp is 0.
            EXPECT_EQ(lines(outcome.out).at(1), "2,M1,,," + c.price1 + ",0,,,to write,") << c.name;
        }
    }
}

// The price lists of the formula corpus, as every writer and two spreadsheet programs write them:
// each salp is the price a recalculating spreadsheet shows, and the summary counts the formulas
// whose saved result was missing or out of date.
TEST(PriceCheckWithoutDatabase, EveryWritersFormulaPricesAreTheSpreadsheetsPrices) {
    const fs::path corpus = FORMULA_CORPUS;
    std::vector<std::string> salp;  // the recorded prices, rows 2 to 13
    std::ifstream expected(corpus / "expected.tsv");
    // Tab-separated, with the price in the fourth field. Column C is salp in these sheets. The
    // lines must be in sheet order, because the prices are matched to rows by position below.
    for (std::string line; std::getline(expected, line);)
        if (line.starts_with("prices\tC")) salp.push_back(lines(line, "\t").at(3));
    // A missing or unreadable expected.tsv leaves the list empty, and the loop over it would then
    // compare nothing and pass.
    ASSERT_EQ(salp.size(), 12u);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("prices-")) continue;
        ++files;
        const Outcome outcome = runCheck({"--connection", "", "--csv", entry.path().string()});
        ASSERT_EQ(outcome.status, 0) << name << outcome.err;
        // The results saved right: LibreOffice's own, and the writers given the recorded ones.
        const bool current = name.ends_with("-results.xlsx") || name == "prices-libreoffice.xlsx";
        // Where the saved results are right, no formula line appears and the second line is the
        // one about the database. Otherwise all 12 formulas count as recalculated, starting at C2.
        EXPECT_EQ(lines(outcome.err, "\n").at(1),
                  current ? "not compared with a database"
                          : "12 formula results recalculated (the first in cell C2)")
            << name;
        const std::vector<std::string> rows = lines(outcome.out);
        for (std::size_t i = 0; i < salp.size(); ++i)
            EXPECT_EQ(lines(rows.at(i + 1), ",").at(5), salp[i]) << name << " row " << i + 2;
    }
    // Guards against a corpus folder whose files were moved or renamed, where the loop would skip
    // them all and the test would still pass.
    EXPECT_GE(files, 12u);
}

}  // namespace
