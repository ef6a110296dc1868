// price-check WORKBOOK: what an update run would do with the workbook, against the database as
// it is, without writing anything.
#include <SiteConfig.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "check/Program.h"
#include "cli/ConsoleOutput.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return cli::runOnStandardStreams([&arguments] {
        return price_check::runPriceCheck(arguments, site_config::connectionText, std::cout,
                                          std::cerr, cli::standardOutput());
    });
}
