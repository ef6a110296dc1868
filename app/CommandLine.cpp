#include "app/CommandLine.h"

#include <Version.h>

#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace app {
namespace {

constexpr std::string_view kHelp =
    "Usage: price-updater [--help | --version]\n"
    "\n"
    "Brings the medicine prices of the pharmacy database up to date from the\n"
    "vendor's price workbook. The window connects to the database and downloads\n"
    "the workbook when it opens; its button writes the prices. The database, the\n"
    "workbook's address and its local path are fixed when the program is built;\n"
    "no other argument is read.\n"
    "\n"
    "  --help     print this help and end\n"
    "  --version  print the version and end\n"
    "\n"
    "price-check(1) tells beforehand what an update would change;\n"
    "price-history(1) lists past runs and undoes one.\n";

#ifdef _WIN32
// A window program has no console of its own: its output goes nowhere unless it is redirected to
// a file or a pipe, or the program writes to the console of the one that started it.
void useParentConsole() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE &&
        ::GetFileType(output) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* console = nullptr;
    if (::freopen_s(&console, "CONOUT$", "w", stdout) != 0) return;
    // The console's shell does not wait for a window program and has shown its prompt already:
    // the answer starts on a line of its own.
    std::fputs("\n", stdout);
}
#else
void useParentConsole() {}
#endif

int print(std::string_view text) {
    useParentConsole();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return print(kHelp);
        if (argument == "--version") {
            return print("price-updater " + std::string(program_version::version) + "\n");
        }
    }
    return std::nullopt;
}

}  // namespace app
