// What standard output is, for the programs that write tables to it.
#pragma once

#include <cstddef>

namespace cli {

// Where the rows go: a terminal so many columns wide, or a file or pipe.
struct Output {
    bool terminal = false;
    std::size_t columns = 80;  // no line of the table is wider; 80 for a file or pipe
};

// What standard output is now.
Output standardOutput();

}  // namespace cli
