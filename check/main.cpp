// price-check WORKBOOK: what an update run would do with the workbook, against the database as
// it is, without writing anything.
#include <SiteConfig.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/Program.h"
#include "cli/ConsoleOutput.h"
#include "cli/Utf8Arguments.h"

int main(int argc, char** argv) {
    const std::vector<std::string> utf8 = cli::utf8Arguments(argc, argv);
    const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
    return cli::runOnStandardStreams([&arguments] {
        return price_check::runPriceCheck(arguments, site_config::connectionText, std::cout,
                                          std::cerr, cli::standardOutput());
    });
}
