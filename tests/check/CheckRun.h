// price-check run in this process, and its output taken apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/Program.h"

namespace check_test {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs price-check with `arguments`, writing to `output`; its built-in connection names no
// driver.
Outcome runCheck(const std::vector<std::string>& arguments, const cli::Output& output = {});

// The lines of `text`, each without `end`.
std::vector<std::string> lines(const std::string& text, std::string_view end = "\r\n");

// The lines of CSV written to a file or pipe, after the byte-order mark it must begin with.
std::vector<std::string> csvLines(const std::string& csv);

// The fields of one CSV line, quotes taken off.
std::vector<std::string> csvFields(std::string_view line);

}  // namespace check_test
