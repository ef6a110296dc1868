#include "tests/xlsx/Families.h"

#include <functional>

namespace xlsx::testing {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipsSpace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string longId(std::size_t number) {
    return "rId" + std::string(800, 'x') + std::to_string(number);
}

std::string relationship(const std::string& id, const char* kind, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipsSpace + "/" + kind +
           "\" Target=\"" + target + "\"/>";
}

// The one-sheet package with its workbook's sheets and relationships replaced.
Parts withSheets(const std::string& sheets, const std::string& relationships) {
    Parts parts = onePackage(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    for (auto& [name, bytes] : parts) {
        if (name == "xl/workbook.xml") {
            bytes = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" +
                    kRelationshipsSpace + "\"><sheets>" + sheets + "</sheets></workbook>";
        } else if (name == "xl/_rels/workbook.xml.rels") {
            bytes =
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                "relationships\">" +
                relationships + "</Relationships>";
        }
    }
    return parts;
}

std::string sheet(const std::string& id) {
    return "<sheet name=\"s\" sheetId=\"1\" r:id=\"" + id + "\"/>";
}

}  // namespace

Parts manySheetsWithLongIds(std::size_t sheets) {
    std::string entries, relationships;
    for (std::size_t i = 0; i < sheets; ++i) {
        entries += sheet(longId(i));
        relationships += relationship(longId(i), "chartsheet", "chartsheets/sheet1.xml");
    }
    entries += sheet("rIdSheet");
    relationships += relationship("rIdSheet", "worksheet", "worksheets/sheet1.xml");
    return withSheets(entries, relationships);
}

Parts manySheetsNamingOneLateChart(std::size_t sheets) {
    std::string entries, relationships;
    for (std::size_t i = 0; i < sheets; ++i) {
        entries += sheet(longId(sheets - 1));
        relationships += relationship(longId(i), "chartsheet", "chartsheets/sheet1.xml");
    }
    return withSheets(entries, relationships);
}

Parts manyElementsOfALongNamespace(std::size_t elements, std::size_t nameLength) {
    std::string xml = std::string("<worksheet xmlns=\"") + kMain +
                      "\" xmlns:x=\"urn:" + std::string(nameLength, 'n') + "\"><x:ext>";
    xml.reserve(xml.size() + elements * 6 + 200);
    for (std::size_t i = 0; i < elements; ++i) xml += "<x:e/>";
    xml += R"(</x:ext><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)";
    Parts parts = onePackage("");
    for (auto& [name, bytes] : parts)
        if (name == "xl/worksheets/sheet1.xml") bytes = std::move(xml);
    return parts;
}

const Family kQuadraticFamilies[3] = {
    {.name = "many sheets with long relationship ids",
     .make = manySheetsWithLongIds,
     .smallSize = 64,
     .largeSize = 65535,
     .reads = true},
    {.name = "many sheets naming one late chart sheet",
     .make = manySheetsNamingOneLateChart,
     .smallSize = 64,
     .largeSize = 65535,
     .reads = false},
    {.name = "many elements of a namespace with a 1 MB name",
     .make = [](std::size_t elements) { return manyElementsOfALongNamespace(elements, 1 << 20); },
     .smallSize = 64,
     .largeSize = 1600000,
     .reads = true},
};

namespace {

// A first sheet of `size` rows: A{r} = r, B{r} the formula `formula(r)`; its results not kept.
Parts formulaRows(std::size_t size, const std::function<std::string(std::size_t)>& formula) {
    std::string data;
    data.reserve(size * 64);
    for (std::size_t row = 1; row <= size; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r +
                "\"><f>" + formula(row) + "</f></c></row>";
    }
    return onePackage(data);
}

// A sheet Base of `size` rows: A{r} = r (the key), B{r} = r * 1.5, C{r} = r + 0.25.
Parts withBase(Parts parts, std::size_t size) {
    std::string data;
    data.reserve(size * 80);
    for (std::size_t row = 1; row <= size; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r +
                "\"><v>" + std::to_string(row * 1.5) + "</v></c><c r=\"C" + r + "\"><v>" + r +
                ".25</v></c></row>";
    }
    return withSheet(std::move(parts), "Base", data);
}

}  // namespace

Parts sumOfAWholeColumnInEveryRow(std::size_t size) {
    return formulaRows(size, [](std::size_t) { return std::string("SUM(A:A)"); });
}

Parts oneCellTwinOfSum(std::size_t size) {
    return formulaRows(size, [](std::size_t row) { return "A" + std::to_string(row); });
}

// The keys in the other order, so that no lookup finds its key where it starts looking.
Parts lookupInEveryRow(std::size_t size) {
    return withBase(formulaRows(size,
                                [size](std::size_t row) {
                                    return "VLOOKUP(" + std::to_string(size + 1 - row) +
                                           ",Base!A:C,2,FALSE)";
                                }),
                    size);
}

Parts otherSheetTwinOfLookup(std::size_t size) {
    return withBase(
        formulaRows(size, [](std::size_t row) { return "Base!B" + std::to_string(row); }), size);
}

Parts chainOfDependencies(std::size_t size) {
    return formulaRows(size, [](std::size_t row) {
        return row == 1 ? std::string("A1")
                        : "B" + std::to_string(row - 1) + "+A" + std::to_string(row);
    });
}

Parts nestedParentheses(std::size_t size) {
    return onePackage("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>" +
                      std::string(size, '(') + "1" + std::string(size, ')') + "</f></c></row>");
}

Parts sharedFormulaDownTheColumn(std::size_t size) {
    std::string data;
    data.reserve(size * 64);
    for (std::size_t row = 1; row <= size; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r +
                "\">" +
                (row == 1 ? "<f t=\"shared\" ref=\"B1:B" + std::to_string(size) +
                                "\" si=\"0\">ROUND(A1*1.16,2)</f>"
                          : std::string("<f t=\"shared\" si=\"0\"/>")) +
                "</c></row>";
    }
    return onePackage(data);
}

const Family kFormulaFamilies[5] = {
    {.name = "SUM(A:A) in every row",
     .make = sumOfAWholeColumnInEveryRow,
     .smallSize = 64,
     .largeSize = 80000,
     .reads = true},
    {.name = "VLOOKUP(key,Base!A:C,2,FALSE) in every row",
     .make = lookupInEveryRow,
     .smallSize = 64,
     .largeSize = 80000,
     .reads = true},
    {.name = "a chain of dependencies down the column",
     .make = chainOfDependencies,
     .smallSize = 64,
     .largeSize = 320000,
     .reads = true},
    {.name = "one formula of nested parentheses (beyond the nesting limit)",
     .make = nestedParentheses,
     .smallSize = 4096,
     .largeSize = 4000000,
     .reads = false},
    {.name = "one shared formula down the column",
     .make = sharedFormulaDownTheColumn,
     .smallSize = 64,
     .largeSize = 320000,
     .reads = true},
};

}  // namespace xlsx::testing
