// Workbooks written by the tests, with libxlsxwriter, into a folder of their own.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <string>

#include "tests/support/Files.h"

namespace sheet_test {

using TempFolder = test_support::TemporaryFolder;

// One workbook with one worksheet; close() writes the file.
class WorkbookWriter {
  public:
    explicit WorkbookWriter(const std::filesystem::path& file);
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
    void close();

  private:
    lxw_workbook* workbook_;
    lxw_worksheet* sheet_;
    lxw_format* bold_ = nullptr;
};

// Rewrites the cached text result "#..." of a formula cell in the first worksheet part as an error
// value, which the writer cannot make.
void makeErrorCells(const std::filesystem::path& file);

}  // namespace sheet_test
