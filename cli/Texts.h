// How the check writes numbers: the same in the table, the CSV and the summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "journal/Prices.h"

namespace cli {

// A price as the sheet shows numbers (15 significant digits), with a point: "12.5", "1E15".
std::string priceText(double value);
// A price as mat00 holds it the same way, or "NULL".
std::string priceText(const journal::Price& price);

// A change in percent, one decimal and its sign: "+12.5", "-3.0", "0.0"; empty when absent.
std::string percentText(const std::optional<double>& percent);

}  // namespace cli
