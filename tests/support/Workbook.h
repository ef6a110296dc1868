// Price workbooks for the tests of the update run, the price check and the window: a table of
// rows written from A1, by the tests' one workbook writer (xlsx::testing::WorkbookWriter).
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace test_support {

// One cell of a table of rows: nothing, a text cell or a number cell.
using Cell = std::variant<std::monostate, std::string, double>;
using Row = std::vector<Cell>;

// Writes `rows` from A1 into the one worksheet of a new workbook at `file`; throws
// std::runtime_error when it cannot.
void writeWorkbook(const std::filesystem::path& file, const std::vector<Row>& rows);

// A header row (matnum, price1, salp, name) and `count` material rows "M00001".. with prices
// that differ per row.
std::vector<Row> generatedSheet(int count);

}  // namespace test_support
