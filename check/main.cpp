// price-check [--connection TEXT] [--csv] [--all] WORKBOOK: what an update run would do with the
// workbook, against the database as it is, without writing anything.
#include <SiteConfig.h>
#include <Version.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "check/Program.h"

int main(int argc, char** argv) {
    if (program_version::answered(argc, argv, "price-check")) return 0;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return price_check::runPriceCheck(arguments, site_config::connectionText, std::cout, std::cerr,
                                      price_check::standardOutput());
}
