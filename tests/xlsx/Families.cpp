#include "tests/xlsx/Families.h"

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

}  // namespace xlsx::testing
