// sheet-dump [--stats] FILE: loads FILE into a fresh price table, as the update run does, and
// prints the table: "<columns> <rows>", then one line per row, its cells joined by tabs. With
// --stats it prints only that first line and a second, "<cells with text> <their bytes>", so that
// a large load can be measured without printing it. After a failed load it prints the table as it
// was left, the error on stderr, and exits 1.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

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

void printTable(std::ostream& out, const sheet::PriceTable& table, bool stats) {
    out << table.colCount() << ' ' << table.rowCount() << '\n';
    if (stats) {
        out << table.textCellCount() << ' ' << table.textBytes() << '\n';
        return;
    }
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.colCount(); ++column) {
            if (column != 0) out << '\t';
            writeEscaped(out, table.cell(column, row));
        }
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool stats = argc == 3 && std::string_view(argv[1]) == "--stats";
    if (argc != 2 && !stats) {
        std::cerr << "usage: sheet-dump [--stats] FILE\n";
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
    printTable(std::cout, table, stats);
    std::cout.flush();
    if (status != 0) std::cerr << "sheet-dump: " << file << ": " << error << '\n';
    return std::cout ? status : 1;
}
