// What standard output is, for the programs that write tables to it.
#pragma once

#include <cstddef>
#include <optional>

namespace cli {

// Where the rows go: a terminal so many columns wide, or a file or pipe.
struct Output {
    bool terminal = false;
    std::size_t columns = 80;  // a terminal's width; 80 when it is not known
    std::size_t rows = 24;     // a terminal's height; 24 when it is not known

    // The width lines are fitted to: a terminal's; none for a file or a pipe, which get every
    // text whole.
    std::optional<std::size_t> width() const {
        return terminal ? std::optional<std::size_t>(columns) : std::nullopt;
    }
};

// What standard output is now.
Output standardOutput();

}  // namespace cli
