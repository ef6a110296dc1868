// The formula corpus (tests/xlsx/formulas, written by tools/formula-oracle): every workbook, of
// every writer, with and without stored results, gives each formula cell the value that a
// recalculating spreadsheet recorded, through the reader and through the load into the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/xlsx/Workbook.h"
#include "sheet/PriceSheet.h"
#include "sheet/SheetError.h"
#include "sheet/ValueText.h"

namespace {

namespace fs = std::filesystem;

// FORMULA_CORPUS is a macro the build has to define as a string; both the workbooks and
// expected.tsv are looked up below it.
const fs::path kCorpus = FORMULA_CORPUS;

// One record of expected.tsv without its leading layout name. Only value is unescaped; formula
// stays as the file writes it, since it serves only to label a failed check.
struct Expected {
    std::string cell;
    char kind;  // n, s, b, e
    std::string value;
    std::string formula;
};

// Undoes the escapes that let a value hold the tabs and line breaks that separate fields and
// records: backslash t gives a tab, backslash n a line break, and a backslash before any other
// character gives that character. A lone backslash at the end is kept.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Stepping over the escaped character here keeps it from being read again: two
            // backslashes and a t give one backslash and the letter t, not a tab.
            const char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The recorded values of the first sheet of each layout ("cases", "prices", "shapes").
std::map<std::string, std::vector<Expected>> recordedValues() {
    std::map<std::string, std::vector<Expected>> values;
    std::ifstream in(kCorpus / "expected.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            // On the last field tab is npos, so the count is larger than what remains and substr
            // stops at the end of the line.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // A name with a slash could never match layoutOf, which takes its result from a bare file
        // name.
        if (fields.size() < 5 || fields[0].find('/') != std::string::npos) continue;
        values[fields[0]].push_back({fields[1], fields[2][0], unescaped(fields[3]), fields[4]});
    }
    return values;
}

std::vector<fs::path> corpusWorkbooks() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kCorpus))
        if (entry.path().extension() == ".xlsx") files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes failures come out in the same order on
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Ties a workbook to its records: "cases-x.xlsx" gives "cases". A name without a dash comes back
// whole, extension included, and values.at then throws in the tests.
std::string layoutOf(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.substr(0, name.find('-'));
}

// The recording writes numbers with a point, so the load must too, whatever decimal separator the
// user's locale has.
sheet::TextConventions pointConventions() {
    sheet::TextConventions conventions = sheet::userTextConventions();
    conventions.decimalSeparator = ".";
    return conventions;
}

// The value as the recording writes it: n, s, b or e and its text.
std::string recordedForm(const xlsx::Value& value) {
    switch (value.kind) {
        case xlsx::ValueKind::Number:
            return "n " + sheet::numberText(value.number, ".").value_or("?");
        case xlsx::ValueKind::Text:
            return "s " + std::string(value.text);
        case xlsx::ValueKind::Boolean:
            return value.number != 0 ? "b TRUE" : "b FALSE";
        case xlsx::ValueKind::Error:
            return "e " + std::string(value.text);
        case xlsx::ValueKind::Unreadable:
            return "unreadable: " + std::string(value.text);
        default:
            // Like the unreadable form, this has no space as its second character, so it equals no
            // recorded value and the check fails with a readable text.
            return "another kind";
    }
}

TEST(FormulaCorpus, EveryWriterGivesTheRecordedValues) {
    const auto values = recordedValues();
    const auto files = corpusWorkbooks();
    // Without these lower bounds a missing or cut-down corpus would pass, because the loops below
    // would have little or nothing to compare.
    ASSERT_GE(values.at("cases").size(), 500u);
    ASSERT_GE(files.size(), 20u);
    for (const fs::path& file : files) {
        const xlsx::Worksheet sheet = xlsx::readFirstWorksheet(file);
        std::map<std::string, xlsx::Value> cells;
        for (std::size_t i = 0; i < sheet.cellCount(); ++i) {
            const xlsx::Cell cell = sheet.cell(i);
            cells[xlsx::cellReference(cell.row, cell.column)] = cell.value;
        }
        // Only recorded cells are checked; further cells in the workbook go unnoticed.
        for (const Expected& want : values.at(layoutOf(file))) {
            const auto found = cells.find(want.cell);
            const std::string got = found == cells.end() ? "no cell" : recordedForm(found->second);
            EXPECT_EQ(got, std::string(1, want.kind) + " " + want.value)
                << file.filename().string() << " " << want.cell << " " << want.formula;
        }
    }
}

// The load stops at the first error value, naming its cell; every cell above it holds the text
// of the recorded value.
TEST(FormulaCorpus, TheLoadShowsTheRecordedValuesUpToTheFirstError) {
    const auto values = recordedValues();
    const sheet::TextConventions conventions = pointConventions();
    for (const fs::path& file : corpusWorkbooks()) {
        const std::vector<Expected>& expected = values.at(layoutOf(file));
        const Expected* firstError = nullptr;
        for (const Expected& want : expected) {
            const int row = std::stoi(want.cell.substr(1));
            // The records need not be in row order, so the lowest row is searched for. Within one
            // row the strict comparison keeps the error recorded first.
            if (want.kind == 'e' &&
                (firstError == nullptr || row < std::stoi(firstError->cell.substr(1))))
                firstError = &want;
        }
        sheet::PriceTable table;
        sheet::clearGrid(table);
        std::string failure;
        try {
            sheet::loadPriceSheet(table, file, conventions);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const std::string name = file.filename().string();
        if (firstError != nullptr) {
            EXPECT_EQ(failure, "cell " + firstError->cell +
                                   ": the worksheet holds an error value: " + firstError->value)
                << name;
        } else {
            EXPECT_EQ(failure, "") << name;
        }
        for (const Expected& want : expected) {
            // Cells are taken to have a single column letter: "B12" gives column 1 and row 11,
            // both counted from 0 as the table does.
            const int column = want.cell[0] - 'A';
            const int row = std::stoi(want.cell.substr(1)) - 1;
            // The error's whole row is left out as well: with the first error in B5, rows 1 to 4
            // are compared.
            if (firstError != nullptr && row + 1 >= std::stoi(firstError->cell.substr(1))) continue;
            const std::string text =
                want.kind == 'b' ? (want.value == "TRUE" ? "True" : "False") : want.value;
            EXPECT_EQ(table.cell(column, row), text)
                << name << " " << want.cell << " " << want.formula;
        }
    }
}

}  // namespace
