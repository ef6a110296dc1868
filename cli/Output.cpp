/*
 * Finds out whether standard output is a terminal and how large its window is; a size that cannot
 * be had leaves the defaults of Output.
 */
#include "cli/Output.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace cli {

Output standardOutput() {
    Output output;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO console;
    output.terminal = _isatty(_fileno(stdout)) != 0;
    if (output.terminal && GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &console)) {
        // Both edges belong to the window: 0 to 79 is 80 columns.
        output.columns =
            static_cast<std::size_t>(console.srWindow.Right - console.srWindow.Left + 1);
        output.rows = static_cast<std::size_t>(console.srWindow.Bottom - console.srWindow.Top + 1);
    }
#else
    winsize size{};
    output.terminal = isatty(STDOUT_FILENO) == 1;
    if (output.terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        // A terminal may report 0 for a size it does not know.
        if (size.ws_col > 0) output.columns = size.ws_col;
        if (size.ws_row > 0) output.rows = size.ws_row;
    }
#endif
    return output;
}

}  // namespace cli
