// The command line of a console program as UTF-8 text, the programs' text everywhere.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The arguments after the program's name. On Windows they are read from the wide command line:
// `argv` holds them in the ANSI code page, which loses the letters of other scripts (an Arabic
// folder's name becomes question marks). Elsewhere `argv` as it is.
std::vector<std::string> utf8Arguments(int argc, char** argv);

}  // namespace cli
