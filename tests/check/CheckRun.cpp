/*
 * Runs the price-check program inside the test process with its two output streams caught in
 * strings, and cuts what it wrote into lines and CSV fields that a test can compare.
 */
#include "tests/check/CheckRun.h"

#include <gtest/gtest.h>

#include <sstream>

#include "check/Program.h"

namespace check_test {

Outcome runCheck(const std::vector<std::string>& arguments, const cli::Output& output) {
    // The views point into the strings of `arguments`, which outlive the call below.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::ostringstream out;
    std::ostringstream err;
    const int status = price_check::runPriceCheck(views, "Driver=None", out, err, output);
    return {status, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string& text, std::string_view end) {
    std::vector<std::string> result;
    // Text that ends with `end` gives no empty last line, but an empty line in the middle is kept:
    // "a\r\n\r\nb" gives "a", "" and "b".
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = text.find(end, pos);
        if (next == std::string::npos) next = text.size();
        result.push_back(text.substr(pos, next - pos));
        pos = next + end.size();
    }
    return result;
}

std::vector<std::string> csvLines(const std::string& csv) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    EXPECT_TRUE(csv.starts_with(kByteOrderMark)) << "no byte-order mark: " << csv.substr(0, 20);
    return lines(csv.starts_with(kByteOrderMark) ? csv.substr(kByteOrderMark.size()) : csv);
}

std::vector<std::string> csvFields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one: "a ""b""" gives a "b".
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace check_test
