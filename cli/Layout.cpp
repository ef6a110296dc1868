/*
 * Lays out tables and prose for a reader, measuring in display columns and not in bytes.
 * writeColumns() escapes and measures every cell, lets fitted() shrink the columns when there is a
 * width, and then prints each line through writeLine(). writeFitted() takes prose line by line and
 * hands those that are too wide to writeWrapped(), which asks pieceEnd() where to break.
 */
#include "cli/Layout.h"

#include <algorithm>
#include <numeric>

#include "platform/text/Display.h"

namespace cli {
namespace {

struct Widths {
    std::vector<std::size_t> columns;
    std::size_t gap = 2;  // blanks between two columns

    std::size_t line() const {
        // Columns of 10, 20 and 5 with a gap of 2 make 35 + 4 = 39. At least one column is needed,
        // as size() - 1 is unsigned.
        return std::accumulate(columns.begin(), columns.end(), gap * (columns.size() - 1));
    }
};

Widths fitted(Widths widths, std::span<const Narrowing> narrowing, std::size_t limit) {
    for (const auto& [column, least] : narrowing) {
        const std::size_t total = widths.line();
        if (total <= limit) return widths;
        std::size_t& width = widths.columns[column];
        // Takes off what is still too much, but no more than the column can give. With a total of
        // 90, a limit of 80, a width of 30 and a least of 25, it gives up 5 and leaves 5 to the
        // next column. The inner min() makes a column already below its least give nothing, where
        // a plain subtraction would wrap round.
        width -= std::min(width - std::min(width, least), total - limit);
    }
    if (widths.line() > limit) widths.gap = 1;
    return widths;
}

void writeLine(std::ostream& out, std::span<const Column> columns, const Cells& cells,
               const Widths& widths, std::optional<std::size_t> width) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string cell = width ? text::cutToWidth(cells[i], widths.columns[i]) : cells[i];
        // The cell is no wider than its column: widths come from the widest cell, and a narrowed
        // column has its cells cut first.
        const std::string pad(widths.columns[i] - text::displayWidth(cell), ' ');
        if (i > 0) line.append(widths.gap, ' ');
        const bool last = i + 1 == columns.size();
        line += columns[i].number ? pad + cell : (last ? cell : cell + pad);
    }
    // Catches the lines that are still too wide after all narrowing.
    out << (width ? text::cutToWidth(line, *width) : line) << '\n';
}

// The end of the next piece of `line` from `at` that fits `room` columns: after its last blank
// that fits, or as many characters as fit when there is none.
std::size_t pieceEnd(std::string_view line, std::size_t at, std::size_t room) {
    std::size_t end = at, blank = std::string_view::npos;
    while (end < line.size()) {
        std::size_t next = end + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so `next` moves past them and a
        // character is measured and kept whole.
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80)
            ++next;
        if (text::displayWidth(line.substr(at, next - at)) > room) break;
        if (line[end] == ' ') blank = end;
        end = next;
    }
    if (end == line.size()) return end;
    if (blank != std::string_view::npos && blank > at) return blank;
    // Moves on by at least one byte even when the first character is wider than the room, or
    // writeWrapped() would never end.
    return std::max(end, at + 1);
}

// Its further lines indented by two blanks more than the line itself.
void writeWrapped(std::ostream& out, std::string_view line, std::size_t width) {
    // Half the width caps the indent: at width 80, a line that starts with 4 blanks gets 6, one
    // with 50 gets 42.
    const std::string indent(std::min(line.find_first_not_of(' '), width / 2) + 2, ' ');
    std::size_t at = 0;
    for (bool first = true; first || at < line.size(); first = false) {
        // When the indent would leave no room for text, further lines start at the margin.
        const bool indented = !first && width > indent.size();
        const std::size_t end = pieceEnd(line, at, indented ? width - indent.size() : width);
        out << (indented ? indent : "") << line.substr(at, end - at) << '\n';
        at = end;
        while (at < line.size() && line[at] == ' ') ++at;
    }
}

}  // namespace

void writeColumns(std::ostream& out, std::span<const Column> columns,
                  std::span<const Narrowing> narrowing, const std::vector<Cells>& rows,
                  std::optional<std::size_t> width) {
    Widths widths{std::vector<std::size_t>(columns.size())};
    Cells header;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        header.emplace_back(columns[i].header);
        widths.columns[i] = text::displayWidth(columns[i].header);
    }
    std::vector<Cells> shown;
    shown.reserve(rows.size());
    // Each row needs a cell for every column; cells beyond that are not shown.
    for (const Cells& row : rows) {
        Cells& cells = shown.emplace_back();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Escaped before it is measured, as escaping can change the width.
            cells.push_back(text::escapeControls(row[i]));
            widths.columns[i] = std::max(widths.columns[i], text::displayWidth(cells[i]));
        }
    }
    if (width) widths = fitted(std::move(widths), narrowing, *width);
    writeLine(out, columns, header, widths, width);
    for (const Cells& cells : shown) writeLine(out, columns, cells, widths, width);
}

void writeFitted(std::ostream& out, std::string_view text, std::optional<std::size_t> width) {
    for (std::size_t at = 0; at < text.size();) {
        // The last line may lack its newline. A newline at the very end adds no empty line, and an
        // empty text writes nothing.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text::escapeControls(text.substr(at, end - at));
        if (width && text::displayWidth(line) > *width) {
            writeWrapped(out, line, *width);
        } else {
            out << line << '\n';
        }
        at = end + 1;
    }
}

std::size_t rowsToList(const std::optional<std::size_t>& limit, const Output& output) {
    constexpr std::size_t kScreens = 3;
    // npos stands for no limit, being larger than any count of rows.
    if (limit) return *limit == 0 ? std::string::npos : *limit;
    return output.terminal ? kScreens * output.rows : std::string::npos;
}

void writeMoreRows(std::ostream& out, std::size_t more, const Output& output) {
    writeFitted(out, std::to_string(more) + " more rows not listed (--limit 0 lists every row)",
                output.width());
}

}  // namespace cli
