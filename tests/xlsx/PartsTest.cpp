// The XML parts of a workbook, each parsed alone from literal XML.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"
#include "tests/xlsx/Fixtures.h"

namespace xlsx::detail {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";

using testing::describe;

TEST(Relationships, TargetsResolveRelativeAndAbsolute) {
    struct Case {
        const char* source;
        const char* target;
        const char* part;
    } cases[] = {
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "/xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/Data.xml", "xl/worksheets/Data.xml"},
        {"xl/workbook.xml", "../xl/./worksheets/s.xml", "xl/worksheets/s.xml"},
        {"xl/workbook.xml", "../../../etc/passwd", "etc/passwd"},
        {"xl/workbook.xml", "worksheets/my%20sheet.xml", "xl/worksheets/my sheet.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveTarget(c.source, c.target), c.part) << c.source << " + " << c.target;
    EXPECT_EQ(relationshipsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationshipsPartOf("workbook.xml"), "_rels/workbook.xml.rels");
}

TEST(Relationships, ReadsIdTypeTargetWithAnyPrefix) {
    auto relationships = parseRelationships(
        R"(<p:Relationships xmlns:p="http://schemas.openxmlformats.org/package/2006/relationships">
             <p:Relationship Id="rId2" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="/xl/ws/a.xml"/>
             <p:Relationship Id="rId9" Type="x/hyperlink" Target="https://example.org" TargetMode="External"/>
           </p:Relationships>)");
    ASSERT_EQ(relationships.size(), 2u);
    EXPECT_EQ(relationships[0].id, "rId2");
    EXPECT_EQ(relationshipKind(relationships[0].type), "worksheet");
    EXPECT_EQ(relationships[0].target, "/xl/ws/a.xml");
    EXPECT_FALSE(relationships[0].external);
    EXPECT_TRUE(relationships[1].external);
}

TEST(WorkbookPart, SheetsInOrderAndTheDateSystem) {
    struct Case {
        std::string xml;
        bool date1904;
        std::vector<std::string> ids;
    } cases[] = {
        {std::string("<workbook xmlns=\"") + kMain +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<workbookPr date1904=\"1\"/><sheets><sheet name=\"b\" sheetId=\"2\" r:id=\"rId7\"/>"
             "<sheet name=\"a\" sheetId=\"1\" r:id=\"rId3\"/></sheets></workbook>",
         true,
         {"rId7", "rId3"}},
        {std::string("<x:workbook xmlns:x=\"") + kStrict +
             "\" xmlns:rel=\"http://purl.oclc.org/ooxml/officeDocument/relationships\">"
             "<x:workbookPr date1904=\"false\"/><x:sheets><x:sheet rel:id=\"rId1\"/></x:sheets>"
             "</x:workbook>",
         false,
         {"rId1"}},
        {std::string("<workbook xmlns=\"") + kMain +
             "\"><workbookPr date1904=\"true\"/></workbook>",
         true,
         {}},
        // An r:id counts only while r names the relationships namespace.
        {std::string("<workbook xmlns=\"") + kMain +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet r:id=\"rId1\"/><sheet xmlns:r=\"urn:other\" r:id=\"rId2\"/>"
             "<sheet r:id=\"rId3\"/></sheets></workbook>",
         false,
         {"rId1", "", "rId3"}},
    };
    for (const auto& c : cases) {
        WorkbookInfo info = parseWorkbook(c.xml);
        EXPECT_EQ(info.date1904, c.date1904) << c.xml;
        EXPECT_EQ(info.sheetRelationshipIds, c.ids) << c.xml;
    }
}

TEST(WorkbookPart, SheetNamesDefinedNamesAndTheRecalculationFlag) {
    const WorkbookInfo info = parseWorkbook(
        std::string("<workbook xmlns=\"") + kMain +
        "\"><sheets><sheet name=\"Prices\"/><sheet name=\"Price List\"/></sheets>"
        "<definedNames><definedName name=\"Rate\">Data!$E$1</definedName>"
        "<definedName name=\"Local\" localSheetId=\"1\">'Price List'!$A$1:$A$5</definedName>"
        "<definedName name=\"Odd\" localSheetId=\"x\">1</definedName>"
        "<definedName>2</definedName></definedNames>"
        "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
    EXPECT_EQ(info.sheetNames, (std::vector<std::string>{"Prices", "Price List"}));
    EXPECT_TRUE(info.recalculateOnOpen);
    ASSERT_EQ(info.definedNames.size(), 2u);  // a name without a name, or of no sheet, is none
    EXPECT_EQ(info.definedNames[0].name, "Rate");
    EXPECT_FALSE(info.definedNames[0].localSheet);
    EXPECT_EQ(info.definedNames[0].text, "Data!$E$1");
    EXPECT_EQ(info.definedNames[1].localSheet, 1u);
    EXPECT_EQ(info.definedNames[1].text, "'Price List'!$A$1:$A$5");
}

TEST(Styles, FormatCodesThatShowDatesOrCurrency) {
    using F = NumberFormat;
    struct Case {
        const char* code;
        NumberFormat format;
    } cases[] = {
        {"General", F::General},
        {"0.00", F::General},
        {"#,##0.00;[Red]-#,##0.00", F::General},
        {"0.00E+00", F::General},
        {"yyyy-mm-dd", F::Date},
        {"d/m/yy", F::Date},
        {"[$-409]mmmm d, yyyy", F::Date},
        {"h:mm AM/PM", F::Date},
        {"[h]:mm:ss", F::Date},
        {"[ss]", F::Date},
        {"mm:ss.0", F::Date},
        {"\"day\" 0", F::General},    // letters in quotes are literal text
        {"\\d\\a\\y 0", F::General},  // so are escaped letters
        {"[Red][<=100]0", F::General},
        {"0_m", F::General},  // _ makes room for the width of the next char
        {"*s0", F::General},  // * repeats the next char
        {"\"$\"#,##0.00", F::Currency},
        {"$#,##0.00", F::Currency},
        {"#,##0.00 [$\xE2\x82\xAC-407]", F::Currency},
        {"#,##0 \xC2\xA3", F::Currency},
        {"[$USD] #,##0", F::Currency},
        {"\\$0.00", F::Currency},
        {"[$-401]0.00", F::General},  // a locale tag alone names no currency
        {"#,##0.00 \xEF\xB7\xBC", F::Currency},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyFormatCode(c.code), c.format) << c.code;
}

TEST(Styles, BuiltInFormatIds) {
    for (unsigned id = 0; id < 200; ++id) {
        bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
                    (id >= 50 && id <= 58);
        bool currency = (id >= 5 && id <= 8) || id == 42 || id == 44;
        NumberFormat expected = date       ? NumberFormat::Date
                                : currency ? NumberFormat::Currency
                                           : NumberFormat::General;
        EXPECT_EQ(classifyBuiltInFormat(id), expected) << id;
    }
}

TEST(Styles, CellFormatsResolveCustomAndBuiltInIds) {
    auto formats = parseStyles(std::string("<styleSheet xmlns=\"") + kMain + R"(">
        <numFmts count="2"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>
          <numFmt numFmtId="14" formatCode="0.00"/></numFmts>
        <cellStyleXfs count="1"><xf numFmtId="7"/></cellStyleXfs>
        <cellXfs count="9"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/>
          <xf numFmtId="22"/><xf numFmtId="7"/><xf numFmtId="44"/><xf numFmtId="43"/><xf/>
        </cellXfs></styleSheet>)");
    using F = NumberFormat;
    EXPECT_EQ(formats, (std::vector<F>{F::General, F::Date, F::General, F::Date, F::Currency,
                                       F::Currency, F::General, F::General}));
}

TEST(SharedStrings, RunsJoinedPhoneticLeftOutEscapesDecodedSpacesKept) {
    SharedStrings strings = parseSharedStrings(testing::sharedStringsXml({
        "<t>plain</t>",
        "<r><rPr><b/></rPr><t>rich </t></r><r><t xml:space=\"preserve\">text </t></r>",
        "<r><t>\xE6\x9D\xB1</t></r><rPh sb=\"0\" eb=\"1\"><t>\xE3\x83\x88</t></rPh>"
        "<phoneticPr fontId=\"1\"/>",
        "<t>  two  spaces\n</t>",
        "<t>a_x000D__x000A_b_x005F_x0041_</t>",
        "<t/>",
        "<t>&lt;&amp;&gt;</t>",
    }));
    std::vector<std::string> texts;
    for (auto span : strings.spans) texts.push_back(strings.text.substr(span.offset, span.length));
    EXPECT_EQ(texts, (std::vector<std::string>{"plain", "rich text ", "\xE6\x9D\xB1",
                                               "  two  spaces\n", "a\r\nb_x0041_", "", "<&>"}));
}

TEST(SharedStrings, EscapesDecodeToUtf8) {
    struct Case {
        const char* raw;
        const char* text;
    } cases[] = {
        {"_x0041_", "A"},
        {"_x00e9_", "\xC3\xA9"},
        {"_x0627_", "\xD8\xA7"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_x",
         "\xEF\xBF\xBD"
         "x"},
        {"_x005F_", "_"},
        {"_x005F_x0041_", "_x0041_"},
        {"_x41_", "_x41_"},
        {"_xZZZZ_", "_xZZZZ_"},
        {"_x0041", "_x0041"},
        {"a_b", "a_b"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendUnescaped(out, c.raw);
        EXPECT_EQ(out, c.text) << c.raw;
    }
}

TEST(CellReferences, PlacesAndRefusals) {
    struct Case {
        const char* text;
        std::uint32_t row;
        std::uint32_t column;
    } good[] = {{"A1", 1, 1},
                {"Z9", 9, 26},
                {"AA10", 10, 27},
                {"XFD1048576", 1048576, 16384},
                {"c5", 5, 3}};
    for (const auto& c : good) {
        CellReference place = parseCellReference(c.text);
        EXPECT_EQ(place.row, c.row) << c.text;
        EXPECT_EQ(place.column, c.column) << c.text;
    }
    for (const char* bad : {"", "A", "1", "A0", "A01", "XFE1", "A1048577", "AAAA1", "A-1", "A1B",
                            "$A$1", "A 1", "A99999999999"})
        EXPECT_THROW(parseCellReference(bad), WorkbookError) << '"' << bad << '"';
    for (const char* bad : {"", "0", "1048577", "-1", "x", "1.5"})
        EXPECT_THROW(parseRowNumber(bad), WorkbookError) << '"' << bad << '"';
}

// Records the names as the parser hands them over, "+" for a start and "-" for an end.
class NameRecorder : public XmlHandler {
  public:
    std::string events;

    void startElement(const XmlName& name, const char**) override { record('+', name); }
    void endElement(const XmlName& name) override { record('-', name); }
    void characters(std::string_view) override {}

  private:
    void record(char sign, const XmlName& name) {
        events += sign;
        events += name.space.empty() ? "" : "{" + std::string(name.space) + "}";
        events += name.local;
        events += name.spreadsheet ? "" : "!";
        events += ' ';
    }
};

TEST(XmlNames, EndsCarryTheNamesOfTheirStartsAcrossNamespaces) {
    NameRecorder recorder;
    parseXml("test",
             R"(<worksheet xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main" xmlns:x="urn:x">)"
             R"(<x:ext><inner xmlns=""><c/></inner><x:c>t</x:c></x:ext><row/></worksheet>)",
             recorder);
    const std::string strict = "{http://purl.oclc.org/ooxml/spreadsheetml/main}";
    EXPECT_EQ(recorder.events, "+" + strict + "worksheet +{urn:x}ext! +inner +c -c -inner " +
                                   "+{urn:x}c! -{urn:x}c! -{urn:x}ext! +" + strict + "row -" +
                                   strict + "row -" + strict + "worksheet ");
}

// Cell numbers read exactly as std::from_chars reads them, short plain decimals included.
TEST(CellValues, NumbersReadAsFromCharsReadsThem) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "7",
                                      "1234",
                                      "12.5",
                                      "-12.5",
                                      "0.1",
                                      "007.25",
                                      "999999999999999",
                                      "0.000000000000001",
                                      "123456789012345.6",
                                      "1234567890123456",
                                      "9007199254740993",
                                      "1.5E-5",
                                      "2.5e15",
                                      "1e400",
                                      ".5",
                                      "5.",
                                      "-",
                                      "",
                                      "1.2.3",
                                      "+1",
                                      "1 ",
                                      "0x10",
                                      "inf",
                                      "nan",
                                      "12abc"};
    std::mt19937_64 random(1218);
    for (int i = 0; i < 20000; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 16),
                      static_cast<double>(random() % 100000000000) / 1000.0);
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
        const bool readable =
            error == std::errc() && end == text.data() + text.size() && std::isfinite(expected);
        double value = 0;
        ASSERT_EQ(parseNumber(text, value), readable) << '"' << text << '"';
        if (readable) {
            EXPECT_EQ(value, expected) << text;
            EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        }
    }
}

