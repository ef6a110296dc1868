// price-history list|show RUN|undo RUN: the journal of update runs, and the undo of one.
#include <SiteConfig.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/ConsoleOutput.h"
#include "history/Program.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return cli::runOnStandardStreams([&arguments] {
        return price_history::runPriceHistory(arguments, site_config::connectionText, std::cout,
                                              std::cerr, cli::standardOutput());
    });
}
