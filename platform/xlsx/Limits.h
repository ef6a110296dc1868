// The budget of one workbook load. A workbook comes from outside: what a load may take must grow
// with what the price table legitimately holds (its cells and their text), never with what the
// file claims (sizes, counts, dimensions) or repeats (one text shown by many cells, nesting,
// padding). Beyond any of these figures the load fails with a WorkbookError. No real workbook
// comes near them; tests lower them to show each with a small file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xlsx {

struct ReadLimits {
    // Cells that hold a value: 8 Mi, almost three times a price list of 100,000 rows by 30
    // columns. Each costs 16 bytes while the sheet is read and about as much in the table, so the
    // cells of a load stay within a few hundred MB.
    std::size_t maxCells = std::size_t{8} << 20;
    // Formula cells, of all the sheets a load reads: 1 Mi, ten formula columns of a price list
    // of 100,000 rows. Each costs about 48 bytes in the reader and what its formula's parts take
    // in the formula engine.
    std::size_t maxFormulas = std::size_t{1} << 20;
    // Shared strings: as many as cells (a string no cell shows is waste); 8 bytes each.
    std::size_t maxSharedStrings = std::size_t{8} << 20;
    // Bytes of text held: the shared strings and the inline texts of the sheet, each stored once
    // however many cells show it.
    std::uint64_t maxTextBytes = std::uint64_t{256} << 20;
    // Records of the small parts: package entries, relationships, sheets, cell formats, number
    // formats. The spreadsheet application allows 64,000 cell formats; a package of a few
    // hundred parts is large.
    std::size_t maxRecords = 65536;
    // Element nesting: a worksheet nests 7 deep, its extensions a few more.
    std::size_t maxDepth = 128;
    // One token: a name, an attribute value, a comment, a processing instruction, or the text of
    // one cell or shared string. A cell holds at most 32,767 characters; written each as a
    // seven-byte escape they take 230 KB.
    std::size_t maxTokenBytes = std::size_t{1} << 20;
    // Inflated bytes of the worksheet part (streamed) and of any other part. The sheet part bounds
    // the time: elements that hold nothing (<c/>) cost no memory but about 20 ns each, so a part
    // of 256 MiB of them takes about 5 s. A price list of 100,000 x 30 takes 90 MB; the most
    // cells above at 32 bytes each would take this much.
    std::uint64_t maxSheetBytes = std::uint64_t{256} << 20;
    std::uint64_t maxPartBytes = std::uint64_t{64} << 20;
    // Inflated bytes of the whole load per byte of the file: deflate reaches about 1,000 only on
    // runs of one byte, real parts stay below 100. Loads below the floor are not held to it.
    double maxRatio = 250;
    std::uint64_t ratioFloor = std::uint64_t{1} << 20;
};

}  // namespace xlsx
