// How a UTF-8 text shows on a terminal: the columns it takes, cut to a width, and its controls
// made visible. One home for both programs' tables and for the failure line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The characters of `utf8`, not its bytes; a byte that is no part of a valid sequence counts as
// one.
std::size_t characterCount(std::string_view utf8) noexcept;

// The columns `utf8` takes on a terminal: combining marks (Arabic's vowel signs among them) and
// invisible format characters none, East Asian wide characters two, every other character one.
std::size_t displayWidth(std::string_view utf8) noexcept;

// `utf8` cut to at most `columns` columns, its last one an ellipsis when it is cut; a character
// is never split, nor a letter parted from its marks.
std::string cutToWidth(std::string_view utf8, std::size_t columns);

// `text` with every character that can move a terminal's cursor or reorder what it shows made
// visible: the C0 controls and DEL as \xNN, the C1 controls, the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and the line and paragraph separators
// (U+2028, U+2029) as \uNNNN. Bytes that are no valid UTF-8 are left as they are.
std::string escapeControls(std::string_view text);

}  // namespace text
