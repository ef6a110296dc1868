#include "cli/ConsoleOutput.h"

#include <iostream>

namespace cli {

#ifdef _WIN32
Utf8ConsoleOutput::Utf8ConsoleOutput(HANDLE output) noexcept {
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode))
        return;  // not a console
    const UINT current = ::GetConsoleOutputCP();
    if (current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) previous_ = current;
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
}
#endif

int runOnStandardStreams(const std::function<int()>& work) {
#ifdef _WIN32
    // Standard error shares the console of standard output, or has one of its own.
    const Utf8ConsoleOutput console(::GetStdHandle(STD_OUTPUT_HANDLE));
    const Utf8ConsoleOutput errorConsole(::GetStdHandle(STD_ERROR_HANDLE));
#endif
    std::ios::sync_with_stdio(false);
    const int status = work();
    std::cout.flush();  // while the console still takes UTF-8
    return status;
}

}  // namespace cli
