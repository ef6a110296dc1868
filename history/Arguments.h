// The command line of price-history:
//   price-history list [--csv] [--journal FILE]
//   price-history show RUN [--csv] [--journal FILE]
//   price-history undo RUN [--connection TEXT] [--journal FILE]
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace price_history {

enum class Command { List, Show, Undo, Help };

struct Arguments {
    Command command = Command::Help;
    std::int64_t run = 0;                   // show, undo
    bool csv = false;                       // list, show
    std::optional<std::string> connection;  // undo; absent: the site's own
    std::optional<std::string> journal;     // absent: the user's journal
};

// What is wrong with a command line; the program prints it with the usage and exits 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program's name. "--option=VALUE" is the same as "--option VALUE".
// Throws UsageError for an unknown command or option, a missing value, a run that is not a
// positive whole number, or an option the command does not take; "-h" and "--help" ask for the
// usage alone.
Arguments parseArguments(const std::vector<std::string_view>& arguments);

extern const std::string_view kUsage;

}  // namespace price_history
