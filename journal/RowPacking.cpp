/*
 * Turns a batch of journal rows into one byte string and back. Packing writes a layout byte and
 * then the rows' fields in a fixed order, without a row count; unpacking reads that order until
 * the bytes run out, so both sides must change together. Texts carry their length in front and
 * prices a tag, which is how the reader finds where each ends.
 */
#include "journal/RowPacking.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace journal {
namespace {

// The layout's version, the bytes' first: a later layout takes the next number.
constexpr char kLayout = 1;

// A price's tag, then a double's 8 bytes or a decimal's text.
enum class PriceTag : char { null = 0, real = 1, decimal = 2 };

// Least significant byte first, whatever the machine's own order: 258 in 4 bytes is 02 01 00 00.
void putNumber(std::string& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The length counts bytes, not characters: "10.0" takes 4 + 4 bytes.
void putText(std::string& bytes, std::string_view text) {
    putNumber(bytes, text.size(), 4);
    bytes += text;
}

void putPrice(std::string& bytes, const Price& price) {
    // Asked before number(), which gives a decimal's value too: the branch for doubles would then
    // take it and lose digits.
    if (price.isDecimal()) {
        bytes += static_cast<char>(PriceTag::decimal);
        putText(bytes, price.decimalText());
    } else if (const std::optional<double> number = price.number()) {
        bytes += static_cast<char>(PriceTag::real);
        putNumber(bytes, std::bit_cast<std::uint64_t>(*number), 8);
    } else {
        bytes += static_cast<char>(PriceTag::null);
    }
}

// Reads the bytes front to back; every read past their end or of a value out of place throws.
class Reader {
  public:
    // Keeps a view and a reference, so the bytes and the file's name must outlive the reader.
    Reader(std::string_view bytes, const std::string& file) : bytes_(bytes), file_(file) {}

    bool atEnd() const noexcept { return bytes_.empty(); }

    std::uint64_t number(int size) {
        const std::string_view part = take(static_cast<std::size_t>(size));
        std::uint64_t value = 0;
        // Through unsigned char, since a signed char of 0xFF would spread ones over the higher
        // bytes.
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(part[i])} << (8 * i);
        return value;
    }

    // A negative int packed in 4 bytes comes back above INT32_MAX (-1 as 4294967295) and is
    // refused.
    int count() {
        const std::uint64_t value = number(4);
        if (value > INT32_MAX) damaged();
        return static_cast<int>(value);
    }

    std::string text() { return std::string(take(number(4))); }

    Price price() {
        switch (static_cast<PriceTag>(take(1)[0])) {
            case PriceTag::null:
                return {};
            case PriceTag::real:
                return Price(std::bit_cast<double>(number(8)));
            case PriceTag::decimal:
                // A text that is not a number means damaged bytes here, so it ends in the same
                // error as the rest.
                try {
                    return Price::decimal(text());
                } catch (const std::invalid_argument&) {
                    damaged();
                }
        }
        damaged();
    }

    [[noreturn]] void damaged() const {
        throw JournalError("the journal " + file_ +
                           " is damaged: a batch of its rows cannot be read");
    }

  private:
    std::string_view take(std::uint64_t size) {
        // Checked first: substr would quietly give a shorter part, and remove_prefix past the end
        // is undefined.
        if (size > bytes_.size()) damaged();
        const std::string_view part = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return part;
    }

    std::string_view bytes_;
    const std::string& file_;
};

}  // namespace

std::string packRows(const std::vector<JournalRow>& rows) {
    std::string bytes(1, kLayout);
    bytes.reserve(rows.size() * 64);
    for (const JournalRow& row : rows) {
        putNumber(bytes, static_cast<std::uint32_t>(row.sheetRow), 4);
        putText(bytes, row.matnum);
        putNumber(bytes, static_cast<std::uint32_t>(row.rowsBefore), 4);
        bytes += static_cast<char>(row.mixedBefore ? 1 : 0);
        for (const Price* price :
             {&row.before.price1, &row.before.salp, &row.after.price1, &row.after.salp})
            putPrice(bytes, *price);
    }
    return bytes;
}

void unpackRows(std::string_view bytes, bool written, const std::string& file,
                std::vector<JournalRow>& rows) {
    Reader reader(bytes, file);
    // Empty bytes fail here as well, as there is no first byte to take.
    if (reader.number(1) != static_cast<std::uint64_t>(kLayout)) reader.damaged();
    while (!reader.atEnd()) {
        // Added before it is read: when a read throws, `rows` keeps the rows so far and a partly
        // filled last one.
        JournalRow& row = rows.emplace_back();
        row.sheetRow = reader.count();
        row.matnum = reader.text();
        row.rowsBefore = reader.count();
        const std::uint64_t mixed = reader.number(1);
        if (mixed > 1) reader.damaged();
        row.mixedBefore = mixed == 1;
        // Elements in braces are evaluated left to right, which keeps price1 ahead of salp; a
        // function call's arguments would have no such order.
        row.before = {reader.price(), reader.price()};
        row.after = {reader.price(), reader.price()};
        row.written = written;
    }
}

}  // namespace journal
