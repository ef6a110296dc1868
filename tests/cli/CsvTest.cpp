// The fields of --csv: quoted as RFC 4180 says, and never taken by a spreadsheet for a formula.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/Csv.h"

namespace {

TEST(CsvFieldTest, QuotesWhatNeedsItAndDisarmsFormulas) {
    struct Case {
        std::string field;
        std::string written;
    };
    const Case cases[] = {
        {.field = "M-1001", .written = "M-1001"},
        {.field = "", .written = ""},
        {.field = "a,b", .written = "\"a,b\""},
        {.field = "say \"x\"", .written = "\"say \"\"x\"\"\""},
        {.field = "two\nlines", .written = "\"two\nlines\""},
        {.field = "-12.5", .written = "-12.5"},
        {.field = "+10.0", .written = "+10.0"},
        {.field = "-1E15", .written = "-1E15"},
        {.field = "-.5", .written = "-.5"},
        {.field = "=HYPERLINK(\"http://x\",\"y\")",
         .written = "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {.field = "=cmd|' /C calc'!A0", .written = "'=cmd|' /C calc'!A0"},
        {.field = "+1+1", .written = "'+1+1"},
        {.field = "-1+1", .written = "'-1+1"},
        {.field = "-", .written = "'-"},
        {.field = "-e5", .written = "'-e5"},
        {.field = "@SUM(A1:A2)", .written = "'@SUM(A1:A2)"},
        {.field = "\t=1+1", .written = "'\t=1+1"},
        {.field = "\r=1+1", .written = "\"'\r=1+1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(cli::csvField(c.field), c.written);
    }
}

TEST(CsvLineTest, CommasBetweenAndCrLfAtTheEnd) {
    std::ostringstream out;
    cli::writeCsvLine(out, {"2", "=1+1", "", "-3.0"});
    EXPECT_EQ(out.str(), "2,'=1+1,,-3.0\r\n");
}

}  // namespace