TEST(CellValues, DatesInBothSystemsAndCurrencyRounding) {
    EXPECT_EQ(toOleDate(0.25, false), 0.25);    // a time alone
    EXPECT_EQ(toOleDate(1, false), 2);          // 1 January 1900
    EXPECT_EQ(toOleDate(59.5, false), 60.5);    // 28 February 1900, noon
    EXPECT_EQ(toOleDate(61, false), 61);        // 1 March 1900
    EXPECT_EQ(toOleDate(44197, false), 44197);  // 1 January 2021
    EXPECT_EQ(toOleDate(42735, true), 44197);   // 1 January 2021 in the 1904 system
    EXPECT_EQ(parseIsoDate("2021-01-01"), 44197);
    EXPECT_EQ(parseIsoDate("2021-01-01T06:00:00Z"), 44197.25);
    EXPECT_EQ(parseIsoDate("1899-12-30T12:00"), 0.5);
    EXPECT_FALSE(parseIsoDate("2021-13-01"));
    EXPECT_FALSE(parseIsoDate("yesterday"));
    EXPECT_FALSE(parseIsoDate("2021-01-01 junk"));
    EXPECT_EQ(roundCurrency(1.123456), 1.1235);
    EXPECT_EQ(roundCurrency(-2.5), -2.5);
    EXPECT_EQ(roundCurrency(0.00004), 0);
    EXPECT_FALSE(roundCurrency(1e300));
}

