// Price workbooks written by libxlsxwriter for the update tests and benchmarks.
#pragma once

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace price_workbook {

// One cell of the first worksheet: nothing, a text cell or a number cell.
using Cell = std::variant<std::monostate, std::string, double>;
using Row = std::vector<Cell>;

// Writes `rows` from A1 into the first worksheet of a new workbook at `file`.
inline void write(const std::filesystem::path& file, const std::vector<Row>& rows) {
    lxw_workbook* workbook = workbook_new(file.c_str());
    if (workbook == nullptr) throw std::runtime_error("cannot create " + file.string());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const auto row = static_cast<lxw_row_t>(r);
            const auto column = static_cast<lxw_col_t>(c);
            if (const auto* text = std::get_if<std::string>(&rows[r][c])) {
                worksheet_write_string(sheet, row, column, text->c_str(), nullptr);
            } else if (const auto* number = std::get_if<double>(&rows[r][c])) {
                worksheet_write_number(sheet, row, column, *number, nullptr);
            }
        }
    }
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR) {
        throw std::runtime_error(std::string("cannot write workbook: ") + lxw_strerror(error));
    }
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The header row and `count` material rows "M00001".. with prices that differ per row.
inline std::vector<Row> generatedSheet(int count) {
    std::vector<Row> rows{
        {std::string("matnum"), std::string("price1"), std::string("salp"), std::string("name")}};
    for (int i = 1; i <= count; ++i) {
        std::string key = std::to_string(i);
        key = "M" + std::string(5 - std::min<std::size_t>(5, key.size()), '0') + key;
        rows.push_back({key, 10.0 + i * 0.25, 20.0 + i * 0.5, "item " + std::to_string(i)});
    }
    return rows;
}

}  // namespace price_workbook
