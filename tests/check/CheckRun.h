// price-check run in this process, and its output taken apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace check_test {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs price-check with `arguments`; its built-in connection names no driver.
Outcome runCheck(const std::vector<std::string>& arguments);

// The lines of `text`, each without `end`.
std::vector<std::string> lines(const std::string& text, std::string_view end = "\r\n");

// The fields of one CSV line, quotes taken off.
std::vector<std::string> csvFields(std::string_view line);

}  // namespace check_test
