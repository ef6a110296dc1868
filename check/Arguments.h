// The command line of price-check: price-check [--connection TEXT] [--csv] [--all] WORKBOOK
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace price_check {

struct Arguments {
    std::optional<std::string> connection;  // absent: the built-in one; empty: no database
    bool csv = false;
    bool all = false;
    bool help = false;
    std::string workbook;
};

// What is wrong with a command line; the program prints it with the usage and exits 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program's name. "--connection=TEXT" is the same as "--connection TEXT";
// "--" ends the options. Throws UsageError for an unknown option, a missing value or a workbook
// that is missing or named twice; "-h" and "--help" ask for the usage alone.
Arguments parseArguments(const std::vector<std::string_view>& arguments);

extern const std::string_view kUsage;

}  // namespace price_check
