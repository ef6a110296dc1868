// The Windows console shows the programs' Arabic only when told that the bytes are UTF-8.
#pragma once

#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {

#ifdef _WIN32
// While it lives, a console that `output` writes to takes UTF-8 (its output code page 65001);
// the console's own code page is put back when it goes, as the console outlives the program.
// A file or a pipe is left as it is. Never throws.
class Utf8ConsoleOutput {
  public:
    explicit Utf8ConsoleOutput(HANDLE output) noexcept;
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

  private:
    UINT previous_ = 0;  // 0: nothing was changed
};
#endif

// Runs a program's `work` as its entry does: C++'s standard streams unsynchronised with C's, a
// console behind standard output or standard error taking UTF-8 meanwhile (Windows), and
// std::cout flushed while it still does. Returns what `work` returns.
int runOnStandardStreams(const std::function<int()>& work);

}  // namespace cli
