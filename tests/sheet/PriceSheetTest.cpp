#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locale/UserLocale.h"
#include "platform/xlsx/Workbook.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"
#include "sheet/SheetError.h"
#include "tests/xlsx/Fixtures.h"

namespace {

using TempFolder = xlsx::testing::TempDir;
using xlsx::testing::WorkbookWriter;

// Every cell of the table's rectangle, row by row, cells joined by '|'.
std::vector<std::string> rowsOf(const sheet::PriceTable& table) {
    std::vector<std::string> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        std::string line;
        for (int column = 0; column < table.colCount(); ++column) {
            if (column != 0) line += '|';
            line += table.cell(column, row);
        }
        rows.push_back(line);
    }
    return rows;
}

// A table whose every cell inside 30 x 1,500 holds "old", as a load without clearGrid finds it.
sheet::PriceTable filledTable() {
    sheet::PriceTable table;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.colCount(); ++column) table.setCell(column, row, "old");
    }
    return table;
}

class LoadPriceSheetTest : public testing::Test {
  protected:
    TempFolder folder;
    std::filesystem::path file = folder / "prices.xlsx";
};

TEST_F(LoadPriceSheetTest, CopiesTheRectangleUpToTheLastUsedCellAndAddsTwoEmptyRows) {
    WorkbookWriter(file)
        .text(1, 1, "matnum")
        .text(1, 2, "price1")
        .text(1, 3, "salp")
        .text(2, 1, "M-001")
        .number(2, 2, 12.5)
        .number(2, 3, 0.1 + 0.2)
        .number(4, 2, 1234)
        .number(5, 3, 5E-5)
        .close();
    sheet::PriceTable table;
    sheet::clearGrid(table);
    sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    const std::string point = locale_info::userLocale().decimalSeparator;
    EXPECT_EQ(rowsOf(table), (std::vector<std::string>{"matnum|price1|salp",
                                                       "M-001|12" + point + "5|0" + point + "3",
                                                       "||", "|1234|", "||5E-5", "||", "||"}));
    EXPECT_EQ(table.cell(9, 1), "");
}

TEST_F(LoadPriceSheetTest, EmptiesTheCellsTheFileLacksInATableNotClearedFirst) {
    WorkbookWriter(file).text(1, 1, "a").text(2, 3, "c").number(5, 3, 7).close();
    sheet::PriceTable table = filledTable();
    sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    EXPECT_EQ(rowsOf(table),
              (std::vector<std::string>{"a||", "||c", "||", "||", "||7", "||", "||"}));
    EXPECT_EQ(table.textCellCount(), 3u);
}

TEST_F(LoadPriceSheetTest, GivesTheFullRectangleForValuesFarApart) {
    WorkbookWriter(file).text(1, 1, "A1").text(2000, 10, "J2000").close();
    sheet::PriceTable table = filledTable();
    sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    EXPECT_EQ(table.colCount(), 10);
    EXPECT_EQ(table.rowCount(), 2002);
    EXPECT_EQ(table.cell(0, 0), "A1");
    EXPECT_EQ(table.cell(9, 1999), "J2000");
    EXPECT_EQ(table.textCellCount(), 2u);
}

TEST_F(LoadPriceSheetTest, CountsACellWithOnlyAStyleAsUsed) {
    WorkbookWriter(file).text(1, 1, "a").number(2, 2, 2).styledBlank(9, 5).close();
    sheet::PriceTable table;
    sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    EXPECT_EQ(table.colCount(), 5);
    EXPECT_EQ(table.rowCount(), 11);
    EXPECT_EQ(table.cell(4, 8), "");
}

TEST_F(LoadPriceSheetTest, StaysSmallForALastUsedCellAtTheEndOfTheSheet) {
    WorkbookWriter(file).text(1, 1, "A1").number(3, 2, 3).text(1048576, 16384, "XFD").close();
    sheet::PriceTable table;
    sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    EXPECT_EQ(table.colCount(), 16384);
    EXPECT_EQ(table.rowCount(), 1048578);
    EXPECT_EQ(table.cell(16383, 1048575), "XFD");
    EXPECT_EQ(table.cell(1, 2), "3");
    EXPECT_EQ(table.textCellCount(), 3u);
}

