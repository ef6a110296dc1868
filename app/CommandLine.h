// The window program's two questions on its command line, answered before the application
// object (which would need a display): --help and --version. Every other argument is ignored.
#pragma once

#include <optional>

namespace app {

// Where an argument is --help or --version, prints the answer to the first of them on standard
// output (on Windows, started from a console, in that console) and returns the exit status, 0;
// otherwise nothing.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace app
