// sheet-dump [--stats | --formulas] FILE: loads FILE into a fresh price table, as the update run
// does, and prints the table: "<columns> <rows>", then one line per row, its cells joined by tabs;
// a formula's cell shows the value computed. With --formulas a formula's cell shows its formula
// beside the value ("9.86 [=B2*1.16]", "11.6 [{=B2:B4*1.16}]" for an array formula, "23.78
// [=B3*1.16]" in C3 for a shared formula that C2 carries as "B2*1.16"; "[=XYZ(B2) from C2]" for
// one whose formula is not read here, as C2 writes it). With
// --stats it prints only that first line and a second, "<cells with text> <their bytes>", so that
// a large load can be measured without printing it. After a failed load it prints the table as it
// was left, the error on stderr, and exits 1.
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/xlsx/Workbook.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"

namespace {

void writeEscaped(std::ostream& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out << "\\\\";
                break;
            case '\t':
                out << "\\t";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\n':
                out << "\\n";
                break;
            default:
                out << c;
        }
    }
}

// The formula of each formula cell of the first worksheet, by its place in the table.
using Formulas = std::map<std::pair<int, int>, std::string>;

Formulas readFormulas(const char* file) {
    Formulas formulas;
    try {
        for (const xlsx::FormulaText& formula : xlsx::readFirstWorksheet(file).formulaTexts()) {
            std::string text = formula.array ? "{=" + formula.text + "}" : "=" + formula.text;
            if (!formula.sharedAt.empty()) text += " from " + formula.sharedAt;
            formulas[{static_cast<int>(formula.column) - 1, static_cast<int>(formula.row) - 1}] =
                " [" + text + "]";
        }
    } catch (const std::exception&) {  // the load's own error says why
    }
    return formulas;
}

void printTable(std::ostream& out, const sheet::PriceTable& table, bool stats,
                const Formulas& formulas) {
    out << table.colCount() << ' ' << table.rowCount() << '\n';
    if (stats) {
        out << table.textCellCount() << ' ' << table.textBytes() << '\n';
        return;
    }
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.colCount(); ++column) {
            if (column != 0) out << '\t';
            writeEscaped(out, table.cell(column, row));
            if (auto found = formulas.find({column, row}); found != formulas.end())
                writeEscaped(out, found->second);
        }
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view option = argc == 3 ? argv[1] : "";
    const bool stats = option == "--stats";
    const bool withFormulas = option == "--formulas";
    if (argc != 2 && !stats && !withFormulas) {
        std::cerr << "usage: sheet-dump [--stats | --formulas] FILE\n";
        return 2;
    }
    const char* file = argv[argc - 1];
    std::ios::sync_with_stdio(false);
    sheet::PriceTable table;
    int status = 0;
    std::string error;
    try {
        sheet::clearGrid(table);
        sheet::loadPriceSheet(table, file, sheet::userTextConventions());
    } catch (const std::exception& e) {
        error = e.what();
        status = 1;
    }
    printTable(std::cout, table, stats, withFormulas ? readFormulas(file) : Formulas{});
    std::cout.flush();
    if (status != 0) std::cerr << "sheet-dump: " << file << ": " << error << '\n';
    return std::cout ? status : 1;
}
