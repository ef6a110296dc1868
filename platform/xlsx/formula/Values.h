// The values a formula computes with: scalars (with error values as codes), references to areas
// of a sheet, arrays, and a missing argument. Internal to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/xlsx/formula/Workbook.h"

namespace xlsx::formula::detail {

inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxColumn = 16384;

enum class Error : std::uint8_t { Null, Div0, Value, Ref, Name, Num, NA };
std::string_view errorCode(Error error) noexcept;
std::optional<Error> parseErrorCode(std::string_view code) noexcept;

// Text views point into the workbook's text store or a program's literals; both outlive any
// evaluation.
struct Scalar {
    ValueKind kind = ValueKind::Empty;
    Error error = Error::NA;
    double number = 0;
    std::string_view text;

    static Scalar ofNumber(double number) { return {ValueKind::Number, Error::NA, number, {}}; }
    static Scalar ofText(std::string_view text) { return {ValueKind::Text, Error::NA, 0, text}; }
    static Scalar ofBoolean(bool truth) {
        return {ValueKind::Boolean, Error::NA, truth ? 1.0 : 0.0, {}};
    }
    static Scalar ofError(Error error) { return {ValueKind::Error, error, 0, {}}; }
    bool isError() const { return kind == ValueKind::Error; }
};

struct Array {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::vector<Scalar> cells;  // row by row
    const Scalar& at(std::uint32_t row, std::uint32_t column) const {
        return cells[std::size_t{row} * columns + column];
    }
};
using ArrayPtr = std::shared_ptr<const Array>;

// A rectangle of one sheet, rows and columns from 1, inclusive.
struct Area {
    std::uint32_t sheet = 0;
    std::uint32_t row1 = 1, column1 = 1, row2 = 1, column2 = 1;
    std::uint32_t rows() const { return row2 - row1 + 1; }
    std::uint32_t columns() const { return column2 - column1 + 1; }
    bool operator==(const Area&) const = default;
};

struct Missing {};

using Operand = std::variant<Scalar, Area, ArrayPtr, Missing>;

}  // namespace xlsx::formula::detail
