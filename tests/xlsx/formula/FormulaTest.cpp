// The formula engine on a small workbook: formulas and the values a spreadsheet gives them,
// the reasons it gives where it cannot compute, and its bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/xlsx/formula/Workbook.h"

namespace xlsx::formula {
namespace {

// A value as one line of a table: 2.68, "text", TRUE, #N/A, empty.
std::string show(const Value& value) {
    switch (value.kind) {
        case ValueKind::Empty:
            return "empty";
        case ValueKind::Number: {
            char buffer[32];
            // Fifteen significant digits hide the last bits of a double: 0.1+0.2 is stored as
            // 0.30000000000000004 and shows as 0.3. The longest output, with sign, point and a
            // three-digit exponent, takes 22 characters and fits the buffer.
            std::snprintf(buffer, sizeof buffer, "%.15g", value.number);
            return buffer;
        }
        case ValueKind::Text:
            // The quotes keep the text "4" apart from the number 4, and a text that spells #N/A
            // apart from the error.
            return "\"" + std::string(value.text) + "\"";
        case ValueKind::Boolean:
            return value.number != 0 ? "TRUE" : "FALSE";
        case ValueKind::Error:
            return std::string(value.text);
    }
    return "?";
}

// Sheets count from 0 in the order they were added, rows and columns from 1: at(0, 1, 26) is Z1 of
// the first sheet and at(1, 5, 3) is C5 of the second.
CellAddress at(std::uint32_t sheet, std::uint32_t row, std::uint32_t column) {
    return {sheet, row, column};
}

// Sheet1: numbers, text, a truth value, an empty cell and an error in A1:E9, a sorted table in
// F1:G3 and a text table in C1:D3; Base and It's beside it; names Rate, Prices and Base!Local.
Workbook sampleWorkbook(Options options = {}) {
    Workbook workbook(options);
    const auto sheet = workbook.addSheet("Sheet1");
    const auto base = workbook.addSheet("Base");
    const auto quoted = workbook.addSheet("It's");
    const auto number = [&](std::uint32_t row, std::uint32_t column, double x) {
        workbook.setValue(at(sheet, row, column), Value::makeNumber(x));
    };
    const auto text = [&](std::uint32_t row, std::uint32_t column, std::string_view t) {
        workbook.setValue(at(sheet, row, column), Value::makeText(t));
    };
    number(1, 1, 1);
    number(2, 1, 2);
    number(3, 1, 3);
    // A number kept as text. An operator converts it, so A4+1 is 5, but an aggregate passes over
    // it when it is referenced, so SUM(A4) is 0.
    text(4, 1, "4");
    text(5, 1, "abc");
    // Behaves like A4: A6+1 is 2, while SUM(A:A) adds 1, 2 and 3 and gives 6. No value is set in
    // A7, which the table uses as its empty cell.
    workbook.setValue(at(sheet, 6, 1), Value::makeBoolean(true));
    // The nearest double lies just below 2.675, so rounding the binary value would give 2.67.
    // ROUND(B1,2) is expected to follow the decimal text and give 2.68.
    number(1, 2, 2.675);
    number(2, 2, -2.5);
    number(3, 2, 100);
    number(4, 2, 0.5);
    // In ascending order only when case is ignored: by bytes "banana" would come after "Cherry".
    // The approximate VLOOKUP of "cherry" relies on that order and finds 30.
    text(1, 3, "Apple");
    text(2, 3, "banana");
    text(3, 3, "Cherry");
    number(1, 4, 10);
    number(2, 4, 20);
    number(3, 4, 30);
    workbook.setValue(at(sheet, 9, 5), Value::makeError("#DIV/0!"));
    // Ascending, as the approximate lookups need: 25 stops at 20 and gives "twenty", and 5 lies
    // below the first key and gives #N/A.
    number(1, 6, 10);
    number(2, 6, 20);
    number(3, 6, 30);
    text(1, 7, "ten");
    text(2, 7, "twenty");
    text(3, 7, "thirty");
    workbook.setValue(at(base, 1, 1), Value::makeNumber(5));
    workbook.setValue(at(base, 1, 2), Value::makeNumber(7));
    workbook.setValue(at(quoted, 1, 1), Value::makeNumber(42));
    // With std::nullopt a name belongs to the whole workbook; a sheet index ties it to that sheet,
    // as with Local, which is asked for as Base!Local.
    workbook.defineName("Rate", std::nullopt, "0.16");
    workbook.defineName("Prices", std::nullopt, "Sheet1!$F$1:$F$3");
    workbook.defineName("Local", base, "Base!$A$1");
    return workbook;
}

struct FormulaCase {
    const char* formula;
    const char* expected;
};

// Each formula is computed in Sheet1!Z1.
const FormulaCase kFormulas[] = {
    // Operators, precedence and coercion.
    {.formula = "1+2*3", .expected = "7"},
    {.formula = "2^3^2", .expected = "64"},
    {.formula = "-2^2", .expected = "4"},
    {.formula = "2^-1", .expected = "0.5"},
    {.formula = "50%", .expected = "0.5"},
    {.formula = "10/4", .expected = "2.5"},
    {.formula = "1/0", .expected = "#DIV/0!"},
    {.formula = "\"12\"+1", .expected = "13"},
    {.formula = "\"abc\"+1", .expected = "#VALUE!"},
    {.formula = "A4+1", .expected = "5"},
    {.formula = "A5+1", .expected = "#VALUE!"},
    {.formula = "A7+1", .expected = "1"},
    {.formula = "A6+1", .expected = "2"},
    {.formula = "E9+1", .expected = "#DIV/0!"},
    {.formula = "1+E9*0", .expected = "#DIV/0!"},
    {.formula = "0.1+0.2", .expected = "0.3"},
    {.formula = "1e308*10", .expected = "#NUM!"},
    {.formula = "0^0", .expected = "#NUM!"},
    {.formula = "(-8)^(1/3)", .expected = "#NUM!"},
    {.formula = "A7", .expected = "0"},
    {.formula = "+\"x\"", .expected = "\"x\""},
    {.formula = "\"a\"&1", .expected = "\"a1\""},
    {.formula = "1/3&\"\"", .expected = "\"0.333333333333333\""},
    {.formula = "A7&\"x\"", .expected = "\"x\""},
    {.formula = "TRUE&\"\"", .expected = "\"TRUE\""},
    {.formula = "1E+21&\"\"", .expected = "\"1E+21\""},
    {.formula = "0.00001&\"\"", .expected = "\"0.00001\""},
    {.formula = "0.000001&\"\"", .expected = "\"1E-06\""},
    {.formula = "\"abc\"=\"ABC\"", .expected = "TRUE"},
    {.formula = "1<\"a\"", .expected = "TRUE"},
    {.formula = "\"a\"<TRUE", .expected = "TRUE"},
    {.formula = "A7=0", .expected = "TRUE"},
    {.formula = "A7=\"\"", .expected = "TRUE"},
    {.formula = "0.1+0.2=0.3", .expected = "TRUE"},
    {.formula = "2<>2", .expected = "FALSE"},
    {.formula = "\"b\">\"A\"", .expected = "TRUE"},
    {.formula = "#N/A", .expected = "#N/A"},
    {.formula = " 1 + 2 ", .expected = "3"},
    // References, sheets and names.
    {.formula = "$A$1+A2", .expected = "3"},
    {.formula = "Base!A1*2", .expected = "10"},
    {.formula = "base!$B$1", .expected = "7"},
    {.formula = "'It''s'!A1", .expected = "42"},
    {.formula = "SUM(A:A)", .expected = "6"},
    {.formula = "SUM($A:$B)", .expected = "106.675"},
    {.formula = "SUM(2:2)", .expected = "39.5"},
    {.formula = "A:A*2", .expected = "2"},
    {.formula = "SUM(A1:INDEX(A:A,3))", .expected = "6"},
    {.formula = "Nope!A1", .expected = "#REF!"},
    {.formula = "Rate*100", .expected = "16"},
    {.formula = "SUM(Prices)", .expected = "60"},
    {.formula = "Unknown+1", .expected = "#NAME?"},
    {.formula = "Base!Local", .expected = "5"},
    // Aggregates: referenced text and truth values are ignored, direct ones converted.
    {.formula = "SUM(1,\"2\",TRUE)", .expected = "4"},
    {.formula = "SUM(A4)", .expected = "0"},
    {.formula = "SUM(\"x\")", .expected = "#VALUE!"},
    {.formula = "SUM(E:E)", .expected = "#DIV/0!"},
    {.formula = "SUM(1,)", .expected = "1"},
    {.formula = "PRODUCT(2,3)", .expected = "6"},
    {.formula = "PRODUCT(A7)", .expected = "0"},
    {.formula = "MIN(F1:F3)", .expected = "10"},
    {.formula = "MAX(F1:F3,100)", .expected = "100"},
    {.formula = "MIN(A7)", .expected = "0"},
    {.formula = "AVERAGE(F1:F3)", .expected = "20"},
    {.formula = "AVERAGE(A7)", .expected = "#DIV/0!"},
    {.formula = "COUNT(A1:A7)", .expected = "3"},
    {.formula = "COUNTA(A1:A7)", .expected = "6"},
    {.formula = "COUNT(1,\"2\",\"x\",E9)", .expected = "2"},
    {.formula = "SUM({1,2;3,4})", .expected = "10"},
    {.formula = "SUM({1,2}*2)", .expected = "6"},
    {.formula = "SUM({1,\"2\",TRUE})", .expected = "1"},
    // Rounding as the decimal text shows the number.
    {.formula = "ROUND(2.675,2)", .expected = "2.68"},
    {.formula = "ROUND(B1,2)", .expected = "2.68"},
    {.formula = "ROUND(-2.5,0)", .expected = "-3"},
    {.formula = "ROUND(1234.5,-2)", .expected = "1200"},
    {.formula = "ROUND(1.005,2)", .expected = "1.01"},
    {.formula = "ROUND(0.285,2)", .expected = "0.29"},
    {.formula = "ROUND(1/3,20)", .expected = "0.333333333333333"},
    {.formula = "ROUND(\"2.5\",0)", .expected = "3"},
    {.formula = "ROUNDUP(1.231,2)", .expected = "1.24"},
    {.formula = "ROUNDUP(-1.231,2)", .expected = "-1.24"},
    {.formula = "ROUNDDOWN(1.239,2)", .expected = "1.23"},
    {.formula = "ROUNDUP(0.1+0.2,1)", .expected = "0.3"},
    {.formula = "MROUND(10,3)", .expected = "9"},
    {.formula = "MROUND(-10,3)", .expected = "#NUM!"},
    {.formula = "MROUND(1.3,0.2)", .expected = "1.4"},
    {.formula = "CEILING(2.5,1)", .expected = "3"},
    {.formula = "CEILING(-2.5,1)", .expected = "-2"},
    {.formula = "CEILING(-2.5,-1)", .expected = "-3"},
    {.formula = "CEILING(2.5,-1)", .expected = "#VALUE!"},
    {.formula = "CEILING(4.42,0.05)", .expected = "4.45"},
    {.formula = "FLOOR(2.5,1)", .expected = "2"},
    {.formula = "FLOOR(-2.5,1)", .expected = "-3"},
    {.formula = "FLOOR(-2.5,-1)", .expected = "-2"},
    {.formula = "FLOOR(2.5,0)", .expected = "#VALUE!"},
    {.formula = "FLOOR(2.5,-1)", .expected = "#VALUE!"},
    {.formula = "INT(-2.5)", .expected = "-3"},
    {.formula = "TRUNC(-2.5)", .expected = "-2"},
    {.formula = "TRUNC(1.239,2)", .expected = "1.23"},
    {.formula = "ABS(-3)", .expected = "3"},
    {.formula = "MOD(-1,3)", .expected = "2"},
    {.formula = "MOD(1,-3)", .expected = "-2"},
    {.formula = "MOD(5,0)", .expected = "#DIV/0!"},
    {.formula = "MOD(5.5,2)", .expected = "1.5"},
    {.formula = "_xlfn.ROUND(1.5,0)", .expected = "2"},
    // Logic.
    {.formula = "IF(B3>50,B3*1.05,B3*1.1)", .expected = "105"},
    {.formula = "IF(FALSE,1)", .expected = "FALSE"},
    {.formula = "IF(TRUE,,1)", .expected = "0"},
    {.formula = "IF(\"x\",1,2)", .expected = "#VALUE!"},
    {.formula = "IF(\"12.5\",1,2)", .expected = "1"},
    {.formula = "IF(TRUE(),NA())", .expected = "#N/A"},
    {.formula = "IF(E9,1,2)", .expected = "#DIV/0!"},
    {.formula = "IF(TRUE,1,1/0)", .expected = "1"},
    {.formula = "SUM(IF(TRUE,F1:F3,0))", .expected = "60"},
    {.formula = "IFERROR(1/0,\"none\")", .expected = "\"none\""},
    {.formula = "IFERROR(5,0)", .expected = "5"},
    {.formula = "AND(TRUE,1)", .expected = "TRUE"},
    {.formula = "AND(TRUE,0)", .expected = "FALSE"},
    {.formula = "OR(FALSE,0)", .expected = "FALSE"},
    {.formula = "OR(A1:A7)", .expected = "TRUE"},
    {.formula = "AND(A5)", .expected = "#VALUE!"},
    {.formula = "NOT(0)", .expected = "TRUE"},
    {.formula = "AND(\"TRUE\",1)", .expected = "#VALUE!"},
    {.formula = "NOT(FALSE())", .expected = "TRUE"},
    // Lookups.
    {.formula = "VLOOKUP(\"banana\",C1:D3,2,FALSE)", .expected = "20"},
    {.formula = "VLOOKUP(\"BANANA\",C1:D3,2,FALSE)", .expected = "20"},
    {.formula = "VLOOKUP(\"b*\",C1:D3,2,FALSE)", .expected = "20"},
    {.formula = "VLOOKUP(\"x\",C1:D3,2,FALSE)", .expected = "#N/A"},
    {.formula = "VLOOKUP(\"cherry\",C1:D3,2)", .expected = "30"},
    {.formula = "VLOOKUP(25,F1:G3,2)", .expected = "\"twenty\""},
    {.formula = "VLOOKUP(25,F1:G3,2,TRUE)", .expected = "\"twenty\""},
    {.formula = "VLOOKUP(5,F1:G3,2)", .expected = "#N/A"},
    {.formula = "VLOOKUP(10,F1:G3,3,FALSE)", .expected = "#REF!"},
    {.formula = "VLOOKUP(10,F1:G3,0,FALSE)", .expected = "#VALUE!"},
    {.formula = "VLOOKUP(20,F:G,2,FALSE)", .expected = "\"twenty\""},
    {.formula = "VLOOKUP(20,F:G,2,)", .expected = "\"twenty\""},
    {.formula = "VLOOKUP(\"20\",F:G,2,FALSE)", .expected = "#N/A"},
    {.formula = "VLOOKUP(10,F1:H3,3,FALSE)", .expected = "0"},
    {.formula = "HLOOKUP(2,{1,2;\"a\",\"b\"},2,FALSE)", .expected = "\"b\""},
    {.formula = "MATCH(20,F1:F3,0)", .expected = "2"},
    {.formula = "MATCH(25,F1:F3)", .expected = "2"},
    {.formula = "MATCH(25,{30,20,10},-1)", .expected = "1"},
    {.formula = "MATCH(\"cherry\",C1:C3,0)", .expected = "3"},
    {.formula = "MATCH(1,F1:G3,0)", .expected = "#N/A"},
    {.formula = "INDEX(F1:G3,2,2)", .expected = "\"twenty\""},
    {.formula = "INDEX(F1:F3,3)", .expected = "30"},
    {.formula = "INDEX(F1:H1,2)", .expected = "\"ten\""},
    {.formula = "SUM(INDEX(F1:G3,0,1))", .expected = "60"},
    {.formula = "INDEX(F1:F3,4)", .expected = "#REF!"},
    {.formula = "INDEX({1,2;3,4},2,1)", .expected = "3"},
    // Text.
    {.formula = "VALUE(\" 1,000.5 \")", .expected = "1000.5"},
    {.formula = "VALUE(\"abc\")", .expected = "#VALUE!"},
    {.formula = "VALUE(\"50%\")", .expected = "0.5"},
    {.formula = "VALUE(\"$12\")", .expected = "12"},
    {.formula = "\"$12\"+1", .expected = "#VALUE!"},
    {.formula = "SQRT(-1)", .expected = "#NUM!"},
    {.formula = "VALUE(\"1,00\")", .expected = "#VALUE!"},
    {.formula = "LEN(\"h\xC3\xA9llo\")", .expected = "5"},
    {.formula = "LEN(123.5)", .expected = "5"},
    {.formula = "LEN(A7)", .expected = "0"},
    {.formula = "LEFT(\"abc\",2)", .expected = "\"ab\""},
    {.formula = "LEFT(\"abc\")", .expected = "\"a\""},
    {.formula = "LEFT(\"abc\",-1)", .expected = "#VALUE!"},
    {.formula = "RIGHT(\"abc\",5)", .expected = "\"abc\""},
    {.formula = "RIGHT(\"\xD8\xB3\xD8\xB9\xD8\xB1\",2)", .expected = "\"\xD8\xB9\xD8\xB1\""},
    {.formula = "MID(\"abcdef\",2,3)", .expected = "\"bcd\""},
    {.formula = "MID(\"abc\",0,1)", .expected = "#VALUE!"},
    {.formula = "MID(\"abc\",5,1)", .expected = "\"\""},
    {.formula = "TRIM(\"  a   b  \")", .expected = "\"a b\""},
    {.formula = "CONCATENATE(\"a\",1,TRUE)", .expected = "\"a1TRUE\""},
    {.formula = "CONCATENATE(\"a\",E9)", .expected = "#DIV/0!"},
};

class FormulaValueTest : public testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaValueTest, GivesTheSpreadsheetsValue) {
    Workbook workbook = sampleWorkbook();
    // The formula's own place matters. Z1 lies outside columns A to G, so whole-column sums do not
    // read it, but a sum over row 1 would be a cycle; the row case takes 2:2, 2 - 2.5 + 20 + 20 =
    // 39.5. In A:A*2 the column is narrowed to the formula's row, A1, and gives 2.
    workbook.setFormula(at(0, 1, 26), GetParam().formula);
    const CellResult result = workbook.evaluate(at(0, 1, 26));
    // An error such as #DIV/0! is a computed value like any other. The outcome tells only whether
    // the engine could work the formula out, and the reason is printed when it could not.
    EXPECT_EQ(result.outcome, Outcome::Computed) << describeReason(result);
    EXPECT_EQ(show(result.value), GetParam().expected) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaValueTest, testing::ValuesIn(kFormulas));

struct ReasonCase {
    const char* formula;
    Reason reason;
    // Compared in full: the function's name, the reference or the phrase that the reason is about,
    // and empty for a cycle. The prefix _xlfn. is dropped from a name, as in RANDARRAY, while
    // _xll. stays, as in _xll.ADDIN.
    const char* detail;
};

// A wrong count of arguments is found as a parse failure, so ROUND(1) is Unparsable and not a
// #VALUE! result. Z1+1 is a cycle because the formula itself stands in Z1.
const ReasonCase kReasons[] = {
    {.formula = "XYZ(1)", .reason = Reason::UnknownFunction, .detail = "XYZ"},
    {.formula = "_xll.ADDIN(1)", .reason = Reason::UnknownFunction, .detail = "_xll.ADDIN"},
    {.formula = "1+NOW()", .reason = Reason::VolatileFunction, .detail = "NOW"},
    {.formula = "_xlfn.RANDARRAY(2)", .reason = Reason::VolatileFunction, .detail = "RANDARRAY"},
    {.formula = "OFFSET(A1,1,1)", .reason = Reason::VolatileFunction, .detail = "OFFSET"},
    {.formula = "[1]Sheet1!A1", .reason = Reason::ExternalReference, .detail = "[1]Sheet1!A1"},
    {.formula = "'C:\\x\\[b.xlsx]S'!A1",
     .reason = Reason::ExternalReference,
     .detail = "'C:\\x\\[b.xlsx]S'"},
    {.formula = "SUM((A1,A2))", .reason = Reason::Unsupported, .detail = "a union of references"},
    {.formula = "Sheet1:Base!A1",
     .reason = Reason::Unsupported,
     .detail = "a reference through several sheets"},
    {.formula = "Table1[Col]",
     .reason = Reason::Unsupported,
     .detail = "a structured table reference"},
    {.formula = "1+", .reason = Reason::Unparsable, .detail = "the formula ends early"},
    {.formula = "\"abc", .reason = Reason::Unparsable, .detail = "an unclosed quote"},
    {.formula = "ROUND(1)",
     .reason = Reason::Unparsable,
     .detail = "the function ROUND with 1 arguments"},
    {.formula = "{1,2;3}", .reason = Reason::Unparsable, .detail = "an uneven array constant"},
    {.formula = "Z1+1", .reason = Reason::Cycle, .detail = ""},
};

class FormulaReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(FormulaReasonTest, SaysWhyItCannotCompute) {
    Workbook workbook = sampleWorkbook();
    workbook.setFormula(at(0, 1, 26), GetParam().formula);
    const CellResult result = workbook.evaluate(at(0, 1, 26));
    EXPECT_EQ(result.outcome, Outcome::Uncomputable) << GetParam().formula;
    EXPECT_EQ(result.reason, GetParam().reason) << GetParam().formula;
    EXPECT_EQ(result.detail, GetParam().detail) << GetParam().formula;
    // No error value stands in for what could not be computed. The value is left empty, so a
    // caller has to look at the outcome before using it.
    EXPECT_EQ(result.value.kind, ValueKind::Empty);
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaReasonTest, testing::ValuesIn(kReasons));

TEST(FormulaEngineTest, DependentsOfAnUncomputableCellNameIt) {
    Workbook workbook = sampleWorkbook();
    workbook.setFormula(at(1, 5, 3), "XYZ()");
    workbook.setFormula(at(0, 2, 26), "Base!C5*2");
    workbook.setFormula(at(0, 3, 26), "Z2+1");
    const CellResult result = workbook.evaluate(at(0, 3, 26));
    EXPECT_EQ(result.outcome, Outcome::Uncomputable);
    EXPECT_EQ(result.reason, Reason::UnknownFunction);
    // Names the cell where the failure began, not Z2, the nearest one. Z3 also takes over the
    // reason, so describeReason can give the whole story from this one result.
    EXPECT_EQ(result.origin, "Base!C5");
    EXPECT_EQ(describeReason(result),
              "it depends on Base!C5: the function XYZ is not calculated here");
}

TEST(FormulaEngineTest, StoredResultsAreKeptWhereAllowedAndDependentsComputeFromThem) {
    Workbook workbook = sampleWorkbook({.keepStoredResults = true});
    // The third argument is the result saved with the formula. XYZ cannot be computed, so 5 is
    // kept, and the outcome says so instead of passing it off as computed.
    workbook.setFormula(at(0, 1, 26), "XYZ()", Value::makeNumber(5));
    // Computable, so its stored 0 is ignored: it takes the kept 5 of Z1 and gives 10. Its outcome
    // is Computed although what it reads was only kept.
    workbook.setFormula(at(0, 2, 26), "Z1*2", Value::makeNumber(0));
    workbook.setFormula(at(0, 3, 26), "NOW()");
    const CellResult kept = workbook.evaluate(at(0, 1, 26));
    EXPECT_EQ(kept.outcome, Outcome::KeptStored);
    EXPECT_EQ(show(kept.value), "5");
    const CellResult dependent = workbook.evaluate(at(0, 2, 26));
    EXPECT_EQ(dependent.outcome, Outcome::Computed);
    EXPECT_EQ(show(dependent.value), "10");
    EXPECT_EQ(workbook.evaluate(at(0, 3, 26)).outcome, Outcome::Uncomputable);
}

TEST(FormulaEngineTest, ComputedResultReplacesAStoredOne) {
    Workbook workbook = sampleWorkbook();
    workbook.setFormula(at(0, 1, 26), "B3*1.16", Value::makeNumber(0));
    EXPECT_EQ(show(workbook.evaluate(at(0, 1, 26)).value), "116");
}

TEST(FormulaEngineTest, CyclesAreFoundThroughOtherCellsAndRanges) {
    Workbook workbook;
    workbook.addSheet("S");
    workbook.setFormula(at(0, 1, 1), "B1+1");
    workbook.setFormula(at(0, 1, 2), "A1+1");
    workbook.setFormula(at(0, 5, 3), "SUM(C:C)");
    // D1 is not on the cycle but reads A1, which is. Multiplying by 0 does not free it: the
    // operand has to be known first, so D1 reports Cycle as well.
    workbook.setFormula(at(0, 1, 4), "A1*0+1");
    for (const CellAddress cell : {at(0, 1, 1), at(0, 1, 2), at(0, 5, 3), at(0, 1, 4)})
        EXPECT_EQ(workbook.evaluate(cell).reason, Reason::Cycle) << cell.row << "," << cell.column;
}

TEST(FormulaEngineTest, SharedFormulasMoveTheirRelativeReferences) {
    Workbook workbook;
    workbook.addSheet("Prices");
    for (std::uint32_t row = 2; row <= 4; ++row)
        workbook.setValue(at(0, row, 2), Value::makeNumber(row * 10.0));
    // The anchor's text may come after the other cells of its group.
    workbook.setSharedFormula(at(0, 3, 3), 0, "");
    // Written for C2, the anchor of group 0. In C3 the reference B2 moves to B3 and in C4 to B4,
    // while $B$2 and the row of B$2 stay, so the last two terms cancel: 20, 30 and 40 times 1.1
    // give 22, 33 and 44.
    workbook.setSharedFormula(at(0, 2, 3), 0, "ROUND(B2*1.1,2)+$B$2-B$2");
    workbook.setSharedFormula(at(0, 4, 3), 0, "");
    workbook.setSharedFormula(at(0, 2, 4), 1, "C1");
    EXPECT_EQ(show(workbook.evaluate(at(0, 2, 3)).value), "22");
    EXPECT_EQ(show(workbook.evaluate(at(0, 3, 3)).value), "33");
    EXPECT_EQ(show(workbook.evaluate(at(0, 4, 3)).value), "44");
    EXPECT_EQ(show(workbook.evaluate(at(0, 2, 4)).value), "0");
}

TEST(FormulaEngineTest, ASharedFormulasTextIsMovedForEachCell) {
    Workbook workbook;
    workbook.addSheet("S");
    workbook.addSheet("Other sheet");
    // Mixes references that a move treats differently: relative, absolute, half absolute, behind a
    // quoted sheet name, whole columns and whole rows. The "B2" at the end is text and has to stay
    // as it is.
    const char* anchor = "ROUND(B2*1.1,2)+$B$2-B$2+'Other sheet'!$A2+SUM(C:C,2:$3)+\"B2\"";
    workbook.setSharedFormula(at(0, 2, 3), 0, anchor);
    // D4 is one column right of the anchor C2 and two rows down, so B2 becomes C4, $A2 becomes
    // $A4, C:C becomes D:D and 2:$3 becomes 4:$3. The ends of a range are not put back in order.
    workbook.setSharedFormula(at(0, 4, 4), 0, "");
    workbook.setSharedFormula(at(0, 1, 2), 0, "");
    // Two columns left of the anchor: column B would become column 0, so B2 and B$2 turn into
    // #REF!, while $A2 and C:C still have a place on the sheet.
    workbook.setSharedFormula(at(0, 1, 1), 0, "");
    workbook.setFormula(at(0, 9, 9), "A1");
    EXPECT_EQ(workbook.formulaText(at(0, 2, 3)), anchor);
    EXPECT_EQ(workbook.formulaText(at(0, 4, 4)),
              "ROUND(C4*1.1,2)+$B$2-C$2+'Other sheet'!$A4+SUM(D:D,4:$3)+\"B2\"");
    EXPECT_EQ(workbook.formulaText(at(0, 1, 2)),
              "ROUND(A1*1.1,2)+$B$2-A$2+'Other sheet'!$A1+SUM(B:B,1:$3)+\"B2\"");
    EXPECT_EQ(workbook.formulaText(at(0, 1, 1)),
              "ROUND(#REF!*1.1,2)+$B$2-#REF!+'Other sheet'!$A1+SUM(A:A,1:$3)+\"B2\"");
    EXPECT_EQ(workbook.formulaText(at(0, 9, 9)), "A1");
    EXPECT_EQ(workbook.formulaText(at(0, 9, 8)), "");
}

TEST(FormulaEngineTest, ASharedFormulaMovedOffTheSheetIsARefError) {
    Workbook workbook;
    workbook.addSheet("S");
    workbook.setSharedFormula(at(0, 2, 2), 0, "A1");
    // A2 is one column left of B2, for which A1 was written, so the reference would fall in column
    // 0. The formula still computes; its value is the error #REF!.
    workbook.setSharedFormula(at(0, 2, 1), 0, "");
    // Group 7 gets no anchor with text. That shows only when the cell is evaluated, as Unparsable,
    // because the text might still have come with a later cell.
    workbook.setSharedFormula(at(0, 5, 5), 7, "");
    EXPECT_EQ(show(workbook.evaluate(at(0, 2, 1)).value), "#REF!");
    EXPECT_EQ(workbook.evaluate(at(0, 5, 5)).reason, Reason::Unparsable);
}

TEST(FormulaEngineTest, ArrayFormulasFillTheirRange) {
    Workbook workbook;
    workbook.addSheet("S");
    for (std::uint32_t row = 2; row <= 4; ++row)
        workbook.setValue(at(0, row, 2), Value::makeNumber(row * 10.0));
    // The two numbers after the first cell are the last row and last column, here C4. Each cell
    // takes the element at its own place: 20, 30 and 40 times 1.16 give 23.2, 34.8 and 46.4.
    workbook.setArrayFormula(at(0, 2, 3), 4, 3, "B2:B4*1.16");
    // Comes after the array formula and inside its range, yet C3 must still give 34.8.
    workbook.setValue(at(0, 3, 3), Value::makeNumber(0));  // a stale stored element
    // A range of one cell: the multiplication still runs over the whole array, and the sum is 40 +
    // 60 + 80 = 180.
    workbook.setArrayFormula(at(0, 2, 4), 2, 4, "SUM(B2:B4*2)");
    // Four cells for three values; E5 has no element and gets #N/A.
    workbook.setArrayFormula(at(0, 2, 5), 5, 5, "B2:B4");
    // One row of values for F2:G3: the row is repeated downwards, so G3 is 2 and not #N/A.
    workbook.setArrayFormula(at(0, 2, 6), 3, 7, "{1,2}");
    // The condition is tested for each element. 20 is not above 25, so H2 gets -1, and H3 gets its
    // own 30.
    workbook.setArrayFormula(at(0, 2, 8), 4, 8, "IF(B2:B4>25,B2:B4,-1)");
    workbook.setFormula(at(0, 1, 9), "SUM(C2:C4)");
    const auto value = [&](std::uint32_t row, std::uint32_t column) {
        return show(workbook.evaluate(at(0, row, column)).value);
    };
    EXPECT_EQ(value(2, 3), "23.2");
    EXPECT_EQ(value(3, 3), "34.8");
    EXPECT_EQ(value(4, 3), "46.4");
    EXPECT_EQ(value(2, 4), "180");
    EXPECT_EQ(value(4, 5), "40");
    EXPECT_EQ(value(5, 5), "#N/A");
    EXPECT_EQ(value(3, 7), "2");
    EXPECT_EQ(value(2, 8), "-1");
    EXPECT_EQ(value(3, 8), "30");
    EXPECT_EQ(value(1, 9), "104.4");
}

TEST(FormulaEngineTest, LongChainsOfDependentCellsNeedNoDeepRecursion) {
    Workbook workbook;
    workbook.addSheet("S");
    constexpr std::uint32_t kRows = 100000;
    workbook.setValue(at(0, 1, 1), Value::makeNumber(1));
    workbook.setSharedFormula(at(0, 2, 1), 0, "A1+1");
    for (std::uint32_t row = 3; row <= kRows; ++row)
        workbook.setSharedFormula(at(0, row, 1), 0, "");
    // B adds up column A row by row, so B100000 is 100000 * 100001 / 2 = 5000050000, and from B2
    // on each cell depends on two others.
    for (std::uint32_t row = 1; row <= kRows; ++row)
        workbook.setFormula(
            at(0, row, 2),
            row == 1 ? "A1" : "B" + std::to_string(row - 1) + "+A" + std::to_string(row));
    // The last cell is asked for first, so 99999 others are pending at once. A nested call for
    // each of them could exhaust the call stack.
    EXPECT_EQ(show(workbook.evaluate(at(0, kRows, 1)).value), "100000");
    EXPECT_EQ(show(workbook.evaluate(at(0, kRows, 2)).value), "5000050000");
}

TEST(FormulaEngineTest, LimitsStopNestingChainsAndWork) {
    // 150 open brackets go beyond the nesting limit, while the 50 in A4 do not.
    const std::string nested = std::string(150, '(') + "1" + std::string(150, ')');
    // Each sign has the next one as its operand, so 1000 of them nest as brackets do.
    const std::string signs = std::string(1000, '-') + "1";
    // 4000 terms side by side. A long sum must not count as nesting, so it has to compute to 4000
    // under the limit that stops 150 brackets.
    std::string sum = "1";
    for (int i = 1; i < 4000; ++i) sum += "+1";
    Workbook workbook(Options{.limits = {.maxDependencyDepth = 1000}});
    workbook.addSheet("S");
    workbook.setFormula(at(0, 1, 1), nested);
    workbook.setFormula(at(0, 2, 1), signs);
    workbook.setFormula(at(0, 3, 1), sum);
    workbook.setFormula(at(0, 4, 1), std::string(50, '(') + "1" + std::string(50, ')'));
    workbook.setValue(at(0, 1, 2), Value::makeNumber(1));
    // B5000 stands on 4999 cells above it, more than the 1000 allowed. The origin must not be
    // empty, so the result names a cell and not just the limit.
    for (std::uint32_t row = 2; row <= 5000; ++row)
        workbook.setFormula(at(0, row, 2), "B" + std::to_string(row - 1) + "+1");
    EXPECT_EQ(workbook.evaluate(at(0, 1, 1)).reason, Reason::DepthExceeded);
    EXPECT_EQ(workbook.evaluate(at(0, 2, 1)).reason, Reason::DepthExceeded);
    EXPECT_EQ(show(workbook.evaluate(at(0, 3, 1)).value), "4000");
    EXPECT_EQ(show(workbook.evaluate(at(0, 4, 1)).value), "1");
    const CellResult chain = workbook.evaluate(at(0, 5000, 2));
    EXPECT_EQ(chain.reason, Reason::DepthExceeded);
    EXPECT_FALSE(chain.origin.empty());

    Workbook busy(Options{.limits = {.maxWork = 10000}});
    busy.addSheet("S");
    for (std::uint32_t row = 1; row <= 200; ++row) {
        busy.setValue(at(0, row, 1), Value::makeNumber(row));
        busy.setFormula(at(0, row, 2),
                        "SUM(A" + std::to_string(row) + ":A" + std::to_string(row + 99) + ")");
    }
    EXPECT_EQ(show(busy.evaluate(at(0, 10, 2)).value), "5950");
    // The work adds up over calls on one workbook. The first 101 windows alone are 101 * 100 =
    // 10100 filled cells, beyond 10000, so B200, with a single filled cell in its range, is
    // refused.
    for (std::uint32_t row = 1; row < 200; ++row) busy.evaluate(at(0, row, 2));
    EXPECT_EQ(busy.evaluate(at(0, 200, 2)).reason, Reason::WorkExceeded);

    // A running total reads its column once: the area of the row above is extended.
    Workbook running(Options{.limits = {.maxWork = 1000000}});
    running.addSheet("S");
    for (std::uint32_t row = 1; row <= 20000; ++row) {
        running.setValue(at(0, row, 1), Value::makeNumber(1));
        // Read anew in each row, these totals would take 20000 * 20001 / 2, about 200 million
        // cells, far beyond the million allowed.
        running.setFormula(at(0, row, 2), "SUM($A$1:A" + std::to_string(row) + ")");
        running.setFormula(at(0, row, 3),
                           row == 1 ? "1" : "MAX(C$1:C" + std::to_string(row - 1) + ")+1");
    }
    for (std::uint32_t row = 1; row <= 20000; ++row)
        ASSERT_EQ(show(running.evaluate(at(0, row, 2)).value), std::to_string(row));
    EXPECT_EQ(show(running.evaluate(at(0, 20000, 3)).value), "20000");

    // Text that doubles from cell to cell runs into the bound of computed text.
    Workbook wordy(Options{.limits = {.maxComputedTextBytes = 1 << 20}});
    wordy.addSheet("S");
    wordy.setValue(at(0, 1, 1), Value::makeText(std::string(16000, 'x')));
    // A2 holds 32000 characters, and each later cell joins 16000 more and is cut back to 32000.
    // Some 33 such cells pass the bound of 1048576 bytes, well before row 200; the reason is the
    // same WorkExceeded as for cells read.
    for (std::uint32_t row = 2; row <= 200; ++row)
        wordy.setFormula(at(0, row, 1), "LEFT(A" + std::to_string(row - 1) + "&A1,32000)");
    EXPECT_EQ(wordy.evaluate(at(0, 200, 1)).reason, Reason::WorkExceeded);
}

TEST(FormulaEngineTest, AWholeColumnIsReadOnceForAllItsSums) {
    Workbook workbook(Options{.limits = {.maxWork = 1000000}});
    workbook.addSheet("S");
    constexpr std::uint32_t kRows = 20000;
    for (std::uint32_t row = 1; row <= kRows; ++row) {
        workbook.setValue(at(0, row, 1), Value::makeNumber(1));
        // Summing A:A afresh for each row would read 20000 * 20000 = 400 million cells against a
        // budget of one million, so the sum has to be shared. Each result is 1/20000, shown as
        // 5e-05.
        workbook.setFormula(at(0, row, 2), "A" + std::to_string(row) + "/SUM(A:A)");
        // Scanning D from the top would take about 10000 cells for each exact match, 200 million
        // in all, so the search must reuse its work between rows. Row n finds n in D and gives 2n
        // from E.
        workbook.setFormula(at(0, row, 3), "VLOOKUP(" + std::to_string(row) + ",D:E,2,FALSE)");
        workbook.setValue(at(0, row, 4), Value::makeNumber(row));
        workbook.setValue(at(0, row, 5), Value::makeNumber(row * 2.0));
    }
    for (std::uint32_t row = 1; row <= kRows; ++row) {
        ASSERT_EQ(show(workbook.evaluate(at(0, row, 2)).value), "5e-05") << row;
        ASSERT_EQ(show(workbook.evaluate(at(0, row, 3)).value), std::to_string(row * 2)) << row;
    }
}

TEST(FormulaEngineTest, FeedingIsCheckedAndNamesAreMatchedWithoutCase) {
    Workbook workbook;
    EXPECT_EQ(workbook.addSheet("Prices"), 0u);
    // Sheet names are unique without regard to case, as findSheet and the references in formulas
    // match them that way.
    EXPECT_THROW(workbook.addSheet("PRICES"), std::invalid_argument);
    EXPECT_EQ(workbook.findSheet("prices"), 0u);
    EXPECT_THROW(workbook.setValue(at(1, 1, 1), Value::makeNumber(1)), std::out_of_range);
    workbook.setValue(at(0, 1, 1), Value::makeText("old"));
    workbook.setValue(at(0, 1, 1), Value::makeText("new"));
    // A name's relative references were written for A1: A2 seen from C1 is C2.
    workbook.defineName("vat", std::nullopt, "PRICES!$A$1&\"!\"");
    workbook.defineName("below", std::nullopt, "PRICES!A2");
    workbook.setFormula(at(0, 1, 3), "below");
    workbook.setValue(at(0, 2, 3), Value::makeNumber(7));
    workbook.setFormula(at(0, 1, 2), "VAT");
    EXPECT_EQ(show(workbook.evaluate(at(0, 1, 2)).value), "\"new!\"");
    EXPECT_EQ(show(workbook.evaluate(at(0, 1, 1)).value), "\"new\"");
    EXPECT_EQ(show(workbook.evaluate(at(0, 1, 3)).value), "7");
    EXPECT_TRUE(workbook.isFormula(at(0, 1, 2)));
    // The sheet exists and A2 is free; what is refused is a value set after evaluation has begun.
    // Set the values first, because results already given could rest on the old ones.
    EXPECT_THROW(workbook.setValue(at(0, 2, 1), Value::makeNumber(1)), std::logic_error);
}

}  // namespace
}  // namespace xlsx::formula
