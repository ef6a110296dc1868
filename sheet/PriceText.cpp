#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "sheet/ValueText.h"

namespace sheet {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The parts of a price text that the grammar allows, separator and blanks taken out.
struct PriceParts {
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
    bool negativeExponent = false;
    std::string exponentDigits;
};

class PriceScanner {
  public:
    PriceScanner(std::string_view text, std::string_view separator)
        : text_(text), separator_(separator) {}

    PriceParts scan() {
        PriceParts parts;
        skipBlanks();
        parts.negative = takeSign();
        scanMantissa(parts);
        if (pos_ < text_.size() && (text_[pos_] == 'E' || text_[pos_] == 'e')) {
            ++pos_;
            parts.negativeExponent = takeSign();
            while (pos_ < text_.size() && isDigit(text_[pos_]))
                parts.exponentDigits += text_[pos_++];
        }
        skipBlanks();
        if (pos_ != text_.size()) fail();
        return parts;
    }

  private:
    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }

    bool takeSign() {
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            return text_[pos_++] == '-';
        }
        return false;
    }

    void scanMantissa(PriceParts& parts) {
        const std::size_t start = pos_;
        bool separatorSeen = false;
        while (pos_ < text_.size()) {
            if (!separatorSeen && !separator_.empty() &&
                text_.substr(pos_).starts_with(separator_)) {
                separatorSeen = true;
                pos_ += separator_.size();
            } else if (isDigit(text_[pos_])) {
                (separatorSeen ? parts.fractionDigits : parts.integerDigits) += text_[pos_++];
            } else {
                break;
            }
        }
        if (pos_ == start) fail();
    }

    [[noreturn]] void fail() const {
        throw PriceFormatError("not a number: \"" + std::string(text_) + "\"");
    }

    std::string_view text_;
    std::string_view separator_;
    std::size_t pos_ = 0;
};

// The decimal order of magnitude of a value that from_chars found out of range: negative means
// it is too small for a double (it reads as zero), otherwise too large (a failure).
long long decimalOrder(const PriceParts& parts) {
    long long order = 0;
    const std::size_t firstSignificant = parts.integerDigits.find_first_not_of('0');
    if (firstSignificant != std::string::npos) {
        order = static_cast<long long>(parts.integerDigits.size() - firstSignificant);
    } else {
        order = -static_cast<long long>(parts.fractionDigits.find_first_not_of('0'));
    }
    long long exponent = 0;
    for (char digit : parts.exponentDigits) {
        exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000'000LL);
    }
    return order + (parts.negativeExponent ? -exponent : exponent);
}

}  // namespace

double parsePrice(std::string_view text, std::string_view decimalSeparator) {
    const PriceParts parts = PriceScanner(text, decimalSeparator).scan();
    std::string normalised;
    normalised.reserve(parts.integerDigits.size() + parts.fractionDigits.size() +
                       parts.exponentDigits.size() + 8);
    if (parts.negative) normalised += '-';
    normalised += parts.integerDigits.empty() ? "0" : parts.integerDigits;
    normalised += '.';
    normalised += parts.fractionDigits.empty() ? "0" : parts.fractionDigits;
    normalised += parts.negativeExponent ? "e-" : "e";
    normalised += parts.exponentDigits.empty() ? "0" : parts.exponentDigits;

    double value = 0;
    const char* end = normalised.data() + normalised.size();
    const auto [ptr, ec] = std::from_chars(normalised.data(), end, value);
    if (ec == std::errc::result_out_of_range && decimalOrder(parts) < 0) {
        return parts.negative ? -0.0 : 0.0;
    }
    if (ec != std::errc() || ptr != end || std::isinf(value)) {
        throw PriceFormatError("price out of range: \"" + std::string(text) + "\"");
    }
    return value;
}

}  // namespace sheet
