#include "check/Report.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "check/Texts.h"
#include "platform/diagnostics/FailureLine.h"

namespace price_check {
namespace {

constexpr std::array<std::string_view, 9> kHeader = {
    "sheet row", "material number", "price1 now",    "salp now", "price1 new",
    "salp new",  "price1 change %", "salp change %", "status"};
using Cells = std::array<std::string, kHeader.size()>;

std::string stored(const std::optional<StoredMaterial>& material,
                   std::optional<double> StoredPrices::*price) {
    if (!material) return "";
    const std::optional<double>& value = material->prices.*price;
    return value ? priceText(*value) : "NULL";
}

std::optional<double> change(const CheckedRow& row, std::optional<double> StoredPrices::*before,
                             const std::optional<double>& after) {
    if (!row.current || !after) return std::nullopt;
    return percentChange(row.current->prices.*before, *after);
}

std::string changeText(const CheckedRow& row, std::optional<double> StoredPrices::*before,
                       const std::optional<double>& after) {
    const std::string text = percentText(change(row, before, after));
    return text.empty() && row.status == RowStatus::ToChange ? "new" : text;
}

std::string_view statusName(RowStatus status) {
    switch (status) {
        case RowStatus::ToChange:
            return "to change";
        case RowStatus::Unchanged:
            return "unchanged";
        case RowStatus::NotInDatabase:
            return "not in the database";
        case RowStatus::StopsHere:
            return "the update stops here";
        case RowStatus::NotChecked:
            return "to write";
    }
    return "";
}

std::string statusText(const CheckedRow& row) {
    std::string text(statusName(row.status));
    if (!row.problem.empty()) text += ": " + row.problem;
    if (row.current && row.current->rows > 1) {
        text += " (" + std::to_string(row.current->rows) + " materials)";
    }
    return text;
}

Cells cellsOf(const CheckedRow& row) {
    return {std::to_string(row.sheetRow),
            row.materialNumber,
            stored(row.current, &StoredPrices::price1),
            stored(row.current, &StoredPrices::salp),
            row.price1 ? priceText(*row.price1) : "",
            row.salp ? priceText(*row.salp) : "",
            changeText(row, &StoredPrices::price1, row.price1),
            changeText(row, &StoredPrices::salp, row.salp),
            statusText(row)};
}

bool listed(const CheckedRow& row, bool all) {
    return all || row.status != RowStatus::Unchanged;
}

// Characters, not bytes: material numbers may hold letters of any script.
std::size_t width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

template <class Range>
void writeAligned(std::ostream& out, const Range& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view cell = cells[i];
        if (i + 1 == cells.size()) {
            line += cell;
            break;
        }
        line += cell;
        line.append(widths[i] - width(cell) + 2, ' ');
    }
    out << line << '\n';
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void writeCsvLine(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out << (i == 0 ? "" : ",") << csvField(fields[i]);
    }
    out << "\r\n";
}

}  // namespace

void writeTable(std::ostream& out, const CheckReport& report, bool all) {
    std::vector<Cells> lines;
    std::vector<std::size_t> widths(kHeader.size());
    for (std::size_t i = 0; i < kHeader.size(); ++i) widths[i] = width(kHeader[i]);
    for (const CheckedRow& row : report.rows) {
        if (!listed(row, all)) continue;
        lines.push_back(cellsOf(row));
        for (std::string& cell : lines.back()) cell = diagnostics::escapeControls(cell);
        for (std::size_t i = 0; i < kHeader.size(); ++i) {
            widths[i] = std::max(widths[i], width(lines.back()[i]));
        }
    }
    writeAligned(out, kHeader, widths);
    for (const Cells& cells : lines) writeAligned(out, cells, widths);
}

void writeCsv(std::ostream& out, const CheckReport& report, bool all) {
    std::vector<std::string> fields(kHeader.begin(), kHeader.end());
    fields.push_back("reason");
    writeCsvLine(out, fields);
    for (const CheckedRow& row : report.rows) {
        if (!listed(row, all)) continue;
        const Cells cells = cellsOf(row);
        fields.assign(cells.begin(), cells.end());
        fields[6] = percentText(change(row, &StoredPrices::price1, row.price1));
        fields[7] = percentText(change(row, &StoredPrices::salp, row.salp));
        fields[8] = statusName(row.status);
        fields.push_back(row.problem);
        writeCsvLine(out, fields);
    }
}

}  // namespace price_check
