// The used rectangle of a workbook's first worksheet, as typed values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace xlsx {

// Any failure to read a workbook: not a package, a missing or malformed part, a limit exceeded.
class WorkbookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ValueKind : std::uint8_t { Empty, Number, Text, Boolean, Error, Date, Currency };

struct Value {
    ValueKind kind = ValueKind::Empty;
    double number = 0;      // Number; Date as days since 30 Dec 1899; Currency rounded to 4
                            // decimals; Boolean 0 or 1
    std::string_view text;  // Text (UTF-8); Error: its code, e.g. "#N/A"
};

struct Cell {
    std::uint32_t row;     // from 1
    std::uint32_t column;  // from 1
    Value value;
};

namespace detail {
struct SheetContents;
}

// The first worksheet of a workbook: its last used cell (over every cell of its sheet data, with
// a value or only a style of its own) and the cells that hold a value, stored compactly.
class Worksheet {
  public:
    explicit Worksheet(std::shared_ptr<const detail::SheetContents> contents);

    std::uint32_t lastRow() const noexcept;     // 1 for an empty sheet
    std::uint32_t lastColumn() const noexcept;  // 1 for an empty sheet
    std::size_t cellCount() const noexcept;
    // The i-th cell with a value, row by row from the top and left to right within a row; never
    // Empty. Text views stay valid as long as the worksheet (or a copy of it) lives.
    Cell cell(std::size_t index) const;

  private:
    std::shared_ptr<const detail::SheetContents> contents_;
};

// Reads the first worksheet of the workbook at `file`; throws WorkbookError.
Worksheet readFirstWorksheet(const std::filesystem::path& file);

}  // namespace xlsx
