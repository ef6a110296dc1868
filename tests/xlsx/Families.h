// Workbooks whose cost a reader that compares two lists pays in the square of their size, each
// family at any size: for the tests at a small size, the benchmark at three, and the fuzz seeds.
#pragma once

#include <cstddef>
#include <string>

#include "tests/xlsx/Fixtures.h"

namespace xlsx::testing {

// `sheets` chart sheets, each with a relationship id of about 810 bytes that shares all but its
// end with the others, then the one worksheet (one cell, A1 = 1).
Parts manySheetsWithLongIds(std::size_t sheets);
// `sheets` sheets that all name one chart sheet, the last of `sheets` relationships: the
// workbook has no worksheet.
Parts manySheetsNamingOneLateChart(std::size_t sheets);
// A worksheet of `elements` empty elements of a namespace whose name is `nameLength` bytes long,
// then one cell (A1 = 1).
Parts manyElementsOfALongNamespace(std::size_t elements, std::size_t nameLength);

struct Family {
    const char* name;
    Parts (*make)(std::size_t size);  // size: the count of sheets or elements
    std::size_t smallSize;            // shows the fault's shape in a test
    std::size_t largeSize;            // the largest of the benchmark's three (x4 each)
    bool reads;                       // whether the workbook reads; else it fails to load
};
extern const Family kQuadraticFamilies[3];

// Formula-heavy workbooks of `size` rows, each family at any size: what a formula engine pays for
// in the square of the cells its formulas reach if it computes naively, or what nesting and
// chains of dependencies would make a stack overflow. The first sheet's column B holds the
// formulas; `twin` is the same count of formulas that each read one cell.
Parts sumOfAWholeColumnInEveryRow(std::size_t size);  // B{r} = SUM(A:A)
Parts lookupInEveryRow(std::size_t size);             // B{r} = VLOOKUP(A{r},Base!A:C,2,FALSE)
Parts chainOfDependencies(std::size_t size);          // B{r} = B{r-1}+A{r}
Parts nestedParentheses(std::size_t size);            // B1 = ((...(1)...)), `size` deep
Parts sharedFormulaDownTheColumn(std::size_t size);   // B1:B{size} one shared formula
Parts oneCellTwinOfSum(std::size_t size);             // B{r} = A{r}
Parts otherSheetTwinOfLookup(std::size_t size);       // B{r} = Base!B{r}
extern const Family kFormulaFamilies[5];

}  // namespace xlsx::testing
