/*
 * Runs a program's work between parsing and a final flush, and turns each outcome into an exit
 * status.
 */
#include "cli/Shell.h"

#include <Version.h>

#include <exception>
#include <string>

namespace cli {

int runProgram(const ProgramSpec& program, const std::vector<std::string_view>& arguments,
               std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& work) {
    int status = kDone;
    try {
        const CommandLine line = parseCommandLine(arguments, program.options);
        // Parsing comes first, so a wrong option beside --help is still a usage error; --version
        // wins over --help.
        if (line.version) {
            out << program.name << ' ' << program_version::version << '\n';
        } else if (line.help) {
            out << program.usage;
        } else {
            status = work(line);
        }
    } catch (const UsageError& error) {
        err << program.name << ": " << error.what() << '\n' << program.usage;
        return kUsageError;
    } catch (const std::exception& error) {
        err << program.name << ": " << error.what() << '\n';
        status = kCouldNotDo;
    }
    // Buffered output may fail only here, and that failure replaces the status `work` returned.
    out.flush();
    if (!out) {
        err << program.name << ": the output could not be written\n";
        return kCouldNotDo;
    }
    return status;
}

}  // namespace cli
