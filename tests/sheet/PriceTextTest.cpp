/*
 * Checks the conversions between numbers and price texts: sheet::parsePrice() reads a text with a
 * given decimal separator, sheet::numberText() writes one, and sheet::trimControls() strips the
 * ends of a text. Tables of cases fix which forms parse, to what value, and which throw
 * PriceFormatError. A round trip over random numbers then feeds the output of numberText() to
 * parsePrice() with the same separator, so the two have to agree on notation and rounding.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "sheet/ValueText.h"
#include "tests/support/TestNames.h"

namespace {

struct ConversionCase {
    std::string text;
    std::string separator;
    std::optional<double> expected;  // nullopt: the conversion fails
};

// PrintToString() quotes and escapes, so tabs, NULs and outer spaces of a failing case can be
// seen.
std::ostream& operator<<(std::ostream& out, const ConversionCase& c) {
    return out << testing::PrintToString(c.text) << " with separator "
               << testing::PrintToString(c.separator);
}

// GoogleTest needs distinct names within a suite, and the text alone would not do: "12.5" occurs
// with the point, where it parses, and with the comma, where it fails.
std::string caseName(const testing::TestParamInfo<ConversionCase>& info) {
    const ConversionCase& c = info.param;
    return test_support::testNameOf(c.text) + "_with_" + test_support::testNameOf(c.separator);
}

class ParsePrice : public testing::TestWithParam<ConversionCase> {};

TEST_P(ParsePrice, ReadsExactlyTheNumberForms) {
    const ConversionCase& c = GetParam();
    if (!c.expected) {
        EXPECT_THROW(sheet::parsePrice(c.text, c.separator), sheet::PriceFormatError);
        return;
    }
    const double value = sheet::parsePrice(c.text, c.separator);
    EXPECT_EQ(value, *c.expected);
    // -0.0 == 0.0 holds, so the sign is compared separately; "-." and "-1e-400" must give negative
    // zero.
    EXPECT_EQ(std::signbit(value), std::signbit(*c.expected));
}

const std::string kArabicSeparator = "\xD9\xAB";  // U+066B, two bytes in UTF-8
const std::string kNoBreakSpace = "\xC2\xA0";

// A lone separator counts as zero, but a lone sign, an empty text or "e5" fails. An exponent
// without digits is ignored: "2e" is 2. Plain spaces may stand at the ends only; tabs, line breaks
// and no-break spaces fail anywhere. A number too small for a double becomes zero with its sign,
// while one too large fails, judged by the whole value: "0.01e311" is 1e309 and fails. The NUL
// case passes its length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePrice,
    testing::Values(
        ConversionCase{"12.5", ".", 12.5}, ConversionCase{"0", ".", 0.0},
        ConversionCase{"007", ".", 7.0}, ConversionCase{"+3", ".", 3.0},
        ConversionCase{"-3.25", ".", -3.25}, ConversionCase{"5.", ".", 5.0},
        ConversionCase{".5", ".", 0.5}, ConversionCase{".", ".", 0.0},
        ConversionCase{"-.", ".", -0.0}, ConversionCase{".e7", ".", 0.0},
        ConversionCase{"  12.5", ".", 12.5}, ConversionCase{"12.5   ", ".", 12.5},
        ConversionCase{"  -4  ", ".", -4.0}, ConversionCase{"1e3", ".", 1000.0},
        ConversionCase{"1E+3", ".", 1000.0}, ConversionCase{"25e-1", ".", 2.5},
        ConversionCase{"1.5e2 ", ".", 150.0}, ConversionCase{"2e", ".", 2.0},
        ConversionCase{"2E-", ".", 2.0}, ConversionCase{"0.1", ".", 0.1},
        ConversionCase{"1e308", ".", 1e308}, ConversionCase{"1e-400", ".", 0.0},
        ConversionCase{"1e-310", ".", 1e-310},
        ConversionCase{"0." + std::string(399, '0') + "1", ".", 0.0},
        ConversionCase{std::string(400, '9'), ".", std::nullopt},
        ConversionCase{"-1e-400", ".", -0.0}, ConversionCase{"1e400", ".", std::nullopt},
        ConversionCase{"-1e400", ".", std::nullopt}, ConversionCase{"0.01e311", ".", std::nullopt},
        ConversionCase{"", ".", std::nullopt}, ConversionCase{"   ", ".", std::nullopt},
        ConversionCase{"+", ".", std::nullopt}, ConversionCase{"e5", ".", std::nullopt},
        ConversionCase{"- 5", ".", std::nullopt}, ConversionCase{"+-5", ".", std::nullopt},
        ConversionCase{"5-", ".", std::nullopt}, ConversionCase{"5 e3", ".", std::nullopt},
        ConversionCase{"1e5e5", ".", std::nullopt}, ConversionCase{"1e3.5", ".", std::nullopt},
        ConversionCase{"1.2.3", ".", std::nullopt}, ConversionCase{"1..2", ".", std::nullopt},
        ConversionCase{"1,234.5", ".", std::nullopt}, ConversionCase{"1 234", ".", std::nullopt},
        ConversionCase{"\t5", ".", std::nullopt}, ConversionCase{"5\t", ".", std::nullopt},
        ConversionCase{"5\n", ".", std::nullopt},
        ConversionCase{kNoBreakSpace + "5", ".", std::nullopt},
        ConversionCase{"5" + kNoBreakSpace, ".", std::nullopt},
        ConversionCase{"0x10", ".", std::nullopt}, ConversionCase{"inf", ".", std::nullopt},
        ConversionCase{"nan", ".", std::nullopt}, ConversionCase{"12$", ".", std::nullopt},
        ConversionCase{"\xD9\xA1\xD9\xA2", ".", std::nullopt},  // Arabic-Indic digits
        ConversionCase{std::string("5\0", 2), ".", std::nullopt},
        // A comma locale: the comma is the separator, the point is just another character.
        ConversionCase{"12,5", ",", 12.5}, ConversionCase{",", ",", 0.0},
        ConversionCase{" -,25 ", ",", -0.25}, ConversionCase{"1,5E1", ",", 15.0},
        ConversionCase{"12.5", ",", std::nullopt}, ConversionCase{"1.234,5", ",", std::nullopt},
        ConversionCase{"1,2,3", ",", std::nullopt},
        // A separator of more than one byte.
        ConversionCase{"3" + kArabicSeparator + "25", kArabicSeparator, 3.25},
        ConversionCase{kArabicSeparator, kArabicSeparator, 0.0},
        ConversionCase{"3\xD9", kArabicSeparator, std::nullopt},
        ConversionCase{"3.25", kArabicSeparator, std::nullopt}),
    caseName);

// The way there and back: the text a number shows in the price table parses to that number,
// rounded to the 15 significant digits the text keeps; a number of 15 digits or fewer comes back
// exactly. Prices with cents, numbers of every magnitude, for a one-byte and a two-byte separator
// as well as the point.
TEST(PriceText, ANumbersTextParsesBackToTheNumber) {
    std::mt19937_64 random(20261218);
    // Without arguments the distribution covers all 64-bit patterns, so bit_cast can yield any
    // double, subnormals included.
    std::uniform_int_distribution<std::uint64_t> bits;
    // 100,000,000,000 cents are 1,000,000,000.00, which has 12 digits. That is within the 15 the
    // text keeps, so a price must come back exactly.
    std::uniform_int_distribution<std::int64_t> cents(-100'000'000'000, 100'000'000'000);
    // The braced list needs a single element type, so c_str() turns the string into a const char*
    // like the two literals.
    for (const std::string separator : {".", ",", kArabicSeparator.c_str()}) {
        for (int i = 0; i < 100000; ++i) {
            const bool price = i % 2 == 0;
            const double value = price ? static_cast<double>(cents(random)) / 100
                                       : std::bit_cast<double>(bits(random));
            // Random bit patterns include infinities and NaNs, for which numberText() gives no
            // text and value() would throw.
            if (!std::isfinite(value)) continue;
            char rounded[40];
            // One digit before the point and 14 after it make 15 significant digits; strtod() then
            // gives the double that the shortened text stands for.
            std::snprintf(rounded, sizeof rounded, "%.14e", value);
            const std::string text = sheet::numberText(value, separator).value();
            ASSERT_EQ(sheet::parsePrice(text, separator),
                      price ? value : std::strtod(rounded, nullptr))
                << text << " with separator " << separator;
        }
    }
}

struct TrimCase {
    std::string text;
    std::string expected;
};

void PrintTo(const TrimCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.text);
}

// The no-break space and \x7F cases guard the upper limit. Where char is signed, the bytes C2 and
// A0 are negative, so comparing them with 32 as plain char would wrongly strip them.
class TrimControls : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimControls, RemovesCodesUpTo32AtBothEnds) {
    EXPECT_EQ(sheet::trimControls(GetParam().text), GetParam().expected)
        << "text: " << GetParam().text;
}

// Characters are removed at the ends only: " \x01M 100\x1F\t" loses two at each end and keeps its
// inner space. Text made of nothing else becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimControls,
    testing::Values(TrimCase{"M100", "M100"}, TrimCase{"", ""}, TrimCase{" \t\r\n ", ""},
                    TrimCase{" \x01M 100\x1F\t", "M 100"}, TrimCase{std::string("\0M1\0", 4), "M1"},
                    TrimCase{"\xC2\xA0M1", "\xC2\xA0M1"}, TrimCase{"M1\x7F", "M1\x7F"}),
    [](const testing::TestParamInfo<TrimCase>& info) {
        return test_support::testNameOf(info.param.text);
    });

}  // namespace
