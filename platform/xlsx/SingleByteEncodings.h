// The single-byte encodings that an XML part may declare beyond those expat knows (windows-1256,
// iso-8859-6, koi8-r and their kin): ASCII in the lower half, a table for the upper half.
#pragma once

#include <cstdint>
#include <string_view>

namespace xlsx::detail {

struct SingleByteEncoding {
    const char* name;          // lower case without separators: "cp1256", "iso88596", "koi8r"
    std::uint16_t upper[128];  // the character of each byte from 0x80; 0xFFFF: none
};
extern const SingleByteEncoding kSingleByteEncodings[27];

// The encoding an XML declaration names ("windows-1256", "CP1256", "ISO_8859-6", "IBM866"),
// letter case and separators aside, or nullptr.
const SingleByteEncoding* findSingleByteEncoding(std::string_view name) noexcept;

}  // namespace xlsx::detail
