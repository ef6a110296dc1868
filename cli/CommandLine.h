// The command line as both programs read it: options and operands, "--option=VALUE" the same as
// "--option VALUE", and --help and --version wherever they stand.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What is wrong with a command line; the program prints it with the usage and exits 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An option a program takes: its name with the dashes, and whether a value follows it.
struct OptionRule {
    std::string_view name;
    bool takesValue = false;
};

struct CommandLine {
    struct Option {
        std::string_view name;  // as in the OptionRule
        std::string value;      // empty for an option without a value
    };
    std::vector<Option> options;             // in the order given
    std::vector<std::string_view> operands;  // the rest, in order
    bool help = false;                       // -h or --help
    bool version = false;                    // --version

    bool has(std::string_view name) const;
    // The value of the last `name` given; absent when none was.
    std::optional<std::string> value(std::string_view name) const;
};

// Parses `arguments` (those after the program's name). "--" ends the options; "-" alone is an
// operand. Throws UsageError for an unknown option, a value given to an option that takes none,
// or a missing value.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments,
                             std::span<const OptionRule> options);

// The whole number `text`, at least `least`; throws UsageError naming `what` ("a run's number")
// otherwise.
long long wholeNumber(std::string_view text, std::string_view what, long long least = 1);

}  // namespace cli
