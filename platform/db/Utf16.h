// UTF-8 text to and from the UTF-16 code units of ODBC's wide-character calls.
#pragma once

#include <string>
#include <string_view>

namespace db::detail {

// Appends the UTF-16 form of `utf8` to `out`; throws DbError (22021) on malformed UTF-8.
void appendUtf16(std::string_view utf8, std::u16string& out);
std::u16string toUtf16(std::string_view utf8);

// Malformed UTF-16 (a lone surrogate) becomes U+FFFD: driver text is shown, never stored back.
std::string toUtf8(std::u16string_view utf16);

}  // namespace db::detail
