// Workbooks as a hostile sender makes them: each ends within the load's budget, as a load failure
// that leaves the table as clearGrid left it, or as a correct load. The budget's figures are
// lowered so that small files show every class; a few real-sized ones run in a child process
// under a memory limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>

#include "platform/xlsx/Workbook.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"
#include "tests/xlsx/Families.h"
#include "tests/xlsx/Fixtures.h"

namespace {

using xlsx::ReadLimits;
using xlsx::testing::onePackage;
using xlsx::testing::Parts;
using xlsx::testing::sharedStringsXml;

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// `piece` `times` times over, each with its "#" replaced by its number.
std::string numbered(const std::string& piece, std::size_t times) {
    std::string out;
    const std::size_t mark = piece.find('#');
    for (std::size_t i = 0; i < times; ++i)
        out += piece.substr(0, mark) + std::to_string(i) + piece.substr(mark + 1);
    return out;
}

std::string cells(const std::string& cell, std::size_t count) {
    return "<row r=\"1\">" + repeat(cell, count) + "</row>";
}

std::string stylesXml(const std::string& numFmts, const std::string& xfs) {
    return "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts>" +
           numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
}

// The package with `edit` applied to its workbook relationships part.
Parts withWorkbookRelationships(Parts parts, const std::function<void(std::string&)>& edit) {
    for (auto& [name, bytes] : parts)
        if (name == "xl/_rels/workbook.xml.rels") edit(bytes);
    return parts;
}

// The package with its worksheet relationship's target replaced.
Parts withSheetTarget(Parts parts, const std::string& target) {
    return withWorkbookRelationships(std::move(parts), [&](std::string& xml) {
        const std::string from = "worksheets/sheet1.xml";
        xml.replace(xml.find(from), from.size(), target);
    });
}

// The package with `count` more relationships.
Parts withRelationships(Parts parts, std::size_t count) {
    return withWorkbookRelationships(std::move(parts), [&](std::string& xml) {
        xml.insert(xml.rfind("</Relationships>"),
                   numbered("<Relationship Id=\"x#\" Type=\"t\" Target=\"t\"/>", count));
    });
}

// Above a token limit of 64 KiB with room to spare: expat's deferral may hold back as much again.
const std::string kLong(400 * 1024, 'a');

struct Case {
    const char* name;
    Parts parts;
    ReadLimits limits;
    const char* failure;   // part of the load's error; nullptr: the load succeeds
    const char* firstRow;  // after a load: the first row, cells joined by '|'
};

const Case kCases[] = {
    {.name = "one long shared string shown by many cells is held once",
     .parts = onePackage(cells("<c t=\"s\"><v>0</v></c>", 2000),
                         sharedStringsXml({"<t>" + std::string(40000, 'x') + "</t>"})),
     .limits = {.maxTextBytes = 64 * 1024},
     .firstRow = nullptr},
    {.name = "unclosed elements nested without end",
     .parts = onePackage(repeat("<x>", 100000)),
     .limits = {.maxDepth = 64},
     .failure = "elements nest deeper than 64"},
    {.name = "a long attribute value",
     .parts = onePackage("<row r=\"1\"><c r=\"A1\" x=\"" + kLong + "\"/></row>"),
     .limits = {.maxTokenBytes = 64 * 1024},
     .failure = "a token is longer than the limit"},
    {.name = "a long comment",
     .parts = onePackage("<!--" + kLong + "-->"),
     .limits = {.maxTokenBytes = 64 * 1024},
     .failure = "a token is longer than the limit"},
    {.name = "a long processing instruction",
     .parts = onePackage("<?pi " + kLong + "?>"),
     .limits = {.maxTokenBytes = 64 * 1024},
     .failure = "a token is longer than the limit"},
    {.name = "a long attribute in a part read whole",
     .parts = onePackage("", {}, stylesXml("", "<xf numFmtId=\"0\" x=\"" + kLong + "\"/>")),
     .limits = {.maxTokenBytes = 64 * 1024},
     .failure = "styles: a token is longer than the limit"},
    {.name = "a long inline string",
     .parts = onePackage("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + kLong +
                         "</t></is></c></row>"),
     .limits = {.maxTokenBytes = 64 * 1024},
     .failure = "the text of a cell is longer than the limit"},
    {.name = "a long shared string",
     .parts = onePackage("", sharedStringsXml({"<t>" + kLong + "</t>"})),
     .limits = {.maxTokenBytes = 64 * 1024},
     .failure = "a shared string is longer than the limit"},
    {.name = "many tiny cells",
     .parts = onePackage(repeat("<row><c><v>1</v></c></row>", 2000)),
     .limits = {.maxCells = 1000},
     .failure = "the worksheet holds more cells than the limit"},
    {.name = "inline strings beyond the text budget",
     .parts = onePackage(
         cells("<c t=\"inlineStr\"><is><t>" + std::string(4000, 'y') + "</t></is></c>", 30)),
     .limits = {.maxTextBytes = 64 * 1024},
     .failure = "the worksheet holds more text than the limit"},
    {.name = "shared strings beyond the text budget",
     .parts = onePackage("", sharedStringsXml(std::vector<std::string>(
                                 30, "<t>" + std::string(4000, 'y') + "</t>"))),
     .limits = {.maxTextBytes = 64 * 1024},
     .failure = "the shared strings hold more text than the limit"},
    {.name = "many empty shared strings",
     .parts = onePackage("", "<sst>" + repeat("<si/>", 2000) + "</sst>"),
     .limits = {.maxSharedStrings = 1000},
     .failure = "more shared strings than the limit"},
    {.name = "many style records",
     .parts = onePackage("", {}, stylesXml("", repeat("<xf numFmtId=\"0\"/>", 2000))),
     .limits = {.maxRecords = 1000},
     .failure = "styles: more records than the limit"},
    {.name = "many relationships",
     .parts = withRelationships(onePackage(""), 2000),
     .limits = {.maxRecords = 1000},
     .failure = "more relationships than the limit"},
    {.name = "a NUL in a relationship target",
     .parts = withSheetTarget(onePackage("<row r=\"1\"><c><v>1</v></c><c><v>2</v></c></row>"),
                              "worksheets/sheet1.xml%00.bin"),
     .failure = "a relationship target holds a character no part name can"},
    {.name = "a backslash in a relationship target",
     .parts = withSheetTarget(onePackage("<row r=\"1\"><c><v>1</v></c><c><v>2</v></c></row>"),
                              "worksheets\\sheet1.xml"),
     .failure = "a relationship target holds a character no part name can"},
    {.name = "number format ids that do not read are ignored",
     .parts =
         onePackage("<row r=\"1\"><c s=\"0\"><v>1001</v></c><c s=\"1\"><v>1002</v></c></row>", {},
                    stylesXml("<numFmt numFmtId=\"x\" formatCode=\"yyyy-mm-dd\"/>"
                              "<numFmt formatCode=\"yyyy-mm-dd\"/>",
                              "<xf numFmtId=\"0\"/><xf numFmtId=\"14x\"/>")),
     .firstRow = "1001|1002"},
    {.name = "an escaped NUL in a text keeps the text whole",
     .parts = onePackage("<row r=\"1\"><c t=\"s\"><v>0</v></c><c><v>1</v></c></row>",
                         sharedStringsXml({"<t>M_x0000_1</t>"})),
     .firstRow = "M\xEF\xBF\xBD"
                 "1|1"},
};

class HostileWorkbook : public testing::TestWithParam<Case> {};

TEST_P(HostileWorkbook, EndsWithinTheBudget) {
    const Case& c = GetParam();
    xlsx::testing::TempDir dir;
    xlsx::testing::writeZip(dir / "hostile.xlsx", c.parts);
    sheet::PriceTable table;
    table.setCell(3, 3, "old");
    sheet::clearGrid(table);
    if (c.failure != nullptr) {
        try {
            sheet::loadPriceSheet(table, dir / "hostile.xlsx", sheet::userTextConventions(),
                                  c.limits);
            ADD_FAILURE() << "the load succeeded";
        } catch (const xlsx::WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(c.failure), std::string::npos) << error.what();
        }
        // A failure of the reader comes before the dimensions are set: the table stays cleared.
        EXPECT_EQ(table.colCount(), 30);
        EXPECT_EQ(table.rowCount(), 1500);
        EXPECT_EQ(table.textCellCount(), 0u);
        return;
    }
    sheet::loadPriceSheet(table, dir / "hostile.xlsx", sheet::userTextConventions(), c.limits);
    if (c.firstRow != nullptr) {
        std::string row;
        for (int column = 0; column < table.colCount(); ++column)
            row += (column ? "|" : "") + std::string(table.cell(column, 0));
        EXPECT_EQ(row, c.firstRow);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileWorkbook, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Letters that do not compress much, as real text: a run of one letter would be a zip bomb.
std::string letters(std::size_t count) {
    std::string text(count, ' ');
    std::uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

// How a load in a child process ended, and the most memory it held.
struct ChildLoad {
    int status;  // 0 loaded, 1 refused with a WorkbookError, else failed otherwise
    double peakMegabytes;
};

// Loads `file` with the default budget in a child process whose memory and CPU time are capped.
// Under the address sanitizer, whose shadow memory an address-space limit would refuse, the cap
// is checked on the child's peak resident memory instead.
ChildLoad loadInChild(const std::filesystem::path& file, [[maybe_unused]] std::size_t megabytes) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit cpu{20, 20};
        setrlimit(RLIMIT_CPU, &cpu);
#ifndef __SANITIZE_ADDRESS__
        const rlimit memory{megabytes << 20, megabytes << 20};
        setrlimit(RLIMIT_AS, &memory);
#endif
        try {
            sheet::PriceTable table;
            sheet::clearGrid(table);
            sheet::loadPriceSheet(table, file, sheet::userTextConventions());
            _exit(0);
        } catch (const xlsx::WorkbookError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            _exit(1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            usage.ru_maxrss / 1024.0};
}

struct RealSized {
    const char* name;
    std::function<Parts()> parts;
    int status;
};

// The figures of the budget as built. Sanitized builds take a few times the memory.
TEST(HostileWorkbookAsBuilt, RealSizedFilesEndWithinAMemoryLimit) {
#ifdef __SANITIZE_ADDRESS__
    constexpr std::size_t kMegabytes = 1024;
#else
    constexpr std::size_t kMegabytes = 384;
#endif
    const RealSized cases[] = {
        {"a 1 MiB shared string shown by 48,000 cells",
         [] {
             return onePackage(
                 repeat("<row>" + repeat("<c t=\"s\"><v>0</v></c>", 30) + "</row>", 1600),
                 sharedStringsXml({"<t>" + letters(1 << 20) + "</t>"}));
         },
         0},
        {"millions of unclosed nested elements",
         [] {
             std::string names = letters(4 << 20);
             for (std::size_t i = 0; i < names.size(); i += 4)
                 names.replace(i, 2, "<a"), names[i + 3] = '>';
             return onePackage(names);
         },
         1},
        {"a 32 MiB attribute value",
         [] { return onePackage("<row><c x=\"" + letters(32 << 20) + "\"/></row>"); }, 1},
        {"a 16 MiB comment", [] { return onePackage("<!--" + letters(16 << 20) + "-->"); }, 1},
    };
    for (const RealSized& c : cases) {
        xlsx::testing::TempDir dir;
        xlsx::testing::writeZip(dir / "large.xlsx", c.parts(), {}, true);  // stored: quick
        const ChildLoad load = loadInChild(dir / "large.xlsx", kMegabytes);
        EXPECT_EQ(load.status, c.status) << c.name;
        EXPECT_LT(load.peakMegabytes, kMegabytes) << c.name;
    }
}

// The formula-heavy families at their small size end within the budget: those that read give
// the spreadsheet's value in their last row; nesting beyond the limit fails the load at its cell.
TEST(HostileWorkbook, FormulaFamiliesEndWithinTheBudget) {
    const char* lastValues[] = {"2080", "1.5", "2080", nullptr, "74.24"};
    static_assert(std::size(lastValues) == std::size(xlsx::testing::kFormulaFamilies));
    for (std::size_t i = 0; i < std::size(lastValues); ++i) {
        const auto& family = xlsx::testing::kFormulaFamilies[i];
        xlsx::testing::TempDir dir;
        xlsx::testing::writeZip(dir / "family.xlsx", family.make(family.smallSize));
        sheet::PriceTable table;
        sheet::clearGrid(table);
        std::string failure;
        try {
            sheet::loadPriceSheet(table, dir / "family.xlsx", sheet::userTextConventions());
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (family.reads) {
            EXPECT_EQ(failure, "") << family.name;
            EXPECT_EQ(table.cell(1, static_cast<int>(family.smallSize) - 1), lastValues[i])
                << family.name;
        } else {
            EXPECT_TRUE(failure.starts_with("cell B1: ")) << family.name << ": " << failure;
        }
    }
}

}  // namespace
