// What an update run would do with each material row of a loaded price table, against the prices
// mat00 holds now, without writing anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/CurrentPrices.h"
#include "cli/CheckReport.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"

namespace price_check {

// The report's parts, as the check fills them in.
using cli::CheckedRow;
using cli::CheckReport;
using cli::kNoPermission;
using cli::percentChange;
using cli::RowStatus;

// Walks the table's material rows as the update run does, in `conventions`, and compares each with
// `current` (null: no database). Never writes anything; throws only what allocation throws.
CheckReport checkPriceTable(const sheet::PriceTable& table,
                            const sheet::TextConventions& conventions,
                            const CurrentPrices* current);

}  // namespace price_check
