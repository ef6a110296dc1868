// Whole workbooks, made in the test, read through the public reader.
#include <gtest/gtest.h>

#include "platform/xlsx/Workbook.h"
#include "tests/xlsx/Families.h"
#include "tests/xlsx/Fixtures.h"

namespace xlsx {
namespace {

using testing::TempDir;

using testing::describe;
using testing::WorkbookWriter;

// The arguments are row, then column. Row 5 comes from A5 and column 3 from C3, so the used range
// ends at C5, where no cell exists. A5 is written before C3 but listed after it, row by row.
TEST(ReadFirstWorksheet, LastUsedCellIsTheBottomRowAndRightColumnOfAnyCell) {
    TempDir dir;
    Worksheet read = readFirstWorksheet(WorkbookWriter(dir / "c5.xlsx")
                                            .number(1, 1, 1234)
                                            .text(2, 2, "middle")
                                            .number(5, 1, 5)
                                            .number(3, 3, 12.5)
                                            .close());
    EXPECT_EQ(read.lastRow(), 5u);
    EXPECT_EQ(read.lastColumn(), 3u);
    EXPECT_EQ(describe(read), "A1=n:1234 B2=t:middle C3=n:12.5 A5=n:5");
}

// Two cells span 2000 rows by 10 columns, 20000 positions, and column 10 is J. The range must be
// reported whole while the list holds the two cells alone.
TEST(ReadFirstWorksheet, ValuesFarApartGiveTheFullRectangle) {
    TempDir dir;
    Worksheet read = readFirstWorksheet(
        WorkbookWriter(dir / "far.xlsx").text(1, 1, "top").number(2000, 10, 2000).close());
    EXPECT_EQ(read.lastRow(), 2000u);
    EXPECT_EQ(read.lastColumn(), 10u);
    EXPECT_EQ(describe(read), "A1=t:top J2000=n:2000");
}

// E8 has a style and no value. It pushes the used range to row 8 and column 5, yet describe leaves
// it out, so the range does not prove a value at its edge.
TEST(ReadFirstWorksheet, StyledEmptyCellExtendsTheUsedRange) {
    TempDir dir;
    Worksheet read = readFirstWorksheet(
        WorkbookWriter(dir / "styled.xlsx").number(1, 1, 1).styledBlank(8, 5).close());
    EXPECT_EQ(read.lastRow(), 8u);
    EXPECT_EQ(read.lastColumn(), 5u);
    EXPECT_EQ(describe(read), "A1=n:1");
}

TEST(ReadFirstWorksheet, TypedValuesFromFormats) {
    TempDir dir;
    WorkbookWriter book(dir / "typed.xlsx", {.sheetName = "Prices"});
    book.number(1, 1, 44197.25, book.numberFormat("dd/mm/yyyy hh:mm"))
        .number(1, 2, 365, book.builtInNumberFormat(14))
        .number(1, 3, 1.123456, book.numberFormat("#,##0.00 [$\xE2\x82\xAC-407]"))
        .number(1, 4, -12.5, book.builtInNumberFormat(7))
        .number(1, 5, 0.1, book.numberFormat("0.00"))
        .truth(1, 6, true)
        .text(2, 1, "\xD8\xB3\xD8\xB9\xD8\xB1 price")
        .text(2, 2, "  spaced  ");
    Worksheet read = readFirstWorksheet(book.close());
    // The letter is the kind the reader chose from the cell's format: 365 is d under format 14,
    // -12.5 is c under format 7, and 0.1 stays n under 0.00. The currency amount 1.123456 comes
    // out at four decimals, 1.1235, and the spaces around "spaced" are kept.
    EXPECT_EQ(describe(read),
              "A1=d:44197.25 B1=d:365 C1=c:1.1235 D1=c:-12.5 E1=n:0.1 F1=b:1 "
              "A2=t:\xD8\xB3\xD8\xB9\xD8\xB1 price B2=t:  spaced  ");
    // Checked on the double itself, since a listing could round it. Exact equality is sound here:
    // 44197.25 is a whole number and a quarter, which binary holds without error.
    EXPECT_EQ(read.cell(0).value.number, 44197.25);
}

// The text stands in the cells themselves. The tab, the ampersand and the angle brackets must come
// through the XML unchanged, and the empty row 2 must not shift D3.
TEST(ReadFirstWorksheet, InlineStringsOfAStreamingWriter) {
    TempDir dir;
    Worksheet read = readFirstWorksheet(WorkbookWriter(dir / "streamed.xlsx", {.streaming = true})
                                            .text(1, 1, "code")
                                            .text(1, 2, "a\tb & <c>")
                                            .number(3, 4, 7)
                                            .close());
    EXPECT_EQ(describe(read), "A1=t:code B1=t:a\tb & <c> D3=n:7");
}

// The chart sheet stands before Data in the workbook but holds no cells, so "first" means the
// first sheet that is a worksheet.
TEST(ReadFirstWorksheet, AChartSheetFirstIsPassedOver) {
    TempDir dir;
    Worksheet read = readFirstWorksheet(
        WorkbookWriter(dir / "chart-first.xlsx", {.sheetName = "Data", .chartSheetFirst = true})
            .number(1, 1, 1)
            .number(2, 1, 2)
            .close());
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
    // The sheet announces A1:Z999, and its rows and cells carry no references. The range must come
    // from the cells themselves, counted in order: two rows, the longer with three cells.
    EXPECT_EQ(read.lastRow(), 2u);
    EXPECT_EQ(read.lastColumn(), 3u);
    // C2 stores 0 under the second cell format, number format 14, so it is a date. The workbook
    // counts days from 1904 and the reader gives dates on the 1900 count: 0 + 1462 = 1462. "A-1"
    // stays text although it looks like a reference.
    EXPECT_EQ(describe(read), "A1=t:code B1=t:price A2=t:A-1 B2=n:12.5 C2=d:1462");
}

// Works on its own copy of the list, so the caller's package stays whole for the next case. The
// name is compared exactly, case included, and a name that matches no part changes nothing.
testing::Parts withoutPart(testing::Parts parts, const std::string& name) {
    std::erase_if(parts, [&](const auto& part) { return part.first == name; });
    return parts;
}

// Spreadsheet programs open a workbook whose shared strings or styles are named but absent.
TEST(ReadFirstWorksheet, AMissingPartThatNoCellNeedsIsReadAsEmpty) {
    TempDir dir;
    // A1 takes the second cell format, a date; B1 carries its text inline. No cell points into the
    // shared strings, so their loss costs nothing.
    const testing::Parts parts = testing::onePackage(
        R"(<row r="1"><c r="A1" s="1"><v>44197</v></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>)",
        testing::sharedStringsXml({"<t>a</t>"}),
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs><xf/><xf numFmtId="14"/></cellXfs></styleSheet>)");
    // Without the styles A1 falls back from d to n, and its number 44197 is untouched.
    struct Case {
        const char* missing;
        std::string cells;
    } cases[] = {
        {.missing = "xl/sharedStrings.xml", .cells = "A1=d:44197 B1=t:b"},
        {.missing = "xl/styles.xml", .cells = "A1=n:44197 B1=t:b"},
    };
    for (const auto& c : cases) {
        testing::writeZip(dir / "missing.xlsx", withoutPart(parts, c.missing));
        EXPECT_EQ(describe(readFirstWorksheet(dir / "missing.xlsx")), c.cells) << c.missing;
    }
}

// A formula's value is what it computes; a result the file keeps stands only where it cannot be
// computed and the workbook does not ask to be recalculated.
TEST(ReadFirstWorksheet, FormulasAreComputedAndCounted) {
    const std::string rows = R"(<row r="1"><c r="A1"><v>1</v></c></row>
        <row r="2"><c r="A2" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="B2"><f>10*1.1</f></c><c r="C2"><f>A1*2</f><v>0</v></c><c r="D2"><f>A1*3</f><v>3</v></c><c r="E2"><f>XYZ(A1)</f><v>5</v></c></row>)";
    const std::string why = "the function XYZ is not calculated here";
    struct Case {
        const char* name;
        std::string calculation;
        std::string cells;
        // Formulas whose computed value replaces a missing or different saved one. B2 had none and
        // gives 11, C2 had 0 and gives 2; A2 and D2 give what was saved and are not counted, hence
        // 2.
        std::size_t recalculated;
        // Formulas that keep their saved result because they cannot be computed. E2 keeps 5 and
        // counts in the first case; in the second its result is refused, the cell reads as u with
        // the reason, and the count is 0.
        std::size_t notRecalculated;
    } cases[] = {
        {.name = "saved results",
         .calculation = R"(<calcPr calcId="191029"/>)",
         .cells = "A1=n:1 A2=e:#DIV/0! B2=n:11 C2=n:2 D2=n:3 E2=n:5",
         .recalculated = 2,
         .notRecalculated = 1},
        {.name = "recalculated when opened",
         .calculation = R"(<calcPr calcId="124519" fullCalcOnLoad="1"/>)",
         .cells = "A1=n:1 A2=e:#DIV/0! B2=n:11 C2=n:2 D2=n:3 E2=u:" + why,
         .recalculated = 2,
         .notRecalculated = 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        testing::writeZip(dir / "formulas.xlsx", testing::onePackage(rows, {}, {}, c.calculation));
        Worksheet read = readFirstWorksheet(dir / "formulas.xlsx");
        EXPECT_EQ(read.lastColumn(), 5u) << c.name;
        EXPECT_EQ(describe(read), c.cells) << c.name;
        const FormulaSummary& summary = read.formulaSummary();
        EXPECT_EQ(summary.formulas, 5u) << c.name;
        EXPECT_EQ(summary.recalculated, c.recalculated) << c.name;
        // B2 rather than A2, the first formula of the row, because A2's saved error is what 1/0
        // computes.
        EXPECT_EQ(summary.firstRecalculated, "B2") << c.name;
        EXPECT_EQ(summary.notRecalculated, c.notRecalculated) << c.name;
        if (c.notRecalculated > 0) {
            EXPECT_EQ(summary.firstNotRecalculated, "E2") << c.name;
            EXPECT_EQ(summary.whyNotRecalculated, why) << c.name;
        }
    }
}

// The other sheets are read only when a formula names them: a sheet that no formula reaches may
// be broken or missing, as before formulas were computed.
TEST(ReadFirstWorksheet, OtherSheetsAreReadOnlyWhenAFormulaNamesThem) {
    // Becomes part of the sheet Price List, where B2 is the 10 that the third case multiplies. The
    // row with C1 is appended after it, so that sheet's rows stand out of order, 2 before 1.
    const std::string base = R"(<row r="2"><c r="B2"><v>10</v></c></row>)";
    struct Case {
        const char* name;
        // B1's formula; when it is empty, B1 is left out. The text goes into the XML as it is, so
        // it may not hold an ampersand or a less-than sign.
        std::string formula;
        std::string broken;  // the sheet that no formula should need
        std::string cells;
    } cases[] = {
        {.name = "no formula", .formula = "", .broken = "Broken", .cells = "A1=n:1"},
        {.name = "a formula of this sheet",
         .formula = "A1+1",
         .broken = "Broken",
         .cells = "A1=n:1 B1=n:2"},
        {.name = "a quoted name and a defined name",
         .formula = "'Price List'!B2*Rate",
         .broken = "Broken",
         .cells = "A1=n:1 B1=n:11.6"},
        {.name = "a sheet whose part is missing",
         .formula = "Broken!A1+1",
         .broken = "Broken",
         .cells = "the workbook has no part xl/worksheets/sheet3.xml"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string row = R"(<row r="1"><c r="A1"><v>1</v></c>)";
        if (!c.formula.empty()) row += "<c r=\"B1\"><f>" + c.formula + "</f></c>";
        // The sheet that is read comes first, Price List second and the broken one third, whose
        // part the last case reports as sheet3.xml. Rate stands for C1 of Price List, so the third
        // case reaches that sheet twice: 10 * 1.16 = 11.6.
        testing::Parts parts = testing::withSheet(
            testing::withSheet(
                testing::onePackage(
                    row + "</row>", {}, {},
                    R"(<definedNames><definedName name="Rate">'Price List'!$C$1</definedName></definedNames>)"),
                "Price List", base + R"(<row r="1"><c r="C1"><v>1.16</v></c></row>)"),
            c.broken, "");
        testing::writeZip(dir / "sheets.xlsx", parts);
        std::string got;
        try {
            got = describe(readFirstWorksheet(dir / "sheets.xlsx"));
        } catch (const WorkbookError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.cells) << c.name;
    }
}

// Each family whose cost once grew with the square of its size, in its fault's shape; its cost per
// byte at three sizes is the benchmark's (bench/sheet).
TEST(ReadFirstWorksheet, TheSquareCostFamiliesReadAsAnyWorkbook) {
    TempDir dir;
    for (const auto& family : testing::kQuadraticFamilies) {
        // Stored rather than deflated: a repetitive part takes as many bytes in the archive as it
        // inflates to, so the cap on the inflation ratio does not stop it before its XML is read.
        testing::writeZip(dir / "family.xlsx", family.make(family.smallSize), {}, /*store=*/true);
        // A family that can be read must come down to A1 alone; one that cannot must end in a
        // WorkbookError and no other type.
        if (family.reads)
            EXPECT_EQ(describe(readFirstWorksheet(dir / "family.xlsx")), "A1=n:1") << family.name;
        else
            EXPECT_THROW(readFirstWorksheet(dir / "family.xlsx"), WorkbookError) << family.name;
    }
}

// The range covers 1048576 rows by 16384 columns, 2 to the power 34 positions. Even one byte for
// each would take 16 GiB, so the read can pass only if storage follows the cells present. XFD is
// column 24*676 + 6*26 + 4 = 16384.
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
        // The view comes from a copy of the worksheet. Both worksheets end with the block, so the
        // text is compared before then and not used afterwards.
        text = kept.cell(0).value.text;
        EXPECT_EQ(text, "kept");
    }
    // Index 0 is the only cell. An index past the end is the caller's mistake and gives
    // std::out_of_range, not the WorkbookError of a bad file.
    EXPECT_THROW(readFirstWorksheet(dir / "copy.xlsx").cell(1), std::out_of_range);
}

// A part of `size` bytes that deflates to almost nothing.
std::string repeated(std::size_t size) {
    // The spaces go between two elements, where XML allows them, so the sheet stays well formed
    // and the ratio is what is refused. Without "<sheetData>" in the text, insert would throw
    // std::out_of_range.
    std::string xml = testing::sheetXml("");
    xml.insert(xml.find("<sheetData>"), size, ' ');
    return xml;
}

TEST(ReadFirstWorksheet, BadInputFailsWithAWorkbookError) {
    TempDir dir;
    auto valid = testing::onePackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    testing::writeZip(dir / "valid.xlsx", valid);
    // The finished bytes are needed for the file that is cut short: its first half lacks the
    // central directory, which stands at the end of a zip.
    const std::string validBytes = testing::readFile(dir / "valid.xlsx");
    auto without = [&](const std::string& part) {
        auto parts = valid;
        std::erase_if(parts, [&](const auto& p) { return p.first == part; });
        return testing::zipBytes(parts);
    };
    // Swaps the bytes of one part and keeps its name. A name that matches no part would leave the
    // package valid, and the case would then fail with "no error".
    auto replaced = [&](const std::string& part, const std::string& bytes) {
        auto parts = valid;
        for (auto& p : parts)
            if (p.first == part) p.second = bytes;
        return testing::zipBytes(parts);
    };
    // The valid package with its sheets replaced; "rId1" names its worksheet.
    auto sheets = [&](const std::string& entries) {
        auto parts = valid;
        for (auto& p : parts) {
            // Everything from "<sheets>" to the end of the part is replaced, so the closing tag of
            // the workbook has to be written again.
            if (p.first == "xl/workbook.xml")
                p.second.replace(p.second.find("<sheets>"), std::string::npos,
                                 "<sheets>" + entries + "</sheets></workbook>");
        }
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
        {"two relationships of one id",
         replaced("xl/_rels/workbook.xml.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                  "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId1\" "
                  "Type=\"x/worksheet\" Target=\"worksheets/other.xml\"/></Relationships>"),
         "two relationships have the id \"rId1\""},
        {"a sheet without a relationship id", sheets("<sheet name=\"S\"/>"),
         "the workbook's sheet 1 names no relationship"},
        {"a sheet naming a missing relationship",
         sheets("<sheet name=\"S\" r:id=\"rId9\"/><sheet name=\"T\" r:id=\"rId1\"/>"),
         "the workbook's sheet 1 names the missing relationship \"rId9\""},
        {"a text cell needs the missing shared strings",
         testing::zipBytes(
             withoutPart(testing::onePackage(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
                                             testing::sharedStringsXml({"<t>a</t>"})),
                         "xl/sharedStrings.xml")),
         "the workbook has no part xl/sharedStrings.xml"},
    };
    for (const auto& c : cases) {
        testing::writeFile(dir / "bad.xlsx", c.bytes);
        try {
            readFirstWorksheet(dir / "bad.xlsx");
            // Reached when the read did not throw. ADD_FAILURE records it and lets the other cases
            // run.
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
