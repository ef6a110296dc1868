#include "tests/support/Workbook.h"

#include <algorithm>

#include "tests/xlsx/Fixtures.h"

namespace test_support {

void writeWorkbook(const std::filesystem::path& file, const std::vector<Row>& rows) {
    xlsx::testing::WorkbookWriter writer(file);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const int row = static_cast<int>(r) + 1;
            const int column = static_cast<int>(c) + 1;
            if (const auto* text = std::get_if<std::string>(&rows[r][c])) {
                writer.text(row, column, *text);
            } else if (const auto* number = std::get_if<double>(&rows[r][c])) {
                writer.number(row, column, *number);
            }
        }
    }
    writer.close();
}

std::vector<Row> generatedSheet(int count) {
    std::vector<Row> rows{
        {std::string("matnum"), std::string("price1"), std::string("salp"), std::string("name")}};
    for (int i = 1; i <= count; ++i) {
        std::string key = std::to_string(i);
        key = "M" + std::string(5 - std::min<std::size_t>(5, key.size()), '0') + key;
        rows.push_back({key, 10.0 + i * 0.25, 20.0 + i * 0.5, "item " + std::to_string(i)});
    }
    return rows;
}

}  // namespace test_support
