// The update run: the price table's material rows written into mat00.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "sheet/PriceTable.h"

enum class UpdateOutcome { Completed, LoadFailed, StoppedPartWay };

// Empties and reloads `table` from `workbook`, then writes every material row's two prices by the
// update statement through `query`. Never throws; the outcome says how the run ended.
UpdateOutcome runPriceUpdate(PriceTable& table, db::Query& query,
                             const std::filesystem::path& workbook);

class PriceFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A price text as a number, in the user's decimal separator; throws PriceFormatError.
double parsePrice(std::string_view text, std::string_view decimalSeparator);

// Removes leading and trailing characters of code 32 or less.
std::string_view trimControls(std::string_view text);
