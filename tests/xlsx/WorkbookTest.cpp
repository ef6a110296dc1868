// Whole workbooks, made in the test, read through the public reader.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <sstream>

#include "platform/xlsx/Workbook.h"
#include "tests/xlsx/Fixtures.h"

namespace xlsx {
namespace {

using testing::TempDir;

std::string columnName(std::uint32_t column) {
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// "B3=n:12.5" per cell, in the order the worksheet hands them out.
std::string describe(const Worksheet& sheet) {
    std::ostringstream out;
    for (std::size_t i = 0; i < sheet.cellCount(); ++i) {
        Cell cell = sheet.cell(i);
        out << (i ? " " : "") << columnName(cell.column) << cell.row << '=';
        switch (cell.value.kind) {
            case ValueKind::Empty:
                out << "empty";
                break;
            case ValueKind::Number:
                out << "n:" << cell.value.number;
                break;
            case ValueKind::Text:
                out << "t:" << cell.value.text;
                break;
            case ValueKind::Boolean:
                out << "b:" << cell.value.number;
                break;
            case ValueKind::Error:
                out << "e:" << cell.value.text;
                break;
            case ValueKind::Date:
                out << "d:" << cell.value.number;
                break;
            case ValueKind::Currency:
                out << "c:" << cell.value.number;
                break;
        }
    }
    return out.str();
}

class WrittenWorkbook {
  public:
    explicit WrittenWorkbook(const std::filesystem::path& file)
        : file_(file), workbook_(workbook_new(file.string().c_str())) {}
    lxw_workbook* operator->() const { return workbook_; }
    lxw_workbook* get() const { return workbook_; }
    std::filesystem::path close() {
        EXPECT_EQ(workbook_close(workbook_), LXW_NO_ERROR);
        return file_;
    }

  private:
    std::filesystem::path file_;
    lxw_workbook* workbook_;
};

TEST(ReadFirstWorksheet, LastUsedCellIsTheBottomRowAndRightColumnOfAnyCell) {
    TempDir dir;
    WrittenWorkbook book(dir / "c5.xlsx");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    worksheet_write_number(sheet, 0, 0, 1234, nullptr);
    worksheet_write_string(sheet, 1, 1, "middle", nullptr);
    worksheet_write_number(sheet, 4, 0, 5, nullptr);
    worksheet_write_number(sheet, 2, 2, 12.5, nullptr);
    Worksheet read = readFirstWorksheet(book.close());
    EXPECT_EQ(read.lastRow(), 5u);
    EXPECT_EQ(read.lastColumn(), 3u);
    EXPECT_EQ(describe(read), "A1=n:1234 B2=t:middle C3=n:12.5 A5=n:5");
}

TEST(ReadFirstWorksheet, ValuesFarApartGiveTheFullRectangle) {
    TempDir dir;
    WrittenWorkbook book(dir / "far.xlsx");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    worksheet_write_string(sheet, 0, 0, "top", nullptr);
    worksheet_write_number(sheet, 1999, 9, 2000, nullptr);
    Worksheet read = readFirstWorksheet(book.close());
    EXPECT_EQ(read.lastRow(), 2000u);
    EXPECT_EQ(read.lastColumn(), 10u);
    EXPECT_EQ(describe(read), "A1=t:top J2000=n:2000");
}

TEST(ReadFirstWorksheet, StyledEmptyCellExtendsTheUsedRange) {
    TempDir dir;
    WrittenWorkbook book(dir / "styled.xlsx");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    worksheet_write_number(sheet, 0, 0, 1, nullptr);
    worksheet_write_blank(sheet, 7, 4, bold);
    Worksheet read = readFirstWorksheet(book.close());
    EXPECT_EQ(read.lastRow(), 8u);
    EXPECT_EQ(read.lastColumn(), 5u);
    EXPECT_EQ(describe(read), "A1=n:1");
}

TEST(ReadFirstWorksheet, TypedValuesFromFormats) {
    TempDir dir;
    WrittenWorkbook book(dir / "typed.xlsx");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Prices");
    lxw_format* date = workbook_add_format(book.get());
    format_set_num_format(date, "dd/mm/yyyy hh:mm");
    lxw_format* builtInDate = workbook_add_format(book.get());
    format_set_num_format_index(builtInDate, 14);
    lxw_format* currency = workbook_add_format(book.get());
    format_set_num_format(currency, "#,##0.00 [$\xE2\x82\xAC-407]");
    lxw_format* builtInCurrency = workbook_add_format(book.get());
    format_set_num_format_index(builtInCurrency, 7);
    lxw_format* plain = workbook_add_format(book.get());
    format_set_num_format(plain, "0.00");
    worksheet_write_number(sheet, 0, 0, 44197.25, date);
    worksheet_write_number(sheet, 0, 1, 365, builtInDate);
    worksheet_write_number(sheet, 0, 2, 1.123456, currency);
    worksheet_write_number(sheet, 0, 3, -12.5, builtInCurrency);
    worksheet_write_number(sheet, 0, 4, 0.1, plain);
    worksheet_write_boolean(sheet, 0, 5, 1, nullptr);
    worksheet_write_string(sheet, 1, 0, "\xD8\xB3\xD8\xB9\xD8\xB1 price", nullptr);
    worksheet_write_string(sheet, 1, 1, "  spaced  ", nullptr);
    Worksheet read = readFirstWorksheet(book.close());
    EXPECT_EQ(describe(read),
              "A1=d:44197.2 B1=d:365 C1=c:1.1235 D1=c:-12.5 E1=n:0.1 F1=b:1 "
              "A2=t:\xD8\xB3\xD8\xB9\xD8\xB1 price B2=t:  spaced  ");
    EXPECT_EQ(read.cell(0).value.number, 44197.25);
}

TEST(ReadFirstWorksheet, InlineStringsOfAStreamingWriter) {
    TempDir dir;
    const std::filesystem::path file = dir / "streamed.xlsx";
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.string().c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "code", nullptr);
    worksheet_write_string(sheet, 0, 1, "a\tb & <c>", nullptr);
    worksheet_write_number(sheet, 2, 3, 7, nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    Worksheet read = readFirstWorksheet(file);
    EXPECT_EQ(describe(read), "A1=t:code B1=t:a\tb & <c> D3=n:7");
}

TEST(ReadFirstWorksheet, AChartSheetFirstIsPassedOver) {
    TempDir dir;
    WrittenWorkbook book(dir / "chart-first.xlsx");
    lxw_chartsheet* chartsheet = workbook_add_chartsheet(book.get(), "Chart");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Data");
    worksheet_write_number(sheet, 0, 0, 1, nullptr);
    worksheet_write_number(sheet, 1, 0, 2, nullptr);
    lxw_chart* chart = workbook_add_chart(book.get(), LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "=Data!$A$1:$A$2");
    chartsheet_set_chart(chartsheet, chart);
    Worksheet read = readFirstWorksheet(book.close());
    EXPECT_EQ(describe(read), "A1=n:1 A2=n:2");
}

TEST(ReadFirstWorksheet, WorkbooksAsOtherProgramsSaveThem) {
    const std::string strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const std::string strictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Strict namespaces with prefixes, absolute targets in another case than the part names, a
    // macro sheet first, the sheet part not called sheet1, inline strings, no r attributes.
    testing::Parts parts{
        {"_rels/.rels", "<Relationships xmlns=\"" + package + "\"><Relationship Id=\"a\" Type=\"" +
                            strictRel +
                            "/officeDocument\" Target=\"/XL/Book.xml\"/></Relationships>"},
        {"xl/book.xml",
         "<s:workbook xmlns:s=\"" + strict + "\" xmlns:q=\"" + strictRel +
             "\"><s:workbookPr date1904=\"1\"/><s:sheets><s:sheet name=\"M\" sheetId=\"1\" "
             "q:id=\"m\"/><s:sheet name=\"D\" sheetId=\"2\" q:id=\"d\"/></s:sheets></s:workbook>"},
        {"xl/_rels/book.xml.rels",
         "<Relationships xmlns=\"" + package + "\"><Relationship Id=\"m\" Type=\"" +
             "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet\" "
             "Target=\"/xl/macrosheets/m1.xml\"/><Relationship Id=\"d\" Type=\"" +
             strictRel +
             "/worksheet\" Target=\"/xl/Worksheets/Prices.XML\"/><Relationship Id=\"st\" "
             "Type=\"" +
             strictRel + "/styles\" Target=\"STYLES.xml\"/></Relationships>"},
        {"xl/macrosheets/m1.xml", "<s:xm xmlns:s=\"" + strict + "\"/>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + strict +
                              "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
                              "</styleSheet>"},
        {"xl/worksheets/prices.xml",
         "<s:worksheet xmlns:s=\"" + strict +
             "\"><s:dimension ref=\"A1:Z999\"/><s:sheetData><s:row><s:c t=\"inlineStr\"><s:is>"
             "<s:t>code</s:t></s:is></s:c><s:c t=\"inlineStr\"><s:is><s:t>price</s:t></s:is>"
             "</s:c></s:row><s:row><s:c t=\"inlineStr\"><s:is><s:t>A-1</s:t></s:is></s:c><s:c>"
             "<s:v>12.5</s:v></s:c><s:c s=\"1\"><s:v>0</s:v></s:c></s:row></s:sheetData>"
             "</s:worksheet>"},
    };
    TempDir dir;
    testing::writeZip(dir / "other.xlsx", parts);
    Worksheet read = readFirstWorksheet(dir / "other.xlsx");
    EXPECT_EQ(read.lastRow(), 2u);
    EXPECT_EQ(read.lastColumn(), 3u);
    EXPECT_EQ(describe(read), "A1=t:code B1=t:price A2=t:A-1 B2=n:12.5 C2=d:1462");
}

TEST(ReadFirstWorksheet, ErrorCellsAndUncachedFormulas) {
    TempDir dir;
    testing::writeZip(dir / "errors.xlsx",
                      testing::onePackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>
        <row r="2"><c r="A2" t="e"><f>NA()</f><v>#N/A</v></c><c r="B2"><f>A1*2</f></c></row>)"));
    Worksheet read = readFirstWorksheet(dir / "errors.xlsx");
    EXPECT_EQ(read.lastColumn(), 2u);
    EXPECT_EQ(describe(read), "A1=n:1 A2=e:#N/A");
}

TEST(ReadFirstWorksheet, FarCornerWithFewValuesStaysSmall) {
    TempDir dir;
    testing::writeZip(dir / "corner.xlsx",
                      testing::onePackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>
        <row r="1048576"><c r="XFD1048576" t="s"><v>0</v></c></row>)",
                                          testing::sharedStringsXml({"<t>corner</t>"})));
    Worksheet read = readFirstWorksheet(dir / "corner.xlsx");
    EXPECT_EQ(read.lastRow(), 1048576u);
    EXPECT_EQ(read.lastColumn(), 16384u);
    EXPECT_EQ(describe(read), "A1=n:1 XFD1048576=t:corner");
}

TEST(ReadFirstWorksheet, TextViewsOutliveTheReaderThroughCopies) {
    TempDir dir;
    testing::writeZip(dir / "copy.xlsx",
                      testing::onePackage(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
                                          testing::sharedStringsXml({"<t>kept</t>"})));
    std::string_view text;
    {
        Worksheet copy = readFirstWorksheet(dir / "copy.xlsx");
        Worksheet kept = copy;
        text = kept.cell(0).value.text;
        EXPECT_EQ(text, "kept");
    }
    EXPECT_THROW(readFirstWorksheet(dir / "copy.xlsx").cell(1), std::out_of_range);
}

// A part of `size` bytes that deflates to almost nothing.
std::string repeated(std::size_t size) {
    std::string xml = testing::sheetXml("");
    xml.insert(xml.find("<sheetData>"), size, ' ');
    return xml;
}

TEST(ReadFirstWorksheet, BadInputFailsWithAWorkbookError) {
    TempDir dir;
    auto valid = testing::onePackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    testing::writeZip(dir / "valid.xlsx", valid);
    const std::string validBytes = testing::readFile(dir / "valid.xlsx");
    auto without = [&](const std::string& part) {
        auto parts = valid;
        std::erase_if(parts, [&](const auto& p) { return p.first == part; });
        return testing::zipBytes(parts);
    };
    auto replaced = [&](const std::string& part, const std::string& bytes) {
        auto parts = valid;
        for (auto& p : parts)
            if (p.first == part) p.second = bytes;
        return testing::zipBytes(parts);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // a part of the error text
    } cases[] = {
        {"empty file", "", "not a workbook"},
        {"plain text", "just some text, no zip at all", "not a workbook"},
        {"HTML page", "<!DOCTYPE html><html><body>404 Not Found</body></html>", "HTML page"},
        {"old format or encrypted (OLE compound file)",
         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), ".xls"},
        {"encrypted package", testing::zipBytes(valid, "secret"), "encrypted"},
        {"cut short", validBytes.substr(0, validBytes.size() / 2), "not a workbook"},
        {"no package relationships", without("_rels/.rels"), "_rels/.rels"},
        {"no workbook part", without("xl/workbook.xml"), "xl/workbook.xml"},
        {"no workbook relationships", without("xl/_rels/workbook.xml.rels"), "workbook.xml.rels"},
        {"no sheet part", without("xl/worksheets/sheet1.xml"), "sheet1.xml"},
        {"no worksheet at all",
         replaced("xl/workbook.xml",
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<sheets/></workbook>"),
         "no worksheet"},
        {"DOCTYPE in a part",
         replaced("xl/workbook.xml", "<!DOCTYPE workbook [<!ENTITY e \"x\">]><workbook/>"),
         "DOCTYPE"},
        {"broken XML", replaced("xl/worksheets/sheet1.xml", "<worksheet><sheetData>"), "sheet1"},
        {"shared string out of range",
         replaced("xl/worksheets/sheet1.xml",
                  testing::sheetXml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")),
         "out of range"},
        {"malformed reference",
         replaced("xl/worksheets/sheet1.xml",
                  testing::sheetXml(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)")),
         "A1048577"},
        {"zip bomb", replaced("xl/worksheets/sheet1.xml", repeated(2 << 20)), "zip bomb"},
    };
    for (const auto& c : cases) {
        testing::writeFile(dir / "bad.xlsx", c.bytes);
        try {
            readFirstWorksheet(dir / "bad.xlsx");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(readFirstWorksheet(dir / "missing.xlsx"), WorkbookError);
    EXPECT_THROW(readFirstWorksheet(dir.path()), WorkbookError);
}

}  // namespace
}  // namespace xlsx
