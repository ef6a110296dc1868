#include "update/MaterialRows.h"

namespace update {

namespace {

PriceCell priceCell(std::string_view text, const sheet::TextConventions& conventions) {
    PriceCell cell;
    cell.text = text;
    if (text.empty()) return cell;
    try {
        cell.number = sheet::parsePrice(text, conventions.decimalSeparator);
        cell.kind = PriceCell::Kind::Number;
    } catch (const sheet::PriceFormatError& error) {
        cell.kind = PriceCell::Kind::NotANumber;
        cell.why = error.what();
    }
    return cell;
}

}  // namespace

const PriceCell* firstBadPrice(const MaterialRow& row) {
    for (const PriceCell* price : {&row.salp, &row.price1}) {
        if (price->kind == PriceCell::Kind::NotANumber) return price;
    }
    return nullptr;
}

MaterialRows::MaterialRows(const sheet::PriceTable& table,
                           const sheet::TextConventions& conventions)
    : table_(table), conventions_(conventions) {}

std::optional<MaterialRow> MaterialRows::next() {
    using namespace material_columns;
    for (; row_ < table_.rowCount(); ++row_) {
        const std::string_view key = sheet::trimControls(table_.cell(kKeyColumn, row_));
        if (key.empty()) continue;
        MaterialRow material{.sheetRow = row_ + 1,
                             .key = key,
                             .price1 = priceCell(table_.cell(kPrice1Column, row_), conventions_),
                             .salp = priceCell(table_.cell(kSalpColumn, row_), conventions_)};
        ++row_;
        return material;
    }
    return std::nullopt;
}

}  // namespace update
