#include "cli/CheckReport.h"

namespace cli {

const std::string_view kNoPermission = "no permission to change mat00";

std::optional<double> percentChange(const std::optional<double>& before, double after) {
    if (!before) return std::nullopt;
    if (*before == after) return 0.0;
    if (*before == 0) return std::nullopt;
    return (after - *before) / *before * 100;
}

}  // namespace cli
