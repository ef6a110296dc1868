// Writing Unicode code points as UTF-8.
#pragma once

#include <string>

namespace text {

// Appends the UTF-8 form of `codePoint` to `out`. The caller passes a Unicode scalar value (at
// most U+10FFFF, no surrogate); anything else is written by the same bit pattern, unchecked.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace text
