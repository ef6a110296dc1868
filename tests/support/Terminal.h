// A program run as a process, on a pseudo-terminal or through a pipe, as a person or a script
// runs it (POSIX).
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
    int status;  // the exit status; -1 when the program did not exit
    std::string out;
    std::string err;
};

// `program` run with `arguments`, standard output and standard error each to a pipe.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// `program` run on a pseudo-terminal `columns` wide and 24 rows high: what the terminal shows,
// in lines.
std::vector<std::string> onTerminal(const std::string& program, unsigned short columns,
                                    const std::vector<std::string>& arguments);

}  // namespace test_support
