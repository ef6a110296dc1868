#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/MaterialRows.h"

namespace {

// One material row as the walk gives it, flattened for comparing: the kinds of its two prices as
// "empty", the number, or "bad: <why>".
struct Seen {
    int sheetRow;
    std::string key;
    std::string price1;
    std::string salp;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
    *out << "{row " << s.sheetRow << ", " << s.key << ", " << s.price1 << ", " << s.salp << "}";
}

std::string describe(const update::PriceCell& price) {
    switch (price.kind) {
        case update::PriceCell::Kind::Empty:
            return "empty";
        case update::PriceCell::Kind::Number:
            return std::to_string(price.number);
        case update::PriceCell::Kind::NotANumber:
            return "bad: " + price.why;
    }
    return "?";
}

TEST(MaterialRows, YieldsTheRowsWithAKeyAndTheirPrices) {
    sheet::PriceTable table(4, 7);
    const std::vector<std::vector<std::string>> cells = {
        {"matnum", "price1", "salp"},  // the header is never a material row
        {" M1\t", "12.5", ""},         // key trimmed, an empty price
        {"", "1", "1"},                // no key
        {" \x01 ", "1", "1"},          // a key of blanks and controls only
        {"M2", "1,5", " 3 "},          // a price that is not a number
        {"M3", "", ""}};
    for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
        for (int column = 0; column < static_cast<int>(cells[row].size()); ++column) {
            table.setCell(column, row, cells[row][column]);
        }
    }
    sheet::TextConventions conventions;
    conventions.decimalSeparator = ".";
    update::MaterialRows rows(table, conventions);
    std::vector<Seen> seen;
    while (const auto row = rows.next()) {
        seen.push_back(
            {row->sheetRow, std::string(row->key), describe(row->price1), describe(row->salp)});
    }
    EXPECT_EQ(seen, (std::vector<Seen>{
                        {.sheetRow = 2, .key = "M1", .price1 = "12.500000", .salp = "empty"},
                        {.sheetRow = 5,
                         .key = "M2",
                         .price1 = "bad: not a number: \"1,5\"",
                         .salp = "3.000000"},
                        {.sheetRow = 6, .key = "M3", .price1 = "empty", .salp = "empty"}}));
}

}  // namespace
