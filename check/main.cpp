// price-check [--connection TEXT] [--csv] [--all] WORKBOOK: what an update run would do with the
// workbook, against the database as it is, without writing anything.
#include <SiteConfig.h>
#include <Version.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "check/ConsoleOutput.h"
#include "check/Program.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Standard error shares the console of standard output, or has one of its own.
    const price_check::Utf8ConsoleOutput console(::GetStdHandle(STD_OUTPUT_HANDLE));
    const price_check::Utf8ConsoleOutput errorConsole(::GetStdHandle(STD_ERROR_HANDLE));
#endif
    if (program_version::answered(argc, argv, "price-check")) return 0;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const int status = price_check::runPriceCheck(arguments, site_config::connectionText, std::cout,
                                                  std::cerr, cli::standardOutput());
    std::cout.flush();  // while the console still takes UTF-8
    return status;
}
