// Writes the fuzz target's seed corpus: small workbooks whose parts are stored, not deflated, so
// that the fuzzer's mutations reach the XML.
#include <iostream>

#include "tests/xlsx/Families.h"
#include "tests/xlsx/Fixtures.h"

namespace {

using xlsx::testing::onePackage;
using xlsx::testing::sharedStringsXml;

const char* kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>"
    "<numFmt numFmtId=\"164\" formatCode=\"[$&#8364;-407]#,##0.00\"/></numFmts><cellXfs>"
    "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: xlsx_make_seeds FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::pair<const char*, xlsx::testing::Parts> seeds[] = {
        {"valid-numbers.xlsx", onePackage(R"(<row r="1"><c r="A1"><v>1234</v></c>)"
                                          R"(<c r="C1"><v>-1.5E-5</v></c></row>)"
                                          R"(<row r="5"><c r="C5" s="0"/></row>)")},
        {"valid-strings.xlsx",
         onePackage(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                    R"(<c r="C1" t="inlineStr"><is><t>in_x0041_</t></is></c></row>)",
                    sharedStringsXml({"<t>code</t>", "<r><t>a</t></r><rPh><t>b</t></rPh>"}))},
        {"valid-types.xlsx",
         onePackage(R"(<row><c s="1"><v>44197.5</v></c><c s="2"><v>1.123456</v></c><c t="b">)"
                    R"(<v>1</v></c><c t="e"><v>#N/A</v></c><c t="str"><f>1</f><v/></c>)"
                    R"(<c t="d"><v>2021-01-01T06:00:00</v></c><c><f>A1</f></c></row>)",
                    {}, kStyles, "<workbookPr date1904=\"1\"/>")},
        {"valid-unordered.xlsx", onePackage(R"(<row r="3"><c r="B3"><v>3</v></c></row>)"
                                            R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1">)"
                                            R"(<v>0</v></c></row><row r="3"><c r="B3"><v>9)"
                                            R"(</v></c></row>)")},
        {"valid-corner.xlsx", onePackage(R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c>)"
                                         R"(</row>)")},
        {"bad-index.xlsx", onePackage(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)",
                                      sharedStringsXml({"<t>x</t>"}))},
        // The families whose cost once grew with the square of their size.
        {"valid-many-sheets.xlsx", xlsx::testing::manySheetsWithLongIds(64)},
        {"bad-late-chart.xlsx", xlsx::testing::manySheetsNamingOneLateChart(64)},
        {"valid-long-namespace.xlsx", xlsx::testing::manyElementsOfALongNamespace(4096, 65536)},
        {"valid-formulas.xlsx",
         onePackage(R"(<row r="1"><c r="A1"><f>1+1</f></c><c r="B1"><f>2</f><v> 2 </v></c>)"
                    R"(<c r="C1" t="d"><v>2021-02-30</v></c><c r="D1" t="b"><v/></c></row>)",
                    {}, {}, R"(<calcPr fullCalcOnLoad="1"/>)")},
    };
    for (const auto& [name, parts] : seeds)
        xlsx::testing::writeZip(folder / name, parts, {}, /*store=*/true);
    // The formula families at their small size, and formulas of every form over other sheets.
    const std::pair<const char*, xlsx::testing::Parts> formulaSeeds[] = {
        {"valid-formula-sum-column.xlsx", xlsx::testing::sumOfAWholeColumnInEveryRow(16)},
        {"valid-formula-lookups.xlsx", xlsx::testing::lookupInEveryRow(16)},
        {"valid-formula-chain.xlsx", xlsx::testing::chainOfDependencies(16)},
        {"valid-formula-nesting.xlsx", xlsx::testing::nestedParentheses(200)},
        {"valid-formula-shared.xlsx", xlsx::testing::sharedFormulaDownTheColumn(16)},
        {"valid-formula-forms.xlsx",
         xlsx::testing::withSheet(
             onePackage(R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>'Base 2'!A1*Rate</f></c>)"
                        R"(<c r="C1"><f t="array" ref="C1:C3">A1:A3*2</f></c><c r="D1" t="str">)"
                        R"(<f t="shared" ref="D1:D2" si="0">IF(A1&gt;1,"a"&amp;A1,ROUND(A1,1))</f>)"
                        R"(<v>x</v></c></row><row r="2"><c r="A2" t="b"><v>1</v></c>)"
                        R"(<c r="D2"><f t="shared" si="0"/></c></row><row r="3"><c r="A3" t="e">)"
                        R"(<v>#N/A</v></c><c r="B3"><f>VLOOKUP(A1,'Base 2'!A:B,2,FALSE)</f></c>)"
                        R"(<c r="E3"><f>SUM(A:A)+XYZ(1)</f><v>4</v></c></row>)",
                        {}, {},
                        R"(<definedNames><definedName name="Rate">'Base 2'!$B$1</definedName>)"
                        R"(</definedNames>)"),
             "Base 2", R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1/4</f></c></row>)")},
    };
    for (const auto& [name, parts] : formulaSeeds)
        xlsx::testing::writeZip(folder / name, parts, {}, /*store=*/true);
    // Single parts: the first byte picks the parser (0 sheet, 1 shared strings, 2 styles,
    // 3 workbook, 4 relationships).
    const auto& strings = seeds[1].second;
    const auto& types = seeds[2].second;
    auto part = [](const xlsx::testing::Parts& parts, const std::string& name) {
        for (const auto& [partName, bytes] : parts)
            if (partName == name) return bytes;
        return std::string();
    };
    const std::pair<const char*, std::string> singles[] = {
        {"part-sheet.xml", '\0' + part(types, "xl/worksheets/sheet1.xml")},
        {"part-strings.xml", '\1' + part(strings, "xl/sharedStrings.xml")},
        {"part-styles.xml", '\2' + std::string(kStyles)},
        {"part-workbook.xml", '\3' + part(types, "xl/workbook.xml")},
        {"part-rels.xml", '\4' + part(types, "xl/_rels/workbook.xml.rels")},
    };
    for (const auto& [name, bytes] : singles) xlsx::testing::writeFile(folder / name, bytes);
    return 0;
}
