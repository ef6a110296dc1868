// Whole workbooks, made in the test, read through the public reader.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <sstream>

#include "platform/xlsx/Workbook.h"
#include "tests/xlsx/Fixtures.h"

namespace xlsx {
namespace {

using testing::TempDir;

std::string columnName(std::uint32_t column) {
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// "B3=n:12.5" per cell, in the order the worksheet hands them out.
std::string describe(const Worksheet& sheet) {
    std::ostringstream out;
    for (std::size_t i = 0; i < sheet.cellCount(); ++i) {
        Cell cell = sheet.cell(i);
        out << (i ? " " : "") << columnName(cell.column) << cell.row << '=';
        switch (cell.value.kind) {
            case ValueKind::Empty:
                out << "empty";
                break;
            case ValueKind::Number:
                out << "n:" << cell.value.number;
                break;
            case ValueKind::Text:
                out << "t:" << cell.value.text;
                break;
            case ValueKind::Boolean:
                out << "b:" << cell.value.number;
                break;
            case ValueKind::Error:
                out << "e:" << cell.value.text;
                break;
            case ValueKind::Date:
                out << "d:" << cell.value.number;
                break;
            case ValueKind::Currency:
                out << "c:" << cell.value.number;
                break;
        }
    }
    return out.str();
}

class WrittenWorkbook {
  public:
    explicit WrittenWorkbook(const std::filesystem::path& file)
        : file_(file), workbook_(workbook_new(file.c_str())) {}
    lxw_workbook* operator->() const { return workbook_; }
    lxw_workbook* get() const { return workbook_; }
    std::filesystem::path close() {
        EXPECT_EQ(workbook_close(workbook_), LXW_NO_ERROR);
        return file_;
    }

  private:
    std::filesystem::path file_;
    lxw_workbook* workbook_;
};

TEST(ReadFirstWorksheet, LastUsedCellIsTheBottomRowAndRightColumnOfAnyCell) {
    TempDir dir;
    WrittenWorkbook book(dir / "c5.xlsx");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    worksheet_write_number(sheet, 0, 0, 1234, nullptr);
    worksheet_write_string(sheet, 1, 1, "middle", nullptr);
    worksheet_write_number(sheet, 4, 0, 5, nullptr);
    worksheet_write_number(sheet, 2, 2, 12.5, nullptr);
    Worksheet read = readFirstWorksheet(book.close());
    EXPECT_EQ(read.lastRow(), 5u);
    EXPECT_EQ(read.lastColumn(), 3u);
    EXPECT_EQ(describe(read), "A1=n:1234 B2=t:middle C3=n:12.5 A5=n:5");
}

}  // namespace
}  // namespace xlsx
