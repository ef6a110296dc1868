/*
 * Checks sheet::PriceTable, a grid of texts addressed by column first and row second, both from
 * zero, and sheet::clearGrid(), which empties one. The tests change a table through its public
 * methods and judge it by what cell(), textCellCount() and textBytes() report afterwards. The
 * dimensions do not limit where text may be written: a cell outside them holds and counts its text
 * until it is emptied or a resize cuts it off. Text enters either through setCell() or as a view
 * of a shared string through setSharedCell(), and the later tests check that both kinds stay
 * readable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"

namespace {

TEST(PriceTable, StartsWith30ColumnsAnd1500EmptyRows) {
    const sheet::PriceTable table;
    EXPECT_EQ(table.colCount(), 30);
    EXPECT_EQ(table.rowCount(), 1500);
    EXPECT_EQ(table.cell(0, 0), "");
    EXPECT_EQ(table.cell(29, 1499), "");
    EXPECT_EQ(table.cell(16383, 1048575), "");  // outside the dimensions
    EXPECT_EQ(table.textCellCount(), 0u);
}

TEST(PriceTable, TakesACountBelowOneAsOne) {
    sheet::PriceTable table;
    // -2147483647 - 1 is the smallest int. Written as one literal it would not have type int,
    // because 2147483648 does not fit and the minus is applied afterwards.
    for (int count : {0, -1, -2147483647 - 1}) {
        table.setColCount(count);
        table.setRowCount(count);
        EXPECT_EQ(table.colCount(), 1) << count;
        EXPECT_EQ(table.rowCount(), 1) << count;
    }
    EXPECT_EQ(sheet::PriceTable(0, -3).colCount(), 1);
    EXPECT_EQ(sheet::PriceTable(0, -3).rowCount(), 1);
}

TEST(PriceTable, ReadsBackWhatWasWrittenAndEmptyTextFreesTheCell) {
    sheet::PriceTable table(3, 7);
    table.setCell(2, 6, "last");
    table.setCell(0, 0, "first");
    // Column 9 lies outside the 3 columns, yet its text is kept and counted. With (2, 6) and (0,
    // 0), which is written twice but counts once, that makes 3.
    table.setCell(9, 1, "outside");
    table.setCell(0, 0, "again");
    EXPECT_EQ(table.cell(0, 0), "again");
    EXPECT_EQ(table.cell(2, 6), "last");
    EXPECT_EQ(table.cell(9, 1), "outside");
    EXPECT_EQ(table.cell(1, 0), "");
    EXPECT_EQ(table.textCellCount(), 3u);
    table.setCell(0, 0, "");
    EXPECT_EQ(table.cell(0, 0), "");
    EXPECT_EQ(table.textCellCount(), 2u);

    // The largest int must work as a column and as a row, so no step that forms a cell's address
    // from them may overflow.
    const int far = std::numeric_limits<int>::max();
    table.setCell(far, far, "far");
    EXPECT_EQ(table.cell(far, far), "far");
    table.setCell(far, far, "");
    EXPECT_EQ(table.cell(far, far), "");
    EXPECT_EQ(table.textCellCount(), 2u);
}

TEST(PriceTable, RefusesNegativeCoordinates) {
    sheet::PriceTable table;
    EXPECT_THROW(table.cell(-1, 0), std::out_of_range);
    EXPECT_THROW(table.cell(0, -1), std::out_of_range);
    EXPECT_THROW(table.setCell(-1, 0, "x"), std::out_of_range);
    EXPECT_THROW(table.clearCells(0, -1, 1, 1), std::out_of_range);
}

TEST(PriceTable, ShrinkingDropsTheCellsLeftOutside) {
    sheet::PriceTable table(4, 4);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            table.setCell(column, row, std::to_string(column) + ":" + std::to_string(row));
        }
    }
    // Growing back to 4 by 4 shows that the cut cells were dropped and not just hidden: 2 columns
    // by 3 rows leave 6 texts.
    table.setColCount(2);
    table.setRowCount(3);
    table.setColCount(4);
    table.setRowCount(4);
    EXPECT_EQ(table.cell(1, 2), "1:2");
    EXPECT_EQ(table.cell(2, 0), "");
    EXPECT_EQ(table.cell(0, 3), "");
    EXPECT_EQ(table.textCellCount(), 6u);
}

// Writes, clears and resizes in a random order, checked against a plain map of the cells.
TEST(PriceTable, AgreesWithAMapOfItsCellsUnderRandomChanges) {
    // The fixed seed repeats the same steps on each run, so the step number in a failure message
    // can be reached again.
    std::mt19937 random(20260214);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    sheet::PriceTable table(12, 40);
    std::map<std::pair<int, int>, std::string> model;  // (row, column) -> text
    for (int step = 0; step < 20000; ++step) {
        // Of the 20 values, 0 to 11 write a cell, 12 to 17 clear a rectangle, 18 sets the column
        // count and 19 the row count.
        const int action = below(20);
        if (action < 12) {
            // Columns reach 13 and rows 43, past the starting 12 by 40, so text outside the
            // dimensions is written too.
            const int column = below(14), row = below(44);
            std::string text = below(5) == 0 ? "" : "v" + std::to_string(step);
            if (text.empty()) {
                model.erase({row, column});
            } else {
                model[{row, column}] = text;
            }
            table.setCell(column, row, text);
        } else if (action < 18) {
            const int firstColumn = below(14), firstRow = below(44);
            // The ends are exclusive and drawn independently of the starts, so an end may lie
            // before its start, as with columns 9 to 4; such a clear must change nothing.
            const int endColumn = below(16), endRow = below(46);
            table.clearCells(firstColumn, firstRow, endColumn, endRow);
            std::erase_if(model, [&](const auto& entry) {
                const auto [row, column] = entry.first;
                return row >= firstRow && row < endRow && column >= firstColumn &&
                       column < endColumn;
            });
        } else {
            // Counts run from -2 to 47, and the model repeats the rule that a count below one
            // means one: after -2, kept is 1 and just index 0 survives.
            const int count = below(50) - 2;
            const bool columns = action == 18;
            columns ? table.setColCount(count) : table.setRowCount(count);
            const int kept = count < 1 ? 1 : count;
            std::erase_if(model, [&](const auto& entry) {
                return (columns ? entry.first.second : entry.first.first) >= kept;
            });
        }
        ASSERT_EQ(table.textCellCount(), model.size()) << "after step " << step;
    }
    // The steps above compare counts only; this compares the texts. It scans past column 13 and
    // row 43, the furthest a step writes, so a text that landed just outside would show as well.
    for (int row = 0; row < 48; ++row) {
        for (int column = 0; column < 18; ++column) {
            auto it = model.find({row, column});
            ASSERT_EQ(table.cell(column, row), it == model.end() ? "" : it->second)
                << "cell [" << column << ", " << row << "]";
        }
    }
}

TEST(PriceTable, SharedTextIsShownWithoutACopyAndKeptWhileACellShowsIt) {
    sheet::PriceTable table(3, 3);
    auto first = std::make_shared<const std::string>("alpha beta");
    const std::string_view text(*first);
    // "alpha" twice and "beta" once make 5 + 5 + 4 = 14 bytes, counted per cell although the cells
    // share one string.
    table.setSharedCell(0, 0, text.substr(0, 5), first);
    table.setSharedCell(1, 0, text.substr(0, 5), first);
    table.setSharedCell(2, 0, text.substr(6), first);
    EXPECT_EQ(table.cell(0, 0).data(), first->data());  // no copy
    EXPECT_EQ(table.textCellCount(), 3u);
    EXPECT_EQ(table.textBytes(), 14u);
    // A weak_ptr watches the string without owning it. Once first is reset, the table holds the
    // last reference, so kept expires when the table lets go.
    const std::weak_ptr<const std::string> kept = first;
    first.reset();
    EXPECT_EQ(table.cell(2, 0), "beta");  // the table keeps the text alive

    // A second shared text takes over: the cells showing the first get copies of their own.
    auto second = std::make_shared<const std::string>("gamma");
    table.setSharedCell(0, 1, *second, second);
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(table.cell(0, 0), "alpha");
    EXPECT_EQ(table.cell(2, 0), "beta");
    EXPECT_EQ(table.cell(0, 1), "gamma");
    // The literal does not lie inside the string that second owns, so holding second would not
    // keep it alive; the table refuses such a pair.
    EXPECT_THROW(table.setSharedCell(1, 1, "elsewhere", second), std::invalid_argument);

    sheet::clearGrid(table);  // nothing shows the second text any more
    const std::weak_ptr<const std::string> secondKept = second;
    second.reset();
    EXPECT_TRUE(secondKept.expired());
}

TEST(PriceTable, OverwritesAndCopiesOfItsOwnCellsReadBackWhole) {
    sheet::PriceTable table(2, 2);
    table.setCell(0, 0, std::string(1000, 'a'));
    for (int i = 0; i < 5000; ++i) {  // far more text written than the table ever shows
        table.setCell(1, 0, std::string(1000, static_cast<char>('b' + i % 20)));
        // If the call moves or releases stored text, it must have copied its argument before that,
        // or the source is gone.
        table.setCell(1, 1, table.cell(1, 0));  // a view of the table's own store
    }
    EXPECT_EQ(table.cell(0, 0), std::string(1000, 'a'));
    // The last pass has i = 4999, and 4999 % 20 is 19, so the letter is 'u'.
    EXPECT_EQ(table.cell(1, 0), std::string(1000, 'b' + 4999 % 20));
    EXPECT_EQ(table.cell(1, 1), table.cell(1, 0));
    EXPECT_EQ(table.textBytes(), 3000u);
}

TEST(PriceTable, TextsOfAnyLengthAmidManySmallOnesReadBackWhole) {
    sheet::PriceTable table(3, 100000);
    const std::string huge(3 << 20, 'h');  // longer than the store's blocks
    for (int row = 0; row < 100000; ++row) table.setCell(0, row, "text " + std::to_string(row));
    table.setCell(1, 50000, huge);
    table.setCell(2, 50000, table.cell(1, 50000));
    // Steps of 997 sample 101 of the small texts, on both sides of row 50000.
    for (int row = 0; row < 100000; row += 997)
        ASSERT_EQ(table.cell(0, row), "text " + std::to_string(row));
    EXPECT_EQ(table.cell(1, 50000), huge);
    EXPECT_EQ(table.cell(2, 50000), huge);
}

TEST(ClearGrid, EmptiesEveryCellInsideTheDimensionsAndKeepsThem) {
    sheet::PriceTable table;
    for (int row = 0; row < 1500; ++row) {
        for (int column = 0; column < 30; ++column) table.setCell(column, row, "x");
    }
    // Column 30 and row 1500 are the first indices outside, so these two texts must survive
    // clearGrid().
    table.setCell(30, 0, "beyond the columns");
    table.setCell(0, 1500, "beyond the rows");
    sheet::clearGrid(table);
    EXPECT_EQ(table.colCount(), 30);
    EXPECT_EQ(table.rowCount(), 1500);
    for (int row = 0; row < 1500; ++row) {
        for (int column = 0; column < 30; ++column) {
            ASSERT_EQ(table.cell(column, row), "") << "cell [" << column << ", " << row << "]";
        }
    }
    EXPECT_EQ(table.cell(30, 0), "beyond the columns");
    EXPECT_EQ(table.cell(0, 1500), "beyond the rows");
}

// The dimensions span about 17 billion cells, of which two hold text. No time is measured: a
// clearGrid() that visited each position would show by the test running far too long.
TEST(ClearGrid, CostsTheCellsThatHoldTextNotTheDimensions) {
    sheet::PriceTable table(16384, 1048576);
    table.setCell(0, 0, "A1");
    table.setCell(16383, 1048575, "XFD1048576");
    sheet::clearGrid(table);
    EXPECT_EQ(table.textCellCount(), 0u);
    EXPECT_EQ(table.cell(16383, 1048575), "");
}

}  // namespace
