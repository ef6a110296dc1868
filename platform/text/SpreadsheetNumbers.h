// How a spreadsheet holds dates and currency amounts as numbers; read by the workbook reader and
// by the text of values alike.
#pragma once

#include <cstdint>

namespace text {

// A date is a count of days since 30 Dec 1899, the fraction being the time of day; the Unix
// epoch, 1 Jan 1970, is its day 25569.
inline constexpr std::int64_t kUnixEpochDay = 25569;

// A currency amount is a 64-bit count of ten-thousandths: its magnitude is at most this.
inline constexpr double kCurrencyLimit = 922337203685477.5807;

}  // namespace text
