/*
 * Reads a program's arguments into options, operands and the help and version flags, and answers
 * lookups on the result. The parser goes once from left to right, looks up other options in the
 * caller's rules and throws at the first mistake. Repeated options all stay in the list, and
 * value() takes the last. Option names are views of the rules' text and operands views of the
 * arguments, so both texts must outlive the CommandLine.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace cli {
namespace {

const OptionRule* ruleNamed(std::span<const OptionRule> options, std::string_view name) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [name](const OptionRule& rule) { return rule.name == name; });
    return it == options.end() ? nullptr : &*it;
}

}  // namespace

bool CommandLine::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const Option& option) { return option.name == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    std::optional<std::string> last;
    for (const Option& option : options) {
        if (option.name == name) last = option.value;
    }
    return last;
}

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments,
                             std::span<const OptionRule> options) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A negative number such as "-5" counts as an option here, unless "--" came before it or
        // it follows an option as its value.
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            line.help = true;
            continue;
        }
        if (argument == "--version") {
            line.version = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        // Without "=", `equals` is npos and substr() takes the whole argument.
        const std::string_view name = argument.substr(0, equals);
        const OptionRule* rule = ruleNamed(options, name);
        if (rule == nullptr) throw UsageError("unknown option \"" + std::string(name) + "\"");
        if (!rule->takesValue) {
            if (equals != std::string_view::npos)
                throw UsageError(std::string(name) + " takes no value");
            line.options.push_back({rule->name, {}});
        } else if (equals != std::string_view::npos) {
            line.options.push_back({rule->name, std::string(argument.substr(equals + 1))});
        } else {
            // The next argument is the value whatever it looks like, even "--" or "--help"; the
            // increment also keeps the loop from reading it again.
            if (++i == arguments.size()) throw UsageError(std::string(name) + " needs a value");
            line.options.push_back({rule->name, std::string(arguments[i])});
        }
    }
    return line;
}

long long wholeNumber(std::string_view text, std::string_view what, long long least) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars() stops at the first character that is no digit, so "12x" gives 12 but ends early
    // and is refused. Empty text, a leading "+" or blank, and overflow set `error`.
    if (error != std::errc() || end != text.data() + text.size() || number < least)
        throw UsageError("not " + std::string(what) + ": \"" + std::string(text) + "\"");
    return number;
}

}  // namespace cli