TEST_F(LoadPriceSheetTest, GivesEachKindOfValueItsText) {
    WorkbookWriter writer(file);
    lxw_format* date = writer.numberFormat("yyyy-mm-dd");
    lxw_format* currency = writer.numberFormat("$#,##0.00");
    writer
        .text(1, 1, " \xd8\xaf\xd9\x88\xd8\xa7\xc2\xa0\tx ")  // Arabic, a tab, blanks kept
        .truth(1, 2, true)
        .truth(1, 3, false)
        .number(2, 1, 45000, date)
        .number(2, 2, 1234.5678, currency)
        .number(2, 3, 2.5E15)
        .close();
    sheet::PriceTable table;
    sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    const auto& locale = locale_info::userLocale();
    EXPECT_EQ(table.cell(0, 0), " \xd8\xaf\xd9\x88\xd8\xa7\xc2\xa0\tx ");
    EXPECT_EQ(table.cell(1, 0), "True");
    EXPECT_EQ(table.cell(2, 0), "False");
    EXPECT_EQ(table.cell(0, 1), locale_info::dateText(45000, locale));
    EXPECT_EQ(table.cell(1, 1), "1234" + locale.decimalSeparator + "5678");
    EXPECT_EQ(table.cell(2, 1), "2" + locale.decimalSeparator + "5E15");
}

TEST_F(LoadPriceSheetTest, FailsForTheSingleCellA1WithNoCellWritten) {
    for (bool empty : {false, true}) {
        TempFolder here;
        const auto single = here / "single.xlsx";
        WorkbookWriter writer(single);
        if (!empty) writer.number(1, 1, 5);
        writer.close();
        sheet::PriceTable table = filledTable();
        EXPECT_THROW(sheet::loadPriceSheet(table, single, sheet::userTextConventions()),
                     sheet::SheetError)
            << "empty " << empty;
        EXPECT_EQ(table.colCount(), 1);
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_EQ(table.cell(0, 0), "old");
    }
}

TEST_F(LoadPriceSheetTest, LeavesTheTableUntouchedWhenTheFileCannotBeRead) {
    sheet::PriceTable table = filledTable();
    EXPECT_THROW(
        sheet::loadPriceSheet(table, folder / "missing.xlsx", sheet::userTextConventions()),
        xlsx::WorkbookError);
    EXPECT_EQ(table.colCount(), 30);
    EXPECT_EQ(table.rowCount(), 1500);
    EXPECT_EQ(table.cell(29, 1499), "old");
    EXPECT_EQ(table.textCellCount(), 30u * 1500u);
}

struct ErrorCase {
    int row;  // of the error value, in a sheet of 10 used rows and 3 columns
    int rowCount;
};

class ErrorValueTest : public LoadPriceSheetTest, public testing::WithParamInterface<ErrorCase> {};

// The table as far as the copy reached: rows above the error value, and in its row the cells to
// its left; the row count is the one after the row above (k + 1), or lastRow in the first row.
TEST_P(ErrorValueTest, StopsTheCopyAtAnErrorValue) {
    const int k = GetParam().row;
    WorkbookWriter writer(file);
    for (int row = 1; row <= 10; ++row) {
        writer.text(row, 1, "a" + std::to_string(row)).text(row, 3, "c" + std::to_string(row));
    }
    writer.formulaText(k, 2, "=1/0", "#DIV/0!").close();
    xlsx::testing::makeErrorCells(file);

    sheet::PriceTable table = filledTable();
    try {
        sheet::loadPriceSheet(table, file, sheet::userTextConventions());
        ADD_FAILURE() << "the load did not fail";
    } catch (const sheet::SheetError& error) {
        EXPECT_STREQ(error.what(), ("cell B" + std::to_string(k) +
                                    ": the worksheet holds an error value: #DIV/0!")
                                       .c_str());
    }
    EXPECT_EQ(table.colCount(), 3);
    EXPECT_EQ(table.rowCount(), GetParam().rowCount);
    for (int row = 1; row < k; ++row) {
        EXPECT_EQ(table.cell(0, row - 1), "a" + std::to_string(row));
        EXPECT_EQ(table.cell(1, row - 1), "");
        EXPECT_EQ(table.cell(2, row - 1), "c" + std::to_string(row));
    }
    EXPECT_EQ(table.cell(0, k - 1), "a" + std::to_string(k));
    // The failing cell is not written; text below row 3 went when the first row cut the count to 3.
    EXPECT_EQ(table.cell(1, k - 1), k <= 3 ? "old" : "");
    EXPECT_EQ(table.cell(2, k - 1), k <= 3 ? "old" : "");
}

INSTANTIATE_TEST_SUITE_P(Rows, ErrorValueTest,
                         testing::Values(ErrorCase{1, 10}, ErrorCase{2, 3}, ErrorCase{3, 4},
                                         ErrorCase{10, 11}),
                         [](const auto& info) { return "Row" + std::to_string(info.param.row); });

}  // namespace