TEST(SheetData, CellsTypedPlacedAndOrdered) {
    auto formats = std::vector<NumberFormat>{NumberFormat::General, NumberFormat::Date,
                                             NumberFormat::Currency};
    SharedStrings strings =
        parseSharedStrings(testing::sharedStringsXml({"<t>zero</t>", "<t>one</t>"}));
    struct Case {
        const char* name;
        std::string sheetData;
        std::string cells;
        std::uint32_t lastRow;
        std::uint32_t lastColumn;
    } cases[] = {
        {"empty sheet", "", "", 1, 1},
        {"numbers",
         R"(<row r="1"><c r="A1"><v>1234</v></c><c r="B1"><v>0.30000000000000004</v></c><c r="C1" t="n"><v>-1.5E-5</v></c></row>)",
         "A1=n:1234 B1=n:0.3 C1=n:-1.5e-05", 1, 3},
        {"shared strings",
         R"(<row r="2"><c r="B2" t="s"><v>1</v></c><c r="C2" t="s"><v>0</v></c></row>)",
         "B2=t:one C2=t:zero", 2, 3},
        {"inline strings",
         R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>in</t></r><r><t>line_x0021_</t></r><rPh><t>x</t></rPh></is></c></row>)",
         "A1=t:inline!", 1, 1},
        {"formula text, truth, error",
         R"(<row r="1"><c r="A1" t="str"><f>A2&amp;""</f><v>txt</v></c><c r="B1" t="str"><f>""</f><v/></c><c r="C1" t="b"><v>1</v></c><c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="E1" t="b"><v>0</v></c></row>)",
         "A1=t:txt B1=t: C1=b:1 D1=e:#DIV/0! E1=b:0", 1, 5},
        {"formula without a saved result",
         R"(<row r="1"><c r="A1"><f>1+1</f></c><c r="B1" t="str"><f>"a"</f></c><c r="C1"><f>2</f><v/></c><c r="D1" t="b"><f>TRUE</f><v></v></c></row>)",
         "A1=u:a formula without a saved result B1=u:a formula without a saved result "
         "C1=u:a formula without a saved result D1=u:a formula without a saved result",
         1, 4},
        {"formula with its saved result",
         R"(<row r="1"><c r="A1"><f>10*1.1</f><v>11</v></c><c r="B1"><f t="shared" si="0"/><v>0</v></c></row>)",
         "A1=n:11 B1=n:0", 1, 2},
        {"blanks around numbers, underflow, an empty truth value",
         "<row r=\"1\"><c r=\"A1\"><v> 12 </v></c><c r=\"B1\"><v>\n\t-1.5\r\n</v></c>"
         "<c r=\"C1\"><v>1e-400</v></c><c r=\"D1\"><v>-2.5e-330</v></c><c r=\"E1\" "
         "t=\"b\"><v/></c><c r=\"F1\" t=\"s\"><v> 1 </v></c><c r=\"G1\" t=\"str\"><v> a "
         "</v></c></row>",
         "A1=n:12 B1=n:-1.5 C1=n:0 D1=n:0 F1=t:one G1=t: a ", 1, 7},
        {"ISO dates that are no real date or time",
         R"(<row r="1"><c r="A1" t="d"><v>2021-02-30</v></c><c r="B1" t="d"><v>2021-01-01T25:99:00</v></c><c r="C1" t="d"><v>2020-02-29T23:59:59.5</v></c><c r="D1" t="d"><v>1900-02-29</v></c><c r="E1" t="d"><v>soon</v></c></row>)",
         "A1=u:not a real date and time: \"2021-02-30\" B1=u:not a real date and time: "
         "\"2021-01-01T25:99:00\" C1=d:43890.999994213 D1=u:not a real date and time: "
         "\"1900-02-29\" E1=u:not a real date and time: \"soon\"",
         1, 5},
        {"styles: date, currency, out of range",
         R"(<row r="1"><c r="A1" s="1"><v>44197.25</v></c><c r="B1" s="2"><v>1.123456</v></c><c r="C1" s="9"><v>7</v></c></row>)",
         "A1=d:44197.25 B1=c:1.1235 C1=n:7", 1, 3},
        {"ISO date cell", R"(<row r="1"><c r="A1" t="d"><v>2021-01-01T12:00:00</v></c></row>)",
         "A1=d:44197.5", 1, 1},
        {"styled empty cell counts",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="9"><c r="F9" s="1"/></row>)", "A1=n:1",
         9, 6},
        {"no r attributes follow their neighbours",
         R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row><row r="5"><c r="C5"><v>4</v></c><c><v>5</v></c></row><row><c><v>6</v></c></row>)",
         "A1=n:1 B1=n:2 A2=n:3 C5=n:4 D5=n:5 A6=n:6", 6, 4},
        {"out of order, the last of duplicates stays",
         R"(<row r="3"><c r="B3"><v>3</v></c></row><row r="1"><c r="C1"><v>1</v></c><c r="A1"><v>0</v></c></row><row r="3"><c r="B3"><v>9</v></c></row>)",
         "A1=n:0 C1=n:1 B3=n:9", 3, 3},
        {"dimension, cols and spans are not trusted",
         R"(<row r="2" spans="1:16384"><c r="B2"><v>1</v></c></row>)", "B2=n:1", 2, 2},
        {"far corner",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c></row>)",
         "A1=n:1 XFD1048576=n:2", 1048576, 16384},
        {"other namespaces ignored",
         R"(<row r="1"><c r="A1"><v>1</v><x14:foo xmlns:x14="urn:other"><v>9</v></x14:foo></c></row>)",
         "A1=n:1", 1, 1},
    };
    for (const auto& c : cases) {
        Worksheet sheet = parseWorksheet(testing::sheetXml(c.sheetData), {strings, formats, false});
        EXPECT_EQ(describe(sheet), c.cells) << c.name;
        EXPECT_EQ(sheet.lastRow(), c.lastRow) << c.name;
        EXPECT_EQ(sheet.lastColumn(), c.lastColumn) << c.name;
    }
}

