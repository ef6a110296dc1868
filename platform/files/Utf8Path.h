// Paths to and from UTF-8 text, the programs' text everywhere. A path made of narrow text reads
// it in the ANSI code page on Windows, where the letters of another script are lost.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace files {

// The path that the UTF-8 text `utf8` names. On Windows, text that is not UTF-8 throws
// std::filesystem::filesystem_error.
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The UTF-8 text of `path`.
inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace files
