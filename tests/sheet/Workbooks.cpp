/*
 * Builds small xlsx files for tests with libxlsxwriter and alters them with libzip. WorkbookWriter
 * takes cells by row and column counted from one, turns library errors into exceptions, and
 * returns itself from the cell methods so that calls can be chained. close() finishes the file and
 * reports errors; the destructor closes a workbook that was left open. makeErrorCells then works
 * on the closed file and turns formula results such as "#N/A" into real error cells.
 */
#include "Workbooks.h"

#include <zip.h>

#include <stdexcept>
#include <string>

namespace sheet_test {

// The sheet is made from workbook_, which must therefore be initialised first. A null sheet_
// covers both failures, so one check is enough.
WorkbookWriter::WorkbookWriter(const std::filesystem::path& file)
    : workbook_(workbook_new(file.string().c_str())),
      sheet_(workbook_ ? workbook_add_worksheet(workbook_, nullptr) : nullptr) {
    if (sheet_ == nullptr) throw std::runtime_error("cannot start workbook " + file.string());
}

WorkbookWriter::~WorkbookWriter() {
    // Reached with an open workbook when a test leaves early, for example through an exception.
    // The result is ignored because a destructor must not throw.
    if (workbook_ != nullptr) workbook_close(workbook_);
}

namespace {
void check(lxw_error error) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(error));
}
}  // namespace

WorkbookWriter& WorkbookWriter::number(int row, int column, double value, lxw_format* format) {
    // libxlsxwriter counts from zero, so (3, 3) here becomes (2, 2), the cell C3. A null format
    // leaves the cell unstyled.
    check(worksheet_write_number(sheet_, row - 1, column - 1, value, format));
    return *this;
}

WorkbookWriter& WorkbookWriter::text(int row, int column, const std::string& value) {
    check(worksheet_write_string(sheet_, row - 1, column - 1, value.c_str(), nullptr));
    return *this;
}

WorkbookWriter& WorkbookWriter::truth(int row, int column, bool value) {
    check(worksheet_write_boolean(sheet_, row - 1, column - 1, value, nullptr));
    return *this;
}

WorkbookWriter& WorkbookWriter::styledBlank(int row, int column) {
    // libxlsxwriter skips a blank cell that has no format, so a style is needed for the cell to
    // reach the file at all. One format is made on first use and shared by later blanks.
    if (bold_ == nullptr) {
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
    }
    check(worksheet_write_blank(sheet_, row - 1, column - 1, bold_));
    return *this;
}

WorkbookWriter& WorkbookWriter::formulaText(int row, int column, const std::string& formula,
                                            const std::string& result) {
    // The library does not calculate: it stores the given result beside the formula, marked as a
    // string with t="str", which is what makeErrorCells searches for.
    check(worksheet_write_formula_str(sheet_, row - 1, column - 1, formula.c_str(), nullptr,
                                      result.c_str()));
    return *this;
}

lxw_format* WorkbookWriter::numberFormat(const std::string& code) {
    // The workbook owns the format and frees it on closing, so the pointer must not be used after
    // that or in another workbook.
    lxw_format* format = workbook_add_format(workbook_);
    format_set_num_format(format, code.c_str());
    return format;
}

void WorkbookWriter::close() {
    lxw_workbook* workbook = workbook_;
    // workbook_close frees the workbook even when it reports an error. The member is cleared
    // before check() can throw, or the destructor would close it a second time.
    workbook_ = nullptr;
    check(workbook_close(workbook));
}

void makeErrorCells(const std::filesystem::path& file) {
    int error = 0;
    zip_t* archive = zip_open(file.string().c_str(), 0, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + file.string());
    const char* part = "xl/worksheets/sheet1.xml";
    zip_stat_t stat;
    zip_file_t* entry =
        zip_stat(archive, part, 0, &stat) == 0 ? zip_fopen(archive, part, 0) : nullptr;
    if (entry == nullptr) {
        zip_discard(archive);
        throw std::runtime_error("no worksheet part in " + file.string());
    }
    // The size in the zip entry is the uncompressed one, so the whole part fits and a shorter read
    // counts as a failure.
    std::string xml(stat.size, '\0');
    const zip_int64_t read = zip_fread(entry, xml.data(), xml.size());
    zip_fclose(entry);
    if (read != static_cast<zip_int64_t>(xml.size())) {
        zip_discard(archive);
        throw std::runtime_error("cannot read the worksheet part");
    }
    for (std::size_t at = xml.find("t=\"str\""); at != std::string::npos;
         at = xml.find("t=\"str\"", at + 1)) {
        // Cells whose value starts with '#' change from t="str" to t="e"; other string results
        // stay. The search goes on one character later, so a cell left unchanged is not found
        // again.
        if (xml.compare(xml.find("<v>", at) + 3, 1, "#") == 0) xml.replace(at, 7, "t=\"e\"");
    }
    // The buffer is freed by libzip once the archive is written.
    void* bytes = std::malloc(xml.size());
    std::copy(xml.begin(), xml.end(), static_cast<char*>(bytes));
    // The last argument hands the buffer to the source, which releases it with free(); that is why
    // it comes from malloc and not from the string.
    zip_source_t* source = zip_source_buffer(archive, bytes, xml.size(), 1);
    if (source == nullptr || zip_file_add(archive, part, source, ZIP_FL_OVERWRITE) < 0) {
        // The archive takes over the source only when the entry is added successfully; until then
        // it must be freed here.
        if (source != nullptr) zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error("cannot replace the worksheet part");
    }
    // The changes are written to disk by zip_close. If it fails the archive stays open, so it
    // still has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace sheet_test