// Each formula as the file writes it; a shared formula's other cells take the text of the one
// that carries it, moved to their place, and an array formula is its range's first cell.
TEST(SheetData, FormulasAsTheFileWritesThem) {
    const Worksheet sheet = parseWorksheet(testing::sheetXml(
        R"(<row r="2"><c r="C2"><f>B2*1.16</f><v>11.6</v></c><c r="D2"><f t="shared" ref="D2:D3" si="4">ROUND(B2,2)</f><v>1</v></c>)"
        R"(<c r="E2"><f t="array" ref="E2:E4">B2:B4*2</f><v>2</v></c><c r="F2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c></row>)"
        R"(<row r="3"><c r="D3"><f t="shared" si="4"/><v>2</v></c><c r="E3"><v>4</v></c></row>)"));
    std::string texts;
    for (const FormulaText& formula : sheet.formulaTexts())
        texts += cellReference(formula.row, formula.column) +
                 (formula.array ? "{=" + formula.text + "}" : "=" + formula.text) +
                 (formula.sharedAt.empty() ? " " : " from " + formula.sharedAt + " ");
    EXPECT_EQ(texts, "C2=B2*1.16 D2=ROUND(B2,2) E2{=B2:B4*2} F2=\"a\"&\"b\" D3=ROUND(B3,2) ");
    EXPECT_EQ(describe(sheet), "C2=n:11.6 D2=n:1 E2=n:2 F2=t:ab D3=n:2 E3=n:4");
}

