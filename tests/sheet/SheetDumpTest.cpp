/*
 * Runs the sheet-dump program as a child process on small workbooks and compares its exit status,
 * standard output and error output. Each test writes its workbook into a temporary folder, and
 * sheetDump() builds the shell command, redirects both streams into that folder and reads them
 * back. The plain output is a line with the column and row counts, then a line per row with tabs
 * between cells. In the loads that succeed here, the row count is two more than the last row in
 * the file, hence the empty lines at the end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/xlsx/Fixtures.h"

namespace {

using TempFolder = xlsx::testing::TempDir;
using xlsx::testing::WorkbookWriter;

// The status is the program's exit code, or -1 if it did not exit normally, for instance when a
// signal ended it.
struct DumpResult {
    int status;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs sheet-dump on `workbook` in the C locale, with `options` before the file.
DumpResult sheetDump(const TempFolder& folder, const std::filesystem::path& workbook,
                     const std::string& options = "") {
    // Another run in the same folder overwrites these two files, which does no harm because the
    // result holds their contents as strings.
    const auto out = folder / "out.txt", err = folder / "err.txt";
    // The paths are quoted, so they may contain spaces; the options are not, so the shell splits
    // them into separate arguments.
    const std::string command = "LC_ALL=C '" SHEET_DUMP_PATH "' " + options + " '" +
                                workbook.string() + "' >'" + out.string() + "' 2>'" + err.string() +
                                "'";
    // system() returns a wait status, not the exit code, and WEXITSTATUS has a meaning only if
    // WIFEXITED holds.
    const int status = std::system(command.c_str());
    return DumpResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(out), contents(err)};
}

TEST(SheetDump, PrintsTheLoadedTableWithEscapes) {
    TempFolder folder;
    const auto file = folder / "dump.xlsx";
    WorkbookWriter(file)
        .text(1, 1, "back\\slash")
        .text(1, 2, "tab\there")
        .text(2, 1, "line\nbreak\r")
        .number(3, 3, 1.5)
        .close();
    const DumpResult run = sheetDump(folder, file);
    EXPECT_EQ(run.status, 0);
    // Backslash, tab, line feed and carriage return inside a cell are escaped, so a raw tab or
    // line feed in the output is always a separator.
    EXPECT_EQ(run.out,
              "3 5\n"
              "back\\\\slash\ttab\\there\t\n"
              "line\\nbreak\\r\t\t\n"
              "\t\t1.5\n"
              "\t\t\n"
              "\t\t\n");
    EXPECT_EQ(run.err, "");
}

// A shared string shown by three cells counts three times: the bytes the table shows, not the
// bytes it holds.
TEST(SheetDump, StatsGiveTheDimensionsAndTheCellsWithTextAndTheirBytes) {
    TempFolder folder;
    const auto file = folder / "stats.xlsx";
    WorkbookWriter(file)
        .text(1, 1, "shared")
        .text(1, 2, "shared")
        .text(2, 1, "shared")
        .number(2, 3, 12.5)
        .styledBlank(4, 4)
        .close();
    const DumpResult run = sheetDump(folder, file, "--stats");
    EXPECT_EQ(run.status, 0);
    // Three times the 6 bytes of "shared" and the 4 of "12.5" make 22 bytes in 4 cells. The styled
    // blank has no text, but it extends the table to column 4 and row 4.
    EXPECT_EQ(run.out, "4 6\n4 22\n");
    EXPECT_EQ(run.err, "");
    const DumpResult missing = sheetDump(folder, folder / "missing.xlsx", "--stats");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "30 1500\n0 0\n");
}

TEST(SheetDump, PrintsTheTableAsLeftAndTheErrorAfterAFailedLoad) {
    TempFolder folder;
    const auto file = folder / "error.xlsx";
    WorkbookWriter(file)
        .text(1, 1, "a")
        .text(1, 2, "b")
        .text(2, 1, "c")
        .formulaText(2, 2, "=NA()", "#N/A")
        .close();
    // This works on the finished file, so it has to come after close().
    xlsx::testing::makeErrorCells(file);
    const DumpResult run = sheetDump(folder, file);
    EXPECT_EQ(run.status, 1);
    // The cells read before the error stay in the table, and the cell with the error stays empty.
    EXPECT_EQ(run.out, "2 3\na\tb\nc\t\n\t\n");
    EXPECT_NE(run.err.find("#N/A"), std::string::npos) << run.err;
}

// The computed values, and with --formulas each formula beside its value.
TEST(SheetDump, ShowsComputedValuesAndTheFormulasBesideThem) {
    TempFolder folder;
    const auto file = folder / "formulas.xlsx";
    xlsx::testing::writeZip(
        file,
        xlsx::testing::onePackage(
            R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*1.5</f></c><c r="C1"><f t="shared" ref="C1:C2" si="0">A1+1</f><v>0</v></c></row>)"
            R"(<row r="2"><c r="A2"><v>3</v></c><c r="C2"><f t="shared" si="0"/></c></row>)"));
    // B1 and C2 store no value and C1 stores 0, so the printed 3, 4 and 3 can only come from
    // calculating the formulas.
    EXPECT_EQ(sheetDump(folder, file).out, "3 4\n2\t3\t3\n3\t\t4\n\t\t\n\t\t\n");
    const DumpResult run = sheetDump(folder, file, "--formulas");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "3 4\n2\t3 [=A1*1.5]\t3 [=A1+1]\n3\t\t4 [=A2+1]\n\t\t\n\t\t\n");
    EXPECT_EQ(run.err, "");
}

// A shared formula that C1 carries down to C2 shows in C2 as C2's own formula, its relative
// references moved; one the program cannot read is shown as C1 writes it, naming C1.
TEST(SheetDump, ShowsEachCellOfASharedFormulaWithItsOwnFormula) {
    struct Case {
        const char* name;
        const char* formula;  // as C1 carries it
        const char* c2;       // C2 as --formulas prints it
    };
    // Row 2 has A2 = 3 and an empty B2, so the relative case gives 3*2+0 = 6, the absolute one
    // 2+2+3 = 7 and the one on Base 7*2 = 14. The formula that cannot be read shows the 6 stored
    // in the file.
    const Case cases[] = {
        {.name = "relative", .formula = "A1*2+B1", .c2 = "6 [=A2*2+B2]"},
        {.name = "absolute", .formula = "$A$1+A$1+$A1", .c2 = "7 [=$A$1+A$1+$A2]"},
        {.name = "another sheet", .formula = "Base!A1*2", .c2 = "14 [=Base!A2*2]"},
        {.name = "not read here", .formula = "XYZ(A1)", .c2 = "6 [=XYZ(A1) from C1]"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const auto file = folder / "shared.xlsx";
        const std::string sheet =
            std::string(
                R"(<row r="1"><c r="A1"><v>2</v></c><c r="C1"><f t="shared" ref="C1:C2" si="0">)") +
            c.formula +
            R"(</f><v>5</v></c></row><row r="2"><c r="A2"><v>3</v></c><c r="C2"><f t="shared" si="0"/><v>6</v></c></row>)";
        xlsx::testing::writeZip(
            file,
            xlsx::testing::withSheet(
                xlsx::testing::onePackage(sheet), "Base",
                R"(<row r="1"><c r="A1"><v>5</v></c></row><row r="2"><c r="A2"><v>7</v></c></row>)"));
        const DumpResult run = sheetDump(folder, file, "--formulas");
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::istringstream lines(run.out);
        std::string line;
        // The first line holds the dimensions and the second row 1, so the third read leaves row 2
        // in line.
        for (int i = 0; i < 3; ++i) std::getline(lines, line);
        EXPECT_EQ(line, "3\t\t" + std::string(c.c2)) << c.name;
    }
}

TEST(SheetDump, PrintsTheClearedTableForAMissingFile) {
    TempFolder folder;
    const DumpResult run = sheetDump(folder, folder / "missing.xlsx");
    EXPECT_EQ(run.status, 1);
    std::string expected = "30 1500\n";
    // 30 empty cells have 29 tabs between them.
    for (int row = 0; row < 1500; ++row) expected += std::string(29, '\t') + "\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.err, "");
}

}  // namespace
