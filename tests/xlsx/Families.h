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

}  // namespace xlsx::testing