TEST(XmlNames, PrefixesNameTheNamespaceInScopeAndMustBeDeclared) {
    NameRecorder recorder;
    parseXml("test",
             std::string(R"(<x:a xmlns:x="urn:x"><x:b xmlns:x=")") + kMain +
                 R"("><x:c/></x:b><x:d/></x:a>)",
             recorder);
    const std::string main = "{" + std::string(kMain) + "}";
    EXPECT_EQ(recorder.events, "+{urn:x}a! +" + main + "b +" + main + "c -" + main + "c -" + main +
                                   "b +{urn:x}d! -{urn:x}d! -{urn:x}a! ");
    for (const char* bad : {"<x:a/>", R"(<a xmlns:x="urn:x"/><x:b/>)", R"(<a xmlns:x=""/>)"}) {
        NameRecorder ignored;
        EXPECT_THROW(parseXml("test", bad, ignored), WorkbookError) << bad;
    }
}

TEST(XmlEncodings, SingleByteEncodingsThatExpatLacks) {
    struct Case {
        const char* encoding;
        std::string bytes;  // of the text
        std::string text;   // in UTF-8
    } cases[] = {
        {.encoding = "windows-1256", .bytes = "\xC7\xE1 \x80", .text = "\u0627\u0644 \u20AC"},
        {.encoding = "CP1256", .bytes = "\xC7", .text = "\u0627"},
        {.encoding = "ISO-8859-6", .bytes = "\xC7", .text = "\u0627"},
        {.encoding = "koi8-r", .bytes = "\xC1", .text = "\u0430"},
        {.encoding = "windows-1252", .bytes = "\x80\xE9", .text = "\u20AC\u00E9"},
        {.encoding = "IBM866", .bytes = "\x80", .text = "\u0410"},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                "\"?><sst xmlns=\"" + kMain + "\"><si><t>" + c.bytes +
                                "</t></si></sst>";
        const SharedStrings strings = parseSharedStrings(xml);
        ASSERT_EQ(strings.spans.size(), 1u) << c.encoding;
        EXPECT_EQ(strings.text, c.text) << c.encoding;
    }
    // A byte the encoding leaves undefined, and an encoding no one knows.
    for (const char* bad : {"<?xml version=\"1.0\" encoding=\"windows-1253\"?><sst>\xAA</sst>",
                            "<?xml version=\"1.0\" encoding=\"x-unknown\"?><sst/>"})
        EXPECT_THROW(parseSharedStrings(bad), WorkbookError) << bad;
}

