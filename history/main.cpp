// price-history list|show RUN|undo RUN: the journal of update runs, and the undo of one.
#include <SiteConfig.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ConsoleOutput.h"
#include "cli/Utf8Arguments.h"
#include "history/Program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> utf8 = cli::utf8Arguments(argc, argv);
    const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
    return cli::runOnStandardStreams([&arguments] {
        return price_history::runPriceHistory(arguments, site_config::connectionText, std::cout,
                                              std::cerr, cli::standardOutput());
    });
}
