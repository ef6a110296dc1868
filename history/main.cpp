// price-history list|show RUN|undo RUN: the journal of update runs, and the undo of one.
#include <SiteConfig.h>
#include <Version.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "history/Program.h"

int main(int argc, char** argv) {
    if (program_version::answered(argc, argv, "price-history")) return 0;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return price_history::runPriceHistory(arguments, site_config::connectionText, std::cout,
                                          std::cerr, cli::standardOutput());
}
