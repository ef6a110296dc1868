// What one cell's text means: its reference, its number, its date. Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace xlsx::detail {

inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxColumn = 16384;  // XFD

struct CellReference {
    std::uint32_t row;
    std::uint32_t column;
};
// "A1" .. "XFD1048576" (column letters of either case); throws WorkbookError for anything else.
CellReference parseCellReference(std::string_view text);
// 1 .. 1048576; throws WorkbookError for anything else.
std::uint32_t parseRowNumber(std::string_view text);
// The whole of `text` in decimal digits, as std::from_chars reads it; false for anything else.
bool parseIndex(std::string_view text, std::size_t& value) noexcept;
// The finite number that the whole of `text` spells, as std::from_chars reads it.
bool parseNumber(std::string_view text, double& value) noexcept;

// A serial day number of the workbook's date system as an automation date (days since
// 30 Dec 1899).
double toOleDate(double serial, bool date1904) noexcept;
std::optional<double> parseIsoDate(std::string_view text) noexcept;  // as an automation date
std::optional<double> roundCurrency(double value) noexcept;          // nullopt outside its range

}  // namespace xlsx::detail
