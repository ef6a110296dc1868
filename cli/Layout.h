// Text laid out for people: rows in aligned columns and lines of prose, fitted to a terminal's
// width, or whole for a file or a pipe, where a cut word would be lost. Widths are counted in a
// terminal's columns (text::displayWidth), so Arabic and its marks align too.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Output.h"

namespace cli {

using Cells = std::vector<std::string>;

struct Column {
    std::string_view header;
    bool number = false;  // aligned to the right
};

// A column that may be narrowed on a terminal, down to `least` columns.
struct Narrowing {
    std::size_t column;
    std::size_t least;
};

// A header line and one line per row, aligned: texts to the left, numbers to the right, two
// blanks between columns, the last column not padded; controls escaped. With a `width` (a
// terminal's), no line is wider: the columns of `narrowing` are narrowed in its order, each down
// to its least, then the gaps to one blank, then the line is cut; a cut text ends in an ellipsis.
// Without one, every text is whole.
void writeColumns(std::ostream& out, std::span<const Column> columns,
                  std::span<const Narrowing> narrowing, const std::vector<Cells>& rows,
                  std::optional<std::size_t> width);

// `text`'s lines, controls escaped; with a `width`, a longer line is wrapped at its blanks, its
// further lines indented by two blanks more than it (a word longer than the width is cut into
// pieces).
void writeFitted(std::ostream& out, std::string_view text, std::optional<std::size_t> width);

// How many rows a table lists: `limit` when given (0: every row); else on a terminal what fits
// on three screens, to a file or a pipe every row.
std::size_t rowsToList(const std::optional<std::size_t>& limit, const Output& output);

// The line after a table that did not list `more` of its rows.
void writeMoreRows(std::ostream& out, std::size_t more, const Output& output);

}  // namespace cli
