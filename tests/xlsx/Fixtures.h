// Workbook fixtures made by code: a temporary folder, packages zipped from literal parts, and
// workbooks written as a spreadsheet program writes them (libxlsxwriter).
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/xlsx/Workbook.h"
#include "tests/support/Files.h"

namespace xlsx::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;  // part name, bytes

using TempDir = test_support::TemporaryFolder;
using test_support::readFile;
using test_support::writeFile;

// Zips `parts` into `file`: deflated, or stored as they are with `store`; AES-encrypted with a
// non-empty `password`.
void writeZip(const std::filesystem::path& file, const Parts& parts,
              const std::string& password = {}, bool store = false);
std::string zipBytes(const Parts& parts, const std::string& password = {});

// The parts of a one-sheet workbook around a sheet's <sheetData> content, in the transitional
// namespace with no prefix. Empty shared strings or styles leave that part out.
Parts onePackage(const std::string& sheetData, const std::string& sharedStrings = {},
                 const std::string& styles = {}, const std::string& workbookPr = {});

// `parts` (of onePackage) with one more worksheet after the others, named `name`, holding
// `sheetData`; with an empty `sheetData` the workbook names its part but lacks it.
Parts withSheet(Parts parts, const std::string& name, const std::string& sheetData);

// Wrappers of the usual parts' XML.
std::string sheetXml(const std::string& sheetData);
std::string sharedStringsXml(const std::vector<std::string>& items);  // each item's inner XML

// "B3=n:12.5" per cell (numbers to 15 digits), in the order the worksheet hands them out.
std::string describe(const Worksheet& sheet);
std::string columnName(std::uint32_t column);  // from 1: "A", "Z", "AA", ...

// One workbook with one worksheet, written by libxlsxwriter; close() writes the file.
class WorkbookWriter {
  public:
    struct Options {
        const char* sheetName = nullptr;
        bool chartSheetFirst = false;  // a chart sheet before the worksheet
        bool streaming = false;        // written row by row, texts inline
    };
    explicit WorkbookWriter(const std::filesystem::path& file, Options options);
    explicit WorkbookWriter(const std::filesystem::path& file) : WorkbookWriter(file, Options{}) {}
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;
    ~WorkbookWriter();

    // Cells from 1, as the worksheet counts them.
    WorkbookWriter& number(int row, int column, double value, lxw_format* format = nullptr);
    WorkbookWriter& text(int row, int column, const std::string& value);
    WorkbookWriter& truth(int row, int column, bool value);
    WorkbookWriter& styledBlank(int row, int column);
    // A formula cell whose cached result is `result`, shown as text until retyped by errorCell.
    WorkbookWriter& formulaText(int row, int column, const std::string& formula,
                                const std::string& result);
    lxw_format* numberFormat(const std::string& code);
    lxw_format* builtInNumberFormat(int id);
    // Writes the file; returns its path.
    std::filesystem::path close();

  private:
    std::filesystem::path file_;
    lxw_workbook* workbook_;
    lxw_worksheet* sheet_;
    lxw_format* bold_ = nullptr;
};

// Rewrites the cached text result "#..." of a formula cell in the first worksheet part as an error
// value, which the writer cannot make, and keeps the formula results (keepFormulaResults).
void makeErrorCells(const std::filesystem::path& file);
// Takes away the writer's request to recalculate the workbook when it is opened, so that the
// formula results it saved are the current ones.
void keepFormulaResults(const std::filesystem::path& file);

}  // namespace xlsx::testing
