// A price as mat00 holds it, and what mat00 holds under one material number: what the run's
// journal keeps, an undo writes back and compares, and price-check compares a sheet with.
#pragma once

#include <optional>
#include <string>

namespace journal {

// A price as the database gave it, or NULL. A decimal column's value is kept as the database's
// text of it, every digit and its scale ("10.0", "1234567890.1234567891"), so that the text
// written back makes the column store the value unchanged; a floating-point column's value is
// kept as its double, and so is every price of a journal that an earlier version wrote.
class Price {
  public:
    Price() = default;                                                  // NULL
    Price(double value) noexcept : kind_(Kind::real), value_(value) {}  // a double's
    // Throws std::invalid_argument for a text that is not a number.
    static Price decimal(std::string text);

    bool isNull() const noexcept { return kind_ == Kind::null; }
    bool isDecimal() const noexcept { return kind_ == Kind::decimal; }
    // The value as a double; nothing for NULL.
    std::optional<double> number() const noexcept;
    // The decimal's text as the database gave it; empty for a double and for NULL.
    const std::string& decimalText() const noexcept { return text_; }

    // The same value: two decimals digit for digit, whatever their scale ("10.0" and "10.00");
    // otherwise as doubles. NULL is equal to NULL alone.
    friend bool operator==(const Price& a, const Price& b);

  private:
    enum class Kind : unsigned char { null, decimal, real };
    Kind kind_ = Kind::null;
    std::string text_;  // decimal
    double value_ = 0;  // decimal and real
};

// A material's two prices as mat00 holds them.
struct Prices {
    Price price1;
    Price salp;
    bool operator==(const Prices&) const = default;
};

// What mat00 holds under one matnum. The update changes every row with that matnum, so the row
// count and whether they all hold the same prices matter too.
struct HeldPrices {
    int rows = 0;        // how many rows have the matnum; 0: none
    bool mixed = false;  // they do not all hold `prices`, or one holds no number
    Prices prices;       // of the first row
    bool operator==(const HeldPrices&) const = default;
};

}  // namespace journal
