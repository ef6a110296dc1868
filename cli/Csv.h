// CSV as RFC 4180 writes it, for the programs' --csv: one home for the quoting rule and the
// byte-order mark.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Output.h"

namespace cli {

// The field as it stands, or in double quotes (a quote doubled inside) when it holds a comma, a
// quote or a line break. A field that a spreadsheet would take for a formula (one that starts
// with "=", "+", "-", "@", a tab or a carriage return and is no plain number such as "-12.5")
// gets a leading apostrophe, so that the spreadsheet shows it as text instead of running it.
std::string csvField(std::string_view field);

// The fields, comma-separated, and CRLF.
void writeCsvLine(std::ostream& out, const std::vector<std::string>& fields);

// UTF-8's byte-order mark, by which spreadsheet programs know a CSV file's encoding.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// What CSV begins with: the byte-order mark for a file or a pipe, nothing on a terminal.
void startCsv(std::ostream& out, const Output& output);

}  // namespace cli