TEST(SheetData, PrefixedAndStrictNamespaces) {
    for (const char* space : {kMain, kStrict}) {
        std::string xml = std::string("<x:worksheet xmlns:x=\"") + space +
                          "\"><x:dimension ref=\"A1\"/><x:sheetData><x:row r=\"4\"><x:c r=\"B4\" "
                          "t=\"inlineStr\"><x:is><x:t>hi</x:t></x:is></x:c></x:row></x:sheetData>"
                          "</x:worksheet>";
        Worksheet sheet = parseWorksheet(xml);
        EXPECT_EQ(describe(sheet), "B4=t:hi") << space;
        EXPECT_EQ(sheet.lastRow(), 4u);
    }
}

TEST(SheetData, DatesFollowTheWorkbookDateSystem) {
    std::string xml = testing::sheetXml(R"(<row r="1"><c r="A1" s="1"><v>0</v></c></row>)");
    auto formats = std::vector<NumberFormat>{NumberFormat::General, NumberFormat::Date};
    EXPECT_EQ(describe(parseWorksheet(xml, {{}, formats, true})), "A1=d:1462");
    EXPECT_EQ(describe(parseWorksheet(xml, {{}, formats, false})), "A1=d:0");
}

TEST(SheetData, BadPartsFail) {
    struct Case {
        const char* name;
        std::string xml;
    } cases[] = {
        {"shared string index out of range",
         testing::sheetXml(R"(<row r="1"><c r="A1" t="s"><v>2</v></c></row>)")},
        {"negative shared string index",
         testing::sheetXml(R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)")},
        {"malformed reference", testing::sheetXml(R"(<row r="1"><c r="1A"><v>1</v></c></row>)")},
        {"reference beyond XFD", testing::sheetXml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")},
        {"row beyond the last", testing::sheetXml(R"(<row r="1048577"><c><v>1</v></c></row>)")},
        {"counted row beyond the last",
         testing::sheetXml(R"(<row r="1048576"><c><v>1</v></c></row><row><c><v>1</v></c></row>)")},
        {"counted column beyond XFD",
         testing::sheetXml(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)")},
        {"bad number", testing::sheetXml(R"(<row r="1"><c r="A1"><v>12abc</v></c></row>)")},
        {"not finite", testing::sheetXml(R"(<row r="1"><c r="A1"><v>inf</v></c></row>)")},
        {"bad truth value",
         testing::sheetXml(R"(<row r="1"><c r="A1" t="b"><v>yes</v></c></row>)")},
        {"unknown type", testing::sheetXml(R"(<row r="1"><c r="A1" t="q"><v>1</v></c></row>)")},
        {"not well-formed", testing::sheetXml(R"(<row r="1"><c r="A1"><v>1</v></row>)")},
        {"cut short", testing::sheetXml("").substr(0, 80)},
        {"DOCTYPE", "<!DOCTYPE worksheet [<!ENTITY a \"aaaa\">]><worksheet/>"},
        {"billion laughs",
         "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&d;&d;&d;</t></is></c></row>"
         "</sheetData></worksheet>"},
        {"external entity", "<!DOCTYPE w SYSTEM \"file:///etc/passwd\"><worksheet/>"},
    };
    SharedStrings strings = parseSharedStrings(testing::sharedStringsXml({"<t>a</t>", "<t>b</t>"}));
    for (const auto& c : cases)
        EXPECT_THROW(parseWorksheet(c.xml, {strings, {}, false}), WorkbookError) << c.name;
    for (auto parse : {+[](std::string_view xml) { parseSharedStrings(xml); },
                       +[](std::string_view xml) { parseStyles(xml); },
                       +[](std::string_view xml) { parseWorkbook(xml); },
                       +[](std::string_view xml) { parseRelationships(xml); }})
        EXPECT_THROW(parse("<!DOCTYPE x><x/>"), WorkbookError);
}

}  // namespace
}  // namespace xlsx::detail
