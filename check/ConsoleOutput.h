// The Windows console shows price-check's Arabic only when told that the bytes are UTF-8.
#pragma once

#ifdef _WIN32
#include <windows.h>

namespace price_check {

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

}  // namespace price_check
#endif
